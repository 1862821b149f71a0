/*
 * Converts text between GBK, UTF-8 and UTF-16LE. The work is done in Convert, which fills a
 * malloc'ed buffer sized beforehand for the longest possible result and hands it up only when the
 * whole input was converted. ToUTF16 and FromUTF16 work out that size; the string overloads then
 * copy the buffer into the string and free it, while the pointer overloads pass it to the caller.
 */
#include "foundation/str/xp_charset.h"

#include <iconv.h>

#include <cstdint>
#include <cstdlib>

namespace nskyz {
namespace av {

namespace {

constexpr const char* kCharsetGBK = "GBK";
constexpr const char* kCharsetUTF8 = "UTF-8";
// With the byte order named, iconv writes no byte order mark, which would count as a unit of the
// result.
constexpr const char* kCharsetUTF16 = "UTF-16LE";
// Counts are returned as int; a larger output is refused.
constexpr uint64_t kMaxOutputBytes = 0x7FFFFFFF;

// Converts the whole input into a malloc'ed buffer of outBytes bytes, of which the last keepFree
// bytes are never written (room for a terminator). Returns the bytes produced; 0 on any failure,
// with nothing allocated.
uint64_t Convert(const char* from, const char* to, const void* in, uint64_t inBytes, uint64_t outBytes,
                 uint64_t keepFree, char** out) {
  // Tests the room asked for, not the real output: 1,073,741,823 bytes of UTF-8 ask for
  // 2,147,483,648 and are refused, however short the UTF-16 would be.
  if (outBytes > kMaxOutputBytes) return 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char* buf = static_cast<char*>(std::malloc(outBytes));
  if (!buf) {
    iconv_close(cd);
    return 0;
  }
  char* inPtr = const_cast<char*>(static_cast<const char*>(in));
  size_t inLeft = inBytes;
  char* outPtr = buf;
  size_t outLeft = outBytes - keepFree;
  // iconv moves both pointers and lowers both counts, so a successful call leaves inLeft at 0 and
  // ends the loop.
  while (inLeft > 0) {
    // Invalid or incomplete input, or a full buffer: the text is refused as a whole.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      std::free(buf);
      iconv_close(cd);
      return 0;
    }
  }
  iconv_close(cd);
  uint64_t produced = static_cast<uint64_t>(outPtr - buf);
  // Input that yields no bytes counts as a failure, so a result of 0 means that out was not
  // written.
  if (produced == 0) {
    std::free(buf);
    return 0;
  }
  *out = buf;
  return produced;
}

// A byte of GBK or UTF-8 gives at most one UTF-16 unit, so 5 bytes reserve 2 x 5 + 2 = 12. The
// spare unit is not set.
int ToUTF16(const char* from, const char* text, unsigned int length, char16_t** out) {
  if (!text || length == 0 || !out) return 0;
  char* buf = nullptr;
  uint64_t n = Convert(from, kCharsetUTF16, text, length, 2 * uint64_t{length} + 2, 0, &buf);
  if (n == 0) return 0;
  *out = reinterpret_cast<char16_t*>(buf);
  return static_cast<int>(n / sizeof(char16_t));
}

int FromUTF16(const char* to, const char16_t* text, unsigned int count, uint64_t bytesPerUnit, bool terminate,
              char** out) {
  if (!text || count == 0 || !out) return 0;
  char* buf = nullptr;
  uint64_t n = Convert(kCharsetUTF16, to, text, uint64_t{count} * sizeof(char16_t), bytesPerUnit * count + 1,
                       terminate ? 1 : 0, &buf);
  if (n == 0) return 0;
  // Stays inside the buffer because Convert kept the last byte free: 4 units to UTF-8 reserve 13
  // bytes, at most 12 are filled, and n is at most 12.
  if (terminate) buf[n] = 0;
  *out = buf;
  return static_cast<int>(n);
}

int AssignUTF16(const char* from, const char* text, unsigned int length, xp::strutf16& out) {
  char16_t* buf = nullptr;
  int n = ToUTF16(from, text, length, &buf);
  if (n == 0) return 0;
  bool ok = out.assign(buf, static_cast<unsigned int>(n));
  std::free(buf);
  return ok ? 1 : 0;
}

int AssignBytes(const char* to, const char16_t* text, unsigned int count, uint64_t bytesPerUnit,
                xp::strutf8& out) {
  char* buf = nullptr;
  int n = FromUTF16(to, text, count, bytesPerUnit, false, &buf);
  if (n == 0) return 0;
  bool ok = out.assign(buf, static_cast<unsigned int>(n));
  std::free(buf);
  return ok ? 1 : 0;
}

// Output room per UTF-16 unit.
constexpr uint64_t kUTF8BytesPerUnit = 3;
// Enough for both targets: a surrogate pair takes 4 UTF-8 bytes out of the 6 reserved for its two
// units, and a GBK character takes at most 2.
constexpr uint64_t kGBKBytesPerUnit = 2;

}  // namespace

int xpgbk2utf16(const char* text, unsigned int length, xp::strutf16& out) {
  return AssignUTF16(kCharsetGBK, text, length, out);
}

int xputf82utf16(const char* text, unsigned int length, xp::strutf16& out) {
  return AssignUTF16(kCharsetUTF8, text, length, out);
}

int xputf162utf8(const char16_t* text, unsigned int count, xp::strutf8& out) {
  return AssignBytes(kCharsetUTF8, text, count, kUTF8BytesPerUnit, out);
}

int xputf162gbk(const char16_t* text, unsigned int count, xp::strutf8& out) {
  return AssignBytes(kCharsetGBK, text, count, kGBKBytesPerUnit, out);
}

int xpgbk2utf16(const char* text, unsigned int length, char16_t** out) {
  return ToUTF16(kCharsetGBK, text, length, out);
}

int xputf82utf16(const char* text, unsigned int length, char16_t** out) {
  return ToUTF16(kCharsetUTF8, text, length, out);
}

int xputf162utf8(const char16_t* text, unsigned int count, char** out) {
  return FromUTF16(kCharsetUTF8, text, count, kUTF8BytesPerUnit, true, out);
}

int xputf162gbk(const char16_t* text, unsigned int count, char** out) {
  return FromUTF16(kCharsetGBK, text, count, kGBKBytesPerUnit, false, out);
}

}  // namespace av
}  // namespace nskyz
