#include "config/sso_cipher.h"

#include "foundation/crypto/store_encrypt_uin.h"
#include "foundation/crypto/symmetry_crypt.h"
#include "foundation/crypto/tea_block.h"

namespace nskyz {
namespace av {

void HBNTeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  TeaEncryptECB(in, key, out);
}

void HBNTeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  TeaDecryptECB(in, key, out);
}

int HBNyb_symmetry_encrypt2_len(int length) { return yb_symmetry_encrypt2_len(length); }

void HBNyb_symmetry_encrypt2(const unsigned char* in, int length, const unsigned char* key,
                             unsigned char* out, int* outLength) {
  yb_symmetry_encrypt2(in, length, key, out, outLength);
}

int HBNyb_symmetry_decrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                            int* outLength) {
  return yb_symmetry_decrypt2(in, length, key, out, outLength) ? 1 : 0;
}

void HBNyb_symmetry_encrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                            int* outLength) {
  yb_symmetry_encrypt(in, length, key, out, outLength);
}

int HBNyb_symmetry_decrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                           int* outLength) {
  return yb_symmetry_decrypt(in, length, key, out, outLength) ? 1 : 0;
}

int HBNstore_encrypt_uin_new(const signed char* key16, unsigned int uin, xp::stream& out) {
  return store_encrypt_uin_new(reinterpret_cast<const unsigned char*>(key16), uin, out);
}

}  // namespace av
}  // namespace nskyz
