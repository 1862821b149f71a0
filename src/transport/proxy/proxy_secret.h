// proxy_secret.h: wiping proxy credentials once they have been sent, so they do not linger in memory
// longer than the exchange that needs them.
#pragma once

#include <string.h>

#include <cstddef>

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

inline void WipeBytes(void* bytes, size_t n) {
  if (bytes && n) explicit_bzero(bytes, n);
}

// Zeroes the text's bytes in place before emptying it.
inline void WipeText(xp::strutf8& text) {
  if (text.data()) WipeBytes(text.data(), text.length());
  text = "";
}

}  // namespace av
}  // namespace nskyz
