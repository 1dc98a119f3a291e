#include "Stampery.h"

#include "PacketTable.h"
#include "StamperyStore.h"

#include <cstdlib>

// Every export makes its own TStampery, does one thing and lets it go: no state between calls.
// No exception may leave the library, so each body is guarded.

int GetStampery(unsigned char **packet, size_t *size) noexcept
{
    PacketTable::clearOut(packet, size);
    if (!packet || !size)
        return -1;
    try {
        TStampery store;
        Packet::DataPacket data;
        switch (store.GetData(&data)) {
        case TStampery::Status::Missing:
            return 1;
        case TStampery::Status::Error:
            return -1;
        case TStampery::Status::Ok:
            break;
        }
        return PacketTable::handOut(data, packet, size) ? 0 : -1;
    } catch (...) {
        PacketTable::clearOut(packet, size);
        return -1;
    }
}

int UpdStampery(const unsigned char *delta, size_t size) noexcept
{
    try {
        TStampery store;
        const auto failed = store.UpdateData(PacketTable::bytesFrom(delta, size));
        return failed ? *failed : -1;
    } catch (...) {
        return -1;
    }
}

int getNextKey(void) noexcept
{
    try {
        return TStampery().NextKey();
    } catch (...) {
        return -1;
    }
}

int getNewSort(void) noexcept
{
    try {
        return TStampery().NextSort();
    } catch (...) {
        return -1;
    }
}

void StamperyFree(void *p) noexcept
{
    std::free(p);
}
