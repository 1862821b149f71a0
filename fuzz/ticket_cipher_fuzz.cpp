// Reads arbitrary bytes as a room ticket: the first byte sets the output capacity, the next 16 the
// key, the rest is deciphered. A plain text that is accepted must fit the capacity and encipher
// back to a cipher text of the same length that deciphers to it again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kyz/kyz_auth_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17 || size > 1 << 12) return 0;
  const int capacity = data[0] * 4;
  const unsigned char* key = data + 1;
  const int length = static_cast<int>(size - 17);
  std::vector<unsigned char> plain(static_cast<size_t>(capacity) + 1);
  int plainLength = capacity;
  if (symmetry_decrypt(data + 17, length, key, plain.data(), &plainLength) != 1) return 0;
  if (plainLength < 0 || plainLength > capacity || plainLength + 10 > length) __builtin_trap();

  std::vector<unsigned char> cipher(static_cast<size_t>(plainLength) + 17);
  int cipherLength = 0;
  symmetry_encrypt(plain.data(), plainLength, key, cipher.data(), &cipherLength);
  if (cipherLength != length) __builtin_trap();
  std::vector<unsigned char> again(static_cast<size_t>(plainLength) + 1);
  int againLength = plainLength;
  if (symmetry_decrypt(cipher.data(), cipherLength, key, again.data(), &againLength) != 1 ||
      againLength != plainLength ||
      memcmp(again.data(), plain.data(), static_cast<size_t>(plainLength)) != 0) {
    __builtin_trap();
  }
  return 0;
}
