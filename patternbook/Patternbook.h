#pragma once
// The template store: template libraries (SQLite ".dbx" files) as data packets and deltas.
// Paths are UTF-8 file-system paths.
#include "LibraryExport.h"
#include <stddef.h>

extern "C" {
QUARROW_EXPORT int GetPatternkitDat(const char *path, unsigned char **packet, size_t *size) noexcept; /* 0, 1, -1 */
QUARROW_EXPORT int getMoban(const char *path, unsigned char **packet, size_t *size) noexcept;
QUARROW_EXPORT int updMoban(const char *path, const unsigned char *delta, size_t size) noexcept; /* failed changes, or -1 */
QUARROW_EXPORT int getMNextKey(const char *path) noexcept; /* -1 on error */
QUARROW_EXPORT int getSmdb(const char *path, int *rootParentId, unsigned char **packet, size_t *size) noexcept; /* 0 or -1 */
QUARROW_EXPORT int updSmdb2(const char *path, const unsigned char *delta, size_t size) noexcept; /* failed changes, or -1 */
QUARROW_EXPORT void PatternbookFree(void *p) noexcept;
}
