#include "transport/binary/bi_container_impl.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_serialize_impl.h"

namespace nskyz {
namespace av {

int bi_object::istype(const char* name) { return name != nullptr && strcmp(name, "bi_object") == 0; }

int bi_object::querytype(const char* /*name*/, void** /*out*/) { return 0; }

int bi_create_array(bi_array** out) {
  if (out == nullptr) return 0;
  *out = new (std::nothrow) bi_array_impl();
  return *out != nullptr;
}

int bi_create_bundler(bi_bundler** out) {
  if (out == nullptr) return 0;
  *out = new (std::nothrow) bi_bundler_impl();
  return *out != nullptr;
}

namespace {

int DocOut(const bi_item_table& table, char*& doc, uint32_t& n) {
  bi_serialize_impl measure;
  table.write(measure);
  char* unused;
  uint32_t length;
  measure.getallout(unused, length, true);
  char* block = static_cast<char*>(malloc(length));
  if (block == nullptr) return 0;
  bi_serialize_impl fill(block, length);
  table.write(fill);
  fill.getallout(doc, n, true);
  return 1;
}

int DocIn(bi_item_table& table, const char* doc, uint32_t n) {
  if (doc == nullptr) {
    table.clear();
    return 0;
  }
  bi_serialize_impl cur(const_cast<char*>(doc), n);  // read only
  int ok = table.read(cur, 1);
  char* block;
  uint32_t pos;
  cur.getallout(block, pos, true);  // the caller keeps its block
  return ok;
}

bool IsType(const char* name, const char* read, const char* full) {
  return name != nullptr &&
         (strcmp(name, "bi_object") == 0 || strcmp(name, read) == 0 || strcmp(name, full) == 0);
}

template <typename T>
int CopyScalar(const bi_item* item, T& v) {
  if (item == nullptr || item->len != sizeof(T)) return 0;
  memcpy(&v, item->bytes, sizeof(T));
  return 1;
}

template <typename Out>
int HandOut(const bi_item* item, Out** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (item == nullptr) return 0;
  *out = static_cast<Out*>(item->obj);
  if (*out) (*out)->AddRef();
  return 1;
}

// HandOut of a bundle or array through its read-only face.
template <typename Full, typename Read>
int HandOutRead(const bi_item* item, Read** out) {
  Full* full = nullptr;
  int ok = HandOut(item, out ? &full : nullptr);
  if (out) *out = full;
  return ok;
}

int ObjectOut(const bi_item* item, bi_object*& out) {
  out = nullptr;
  if (item == nullptr) return 0;
  out = item->obj;
  if (out) out->AddRef();
  return 1;
}

int StringOut(const bi_item* item, const char*& text, uint32_t& n) {
  if (item == nullptr) return 0;
  text = reinterpret_cast<const char*>(item->bytes);
  n = item->len;
  return 1;
}

int BinaryOut(const bi_item* item, const unsigned char*& bytes, uint32_t& n) {
  if (item == nullptr) return 0;
  bytes = item->bytes;
  n = item->len;
  return 1;
}

int BufOut(const bi_item* item, tag_bi_buf& out) {
  const unsigned char* bytes;
  uint32_t n;
  if (!BinaryOut(item, bytes, n)) return 0;
  if (n) out.assign(bytes, static_cast<int>(n));
  return 1;
}

bool Create(bi_bundler** out) { return bi_create_bundler(out) != 0; }
bool Create(bi_array** out) { return bi_create_array(out) != 0; }
// A fresh bundle's own count is still 0: it is deleted, not released.
void Discard(bi_bundler* b) { delete b; }
void Discard(bi_array* a) { a->Release(); }

// Makes a fresh bundle or array and hands it to `put`; when that refuses, the new one goes again.
template <typename T, typename Put>
int PutNew(T** out, Put put) {
  T* made;
  if (out == nullptr || !Create(&made)) return 0;
  if (!put(made)) {
    Discard(made);
    return 0;
  }
  *out = made;
  return 1;
}

}  // namespace

// ---- array

int bi_array_impl::istype(const char* name) { return IsType(name, "bi_array_read", "bi_array"); }

bi_item* bi_array_impl::item(int i, uint32_t type) const {
  bi_item* it = m_table.at(i);
  return it && it->type == type ? it : nullptr;
}

int bi_array_impl::get_fieldtype(int i, int& type) {
  bi_item* it = m_table.at(i);
  if (it == nullptr) return 0;
  type = static_cast<int>(it->type);
  return 1;
}

int bi_array_impl::get_object1(int i, bi_object*& out) { return ObjectOut(item(i, BI_TYPE_OBJECT), out); }

int bi_array_impl::insertValue(int i, uint32_t type, const void* value, uint32_t len, bi_object* obj) {
  if (i < -1) return 0;
  if (len == 0 && obj == nullptr && type != BI_TYPE_OBJECT) return 0;
  bi_item* it = bi_item_table::make(type, value, len, obj);
  if (it == nullptr) return 0;
  if (!m_table.insert(i, it)) {
    it->obj = nullptr;  // the caller's object was not taken
    bi_item_table::destroy(it);
    return 0;
  }
  if (obj) obj->AddRef();
  return 1;
}

int bi_array_impl::eraseType(int i, uint32_t type) {
  if (item(i, type) == nullptr) return 0;
  m_table.remove(i);
  return 1;
}

#define KYZ_BI_ARRAY_SCALAR_IMPL(T, code, get, ins, era)                                      \
  int bi_array_impl::get(int i, T& v) { return CopyScalar(item(i, code), v); }                \
  int bi_array_impl::ins(int i, T v) { return insertValue(i, code, &v, sizeof(T), nullptr); } \
  int bi_array_impl::era(int i) { return eraseType(i, code); }

KYZ_BI_ARRAY_SCALAR_IMPL(bool, BI_TYPE_BOOL, get_bool, insert_bool, erase_bool)
KYZ_BI_ARRAY_SCALAR_IMPL(char, BI_TYPE_CHAR, get_char, insert_char, erase_char)
KYZ_BI_ARRAY_SCALAR_IMPL(unsigned char, BI_TYPE_UCHAR, get_uchar, insert_uchar, erase_uchar)
KYZ_BI_ARRAY_SCALAR_IMPL(int16_t, BI_TYPE_INT16, get_int16, insert_short, erase_short)
KYZ_BI_ARRAY_SCALAR_IMPL(uint16_t, BI_TYPE_UINT16, get_uint16, insert_ushort, erase_ushort)
KYZ_BI_ARRAY_SCALAR_IMPL(int32_t, BI_TYPE_INT32, get_int32, insert_int, erase_int)
KYZ_BI_ARRAY_SCALAR_IMPL(uint32_t, BI_TYPE_UINT32, get_uint32, insert_uint, erase_uint)
KYZ_BI_ARRAY_SCALAR_IMPL(int64_t, BI_TYPE_INT64, get_int64, insert_int64, erase_int64)
KYZ_BI_ARRAY_SCALAR_IMPL(uint64_t, BI_TYPE_UINT64, get_uint64, insert_uint64, erase_uint64)
#undef KYZ_BI_ARRAY_SCALAR_IMPL

int bi_array_impl::get_string(int i, const char*& text, uint32_t& n) {
  return StringOut(item(i, BI_TYPE_STRING), text, n);
}
int bi_array_impl::get_binary(int i, const unsigned char*& bytes, uint32_t& n) {
  return BinaryOut(item(i, BI_TYPE_BINARY), bytes, n);
}
int bi_array_impl::get_buf(int i, tag_bi_buf& out) { return BufOut(item(i, BI_TYPE_BINARY), out); }

int bi_array_impl::get_doc(char*& doc, uint32_t& n) { return DocOut(m_table, doc, n); }
int bi_array_impl::set_doc(const char* doc, uint32_t n) { return DocIn(m_table, doc, n); }
int bi_array_impl::get_bundler(int i, bi_bundler** out) { return HandOut(item(i, BI_TYPE_BUNDLER), out); }
int bi_array_impl::get_array(int i, bi_array** out) { return HandOut(item(i, BI_TYPE_ARRAY), out); }
int bi_array_impl::get_bundler_read(int i, bi_bundler_read** out) {
  return HandOutRead<bi_bundler>(item(i, BI_TYPE_BUNDLER), out);
}
int bi_array_impl::get_array_read(int i, bi_array_read** out) {
  return HandOutRead<bi_array>(item(i, BI_TYPE_ARRAY), out);
}

int bi_array_impl::insert_object1(int i, bi_object* v) {
  return insertValue(i, BI_TYPE_OBJECT, nullptr, 8, v);
}
int bi_array_impl::insert_string(int i, const char* text, uint32_t n) {
  if (text == nullptr) return 0;
  return insertValue(i, BI_TYPE_STRING, text, n, nullptr);
}
int bi_array_impl::insert_binary(int i, const unsigned char* bytes, uint32_t n) {
  if (bytes == nullptr) return 0;
  return insertValue(i, BI_TYPE_BINARY, bytes, n, nullptr);
}
int bi_array_impl::insert_bundler(int i, bi_bundler* v) {
  if (v == nullptr) return 0;
  return insertValue(i, BI_TYPE_BUNDLER, nullptr, 8, v);
}
int bi_array_impl::insert_array(int i, bi_array* v) {
  if (v == nullptr || v == this) return 0;
  return insertValue(i, BI_TYPE_ARRAY, nullptr, 8, v);
}
int bi_array_impl::insert_newbundler(int i, bi_bundler** out) {
  return PutNew(out, [&](bi_bundler* b) { return insert_bundler(i, b); });
}
int bi_array_impl::insert_newarray(int i, bi_array** out) {
  return PutNew(out, [&](bi_array* a) { return insert_array(i, a); });
}
int bi_array_impl::erase_object(int i) { return eraseType(i, BI_TYPE_OBJECT); }
int bi_array_impl::erase_string(int i) { return eraseType(i, BI_TYPE_STRING); }
int bi_array_impl::erase_binary(int i) { return eraseType(i, BI_TYPE_BINARY); }
int bi_array_impl::erase_bundler(int i) { return eraseType(i, BI_TYPE_BUNDLER); }
int bi_array_impl::erase_array(int i) { return eraseType(i, BI_TYPE_ARRAY); }

// ---- bundle

int32_t bi_bundler_impl::Release() {
  int32_t n = --m_nOwnRef;
  if (n == 0) {
    delete this;
    return 1;
  }
  return 0;
}

int bi_bundler_impl::istype(const char* name) { return IsType(name, "bi_bundler_read", "bi_bundler"); }

bi_item* bi_bundler_impl::item(const char* key, uint32_t type) const {
  bool ok;
  bi_item* it = m_table.at(m_table.find(key, &ok));
  return it && it->type == type ? it : nullptr;
}

int bi_bundler_impl::get_fieldtype(const char* key, int& type) {
  type = 0;
  bool ok;
  bi_item* it = m_table.at(m_table.find(key, &ok));
  if (it == nullptr) return 0;
  type = static_cast<int>(it->type);
  return 1;
}

int bi_bundler_impl::get_object1(const char* key, bi_object*& out) {
  return ObjectOut(item(key, BI_TYPE_OBJECT), out);
}

int bi_bundler_impl::putValue(const char* key, uint32_t type, const void* value, uint32_t len,
                              bi_object* obj) {
  bool ok;
  int i = m_table.find(key, &ok);
  if (!ok) return 0;
  bi_item* old = m_table.at(i);
  if (old && old->type != type) return 0;
  bi_item* it = bi_item_table::make(type, value, len, obj);
  if (it == nullptr) return 0;
  bi_make_key(key, it->key);
  if (old) {
    if (obj) obj->AddRef();  // before the old value goes, in case it is the same object
    m_table.remove(i);
    m_table.insert(i, it);  // the slot just freed: cannot fail
    return 1;
  }
  if (!m_table.insert(-1, it)) {
    it->obj = nullptr;
    bi_item_table::destroy(it);
    return 0;
  }
  if (obj) obj->AddRef();
  return 1;
}

int bi_bundler_impl::eraseType(const char* key, uint32_t type) {
  bool ok;
  int i = m_table.find(key, &ok);
  bi_item* it = m_table.at(i);
  if (it == nullptr || it->type != type) return 0;
  m_table.remove(i);
  return 1;
}

#define KYZ_BI_BUNDLER_SCALAR_IMPL(T, code, get, put, era)                                               \
  int bi_bundler_impl::get(const char* key, T& v) { return CopyScalar(item(key, code), v); }             \
  int bi_bundler_impl::put(const char* key, T v) { return putValue(key, code, &v, sizeof(T), nullptr); } \
  int bi_bundler_impl::era(const char* key) { return eraseType(key, code); }

KYZ_BI_BUNDLER_SCALAR_IMPL(bool, BI_TYPE_BOOL, get_bool, put_bool, erase_bool)
KYZ_BI_BUNDLER_SCALAR_IMPL(char, BI_TYPE_CHAR, get_char, put_char, erase_char)
KYZ_BI_BUNDLER_SCALAR_IMPL(unsigned char, BI_TYPE_UCHAR, get_uchar, put_uchar, erase_uchar)
KYZ_BI_BUNDLER_SCALAR_IMPL(int16_t, BI_TYPE_INT16, get_int16, put_int16, erase_short)
KYZ_BI_BUNDLER_SCALAR_IMPL(uint16_t, BI_TYPE_UINT16, get_uint16, put_uint16, erase_ushort)
KYZ_BI_BUNDLER_SCALAR_IMPL(int32_t, BI_TYPE_INT32, get_int32, put_int32, erase_int)
KYZ_BI_BUNDLER_SCALAR_IMPL(uint32_t, BI_TYPE_UINT32, get_uint32, put_uint32, erase_uint)
KYZ_BI_BUNDLER_SCALAR_IMPL(int64_t, BI_TYPE_INT64, get_int64, put_int64, erase_int64)
KYZ_BI_BUNDLER_SCALAR_IMPL(uint64_t, BI_TYPE_UINT64, get_uint64, put_uint64, erase_uint64)
#undef KYZ_BI_BUNDLER_SCALAR_IMPL

int bi_bundler_impl::get_string(const char* key, const char*& text, uint32_t& n) {
  return StringOut(item(key, BI_TYPE_STRING), text, n);
}
int bi_bundler_impl::get_binary(const char* key, const unsigned char*& bytes, uint32_t& n) {
  return BinaryOut(item(key, BI_TYPE_BINARY), bytes, n);
}
int bi_bundler_impl::get_buf(const char* key, tag_bi_buf& out) {
  return BufOut(item(key, BI_TYPE_BINARY), out);
}

int bi_bundler_impl::enum_name(int i, char name[9], int& type, int& length) {
  bi_item* it = m_table.at(i);
  if (name == nullptr || it == nullptr) return 0;
  memcpy(name, it->key, kBiKeyBytes);
  name[kBiKeyBytes] = 0;
  type = static_cast<int>(it->type);
  length = static_cast<int>(it->len);
  return 1;
}

int bi_bundler_impl::get_doc(char*& doc, uint32_t& n) { return DocOut(m_table, doc, n); }
int bi_bundler_impl::set_doc(const char* doc, uint32_t n) { return DocIn(m_table, doc, n); }
int bi_bundler_impl::get_bundler(const char* key, bi_bundler** out) {
  return HandOut(item(key, BI_TYPE_BUNDLER), out);
}
int bi_bundler_impl::get_array(const char* key, bi_array** out) {
  return HandOut(item(key, BI_TYPE_ARRAY), out);
}
int bi_bundler_impl::get_bundler_read(const char* key, bi_bundler_read** out) {
  return HandOutRead<bi_bundler>(item(key, BI_TYPE_BUNDLER), out);
}
int bi_bundler_impl::get_array_read(const char* key, bi_array_read** out) {
  return HandOutRead<bi_array>(item(key, BI_TYPE_ARRAY), out);
}

int bi_bundler_impl::put_object1(const char* key, bi_object* v) {
  return putValue(key, BI_TYPE_OBJECT, nullptr, 8, v);
}
int bi_bundler_impl::put_string(const char* key, const char* text, uint32_t n) {
  if (text == nullptr) return 0;
  return putValue(key, BI_TYPE_STRING, text, n, nullptr);
}
int bi_bundler_impl::put_binary(const char* key, const unsigned char* bytes, uint32_t n) {
  if (bytes == nullptr && n > 0) return 0;
  return putValue(key, BI_TYPE_BINARY, bytes, n, nullptr);
}
int bi_bundler_impl::put_buf(const char* key, const tag_bi_buf& v) { return put_binary(key, v.data, v.len); }
int bi_bundler_impl::put_bundler(const char* key, bi_bundler* v) {
  if (v == nullptr || v == this) return 0;
  return putValue(key, BI_TYPE_BUNDLER, nullptr, 8, v);
}
int bi_bundler_impl::put_array(const char* key, bi_array* v) {
  if (v == nullptr) return 0;
  return putValue(key, BI_TYPE_ARRAY, nullptr, 8, v);
}
int bi_bundler_impl::put_newarray(const char* key, bi_array** out) {
  return PutNew(out, [&](bi_array* a) { return put_array(key, a); });
}
int bi_bundler_impl::put_newbundler(const char* key, bi_bundler** out) {
  return PutNew(out, [&](bi_bundler* b) { return put_bundler(key, b); });
}
int bi_bundler_impl::erase_object(const char* key) { return eraseType(key, BI_TYPE_OBJECT); }
int bi_bundler_impl::erase_string(const char* key) { return eraseType(key, BI_TYPE_STRING); }
int bi_bundler_impl::erase_binary(const char* key) { return eraseType(key, BI_TYPE_BINARY); }
int bi_bundler_impl::erase_bundler(const char* key) { return eraseType(key, BI_TYPE_BUNDLER); }
int bi_bundler_impl::erase_array(const char* key) { return eraseType(key, BI_TYPE_ARRAY); }

}  // namespace av
}  // namespace nskyz
