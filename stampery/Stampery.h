#pragma once
// The seal store: the seal pictures of <program folder>/系统数据/SystemData.db as data packets.
#include "LibraryExport.h"
#include <stddef.h>

extern "C" {
QUARROW_EXPORT int GetStampery(unsigned char **packet, size_t *size) noexcept; /* 0, 1 (no database), -1 */
QUARROW_EXPORT int UpdStampery(const unsigned char *delta, size_t size) noexcept; /* failed changes, or -1 */
QUARROW_EXPORT int getNextKey(void) noexcept;  /* -1 on error */
QUARROW_EXPORT int getNewSort(void) noexcept;  /* -1 on error */
QUARROW_EXPORT void StamperyFree(void *p) noexcept;
}
