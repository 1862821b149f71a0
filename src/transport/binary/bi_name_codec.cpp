/*
 * Converts 16-byte identifiers between raw bytes, hexadecimal text and base-48 names, and rewrites
 * file names from one text form to the other. The two file-name functions chain the simpler
 * converters: text is decoded to bytes, the bytes are encoded in the other form, and the suffix is
 * joined on again. The converters build their result in local storage and replace the output only
 * once the input has proved valid.
 */
#include "transport/binary/bi_name_codec.h"

#include <cstdlib>
#include <cstring>

#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {

// A character's position is its digit value, so reordering the 48 characters would change the
// meaning of existing names. Letters appear in upper case only, which lets HashDigit accept lower
// case too.
const char kBiHashAlphabet[49] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ~@$%`(){}[]_";

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32_t kBase = 48;

int HexValue(unsigned char c) {
  c |= 0x20;  // lower-cases letters
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int HashDigit(char16_t c) {
  if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  if (c > 0x7F) return -1;
  const char* hit = strchr(kBiHashAlphabet, static_cast<char>(c));
  // strchr also matches the terminating NUL, so without the c != 0 test a zero unit would count as
  // digit 48.
  return c != 0 && hit ? static_cast<int>(hit - kBiHashAlphabet) : -1;
}
}  // namespace

int bi_encode16(const unsigned char* bytes, uint32_t n, tag_bi_stru16& out) {
  if (n == 0) return 1;
  // The limit keeps 2 * n + 1 within 32 bits, so neither the unit indexes nor out.len can wrap.
  if (bytes == nullptr || n > (UINT32_MAX - 1) / 2) return 0;
  char16_t* units = static_cast<char16_t*>(malloc(sizeof(char16_t) * (2 * static_cast<size_t>(n) + 1)));
  if (units == nullptr) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    units[2 * i] = static_cast<char16_t>(kHexDigits[bytes[i] >> 4]);
    units[2 * i + 1] = static_cast<char16_t>(kHexDigits[bytes[i] & 0xF]);
  }
  units[2 * n] = 0;
  out.empty();
  out.data = units;
  out.len = 2 * n;
  return 1;
}

int bi_encode16(const tag_bi_buf& in, tag_bi_stru16& out) { return bi_encode16(in.data, in.len, out); }

int bi_decode16(const char* text, int n, tag_bi_buf& out) {
  if (text == nullptr || n < 1 || n % 2 != 0) return 0;
  unsigned char* bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(n / 2)));
  if (bytes == nullptr) return 0;
  for (int i = 0; i < n / 2; ++i) {
    int hi = HexValue(static_cast<unsigned char>(text[2 * i]));
    int lo = HexValue(static_cast<unsigned char>(text[2 * i + 1]));
    if (hi < 0 || lo < 0) {
      free(bytes);
      return 0;
    }
    bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  out.empty();
  out.data = bytes;
  out.len = static_cast<uint32_t>(n / 2);
  return 1;
}

int bi_decode16(const tag_bi_str& in, tag_bi_buf& out) {
  // A length above INT_MAX turns negative in this cast and is then refused by the n < 1 test.
  return bi_decode16(in.data, static_cast<int>(in.len), out);
}

int bi_encodehash(const tag_bi_buf& in, tag_bi_str& out) {
  if (in.len != kBiIdBytes) return 0;
  // Eight 16-bit words, most significant first, of the little-endian 128-bit value.
  uint32_t words[8];
  for (int w = 0; w < 8; ++w) words[w] = in.data[15 - 2 * w] << 8 | in.data[14 - 2 * w];
  char name[kBiHashNameChars + 1];
  // Long division by 48, repeated: each pass leaves the quotient in words and yields one digit,
  // least significant first. The value 50 gives 50 % 48 = 2, then 1, so the name starts with "21"
  // and the rest are zeros. 23 digits are needed because 48^22 is below 2^128.
  for (int d = 0; d < kBiHashNameChars; ++d) {
    uint32_t rem = 0;
    for (int w = 0; w < 8; ++w) {
      uint32_t cur = rem << 16 | words[w];
      words[w] = cur / kBase;
      rem = cur % kBase;
    }
    name[d] = kBiHashAlphabet[rem];
  }
  name[kBiHashNameChars] = 0;
  return bi_put_str(out, name, kBiHashNameChars);
}

int bi_decodehash(const tag_bi_stru16& in, tag_bi_buf& out) {
  if (in.len != kBiHashNameChars) return 0;
  // Little-endian bytes of the value; 23 base-48 digits need at most 17 bytes.
  unsigned char value[18] = {};
  // Starts at the last character, the most significant digit, and computes value * 48 + digit. A
  // byte step reaches at most 255 * 48 + 47 = 12287, so the carry stays at 47 or less.
  for (int d = kBiHashNameChars - 1; d >= 0; --d) {
    int digit = HashDigit(in.data[d]);
    if (digit < 0) return 0;
    uint32_t carry = static_cast<uint32_t>(digit);
    for (unsigned char& b : value) {
      uint32_t cur = b * kBase + carry;
      b = static_cast<unsigned char>(cur);
      carry = cur >> 8;
    }
  }
  return bi_put_buf(out, value, kBiIdBytes);
}

int bi_hashname2guidname(const tag_bi_stru16& name, tag_bi_str& out) {
  constexpr uint32_t kSuffixUnits = 4;
  if (name.len < kSuffixUnits + 1) return 0;
  // bi_decodehash accepts exactly 23 units, so only 27-unit names get through; they become 32
  // digits plus the suffix, 36 characters.
  uint32_t hashUnits = name.len - kSuffixUnits;
  tag_bi_stru16 hash(name.data, hashUnits);
  tag_bi_buf id;
  if (!bi_decodehash(hash, id)) return 0;
  tag_bi_stru16 hex;
  if (!bi_encode16(id, hex)) return 0;
  tag_bi_str digits, suffix;
  if (!bi_utf162utf8(hex.data, hex.len, digits) || digits.len != 2 * kBiIdBytes) return 0;
  if (!bi_utf162utf8(name.data + hashUnits, kSuffixUnits, suffix)) return 0;
  return bi_combine_str(digits, suffix, out);
}

int bi_guidname2hashname(const tag_bi_str& name, tag_bi_str& out) {
  uint32_t n = name.len;
  bool guidLength = n == 36 || n == 37 || n == 41 || n == 42 || n == 43;
  if (!guidLength) return name.len ? (bi_put_str(out, name), 1) : (out.empty(), 1);
  char kept[44];
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) {
    char c = name.data[i];
    if (c == '-' || c == '{' || c == '}') continue;
    if (c == '0' && k == 32) continue;
    kept[k++] = c;
  }
  tag_bi_buf id;
  // Needs 32 digits and a suffix of 4 or 5 characters. A 42-character name with 2 braces and 4
  // dashes keeps 36 and becomes 23 + 4 = 27 characters. If the digits do not decode, the name is
  // copied as it is.
  if ((k == 36 || k == 37) && bi_decode16(kept, 32, id)) {
    tag_bi_str hash;
    if (bi_encodehash(id, hash)) {
      tag_bi_str suffix;
      bi_put_str(suffix, kept + 32, k - 32);
      return bi_combine_str(hash, suffix, out) ? 1 : 1;
    }
  }
  bi_put_str(out, name);
  return 1;
}

}  // namespace av
}  // namespace nskyz
