#include "Global.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkXml.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "VarCellColorScheme.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace {

const char kColorKey[] = "变量格的背景色";
const char kHintKey[] = "自动提示变量格的背景色";

// The settings file as it stands, parsed so that writing it back changes nothing but the
// entries set: blanks between elements, comments, the declaration and the text encoding all
// survive. GbkXml::load normalises layout and drops comments, which a file the user keeps by
// hand must not suffer: the bytes are decoded as it decodes them and parsed here keeping all.
struct SettingsDocument {
    pugi::xml_document doc;
    QByteArray text;        // the file as UTF-8
    GbkXml::Encoding encoding = GbkXml::Encoding::Utf8;
    bool bom = false;

    bool load(const QByteArray &bytes, QString *error)
    {
        GbkXml::Text decoded = GbkXml::decode(bytes);
        text = std::move(decoded.utf8);
        encoding = decoded.encoding;
        bom = decoded.bom;
        const unsigned flags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
        const pugi::xml_parse_result r = doc.load_buffer(text.constData(), size_t(text.size()), flags,
                                                          pugi::encoding_utf8);
        if (!r || !doc.document_element()) {
            if (error)
                *error = r ? QStringLiteral("没有根元素") : QString::fromUtf8(r.description());
            return false;
        }
        return true;
    }

    // Only the root element is written anew; what stands before it (declaration, comments,
    // line breaks) is copied from the file as it was, and so is the line end after it.
    QByteArray save() const
    {
        const pugi::xml_node root = doc.document_element();
        const qsizetype start = qsizetype(root.offset_debug()) - 1;
        QByteArray prefix;
        if (start >= 0 && start < text.size() && text.at(start) == '<') {
            prefix = text.left(start);
        } else {
            std::ostringstream before;
            for (pugi::xml_node n = doc.first_child(); n && n != root; n = n.next_sibling())
                n.print(before, "", pugi::format_raw, pugi::encoding_utf8);
            prefix = QByteArray::fromStdString(before.str());
        }
        std::ostringstream body;
        for (pugi::xml_node n = root; n; n = n.next_sibling())
            n.print(body, "", pugi::format_raw, pugi::encoding_utf8);
        qsizetype tail = text.size();
        while (tail > 0 && (text.at(tail - 1) == '\r' || text.at(tail - 1) == '\n' || text.at(tail - 1) == ' '
                            || text.at(tail - 1) == '\t'))
            --tail;
        const QByteArray utf8 = prefix + QByteArray::fromStdString(body.str()) + text.mid(tail);
        return GbkXml::encode(utf8, encoding, bom);
    }
};

// The first element named `name`, depth-first from the root's children, letter case ignored
// as the program's own reader of this file does. Walked without recursion: the file may nest
// as deep as it likes.
pugi::xml_node findElement(const pugi::xml_node &root, const char *name)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element
            && QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return node;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return {};
}

pugi::xml_node findEntry(const pugi::xml_node &settings, const char *key)
{
    for (pugi::xml_node child : settings.children())
        if (child.type() == pugi::node_element && std::strcmp(child.attribute("key").value(), key) == 0)
            return child;
    return {};
}

// The value of an entry, or nothing when the element or the entry is missing.
std::optional<QString> readEntry(const SettingsDocument &settings, const char *key)
{
    const pugi::xml_node entry = findEntry(findElement(settings.doc, "appSettings"), key);
    if (!entry)
        return std::nullopt;
    return QString::fromUtf8(entry.attribute("value").value());
}

