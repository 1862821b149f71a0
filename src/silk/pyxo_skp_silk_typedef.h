// pyxo_skp_silk_typedef.h: the fixed-width integer types of the SILK layer.
// Threads: types only.
#pragma once

#include <cstdint>

typedef int8_t SKP_int8;
typedef uint8_t SKP_uint8;
typedef int16_t SKP_int16;
typedef uint16_t SKP_uint16;
typedef int32_t SKP_int32;
typedef uint32_t SKP_uint32;
typedef int64_t SKP_int64;
typedef uint64_t SKP_uint64;
typedef int SKP_int;

constexpr SKP_int16 SKP_int16_MAX = 0x7FFF;
constexpr SKP_int16 SKP_int16_MIN = static_cast<SKP_int16>(0x8000);
constexpr SKP_int32 SKP_int32_MAX = 0x7FFFFFFF;
constexpr SKP_int32 SKP_int32_MIN = static_cast<SKP_int32>(0x80000000);
