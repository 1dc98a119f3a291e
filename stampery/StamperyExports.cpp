#include "Stampery.h"

#include <cstdlib>

// The seal store is not built yet: every call answers "no database".
int GetStampery(unsigned char **packet, size_t *size) noexcept
{
    if (packet) *packet = nullptr;
    if (size) *size = 0;
    return 1;
}
int UpdStampery(const unsigned char *, size_t) noexcept { return -1; }
int getNextKey(void) noexcept { return -1; }
int getNewSort(void) noexcept { return -1; }
void StamperyFree(void *p) noexcept { std::free(p); }
