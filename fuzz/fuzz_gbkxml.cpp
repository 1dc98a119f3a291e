// Project files, variables and manifests arrive from other installs: any bytes must either load
// or be refused, and what loads must save and load again to the same bytes.
#include "GbkXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    pugi::xml_document doc;
    if (!GbkXml::load(doc, bytes))
        return 0;
    const QByteArray saved = GbkXml::save(doc, false);
    pugi::xml_document again;
    if (!GbkXml::load(again, saved))
        std::abort();
    if (GbkXml::save(again, false) != saved)
        std::abort();
    return 0;
}
