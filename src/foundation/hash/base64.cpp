#include "foundation/hash/base64.h"

namespace {

constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of one alphabet character, -1 outside it.
int Base64Value(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

}  // namespace

int YB_base64_encode(const unsigned char* in, int length, char* out, int* capacity) {
  if (capacity == nullptr || out == nullptr || length < 0 || (in == nullptr && length > 0)) return -1;
  const long long textLength = 4LL * ((length + 2LL) / 3);
  if (*capacity < 0 || static_cast<long long>(*capacity) < textLength + 1) return -1;

  char* o = out;
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
    *o++ = kBase64Chars[(v >> 18) & 0x3F];
    *o++ = kBase64Chars[(v >> 12) & 0x3F];
    *o++ = kBase64Chars[(v >> 6) & 0x3F];
    *o++ = kBase64Chars[v & 0x3F];
  }
  const int rest = length - i;
  if (rest == 1) {
    const unsigned v = unsigned(in[i]) << 16;
    *o++ = kBase64Chars[(v >> 18) & 0x3F];
    *o++ = kBase64Chars[(v >> 12) & 0x3F];
    *o++ = '=';
    *o++ = '=';
  } else if (rest == 2) {
    const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
    *o++ = kBase64Chars[(v >> 18) & 0x3F];
    *o++ = kBase64Chars[(v >> 12) & 0x3F];
    *o++ = kBase64Chars[(v >> 6) & 0x3F];
    *o++ = '=';
  }
  *o = '\0';
  *capacity = static_cast<int>(o - out);
  return 0;
}

int YB_base64_decode(const char* in, int length, unsigned char* out, int* capacity) {
  if (capacity == nullptr || out == nullptr || length < 0 || *capacity <= length) return -1;
  if (in == nullptr && length > 0) return -1;

  unsigned bits = 0;  // pending bits, at most 12 of them between bytes
  int bitCount = 0;
  int inGroup = 0;  // characters of the current group of four read so far
  int written = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char ch = static_cast<unsigned char>(in[i]);
    if (ch == '\0') break;
    if (ch == '=') {
      if (inGroup < 2) return -1;
      break;
    }
    const int v = Base64Value(ch == ' ' ? '+' : ch);
    if (v < 0) continue;
    bits = (bits << 6) | unsigned(v);
    bitCount += 6;
    inGroup = (inGroup + 1) % 4;
    if (bitCount >= 8) {
      bitCount -= 8;
      out[written++] = static_cast<unsigned char>(bits >> bitCount);
      bits &= (1u << bitCount) - 1;
    }
  }
  out[written] = 0;
  *capacity = written;
  return 0;
}
