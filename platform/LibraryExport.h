#pragma once
// Marks the extern "C" exports of our shared libraries; everything else stays hidden.
#if defined(_WIN32)
#  define QUARROW_EXPORT __declspec(dllexport)
#else
#  define QUARROW_EXPORT __attribute__((visibility("default")))
#endif
