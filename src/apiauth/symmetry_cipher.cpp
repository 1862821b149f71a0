// The exported cipher functions of the ticket format: names and C types the ticket's readers know,
// over the foundation's 16-step TEA block and its plain chaining mode.
#include "foundation/crypto/symmetry_crypt.h"
#include "foundation/crypto/tea_block.h"
#include "kyz/kyz_auth_buffer.h"

// A host's null pointer is refused here rather than crashing its game.
void YB_TeaEncryptECB_1(const unsigned char in[8], const unsigned char key[16], unsigned char out[8]) {
  if (in == nullptr || key == nullptr || out == nullptr) return;
  TeaEncryptECB(in, key, out);
}

void YB_TeaDecryptECB_1(const unsigned char in[8], const unsigned char key[16], unsigned char out[8]) {
  if (in == nullptr || key == nullptr || out == nullptr) return;
  TeaDecryptECB(in, key, out);
}

void symmetry_encrypt(const unsigned char* in, int inLength, const unsigned char key[16], unsigned char* out,
                      int* outLength) {
  yb_symmetry_encrypt(in, inLength, key, out, outLength);
}

int symmetry_decrypt(const unsigned char* in, int inLength, const unsigned char key[16], unsigned char* out,
                     int* outLength) {
  return yb_symmetry_decrypt(in, inLength, key, out, outLength) ? 1 : 0;
}
