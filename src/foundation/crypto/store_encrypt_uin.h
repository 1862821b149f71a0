// store_encrypt_uin.h: the account-number tag: a 32-bit number enciphered with chaining mode 2
// and written in the letters-and-digits base64 form. Threads: reentrant.
#pragma once

#include "foundation/str/stream.h"

namespace nskyz {
namespace av {

// Enciphers the 4 bytes of `uin` as they lie in memory (little-endian) with the 16-byte key and
// stores the tag text (at least 22 characters, no terminator counted) in `out`. Returns 0.
int store_encrypt_uin_new(const unsigned char* key, unsigned int uin, xp::stream& out);

}  // namespace av
}  // namespace nskyz
