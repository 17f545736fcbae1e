// Fixed-width types used by the engine, and the one float-to-integer truncation helper.
// The engine's conversions truncate toward zero. We never touch the rounding mode and
// convert explicitly through Q_TruncToInt wherever a value becomes an integer.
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
