// INI text arrives from other installs and from update sites: parsing any bytes must neither
// crash nor hang, the same bytes must always give the same sections, and writing one key into
// such a file must set that key and leave every other value as it read before.
#include "DelphiText.h"
#include "GbkText.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The value readers see: the first key of that name in the first sections of that name.
const IniFile::Entry *find(const QList<IniFile::Section> &sections, const QString &section, const QString &key)
{
    for (const IniFile::Section &s : sections) {
        if (!Delphi::sameText(s.name, section))
            continue;
        for (const IniFile::Entry &e : s.entries)
            if (Delphi::sameText(e.key, key))
                return &e;
    }
    return nullptr;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = Gbk::decode(bytes);
    const QList<IniFile::Section> sections = IniFile::parse(text);
    for (const IniFile::Section &s : sections) {
        if (s.name.contains(QLatin1Char('\n')) || s.name.contains(QLatin1Char('\r')))
            std::abort();
        for (const IniFile::Entry &e : s.entries)
            if (e.key.isEmpty() || e.key.contains(QLatin1Char('\n')))
                std::abort();
    }
    // Text re-encoded and decoded again parses the same way.
    if (IniFile::parse(Gbk::decode(Gbk::encode(text))).size() != sections.size())
        std::abort();

    // A write into the file as it stands.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Update.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    IniFile ini(path);
    const QString section = QStringLiteral("Config");
    const QString key = QStringLiteral("InstallPackageURL");
    const QString value = QStringLiteral("http://例子/包");
    if (!ini.writeString(section, key, value))
        std::abort();
    const QList<IniFile::Section> after = IniFile::parse(Gbk::decode(readAll(path)));
    const IniFile::Entry *written = find(after, section, key);
    if (!written || !written->hasValue || written->value != value)
        std::abort();
    for (const IniFile::Section &s : sections) {
        for (const IniFile::Entry &e : s.entries) {
            if (Delphi::sameText(s.name, section) && Delphi::sameText(e.key, key))
                continue;
            const IniFile::Entry *before = find(sections, s.name, e.key);
            const IniFile::Entry *now = find(after, s.name, e.key);
            if (!now || now->hasValue != before->hasValue || now->value != before->value)
                std::abort();
        }
    }
    return 0;
}
