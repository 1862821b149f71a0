// bi_buf.h: plain records that own one malloc'd block (bytes, short bytes, narrow and UTF-16 text)
// and the free functions that fill, copy, move and join them.
// Threads: not thread-safe; a record is owned by one thread at a time.
// Every freed block leaves its pointer null and its length 0.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class CBIBuffer;

// Marks "count up to the terminator" in the string operations.
constexpr uint32_t kBiCountToTerminator = 0xFFFFFFFFu;

struct tag_bi_buf {
  tag_bi_buf();
  tag_bi_buf(const unsigned char* bytes, int n);
  tag_bi_buf(const tag_bi_buf& other);
  tag_bi_buf& operator=(const tag_bi_buf& other);
  virtual ~tag_bi_buf();
  // Frees the block, then copies n bytes when bytes is non-null and n >= 1.
  void assign(const unsigned char* bytes, int n);
  void empty();
  bool operator==(const tag_bi_buf& other) const;

  uint32_t len;
  unsigned char* data;
};

// At most 255 bytes, because the length is one byte.
struct tag_bi_short_buf {
  static constexpr int kMaxBytes = 255;
  tag_bi_short_buf();
  tag_bi_short_buf(const unsigned char* bytes, int n);
  tag_bi_short_buf(const tag_bi_short_buf& other);
  tag_bi_short_buf& operator=(const tag_bi_short_buf& other);
  virtual ~tag_bi_short_buf();
  // 0 and the record unchanged when n > 255 (the length could not hold it); otherwise as
  // tag_bi_buf::assign, result 1.
  int assign(const unsigned char* bytes, int n);
  void empty();
  bool operator==(const tag_bi_short_buf& other) const;

  uint8_t len;
  unsigned char* data;
};

struct tag_bi_stru16;

// Narrow text; the block holds len bytes and a NUL after them.
struct tag_bi_str {
  tag_bi_str();
  tag_bi_str(const tag_bi_str& other);
  explicit tag_bi_str(const tag_bi_stru16& text);  // UTF-16 to UTF-8
  tag_bi_str& operator=(const tag_bi_str& other);
  tag_bi_str& operator=(const char* text);           // null or "" empties
  tag_bi_str& operator=(const tag_bi_stru16& text);  // UTF-16 to UTF-8; a failure empties
  virtual ~tag_bi_str();
  void empty();
  const char* c_str() const { return data; }
  bool operator==(const tag_bi_str& other) const;

  uint32_t len;
  char* data;
};

// UTF-16 text in host order; the block holds len code units and a zero unit after them.
struct tag_bi_stru16 {
  tag_bi_stru16();
  tag_bi_stru16(const tag_bi_stru16& other);
  // UTF-8 text; n = kBiCountToTerminator counts to the NUL.
  tag_bi_stru16(const char* text, uint32_t n);
  // n = kBiCountToTerminator counts to the zero unit.
  tag_bi_stru16(const char16_t* units, uint32_t n);
  tag_bi_stru16& operator=(const tag_bi_stru16& other);
  tag_bi_stru16& operator=(const char* text);  // NUL-terminated UTF-8
  virtual ~tag_bi_stru16();
  void empty();
  bool operator==(const tag_bi_stru16& other) const;

  uint32_t len;
  char16_t* data;
};

struct bi_str_utf16;

struct bi_str_utf8 : tag_bi_str {
  bi_str_utf8() = default;
  explicit bi_str_utf8(const char* text);  // text must not be null
  explicit bi_str_utf8(const bi_str_utf16& text);
  explicit bi_str_utf8(const tag_bi_stru16& text);
  bi_str_utf8& operator=(const char* text);
  bi_str_utf8& operator=(const bi_str_utf16& text);  // a failed conversion keeps the record
  // n bytes plus a NUL.
  void assign(const char* bytes, uint32_t n);
};

struct bi_str_utf16 : tag_bi_stru16 {
  bi_str_utf16() = default;
  explicit bi_str_utf16(const char* text);
  bi_str_utf16(const char16_t* units, uint32_t n);
  bi_str_utf16& operator=(const char16_t* units);  // counts to the zero unit
  // UTF-8 to UTF-16: the number of code units; 0 (and an empty record) for an empty text or a
  // failed conversion; a null text returns 0 and keeps the record.
  uint32_t assign(const char* text);
  uint32_t assign(const char* text, uint32_t n);
  // Copies n code units: returns n, or 0 and an empty record when units is null or n is 0.
  uint32_t assign(const char16_t* units, uint32_t n);
};

// First length minus second when they differ, else memcmp of the contents.
int bi_buf_cmp(const tag_bi_buf& a, const tag_bi_buf& b);
int bi_str_cmp(const tag_bi_str& a, const tag_bi_str& b);

int bi_put_buf(tag_bi_buf& dst, const unsigned char* bytes, uint32_t n);
int bi_put_buf(tag_bi_buf& dst, const CBIBuffer& src);
int bi_put_buf(tag_bi_buf& dst, const tag_bi_buf& src);
int bi_put_str(tag_bi_str& dst, const char* text, uint32_t n);
int bi_put_str(tag_bi_str& dst, const tag_bi_str& src);
int bi_put_str(tag_bi_stru16& dst, const char16_t* units, uint32_t n);
int bi_put_str(tag_bi_stru16& dst, const char* text, uint32_t n);  // UTF-8 converted
int bi_put_str(tag_bi_stru16& dst, const tag_bi_stru16& src);
// Copies the record into dst, which holds capacity bytes: 0 when dst is null, the record is empty
// or it does not fit.
int bi_get_buf(unsigned char* dst, uint32_t capacity, const tag_bi_buf& src);
// *out becomes a malloc'd copy that the caller frees.
int bi_get_buf(unsigned char** out, const tag_bi_buf& src);
int bi_get_buf(CBIBuffer& dst, const tag_bi_buf& src);
int bi_detach_buf(tag_bi_buf& dst, tag_bi_buf& src);
int bi_detach_str(tag_bi_str& dst, tag_bi_str& src);
int bi_detach_str(tag_bi_stru16& dst, tag_bi_stru16& src);
int bi_combine_str(const tag_bi_str& a, const tag_bi_str& b, tag_bi_str& out);
int bi_combine_str(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out);
// Joins with exactly one '/' between the parts.
int bi_combine_path(const tag_bi_str& a, const tag_bi_str& b, tag_bi_str& out);
int bi_combine_path(const tag_bi_stru16& a, const tag_bi_stru16& b, tag_bi_stru16& out);
int bi_revise_backslash(tag_bi_str& text);
int bi_revise_backslash(tag_bi_stru16& text);

int bi_gbk2utf16(const char* text, uint32_t n, tag_bi_stru16& out);
int bi_utf82utf16(const char* text, uint32_t n, tag_bi_stru16& out);
int bi_utf162gbk(const char16_t* units, uint32_t n, tag_bi_str& out);
int bi_utf162utf8(const char16_t* units, uint32_t n, tag_bi_str& out);
int bi_int642str(int64_t v, tag_bi_str& out);
int bi_uint642str(uint64_t v, tag_bi_str& out);
int bi_str2uint64(const char* text, uint64_t& v);

int IsLittleEndian();
void do_break();
int BrokenCodec_debug();

}  // namespace av
}  // namespace nskyz
