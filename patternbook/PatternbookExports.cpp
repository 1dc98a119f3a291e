/*
 * Exposes the template store as plain C functions and as a reference-counted object with a table
 * of function pointers, both built on TPatternkit. Each free function makes a TPatternkit for one
 * call and then drops it. The object holds one TPatternkit, whose file name lasts between calls
 * through GetFileName and SetFileName. Packets go out through handOut into memory the caller frees
 * with PatternbookFree. Every entry point is noexcept and turns any exception into -1, null or
 * nothing.
 */
#include "Patternbook.h"

#include "PacketTable.h"
#include "Patternkit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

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

// Shared by GetPatternkitDat and getMoban. clearOut runs before the null-pointer check and again
// in the handler, so every failure path has cleared the output pointers it was given. A missing
// file returns 1 here, while the object's GetData folds that case into -1.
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

// An empty optional means the update failed as a whole and gives -1. Otherwise the result is the
// number of changes that failed, so 0 means all of them applied.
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
        // The kit is default-constructed because part data is read from the path argument, not
        // from a kit file name.
        TPatternkit kit;
        Packet::DataPacket data;
        int root = 0;
        if (!kit.GetPartData(pathFrom(path), &root, &data))
            return -1;
        // The root id is written only after the packet has been handed out, so on any failure the
        // caller keeps the 0 set above.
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

// --- CreatePatternkitRW -------------------------------------------------------------------------

namespace {

// object() casts an IPatternkit pointer back to this type, which is valid only for pointers that
// CreatePatternkitRW returned. The count starts at 1 for the creator's reference.
struct PatternkitObject : IPatternkit
{
    std::atomic<unsigned long> references {1};
    TPatternkit kit;
};

PatternkitObject *object(IPatternkit *self)
{
    return static_cast<PatternkitObject *>(self);
}

unsigned long kitAddRef(IPatternkit *self) noexcept
{
    return self ? ++object(self)->references : 0;
}

// Returns the references left; at 0 the object is deleted and self must not be used again. A null
// self returns 0 and changes nothing.
unsigned long kitRelease(IPatternkit *self) noexcept
{
    if (!self)
        return 0;
    const unsigned long left = --object(self)->references;
    if (left == 0)
        delete object(self);
    return left;
}

int kitGetData(IPatternkit *self, unsigned char **packet, size_t *size) noexcept
{
    clearOut(packet, size);
    if (!self || !packet || !size)
        return -1;
    try {
        Packet::DataPacket data;
        // Missing and Error both give -1 here.
        if (object(self)->kit.GetData(&data) != TPatternkit::Status::Ok)
            return -1;
        return handOut(data, packet, size) ? 0 : -1;
    } catch (...) {
        clearOut(packet, size);
        return -1;
    }
}

int kitUpdateData(IPatternkit *self, const unsigned char *delta, size_t size) noexcept
{
    try {
        return self ? result(object(self)->kit.UpdateData(bytesFrom(delta, size))) : -1;
    } catch (...) {
        return -1;
    }
}

int kitNextKey(IPatternkit *self) noexcept
{
    try {
        return self ? object(self)->kit.NextKey() : -1;
    } catch (...) {
        return -1;
    }
}

int kitUpdatePartData(IPatternkit *self, const char *fileName, int, const unsigned char *delta, size_t size) noexcept
{
    try {
        return self ? result(object(self)->kit.UpdatePartData(pathFrom(fileName), bytesFrom(delta, size))) : -1;
    } catch (...) {
        return -1;
    }
}

int kitGetPartData(IPatternkit *self, const char *fileName, int *rootParentId, unsigned char **packet,
                   size_t *size) noexcept
{
    clearOut(packet, size);
    if (rootParentId)
        *rootParentId = 0;
    if (!self || !rootParentId || !packet || !size)
        return -1;
    try {
        Packet::DataPacket data;
        int root = 0;
        if (!object(self)->kit.GetPartData(pathFrom(fileName), &root, &data) || !handOut(data, packet, size))
            return -1;
        *rootParentId = root;
        return 0;
    } catch (...) {
        clearOut(packet, size);
        return -1;
    }
}

char *kitGetFileName(IPatternkit *self) noexcept
{
    try {
        const QByteArray name = self ? object(self)->kit.FileName().toUtf8() : QByteArray();
        // The extra byte holds the terminator: QByteArray data ends in a null, so copying size+1
        // bytes carries it over. A null self yields an empty string, which the caller frees with
        // PatternbookFree.
        auto *copy = static_cast<char *>(std::malloc(size_t(name.size()) + 1));
        if (copy)
            std::memcpy(copy, name.constData(), size_t(name.size()) + 1);
        return copy;
    } catch (...) {
        return nullptr;
    }
}

void kitSetFileName(IPatternkit *self, const char *fileName) noexcept
{
    try {
        if (self)
            object(self)->kit.setFileName(pathFrom(fileName));
    } catch (...) {
    }
}

// The initializers must follow the slot order of IPatternkitVtbl, because C callers reach each
// function by its position.
const IPatternkitVtbl kPatternkitVtbl = {
    kitAddRef, kitRelease, kitGetData, kitUpdateData, kitNextKey,
    kitUpdatePartData, kitGetPartData, kitGetFileName, kitSetFileName,
};

} // namespace

IPatternkit *CreatePatternkitRW(void) noexcept
{
    try {
        // A failed allocation throws, and the handler below turns that into null. lpVtbl is set
        // before the pointer reaches any caller.
        auto *created = new PatternkitObject;
        created->lpVtbl = &kPatternkitVtbl;
        return created;
    } catch (...) {
        return nullptr;
    }
}