QByteArray readSettingsFile(bool *exists)
{
    QFile file(Global::SettingsPath());
    *exists = QFileInfo(file.fileName()).isFile();
    return *exists && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A new entry takes the place after the last child element and the indentation that one has.
pugi::xml_node appendEntry(pugi::xml_node settings, const char *key)
{
    pugi::xml_node last;
    for (pugi::xml_node child : settings.children())
        if (child.type() == pugi::node_element)
            last = child;
    pugi::xml_node entry;
    if (last) {
        const pugi::xml_node before = last.previous_sibling();
        entry = settings.insert_child_after("add", last);
        if (before && before.type() == pugi::node_pcdata && QString::fromUtf8(before.value()).trimmed().isEmpty())
            settings.insert_child_before(pugi::node_pcdata, entry).set_value(before.value());
    } else {
        entry = settings.append_child("add");
    }
    entry.append_attribute("key").set_value(key);
    return entry;
}

void setEntry(pugi::xml_node settings, const char *key, const QString &value)
{
    pugi::xml_node entry = findEntry(settings, key);
    if (!entry)
        entry = appendEntry(settings, key);
    pugi::xml_attribute attr = entry.attribute("value");
    if (!attr)
        attr = entry.append_attribute("value");
    attr.set_value(value.toUtf8().constData());
}

// TStrToBool: "True"/"False" in any letter case, or a number (0 false).
std::optional<bool> strToBool(const QString &text)
{
    if (Delphi::sameText(text, QStringLiteral("True")))
        return true;
    if (Delphi::sameText(text, QStringLiteral("False")))
        return false;
    int n = 0;
    if (Delphi::tryStrToInt(text, &n))
        return n != 0;
    return std::nullopt;
}

} // namespace

namespace Global {

QColor MakeRGB(int red, int green, int blue)
{
    return QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QString SettingsPath()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据\\AppConfig.xml"));
}

QColor DefaultVarCellColor()
{
    return MakeRGB(247, 150, 70);
}

VarCellSettings ParseVarCellSettings(const QByteArray &fileBytes)
{
    VarCellSettings result;
    SettingsDocument settings;
    if (fileBytes.isEmpty() || !settings.load(fileBytes, nullptr))
        return result;
    if (const std::optional<QString> value = readEntry(settings, kColorKey)) {
        bool ok = false;
        const QColor color = Delphi::stringToColor(*value, &ok);
        if (ok && color.isValid() && color.alpha() == 255)
            result.color = QColor(color.rgb());
    }
    if (const std::optional<QString> value = readEntry(settings, kHintKey))
        result.autoHint = strToBool(*value).value_or(true);
    return result;
}

std::optional<QByteArray> RewriteVarCellSettings(const QByteArray &fileBytes, const QColor &color, bool autoHint,
                                                 QString *error)
{
    SettingsDocument settings;
    QString why;
    if (!settings.load(fileBytes, &why)) {
        // Rewriting a file that does not read would destroy it.
        if (error)
            *error = why;
        return std::nullopt;
    }
    if (pugi::xml_node appSettings = findElement(settings.doc, "appSettings")) {
        setEntry(appSettings, kColorKey, Delphi::colorToString(color));
        setEntry(appSettings, kHintKey, autoHint ? QStringLiteral("True") : QStringLiteral("False"));
    }
    return settings.save();
}

QColor ReadVarCellColor()
{
    bool exists = false;
    return ParseVarCellSettings(readSettingsFile(&exists)).color;
}

bool ReadVarCellAutoHint()
{
    bool exists = false;
    return ParseVarCellSettings(readSettingsFile(&exists)).autoHint;
}

bool WriteVarCellSettings(const QColor &color, bool autoHint, QString *error)
{
    if (error)
        error->clear();
    const QString path = SettingsPath();
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const std::optional<QByteArray> rewritten = RewriteVarCellSettings(file.readAll(), color, autoHint, error);
    file.close();
    return rewritten && AtomicFile::write(path, *rewritten, error);
}

void EditVarCellColorScheme(QWidget *parent)
{
    TVarCellColorSchemeFrm frm(parent);
    Messages::execDialog(&frm);
}

void AskVarCellColorScheme(QWidget *parent)
{
    if (ReadVarCellAutoHint())
        EditVarCellColorScheme(parent);
}

} // namespace Global
