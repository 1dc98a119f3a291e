#include "Foliowright.h"

#include <cstdlib>

// The designer window is not built yet: a request is never saved.
int DesignFolio2(void *, const char *, const char *, char **sheetOut, int, unsigned) noexcept
{
    if (sheetOut) *sheetOut = nullptr;
    return 0;
}
void FoliowrightFree(void *p) noexcept { std::free(p); }
