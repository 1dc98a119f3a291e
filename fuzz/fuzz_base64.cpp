// Base64 text comes out of project files, choice lists and variables: decoding must take any
// bytes, and encoding then decoding must give back exactly what went in.
#include "Base64.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)Base64Decode(bytes);
    for (bool lineBreaks : {true, false}) {
        const QByteArray text = Base64Encode(bytes, lineBreaks);
        if (Base64Decode(text) != bytes)
            std::abort();
    }
    return 0;
}
