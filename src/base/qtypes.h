// Fixed-width types used by the engine, and the one float-to-integer truncation helper.
// The engine's conversions truncate toward zero. We never touch the rounding mode and
// convert explicitly through Q_TruncToInt wherever a value becomes an integer.
//
// This header opens the engine base library (src/base), which every other folder builds on. Its
// modules, each a prefix and a .h/.cpp pair: the memory allocator (Mem_), errors, assertions and the
// warning log (Error_, WarningLog_), intrusive lists, hash tables, pools, vectors and object
// references, strings, calendar and text encodings, math (vectors, matrices, quaternions, fast
// tables, colour spaces), the application context and command-line options (AppContext_,
// AppMain_), the file layer with its devices ("LOCAL:" the file system, "RAM:" memory files,
// "REMOTE:" URLs, and aliases), patterns, the resource manager with resource files, the one
// little-endian byte reader and writer of every file and packet format (Bytes_), and the RGX and
// IFF container formats. The base knows nothing of tasks, scripts or the game; it reaches the
// machine only through the platform layers (src/platform).
//
// Life cycle. A program calls Mem_Init, File_Init and Resource_Init before anything else loads a
// file, and their exits in reverse at the end (the game through its start-up hubs, the converter in
// zvInit). The base is compiled in two flavours from the same sources: the checking one (Q_CHECKING=1,
// the converter: assertions, allocator pads and ids, statistics, leak reports) and the game one
// (Q_CHECKING=0, zul2); limits whose breach would corrupt memory are checked in both.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

#ifndef Q_CHECKING
#error "Q_CHECKING must be defined (1 for the checking flavour, 0 for the game flavour)"
#endif

// Truncates toward zero. NaN and values outside the int32 range give INT32_MIN, the value the
// x87 hardware produces for an invalid conversion, so results are defined on every input.
inline int32 Q_TruncToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32)v;
}

// The same for 64-bit results.
inline int64 Q_TruncToInt64(double v) {
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return (int64)v;
}

#define Q_ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
