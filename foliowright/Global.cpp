#include "Global.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "VarCellColorScheme.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstring>
#include <optional>
#include <sstream>

namespace {

const char kColorKey[] = "变量格的背景色";
const char kHintKey[] = "自动提示变量格的背景色";

// The settings file as it stands, parsed so that writing it back changes nothing but the
// entries set: blanks between elements, comments, the declaration and the text encoding all
// survive. Our GBK XML layer normalises layout and drops comments, which a file the user
// keeps by hand must not suffer.
struct SettingsDocument {
    pugi::xml_document doc;
    bool gbk = false;
    bool bom = false;
    bool hasDeclaration = false;

    bool load(const QByteArray &bytes, QString *error)
    {
        QByteArray text = bytes;
        bom = text.startsWith("\xEF\xBB\xBF");
        if (bom)
            text.remove(0, 3);
        static const QRegularExpression declared(
            QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = declared.match(QString::fromLatin1(text.left(200)));
        const QString encoding = m.hasMatch() ? m.captured(1).toLower() : QString();
        if (bom || encoding.startsWith(QLatin1String("utf")))
            gbk = false;
        else if (!encoding.isEmpty())
            gbk = true;     // GB2312, GBK or GB18030, as these files are written
        else {
            QStringDecoder utf8(QStringDecoder::Utf8);
            (void)QString(utf8.decode(text));
            gbk = utf8.hasError();
        }
        if (gbk)
            text = Gbk::decodeToUtf8(text);
        const unsigned flags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
        const pugi::xml_parse_result r = doc.load_buffer(text.constData(), size_t(text.size()), flags,
                                                          pugi::encoding_utf8);
        if (!r) {
            if (error)
                *error = QString::fromUtf8(r.description());
            return false;
        }
        hasDeclaration = doc.first_child().type() == pugi::node_declaration;
        return true;
    }

    QByteArray save() const
    {
        std::ostringstream out;
        unsigned flags = pugi::format_raw;
        if (!hasDeclaration)
            flags |= pugi::format_no_declaration;
        doc.save(out, "", flags, pugi::encoding_utf8);
        const std::string s = out.str();
        QByteArray bytes = gbk ? Gbk::encode(QString::fromUtf8(s.data(), qsizetype(s.size())))
                               : QByteArray(s.data(), qsizetype(s.size()));
        if (bom)
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }
};

// The first element named `name`, depth-first from the root's children, letter case ignored
// as the program's own reader of this file does.
pugi::xml_node findElement(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (QString::fromUtf8(child.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return child;
        if (pugi::xml_node found = findElement(child, name))
            return found;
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

// The value of an entry, or nothing when the file, the element or the entry is missing.
std::optional<QString> readEntry(const char *key)
{
    QFile file(Global::SettingsPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    SettingsDocument settings;
    if (!settings.load(file.readAll(), nullptr))
        return std::nullopt;
    const pugi::xml_node entry = findEntry(findElement(settings.doc, "appSettings"), key);
    if (!entry)
        return std::nullopt;
    return QString::fromUtf8(entry.attribute("value").value());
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

QColor ReadVarCellColor()
{
    const std::optional<QString> value = readEntry(kColorKey);
    if (!value)
        return DefaultVarCellColor();
    bool ok = false;
    const QColor color = Delphi::stringToColor(*value, &ok);
    return ok && color.isValid() && color.alpha() == 255 ? QColor(color.rgb()) : DefaultVarCellColor();
}

bool ReadVarCellAutoHint()
{
    const std::optional<QString> value = readEntry(kHintKey);
    if (!value)
        return true;
    return strToBool(*value).value_or(true);
}

bool WriteVarCellSettings(const QColor &color, bool autoHint, QString *error)
{
    if (error)
        error->clear();
    const QString path = SettingsPath();
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    SettingsDocument settings;
    QString why;
    if (!settings.load(file.readAll(), &why)) {
        // Rewriting a file that does not read would destroy it.
        if (error)
            *error = why;
        return false;
    }
    file.close();
    if (pugi::xml_node appSettings = findElement(settings.doc, "appSettings")) {
        setEntry(appSettings, kColorKey, Delphi::colorToString(color));
        setEntry(appSettings, kHintKey, autoHint ? QStringLiteral("True") : QStringLiteral("False"));
    }
    return AtomicFile::write(path, settings.save(), error);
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
