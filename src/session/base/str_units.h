// str_units.h: equality of two UTF-16 texts unit by unit, as device ids are compared.
// Threads: a pure function.
#pragma once

#include <cstring>

#include "foundation/str/strutf16.h"

namespace nskyz {
namespace av {

inline bool SameUnits(const xp::strutf16& a, const xp::strutf16& b) {
  return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length() * sizeof(char16_t)) == 0;
}

}  // namespace av
}  // namespace nskyz
