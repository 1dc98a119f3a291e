/*
 * Reads and writes the update manifest through pugixml, with the text converted by GbkXml. A load
 * parses into a local document, builds the TFile list from the File elements under FileDesc/Files,
 * and only then moves both into the object, so a failed load leaves the old state in place. A save
 * runs the other way: writeFiles first replaces the File elements with the current list, so edits
 * to entries reach the XML only through Save or SaveToBytes. Replace options are stored by the
 * names in kOptions.
 */
#include "PCKDoc.h"

#include "Common.h"
#include "DelphiText.h"
#include "GbkXml.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The position in kOptions is the TReplaceOption value, so the order must stay Always, WhenWhole,
// OldVersion, WhenExist.
struct OptionName { const char *name; const char *description; };
const OptionName kOptions[] = {
    {"Always", "总是"},
    {"WhenWhole", "仅当文件未被修改时"},
    {"OldVersion", "版本较旧时"},
    {"WhenExist", "文件不存在时"},
};

QString attr(const pugi::xml_node &node, const char *name)
{
    return GbkXml::str(node.attribute(name).value());
}

// On failure the message quotes the attribute's raw text and its name, and the caller stops
// reading the whole list.
bool toInt(const pugi::xml_node &node, const char *name, int *value, QString *error)
{
    if (Delphi::tryStrToInt(attr(node, name), value))
        return true;
    if (error)
        *error = QStringLiteral("'%1' is not a valid integer value (%2)").arg(attr(node, name), QLatin1String(name));
    return false;
}

// A document without FileDesc/Files counts as success and adds nothing. The first bad Size or
// ZipSize aborts the read; the caller's list is local, so no part of it is kept.
bool readEntries(const pugi::xml_document &doc, std::vector<std::unique_ptr<TFile>> *out, QString *error)
{
    const pugi::xml_node files = doc.document_element().child("FileDesc").child("Files");
    if (!files)
        return true;
    for (pugi::xml_node node = files.first_child(); node; node = node.next_sibling()) {
        // Text and comment nodes are skipped, and the element name is matched case-insensitively,
        // so "file" counts too.
        if (node.type() != pugi::node_element || !Delphi::sameText(GbkXml::str(node.name()), QStringLiteral("File")))
            continue;
        auto file = std::make_unique<TFile>();
        file->Name = attr(node, "Name");
        file->DestPath = attr(node, "DestPath");
        file->Ver = attr(node, "Ver");
        file->Desc = attr(node, "Desc");
        file->Crc32 = attr(node, "Crc32");
        if (!toInt(node, "Size", &file->Size, error) || !toInt(node, "ZipSize", &file->ZipSize, error))
            return false;
        file->ReplaceOption = ReplaceOptionFromName(attr(node, "ReplaceOption"));
        out->push_back(std::move(file));
    }
    return true;
}

} // namespace

QString ReplaceOptionName(int option)
{
    // Any value outside 0..3 falls back to entry 0: for example, 7 is written as "Always".
    return QString::fromUtf8(kOptions[option >= 0 && option <= 3 ? option : 0].name);
}

QString ReplaceOptionDescription(int option)
{
    return QString::fromUtf8(kOptions[option >= 0 && option <= 3 ? option : 0].description);
}

int ReplaceOptionFromName(const QString &name)
{
    // Both sides are upper-cased, so "oldversion" gives 2. An empty or unknown name gives
    // roAlways.
    const QString upper = Delphi::upperCase(name);
    for (int i = 0; i < 4; ++i) {
        if (upper == Delphi::upperCase(QString::fromUtf8(kOptions[i].name)))
            return i;
    }
    return roAlways;
}

QString TFile::ResolvedDestPath() const { return ResolveDestPath(DestPath); }

QString TFile::StagedPath(bool forSelf) const
{
    return StagedPathFor(forSelf ? GetSelfDir() : GetProductDir(), DestPath);
}

