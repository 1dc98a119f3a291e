// INI text arrives from other installs and from update sites: parsing any bytes must neither
// crash nor hang, and the same bytes must always give the same sections.
#include "GbkText.h"
#include "IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    return 0;
}
