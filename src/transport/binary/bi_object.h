// bi_object.h: bi_object, the counted base of what arrays and bundles hold, and the array and
// bundle interfaces (index-addressed and name-addressed lists of typed values).
// Threads: a container is used by one thread at a time; an array's count is atomic so lists can
// be handed from the worker task to the main thread; a bundle's own count is not atomic.
// Results: 1 success, 0 failure; a failed put, insert or erase changes nothing.
#pragma once

#include <cstdint>

#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

struct tag_bi_buf;

// Type codes of stored values; they are part of the document form.
enum bi_value_type {
  BI_TYPE_OBJECT = 1,
  BI_TYPE_BOOL = 2,
  BI_TYPE_CHAR = 3,
  BI_TYPE_UCHAR = 4,
  BI_TYPE_INT16 = 5,
  BI_TYPE_UINT16 = 6,
  BI_TYPE_INT32 = 7,
  BI_TYPE_UINT32 = 8,
  BI_TYPE_INT64 = 9,
  BI_TYPE_UINT64 = 10,
  BI_TYPE_STRING = 11,
  BI_TYPE_BINARY = 12,
  BI_TYPE_BUNDLER = 13,
  BI_TYPE_ARRAY = 14,
};

class bi_object : public CRefCountSafe {
 public:
  virtual int istype(const char* name);
  virtual int querytype(const char* name, void** out);
};

class bi_bundler;
class bi_array;
class bi_bundler_read;

class bi_array_read : public bi_object {
 public:
  virtual int get_size() = 0;
  virtual int get_fieldtype(int i, int& type) = 0;
  virtual int get_object1(int i, bi_object*& out) = 0;
  virtual int get_bool(int i, bool& v) = 0;
  virtual int get_char(int i, char& v) = 0;
  virtual int get_uchar(int i, unsigned char& v) = 0;
  virtual int get_int16(int i, int16_t& v) = 0;
  virtual int get_uint16(int i, uint16_t& v) = 0;
  virtual int get_int32(int i, int32_t& v) = 0;
  virtual int get_uint32(int i, uint32_t& v) = 0;
  virtual int get_int64(int i, int64_t& v) = 0;
  virtual int get_uint64(int i, uint64_t& v) = 0;
  virtual int get_string(int i, const char*& text, uint32_t& n) = 0;
  virtual int get_binary(int i, const unsigned char*& bytes, uint32_t& n) = 0;
  virtual int get_buf(int i, tag_bi_buf& out) = 0;
  // A malloc'd document the caller frees.
  virtual int get_doc(char*& doc, uint32_t& n) = 0;
  virtual int get_bundler_read(int i, bi_bundler_read** out) = 0;
  virtual int get_array_read(int i, bi_array_read** out) = 0;
};

class bi_array : public bi_array_read {
 public:
  // The contents become those of the document; on failure the array is empty.
  virtual int set_doc(const char* doc, uint32_t n) = 0;
  virtual int get_bundler(int i, bi_bundler** out) = 0;
  virtual int get_array(int i, bi_array** out) = 0;
  // i = -1 or i past the end appends; other negative i fail.
  virtual int insert_object1(int i, bi_object* v) = 0;
  virtual int insert_bool(int i, bool v) = 0;
  virtual int insert_char(int i, char v) = 0;
  virtual int insert_uchar(int i, unsigned char v) = 0;
  virtual int insert_short(int i, int16_t v) = 0;
  virtual int insert_ushort(int i, uint16_t v) = 0;
  virtual int insert_int(int i, int32_t v) = 0;
  virtual int insert_uint(int i, uint32_t v) = 0;
  virtual int insert_int64(int i, int64_t v) = 0;
  virtual int insert_uint64(int i, uint64_t v) = 0;
  virtual int insert_string(int i, const char* text, uint32_t n) = 0;
  virtual int insert_binary(int i, const unsigned char* bytes, uint32_t n) = 0;
  virtual int insert_bundler(int i, bi_bundler* v) = 0;
  virtual int insert_array(int i, bi_array* v) = 0;
  // The new bundle's only reference is the array's.
  virtual int insert_newbundler(int i, bi_bundler** out) = 0;
  // The caller owns one reference to the new array.
  virtual int insert_newarray(int i, bi_array** out) = 0;
  virtual int erase_object(int i) = 0;
  virtual int erase_bool(int i) = 0;
  virtual int erase_char(int i) = 0;
  virtual int erase_uchar(int i) = 0;
  virtual int erase_short(int i) = 0;
  virtual int erase_ushort(int i) = 0;
  virtual int erase_int(int i) = 0;
  virtual int erase_uint(int i) = 0;
  virtual int erase_int64(int i) = 0;
  virtual int erase_uint64(int i) = 0;
  virtual int erase_string(int i) = 0;
  virtual int erase_binary(int i) = 0;
  virtual int erase_bundler(int i) = 0;
  virtual int erase_array(int i) = 0;
};

