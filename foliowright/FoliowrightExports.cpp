#include "Foliowright.h"

#include "CellDesigner.h"

#include <QWidget>

#include <cstdlib>
#include <cstring>

// The C boundary: UTF-8 in, a malloc'd copy out. Nothing is written to *sheetOut unless the
// designer saved and produced text, and no exception leaves the library.
int DesignFolio2(void *owner, const char *title, const char *sheetIn, char **sheetOut, int format,
                 unsigned flags) noexcept
{
    if (!sheetOut)
        return 0;
    *sheetOut = nullptr;
    try {
        QByteArray data(sheetIn ? sheetIn : "");
        if (!DesignFolio(static_cast<QWidget *>(owner), QString::fromUtf8(title ? title : ""), data,
                         format, flags))
            return 0;
        auto *copy = static_cast<char *>(std::malloc(size_t(data.size()) + 1));
        if (!copy)
            return 0;
        std::memcpy(copy, data.constData(), size_t(data.size()));
        copy[data.size()] = '\0';
        *sheetOut = copy;
        return 1;
    } catch (...) {
        return 0;
    }
}

void FoliowrightFree(void *p) noexcept
{
    std::free(p);
}
