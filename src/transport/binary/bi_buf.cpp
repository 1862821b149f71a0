#include "transport/binary/bi_buf.h"

#include "foundation/sys/xp_syslog.h"

#include <cstdlib>
#include <cstring>

#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

namespace {

// Copies n elements of size `unit` plus `terminator` zero elements into a new malloc'd block.
template <typename T>
T* DupBlock(const T* src, uint32_t n, uint32_t terminator) {
  uint64_t bytes = (static_cast<uint64_t>(n) + terminator) * sizeof(T);
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  T* block = static_cast<T*>(malloc(static_cast<size_t>(bytes)));
  if (block == nullptr) return nullptr;
  if (n) memcpy(block, src, static_cast<size_t>(n) * sizeof(T));
  for (uint32_t i = 0; i < terminator; ++i) block[n + i] = T(0);
  return block;
}

template <typename T>
uint32_t CountToZero(const T* p) {
  uint32_t n = 0;
  while (p[n] != T(0)) ++n;
  return n;
}

template <typename Rec, typename T>
void FreeRecord(Rec& r) {
  free(r.data);
  r.data = nullptr;
  r.len = 0;
}

// Replaces r by n elements of src plus a terminator; 0 on allocation failure (r then empty).
template <typename Rec, typename T>
int SetRecord(Rec& r, const T* src, uint32_t n, uint32_t terminator) {
  T* block = DupBlock(src, n, terminator);
  if (block == nullptr) return 0;
  free(r.data);
  r.data = block;
  r.len = n;
  return 1;
}

}  // namespace

// ---- tag_bi_buf

tag_bi_buf::tag_bi_buf() : len(0), data(nullptr) {}
tag_bi_buf::tag_bi_buf(const unsigned char* bytes, int n) : tag_bi_buf() { assign(bytes, n); }
tag_bi_buf::tag_bi_buf(const tag_bi_buf& other) : tag_bi_buf() { *this = other; }
tag_bi_buf& tag_bi_buf::operator=(const tag_bi_buf& other) {
  if (this == &other) return *this;
  empty();
  if (other.len) SetRecord(*this, other.data, other.len, 0);
  return *this;
}
tag_bi_buf::~tag_bi_buf() { empty(); }
void tag_bi_buf::assign(const unsigned char* bytes, int n) {
  if (bytes != nullptr && bytes == data) return;  // assigning our own bytes keeps them
  empty();
  if (bytes != nullptr && n >= 1) SetRecord(*this, bytes, static_cast<uint32_t>(n), 0);
}
void tag_bi_buf::empty() { FreeRecord<tag_bi_buf, unsigned char>(*this); }
bool tag_bi_buf::operator==(const tag_bi_buf& other) const {
  return len == other.len && (len == 0 || memcmp(data, other.data, len) == 0);
}

// ---- tag_bi_short_buf

tag_bi_short_buf::tag_bi_short_buf() : len(0), data(nullptr) {}
tag_bi_short_buf::tag_bi_short_buf(const unsigned char* bytes, int n) : tag_bi_short_buf() {
  assign(bytes, n);
}
tag_bi_short_buf::tag_bi_short_buf(const tag_bi_short_buf& other) : tag_bi_short_buf() { *this = other; }
tag_bi_short_buf& tag_bi_short_buf::operator=(const tag_bi_short_buf& other) {
  if (this == &other) return *this;
  empty();
  if (other.len) assign(other.data, other.len);
  return *this;
}
tag_bi_short_buf::~tag_bi_short_buf() { empty(); }
int tag_bi_short_buf::assign(const unsigned char* bytes, int n) {
  if (n > kMaxBytes) return 0;
  if (bytes != nullptr && bytes == data) return 1;
  empty();
  if (bytes == nullptr || n < 1) return 1;
  unsigned char* block = DupBlock(bytes, static_cast<uint32_t>(n), 0);
  if (block == nullptr) return 0;
  data = block;
  len = static_cast<uint8_t>(n);
  return 1;
}
void tag_bi_short_buf::empty() {
  free(data);
  data = nullptr;
  len = 0;
}
bool tag_bi_short_buf::operator==(const tag_bi_short_buf& other) const {
  return len == other.len && (len == 0 || memcmp(data, other.data, len) == 0);
}

// ---- tag_bi_str