// Keys are 1 to 8 bytes, exact and case-sensitive.
class bi_bundler_read : public bi_object {
 public:
  virtual int get_doc(char*& doc, uint32_t& n) = 0;
  virtual int get_object1(const char* key, bi_object*& out) = 0;
  virtual int get_bool(const char* key, bool& v) = 0;
  virtual int get_char(const char* key, char& v) = 0;
  virtual int get_uchar(const char* key, unsigned char& v) = 0;
  virtual int get_int16(const char* key, int16_t& v) = 0;
  virtual int get_uint16(const char* key, uint16_t& v) = 0;
  virtual int get_int32(const char* key, int32_t& v) = 0;
  virtual int get_uint32(const char* key, uint32_t& v) = 0;
  virtual int get_int64(const char* key, int64_t& v) = 0;
  virtual int get_uint64(const char* key, uint64_t& v) = 0;
  virtual int get_string(const char* key, const char*& text, uint32_t& n) = 0;
  virtual int get_binary(const char* key, const unsigned char*& bytes, uint32_t& n) = 0;
  virtual int get_fieldtype(const char* key, int& type) = 0;
  virtual int get_buf(const char* key, tag_bi_buf& out) = 0;
  virtual int enum_name(int i, char name[9], int& type, int& length) = 0;
  virtual int get_bundler_read(const char* key, bi_bundler_read** out) = 0;
  virtual int get_array_read(const char* key, bi_array_read** out) = 0;
};

class bi_bundler : public bi_bundler_read {
 public:
  virtual int set_doc(const char* doc, uint32_t n) = 0;
  virtual int get_bundler(const char* key, bi_bundler** out) = 0;
  virtual int get_array(const char* key, bi_array** out) = 0;
  // Same key and type replaces; same key with another type fails.
  virtual int put_object1(const char* key, bi_object* v) = 0;
  virtual int put_bool(const char* key, bool v) = 0;
  virtual int put_char(const char* key, char v) = 0;
  virtual int put_uchar(const char* key, unsigned char v) = 0;
  virtual int put_int16(const char* key, int16_t v) = 0;
  virtual int put_uint16(const char* key, uint16_t v) = 0;
  virtual int put_int32(const char* key, int32_t v) = 0;
  virtual int put_uint32(const char* key, uint32_t v) = 0;
  virtual int put_int64(const char* key, int64_t v) = 0;
  virtual int put_uint64(const char* key, uint64_t v) = 0;
  virtual int put_string(const char* key, const char* text, uint32_t n) = 0;
  virtual int put_binary(const char* key, const unsigned char* bytes, uint32_t n) = 0;
  virtual int put_buf(const char* key, const tag_bi_buf& v) = 0;
  virtual int put_bundler(const char* key, bi_bundler* v) = 0;
  virtual int put_array(const char* key, bi_array* v) = 0;
  virtual int put_newarray(const char* key, bi_array** out) = 0;
  virtual int put_newbundler(const char* key, bi_bundler** out) = 0;
  virtual int erase_object(const char* key) = 0;
  virtual int erase_bool(const char* key) = 0;
  virtual int erase_char(const char* key) = 0;
  virtual int erase_uchar(const char* key) = 0;
  virtual int erase_short(const char* key) = 0;
  virtual int erase_ushort(const char* key) = 0;
  virtual int erase_int(const char* key) = 0;
  virtual int erase_uint(const char* key) = 0;
  virtual int erase_int64(const char* key) = 0;
  virtual int erase_uint64(const char* key) = 0;
  virtual int erase_string(const char* key) = 0;
  virtual int erase_binary(const char* key) = 0;
  virtual int erase_bundler(const char* key) = 0;
  virtual int erase_array(const char* key) = 0;
};

// A new empty array with count 1.
int bi_create_array(bi_array** out);
// A new empty bundle with count 0: its first owner's AddRef makes it 1.
int bi_create_bundler(bi_bundler** out);

}  // namespace av
}  // namespace nskyz
