// "AppConfig.xml" as the designer reads and rewrites it: any bytes read without harm, and a
// rewritten file reads back the values written and rewrites to the same bytes again.
#include "Global.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)Global::ParseVarCellSettings(bytes);
    const QColor color(12, 34, 56);
    const std::optional<QByteArray> once = Global::RewriteVarCellSettings(bytes, color, false);
    if (!once)
        return 0;
    const std::optional<QByteArray> twice = Global::RewriteVarCellSettings(*once, color, false);
    if (!twice || *twice != *once)
        std::abort();
    const Global::VarCellSettings read = Global::ParseVarCellSettings(*once);
    // Only a file with an appSettings element takes the entries.
    if (read.color != color && read.color != Global::DefaultVarCellColor())
        std::abort();
    return 0;
}