tag_bi_str::tag_bi_str() : len(0), data(nullptr) {}
tag_bi_str::tag_bi_str(const tag_bi_str& other) : tag_bi_str() { *this = other; }
tag_bi_str& tag_bi_str::operator=(const tag_bi_str& other) {
  if (this == &other) return *this;
  empty();
  if (other.len) SetRecord(*this, other.data, other.len, 1);
  return *this;
}
tag_bi_str& tag_bi_str::operator=(const char* text) {
  if (text != nullptr && text == data) return *this;
  empty();
  if (text != nullptr && *text) SetRecord(*this, text, static_cast<uint32_t>(strlen(text)), 1);
  return *this;
}
tag_bi_str::~tag_bi_str() { empty(); }
void tag_bi_str::empty() { FreeRecord<tag_bi_str, char>(*this); }
bool tag_bi_str::operator==(const tag_bi_str& other) const {
  return len == other.len && (len == 0 || memcmp(data, other.data, len) == 0);
}

// ---- tag_bi_stru16

tag_bi_stru16::tag_bi_stru16() : len(0), data(nullptr) {}
tag_bi_stru16::tag_bi_stru16(const tag_bi_stru16& other) : tag_bi_stru16() { *this = other; }
tag_bi_stru16::tag_bi_stru16(const char16_t* units, uint32_t n) : tag_bi_stru16() {
  if (units == nullptr) return;
  if (n == kBiCountToTerminator) n = CountToZero(units);
  if (n) SetRecord(*this, units, n, 1);
}
tag_bi_stru16& tag_bi_stru16::operator=(const tag_bi_stru16& other) {
  if (this == &other) return *this;
  empty();
  if (other.len) SetRecord(*this, other.data, other.len, 1);
  return *this;
}
tag_bi_stru16::~tag_bi_stru16() { empty(); }
void tag_bi_stru16::empty() { FreeRecord<tag_bi_stru16, char16_t>(*this); }
bool tag_bi_stru16::operator==(const tag_bi_stru16& other) const {
  return len == other.len && (len == 0 || memcmp(data, other.data, 2 * static_cast<size_t>(len)) == 0);
}

// ---- bi_str_utf8 / bi_str_utf16 (copying forms)

bi_str_utf8::bi_str_utf8(const char* text) { tag_bi_str::operator=(text); }
bi_str_utf8& bi_str_utf8::operator=(const char* text) {
  tag_bi_str::operator=(text);
  return *this;
}
void bi_str_utf8::assign(const char* bytes, uint32_t n) {
  if (bytes != nullptr && bytes == data) return;
  empty();
  if (bytes != nullptr && n) SetRecord(*this, bytes, n, 1);
}

bi_str_utf16::bi_str_utf16(const char16_t* units, uint32_t n) { assign(units, n); }
bi_str_utf16& bi_str_utf16::operator=(const char16_t* units) {
  assign(units, units ? CountToZero(units) : 0);
  return *this;
}
uint32_t bi_str_utf16::assign(const char16_t* units, uint32_t n) {
  if (units != nullptr && units == data) return len;
  empty();
  if (units == nullptr || n == 0) return 0;
  return SetRecord(*this, units, n, 1) ? n : 0;
}

// ---- comparisons

int bi_buf_cmp(const tag_bi_buf& a, const tag_bi_buf& b) {
  if (a.len != b.len) return static_cast<int32_t>(a.len - b.len);
  return a.len ? memcmp(a.data, b.data, a.len) : 0;
}

int bi_str_cmp(const tag_bi_str& a, const tag_bi_str& b) {
  if (a.len != b.len) return static_cast<int32_t>(a.len - b.len);
  return a.len ? memcmp(a.data, b.data, a.len) : 0;
}

// ---- put / get / detach

int bi_put_buf(tag_bi_buf& dst, const unsigned char* bytes, uint32_t n) {
  if (n == 0 || bytes == nullptr) {
    dst.empty();
    return 1;
  }
  if (bytes == dst.data) return 1;
  return SetRecord(dst, bytes, n, 0);
}

int bi_put_buf(tag_bi_buf& dst, const CBIBuffer& src) {
  return bi_put_buf(dst, src.GetNativeBuf(), src.GetSize());
}

int bi_put_buf(tag_bi_buf& dst, const tag_bi_buf& src) {
  if (src.len == 0) return 1;
  return bi_put_buf(dst, src.data, src.len);
}

int bi_put_str(tag_bi_str& dst, const char* text, uint32_t n) {
  if (text == nullptr) return 0;
  if (n == kBiCountToTerminator) n = static_cast<uint32_t>(strlen(text));
  if (n == 0) return 0;
  return SetRecord(dst, text, n, 1);
}

int bi_put_str(tag_bi_str& dst, const tag_bi_str& src) {
  if (src.len == 0) return 0;
  if (&dst == &src) return 1;
  return SetRecord(dst, src.data, src.len, 1);
}

