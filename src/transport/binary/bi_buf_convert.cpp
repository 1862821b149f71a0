// The records' charset conversions and number texts, over the foundation's charset services.
#include <cstdlib>
#include <cstring>

#include "foundation/str/xp_charset.h"
#include "foundation/str/xp_number_text.h"
#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {

namespace {

// Takes over a converted block: n units, not terminated; adds the zero unit.
int AdoptUnits(tag_bi_stru16& out, char16_t* units, int n) {
  if (units == nullptr || n <= 0) {
    free(units);
    return 0;
  }
  char16_t* block = static_cast<char16_t*>(realloc(units, sizeof(char16_t) * (static_cast<size_t>(n) + 1)));
  if (block == nullptr) {
    free(units);
    return 0;
  }
  block[n] = 0;
  free(out.data);
  out.data = block;
  out.len = static_cast<uint32_t>(n);
  return 1;
}

// Takes over a converted, terminated narrow block of n bytes.
int AdoptBytes(tag_bi_str& out, char* bytes, int n) {
  if (bytes == nullptr || n <= 0) {
    free(bytes);
    return 0;
  }
  free(out.data);
  out.data = bytes;
  out.len = static_cast<uint32_t>(n);
  return 1;
}

int Utf8ToUtf16(const char* text, uint32_t n, tag_bi_stru16& out) {
  if (text == nullptr) return 0;
  if (n == kBiCountToTerminator) n = static_cast<uint32_t>(strlen(text));
  if (n == 0) return 0;
  char16_t* units = nullptr;
  int count = xputf82utf16(text, n, &units);
  return AdoptUnits(out, units, count);
}

int Utf16ToUtf8(const char16_t* units, uint32_t n, tag_bi_str& out) {
  if (units == nullptr || n == 0) return 0;
  char* bytes = nullptr;
  int count = xputf162utf8(units, n, &bytes);
  return AdoptBytes(out, bytes, count);
}

}  // namespace

tag_bi_str::tag_bi_str(const tag_bi_stru16& text) : tag_bi_str() { *this = text; }

tag_bi_str& tag_bi_str::operator=(const tag_bi_stru16& text) {
  tag_bi_str converted;
  Utf16ToUtf8(text.data, text.len, converted);
  bi_detach_str(*this, converted);  // a failed or empty conversion leaves the record empty
  return *this;
}

tag_bi_stru16::tag_bi_stru16(const char* text, uint32_t n) : tag_bi_stru16() { Utf8ToUtf16(text, n, *this); }

tag_bi_stru16& tag_bi_stru16::operator=(const char* text) {
  tag_bi_stru16 converted;
  Utf8ToUtf16(text, kBiCountToTerminator, converted);
  bi_detach_str(*this, converted);
  return *this;
}

bi_str_utf8::bi_str_utf8(const bi_str_utf16& text) { Utf16ToUtf8(text.data, text.len, *this); }
bi_str_utf8::bi_str_utf8(const tag_bi_stru16& text) { Utf16ToUtf8(text.data, text.len, *this); }
bi_str_utf8& bi_str_utf8::operator=(const bi_str_utf16& text) {
  Utf16ToUtf8(text.data, text.len, *this);  // a failure keeps the record as it was
  return *this;
}

bi_str_utf16::bi_str_utf16(const char* text) { assign(text); }

uint32_t bi_str_utf16::assign(const char* text) {
  if (text == nullptr) return 0;
  return assign(text, static_cast<uint32_t>(strlen(text)));
}

uint32_t bi_str_utf16::assign(const char* text, uint32_t n) {
  empty();
  if (text == nullptr || n == 0) return 0;
  return Utf8ToUtf16(text, n, *this) ? len : 0;
}

int bi_put_str(tag_bi_stru16& dst, const char* text, uint32_t n) { return Utf8ToUtf16(text, n, dst); }

int bi_gbk2utf16(const char* text, uint32_t n, tag_bi_stru16& out) {
  if (text == nullptr || n == 0) return 0;
  char16_t* units = nullptr;
  int count = xpgbk2utf16(text, n, &units);
  return AdoptUnits(out, units, count);
}

int bi_utf82utf16(const char* text, uint32_t n, tag_bi_stru16& out) { return Utf8ToUtf16(text, n, out); }

int bi_utf162gbk(const char16_t* units, uint32_t n, tag_bi_str& out) {
  if (units == nullptr || n == 0) return 0;
  char* bytes = nullptr;
  int count = xputf162gbk(units, n, &bytes);
  if (bytes == nullptr || count <= 0) {
    free(bytes);
    return 0;
  }
  // The GBK buffer is not terminated: copy it into the record's own form.
  int ok = bi_put_str(out, bytes, static_cast<uint32_t>(count));
  free(bytes);
  return ok;
}

int bi_utf162utf8(const char16_t* units, uint32_t n, tag_bi_str& out) { return Utf16ToUtf8(units, n, out); }

int bi_int642str(int64_t v, tag_bi_str& out) {
  out.empty();
  char* text = nullptr;
  int n = 0;
  int ok = xp_int642str(v, &text, &n);
  if (ok && text) bi_put_str(out, text, static_cast<uint32_t>(n));
  free(text);
  return ok;
}

int bi_uint642str(uint64_t v, tag_bi_str& out) {
  out.empty();
  char* text = nullptr;
  int n = 0;
  int ok = xp_uint642str(v, &text, &n);
  if (ok && text) bi_put_str(out, text, static_cast<uint32_t>(n));
  free(text);
  return ok;
}

int bi_str2uint64(const char* text, uint64_t& v) {
  v = 0;
  if (text == nullptr) return 0;
  unsigned long long parsed = 0;
  bool ok = xp_str2uint64(text, &parsed);
  v = parsed;
  return ok ? 1 : 0;
}

}  // namespace av
}  // namespace nskyz
