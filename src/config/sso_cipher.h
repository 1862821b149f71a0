// sso_cipher.h: the cipher routines of the SSO packet under the names its format uses, over the
// 16-cycle TEA kit of the foundation (no second copy). Every key is 16 bytes; lengths are int.
// Threads: reentrant.
#pragma once

#include "foundation/str/stream.h"

namespace nskyz {
namespace av {

// One 8-byte block.
void HBNTeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);
void HBNTeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);

// The cipher-text length for a plain length: length + 10 rounded up to a multiple of 8.
int HBNyb_symmetry_encrypt2_len(int length);
// The chaining mode of the SSO packet. `out` holds HBNyb_symmetry_encrypt2_len(length) bytes;
// *outLength receives the cipher length.
void HBNyb_symmetry_encrypt2(const unsigned char* in, int length, const unsigned char* key,
                             unsigned char* out, int* outLength);
// On entry *outLength is the capacity of `out`, on return the plain length. 1 on success, 0 on failure.
int HBNyb_symmetry_decrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                            int* outLength);
// The plain chaining mode, with the same arguments and padding.
void HBNyb_symmetry_encrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                            int* outLength);
int HBNyb_symmetry_decrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                           int* outLength);

// The identifier tag of `uin`: at least 22 letters and digits. Returns 0.
int HBNstore_encrypt_uin_new(const signed char* key16, unsigned int uin, xp::stream& out);

}  // namespace av
}  // namespace nskyz
