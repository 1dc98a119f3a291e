#include "Patternbook.h"

#include "PacketTable.h"
#include "Patternkit.h"

#include <cstdlib>

// Every export makes its own TPatternkit, does one thing and lets it go: no state between calls.
// No exception may leave the library, so each body is guarded.

namespace {

QString pathFrom(const char *path)
{
    return path ? QString::fromUtf8(path) : QString();
}

using PacketTable::bytesFrom;
using PacketTable::clearOut;
using PacketTable::handOut;

int templatePacket(const char *path, unsigned char **packet, size_t *size)
{
    clearOut(packet, size);
    if (!packet || !size)
        return -1;
    try {
        TPatternkit kit(pathFrom(path));
        Packet::DataPacket data;
        switch (kit.GetData(&data)) {
        case TPatternkit::Status::Missing:
            return 1;
        case TPatternkit::Status::Error:
            return -1;
        case TPatternkit::Status::Ok:
            break;
        }
        return handOut(data, packet, size) ? 0 : -1;
    } catch (...) {
        clearOut(packet, size);
        return -1;
    }
}

int result(const std::optional<int> &failed)
{
    return failed ? *failed : -1;
}

} // namespace

int GetPatternkitDat(const char *path, unsigned char **packet, size_t *size) noexcept
{
    return templatePacket(path, packet, size);
}

int getMoban(const char *path, unsigned char **packet, size_t *size) noexcept
{
    return templatePacket(path, packet, size);
}

int updMoban(const char *path, const unsigned char *delta, size_t size) noexcept
{
    try {
        TPatternkit kit(pathFrom(path));
        return result(kit.UpdateData(bytesFrom(delta, size)));
    } catch (...) {
        return -1;
    }
}

int getMNextKey(const char *path) noexcept
{
    try {
        TPatternkit kit(pathFrom(path));
        return kit.NextKey();
    } catch (...) {
        return -1;
    }
}

int getSmdb(const char *path, int *rootParentId, unsigned char **packet, size_t *size) noexcept
{
    clearOut(packet, size);
    if (rootParentId)
        *rootParentId = 0;
    if (!rootParentId || !packet || !size)
        return -1;
    try {
        TPatternkit kit;
        Packet::DataPacket data;
        int root = 0;
        if (!kit.GetPartData(pathFrom(path), &root, &data))
            return -1;
        if (!handOut(data, packet, size))
            return -1;
        *rootParentId = root;
        return 0;
    } catch (...) {
        clearOut(packet, size);
        return -1;
    }
}

int updSmdb2(const char *path, const unsigned char *delta, size_t size) noexcept
{
    try {
        TPatternkit kit;
        return result(kit.UpdatePartData(pathFrom(path), bytesFrom(delta, size)));
    } catch (...) {
        return -1;
    }
}

void PatternbookFree(void *p) noexcept
{
    std::free(p);
}
