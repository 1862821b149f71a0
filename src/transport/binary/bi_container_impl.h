// bi_container_impl.h: bi_array_impl and bi_bundler_impl, the array and bundle behind
// bi_create_array and bi_create_bundler.
// Threads: one thread at a time (see bi_object.h).
#pragma once

#include "transport/binary/bi_item_table.h"
#include "transport/binary/bi_object.h"

namespace nskyz {
namespace av {

#define KYZ_BI_ARRAY_SCALAR(T, get, ins, era) \
  int get(int i, T& v) override;              \
  int ins(int i, T v) override;               \
  int era(int i) override;

class bi_array_impl : public bi_array {
 public:
  bi_array_impl() : m_table(false) {}
  ~bi_array_impl() override = default;

  int istype(const char* name) override;
  int get_size() override { return m_table.count(); }
  int get_fieldtype(int i, int& type) override;
  int get_object1(int i, bi_object*& out) override;
  KYZ_BI_ARRAY_SCALAR(bool, get_bool, insert_bool, erase_bool)
  KYZ_BI_ARRAY_SCALAR(char, get_char, insert_char, erase_char)
  KYZ_BI_ARRAY_SCALAR(unsigned char, get_uchar, insert_uchar, erase_uchar)
  KYZ_BI_ARRAY_SCALAR(int16_t, get_int16, insert_short, erase_short)
  KYZ_BI_ARRAY_SCALAR(uint16_t, get_uint16, insert_ushort, erase_ushort)
  KYZ_BI_ARRAY_SCALAR(int32_t, get_int32, insert_int, erase_int)
  KYZ_BI_ARRAY_SCALAR(uint32_t, get_uint32, insert_uint, erase_uint)
  KYZ_BI_ARRAY_SCALAR(int64_t, get_int64, insert_int64, erase_int64)
  KYZ_BI_ARRAY_SCALAR(uint64_t, get_uint64, insert_uint64, erase_uint64)
  int get_string(int i, const char*& text, uint32_t& n) override;
  int get_binary(int i, const unsigned char*& bytes, uint32_t& n) override;
  int get_buf(int i, tag_bi_buf& out) override;
  int get_doc(char*& doc, uint32_t& n) override;
  int get_bundler_read(int i, bi_bundler_read** out) override;
  int get_array_read(int i, bi_array_read** out) override;
  int set_doc(const char* doc, uint32_t n) override;
  int get_bundler(int i, bi_bundler** out) override;
  int get_array(int i, bi_array** out) override;
  int insert_object1(int i, bi_object* v) override;
  int insert_string(int i, const char* text, uint32_t n) override;
  int insert_binary(int i, const unsigned char* bytes, uint32_t n) override;
  int insert_bundler(int i, bi_bundler* v) override;
  int insert_array(int i, bi_array* v) override;
  int insert_newbundler(int i, bi_bundler** out) override;
  int insert_newarray(int i, bi_array** out) override;
  int erase_object(int i) override;
  int erase_string(int i) override;
  int erase_binary(int i) override;
  int erase_bundler(int i) override;
  int erase_array(int i) override;

  bi_item_table& table() { return m_table; }
  const bi_item_table& table() const { return m_table; }

 private:
  int insertValue(int i, uint32_t type, const void* value, uint32_t len, bi_object* obj);
  int eraseType(int i, uint32_t type);
  bi_item* item(int i, uint32_t type) const;

  bi_item_table m_table;
};
#undef KYZ_BI_ARRAY_SCALAR

#define KYZ_BI_BUNDLER_SCALAR(T, get, put, era) \
  int get(const char* key, T& v) override;      \
  int put(const char* key, T v) override;       \
  int era(const char* key) override;

class bi_bundler_impl : public bi_bundler {
 public:
  bi_bundler_impl() : m_table(true) {}
  ~bi_bundler_impl() override = default;

  // Its own count, not atomic; deletes the bundle when it goes from 1 to 0.
  int32_t AddRef() override { return ++m_nOwnRef; }
  int32_t Release() override;

  int istype(const char* name) override;
  int get_doc(char*& doc, uint32_t& n) override;
  int get_object1(const char* key, bi_object*& out) override;
  KYZ_BI_BUNDLER_SCALAR(bool, get_bool, put_bool, erase_bool)
  KYZ_BI_BUNDLER_SCALAR(char, get_char, put_char, erase_char)
  KYZ_BI_BUNDLER_SCALAR(unsigned char, get_uchar, put_uchar, erase_uchar)
  KYZ_BI_BUNDLER_SCALAR(int16_t, get_int16, put_int16, erase_short)
  KYZ_BI_BUNDLER_SCALAR(uint16_t, get_uint16, put_uint16, erase_ushort)
  KYZ_BI_BUNDLER_SCALAR(int32_t, get_int32, put_int32, erase_int)
  KYZ_BI_BUNDLER_SCALAR(uint32_t, get_uint32, put_uint32, erase_uint)
  KYZ_BI_BUNDLER_SCALAR(int64_t, get_int64, put_int64, erase_int64)
  KYZ_BI_BUNDLER_SCALAR(uint64_t, get_uint64, put_uint64, erase_uint64)
  int get_string(const char* key, const char*& text, uint32_t& n) override;
  int get_binary(const char* key, const unsigned char*& bytes, uint32_t& n) override;
  int get_fieldtype(const char* key, int& type) override;
  int get_buf(const char* key, tag_bi_buf& out) override;
  int enum_name(int i, char name[9], int& type, int& length) override;
  int get_bundler_read(const char* key, bi_bundler_read** out) override;
  int get_array_read(const char* key, bi_array_read** out) override;
  int set_doc(const char* doc, uint32_t n) override;
  int get_bundler(const char* key, bi_bundler** out) override;
  int get_array(const char* key, bi_array** out) override;
  int put_object1(const char* key, bi_object* v) override;
  int put_string(const char* key, const char* text, uint32_t n) override;
  int put_binary(const char* key, const unsigned char* bytes, uint32_t n) override;
  int put_buf(const char* key, const tag_bi_buf& v) override;
  int put_bundler(const char* key, bi_bundler* v) override;
  int put_array(const char* key, bi_array* v) override;
  int put_newarray(const char* key, bi_array** out) override;
  int put_newbundler(const char* key, bi_bundler** out) override;
  int erase_object(const char* key) override;
  int erase_string(const char* key) override;
  int erase_binary(const char* key) override;
  int erase_bundler(const char* key) override;
  int erase_array(const char* key) override;

  bi_item_table& table() { return m_table; }
  const bi_item_table& table() const { return m_table; }

 private:
  int putValue(const char* key, uint32_t type, const void* value, uint32_t len, bi_object* obj);
  int eraseType(const char* key, uint32_t type);
  bi_item* item(const char* key, uint32_t type) const;

  bi_item_table m_table;
  int32_t m_nOwnRef = 0;
};
#undef KYZ_BI_BUNDLER_SCALAR

}  // namespace av
}  // namespace nskyz