int bi_put_str(tag_bi_stru16& dst, const char16_t* units, uint32_t n) {
  if (units == nullptr) return 0;
  if (n == kBiCountToTerminator) n = CountToZero(units);
  if (n == 0) return 0;
  return SetRecord(dst, units, n, 1);
}

int bi_put_str(tag_bi_stru16& dst, const tag_bi_stru16& src) {
  if (src.len == 0) return 0;
  if (&dst == &src) return 1;
  return SetRecord(dst, src.data, src.len, 1);
}

int bi_get_buf(unsigned char* dst, uint32_t capacity, const tag_bi_buf& src) {
  if (dst == nullptr || src.len == 0 || capacity < src.len) return 0;
  memcpy(dst, src.data, src.len);
  return 1;
}

int bi_get_buf(unsigned char** out, const tag_bi_buf& src) {
  if (out == nullptr || src.len == 0) return 0;
  unsigned char* block = DupBlock(src.data, src.len, 0);
  if (block == nullptr) return 0;
  *out = block;
  return 1;
}

int bi_get_buf(CBIBuffer& dst, const tag_bi_buf& src) {
  if (src.len == 0) return 0;
  return dst.CopyFrom(src.data, src.len);
}

namespace {
template <typename Rec>
int DetachRecord(Rec& dst, Rec& src) {
  if (&dst == &src) return 1;
  free(dst.data);
  dst.data = src.data;
  dst.len = src.len;
  src.data = nullptr;
  src.len = 0;
  return 1;
}

template <typename Rec, typename T>
int Combine(const T* a, uint32_t na, const T* b, uint32_t nb, Rec& out) {
  uint64_t total = static_cast<uint64_t>(na) + nb;
  if (total + 1 > UINT32_MAX) return 0;
  T* block = static_cast<T*>(malloc(static_cast<size_t>(total + 1) * sizeof(T)));
  if (block == nullptr) return 0;
  if (na) memcpy(block, a, na * sizeof(T));
  if (nb) memcpy(block + na, b, nb * sizeof(T));
  block[total] = T(0);
  free(out.data);
  out.data = block;
  out.len = static_cast<uint32_t>(total);
  return 1;
}

template <typename Rec, typename T>
int CombinePath(const Rec& a, const Rec& b, Rec& out, T slash) {
  bool endsWithSlash = a.len > 0 && a.data[a.len - 1] == slash;
  bool beginsWithSlash = b.len > 0 && b.data[0] == slash;
  if (endsWithSlash && beginsWithSlash) return Combine(a.data, a.len, b.data + 1, b.len - 1, out);
  if (endsWithSlash || beginsWithSlash) return Combine(a.data, a.len, b.data, b.len, out);
  // a + "/" + b, built in a temporary so that out may alias a or b.
  Rec head;
  T sep[1] = {slash};
  if (!Combine(a.data, a.len, sep, 1, head)) return 0;
  return Combine(head.data, head.len, b.data, b.len, out);
}
}  // namespace

int bi_detach_buf(tag_bi_buf& dst, tag_bi_buf& src) { return DetachRecord(dst, src); }
int bi_detach_str(tag_bi_str& dst, tag_bi_str& src) { return DetachRecord(dst, src); }
int bi_detach_str(tag_bi_stru16& dst, tag_bi_stru16& src) { return DetachRecord(dst, src); }

int bi_combine_str(const tag_bi_str& a, const tag_bi_str& b, tag_bi_str& out) {
  return Combine(a.data, a.len, b.data, b.len, out);
}
int bi_combine_str(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out) {
  return Combine(a.data, a.len, b.data, b.len, out);
}
int bi_combine_path(const tag_bi_str& a, const tag_bi_str& b, tag_bi_str& out) {
  return CombinePath(a, b, out, '/');
}
int bi_combine_path(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out) {
  return CombinePath(a, b, out, u'/');
}

int bi_revise_backslash(tag_bi_str& text) {
  for (uint32_t i = 0; i < text.len; ++i)
    if (text.data[i] == '\\') text.data[i] = '/';
  return 1;
}

// Replacing the code unit directly gives what a round trip through UTF-8 would, without the
// two conversions.
int bi_revise_backslash(tag_bi_stru16& text) {
  for (uint32_t i = 0; i < text.len; ++i)
    if (text.data[i] == u'\\') text.data[i] = u'/';
  return 1;
}

int IsLittleEndian() { return 1; }
void do_break() {}

int BrokenCodec_debug() {
  for (int i = 0; i < 5; ++i) XP_SYSLOG(esyslog_error, "bimess", "===== -> BrokenCodec Fail! <- =====");
  return 0;
}

}  // namespace av
}  // namespace nskyz
