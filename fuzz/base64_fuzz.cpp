// base64: decoding any text stays inside its buffers, and encode-then-decode is the identity.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/hash/base64.h"

// Decodes the raw input as text into a buffer one byte larger than it, whatever the result, then
// encodes the same input and traps unless decoding that text restores the length and every byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  int n = static_cast<int>(size);
  std::vector<unsigned char> out(size + 1);
  int cap = n + 1;
  YB_base64_decode(reinterpret_cast<const char*>(data), n, out.data(), &cap);

  // Four characters per started group of three bytes, plus one spare: 4 input bytes give 4 * 2 + 1
  // = 9.
  std::vector<char> text(4 * ((size + 2) / 3) + 1);
  int textCap = static_cast<int>(text.size());
  if (YB_base64_encode(data, n, text.data(), &textCap) != 0) __builtin_trap();
  std::vector<unsigned char> back(textCap + 1);
  int backCap = textCap + 1;
  if (YB_base64_decode(text.data(), textCap, back.data(), &backCap) != 0) __builtin_trap();
  if (backCap != n || std::memcmp(back.data(), data, size) != 0) __builtin_trap();
  return 0;
}
