#pragma once
// The sheet designer, loaded by file name from the program folder for each design request.
#include "LibraryExport.h"

extern "C" {
/* Returns 1 when the user saved; then *sheetOut holds the new sheet text (free with
   FoliowrightFree). */
QUARROW_EXPORT int DesignFolio2(void *owner, const char *title, const char *sheetIn, char **sheetOut,
                                int format, unsigned flags) noexcept;
QUARROW_EXPORT void FoliowrightFree(void *p) noexcept;
}