// For example, "Bin\\a.dll" becomes "Bin/a.dll".
QString TFile::UrlPath() const
{
    QString path = DestPath;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

TPackDoc::TPackDoc() { initEmpty(); }

TPackDoc::~TPackDoc() = default;

void TPackDoc::initEmpty()
{
    // Drops all earlier content; the skeleton gives writeFiles a Files element and
    // SetProductInsideName a root to work on.
    m_doc.reset();
    pugi::xml_node root = m_doc.append_child("PackDoc");
    root.append_attribute("ProductInsideName") = "";
    root.append_child("FileDesc").append_child("Files");
}

bool TPackDoc::Load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return LoadFromBytes(file.readAll(), error);
}

bool TPackDoc::LoadFromBytes(const QByteArray &bytes, QString *error)
{
    pugi::xml_document doc;
    if (!GbkXml::load(doc, bytes, error))
        return false;
    // The empty document replaces m_doc but the entry list stays. Later saves then write no File
    // elements, because writeFiles finds no Files node.
    if (!doc.document_element()) {
        // An empty document: nothing to rebuild the list from.
        m_doc.reset(doc);
        return true;
    }
    std::vector<std::unique_ptr<TFile>> files;
    if (!readEntries(doc, &files, error))
        return false;
    // The document and the list are committed together, only after every entry parsed.
    m_doc.reset(doc);
    m_files = std::move(files);
    return true;
}

void TPackDoc::writeFiles()
{
    pugi::xml_node files = m_doc.document_element().child("FileDesc").child("Files");
    if (!files)
        return;
    // Every child goes, comments included, before the list is written back in its current order.
    while (files.first_child())
        files.remove_child(files.first_child());
    for (const auto &f : m_files) {
        pugi::xml_node node = files.append_child("File");
        node.append_attribute("Name") = GbkXml::utf8(f->Name).constData();
        node.append_attribute("DestPath") = GbkXml::utf8(f->DestPath).constData();
        node.append_attribute("Ver") = GbkXml::utf8(f->Ver).constData();
        node.append_attribute("Size") = QByteArray::number(f->Size).constData();
        node.append_attribute("ZipSize") = QByteArray::number(f->ZipSize).constData();
        node.append_attribute("Desc") = GbkXml::utf8(f->Desc).constData();
        node.append_attribute("Crc32") = GbkXml::utf8(f->Crc32).constData();
        node.append_attribute("ReplaceOption") = GbkXml::utf8(ReplaceOptionName(f->ReplaceOption)).constData();
    }
}

bool TPackDoc::Save(const QString &path, QString *error)
{
    writeFiles();
    // Creates any missing parent folders first, so a manifest can be saved to a new location.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return GbkXml::saveFile(m_doc, path, true, error);
}

QByteArray TPackDoc::SaveToBytes()
{
    writeFiles();
    return GbkXml::save(m_doc, true);
}

TFile *TPackDoc::Add()
{
    // Entries are held by unique_ptr, so the returned pointer stays valid when more entries are
    // added. It is invalidated by ClearEntries, by a successful load or by destruction.
    m_files.push_back(std::make_unique<TFile>());
    return m_files.back().get();
}

void TPackDoc::ClearEntries() { m_files.clear(); }

TFile *TPackDoc::Find(const QString &name, const QString &destPath) const
{
    // Both fields must match exactly, case included. With duplicate entries the first one wins.
    for (const auto &f : m_files) {
        if (f->Name == name && f->DestPath == destPath)
            return f.get();
    }
    return nullptr;
}

QString TPackDoc::ProductInsideName() const
{
    return attr(m_doc.document_element(), "ProductInsideName");
}

void TPackDoc::SetProductInsideName(const QString &name)
{
    pugi::xml_node root = m_doc.document_element();
    // A document loaded without a root gets a bare PackDoc root here, without FileDesc.
    if (!root)
        root = m_doc.append_child("PackDoc");
    pugi::xml_attribute a = root.attribute("ProductInsideName");
    if (!a)
        a = root.append_attribute("ProductInsideName");
    a = GbkXml::utf8(name).constData();
}

QString TPackDoc::ProductVer() const { return attr(m_doc.document_element(), "ProductVer"); }
