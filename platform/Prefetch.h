#pragma once
// A hint to bring memory into the processor's cache ahead of its use, for walks over data spread
// across a large buffer (a project file's names and values lie kilobytes apart). Nothing happens
// where the compiler has no way to say it.
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

#include <cstddef>
#include <cstdint>

inline void prefetchForRead(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

// Every cache line of `size` bytes from `address`.
inline void prefetchRange(const void *address, size_t size)
{
    constexpr size_t Line = 64;
    const char *at = reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(Line - 1));
    const char *end = static_cast<const char *>(address) + size;
    for (; at < end; at += Line)
        prefetchForRead(at);
}
