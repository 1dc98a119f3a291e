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

/* One template library as an object the caller keeps: the store's interface in plain C, its
   operations in the interface's slot order after reference counting. CreatePatternkitRW gives an
   object with one reference; Release frees it at the last one. The object keeps only its file
   name and opens the file inside each call. Results are allocated by the library and freed with
   PatternbookFree; no call raises. */
typedef struct IPatternkit IPatternkit;
typedef struct IPatternkitVtbl
{
    unsigned long (*AddRef)(IPatternkit *self);
    unsigned long (*Release)(IPatternkit *self);
    /* The template table of FileName: 0, or -1 on any error (a missing file included). */
    int (*GetData)(IPatternkit *self, unsigned char **packet, size_t *size);
    /* Applies a delta to the template table of FileName: changes that failed, or -1. */
    int (*UpdateData)(IPatternkit *self, const unsigned char *delta, size_t size);
    /* Largest ItemID + 1 (1 for an empty table), or -1 on any error. */
    int (*NextKey)(IPatternkit *self);
    /* Part data of the file given here, not of FileName; the integer is not used. */
    int (*UpdatePartData)(IPatternkit *self, const char *fileName, int unused,
                          const unsigned char *delta, size_t size); /* failed changes, or -1 */
    int (*GetPartData)(IPatternkit *self, const char *fileName, int *rootParentId,
                       unsigned char **packet, size_t *size); /* 0 or -1 */
    /* FileName read (a copy, null only when memory ran out) and write (UTF-8 paths). */
    char *(*GetFileName)(IPatternkit *self);
    void (*SetFileName)(IPatternkit *self, const char *fileName);
} IPatternkitVtbl;
struct IPatternkit
{
    const IPatternkitVtbl *lpVtbl;
};

QUARROW_EXPORT IPatternkit *CreatePatternkitRW(void) noexcept; /* null only when memory ran out */
}
