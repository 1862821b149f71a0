/*
 * Keeps an ordered, growable list of owned items and converts it to and from a little-endian byte
 * document. Items are built by make and ended by destroy, while insert, remove and clear manage
 * the pointer array that holds them. A keyed table looks items up by a fixed-size key; an unkeyed
 * one leaves keys out of its document. Writing and reading recurse into nested containers' tables
 * through one shared cursor, and a failed read leaves the table empty.
 */
#include "transport/binary/bi_item_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "transport/binary/bi_container_impl.h"
#include "transport/binary/bi_object.h"
#include "transport/binary/bi_serialize_impl.h"

namespace nskyz {
namespace av {

bool bi_make_key(const char* name, char key[kBiKeyBytes]) {
  if (name == nullptr) return false;
  // Looks at no more than 9 bytes, enough to see that a name is too long. "abc" becomes three
  // letters and five zeros, while an 8-byte name fills the key without a NUL, so keys must be
  // compared with memcmp, not as strings.
  size_t n = strnlen(name, kBiKeyBytes + 1);
  if (n > kBiKeyBytes) return false;
  memset(key, 0, kBiKeyBytes);
  memcpy(key, name, n);
  return true;
}

uint32_t bi_scalar_size(uint32_t type) {
  switch (type) {
    case BI_TYPE_BOOL:
    case BI_TYPE_CHAR:
    case BI_TYPE_UCHAR:
      return 1;
    case BI_TYPE_INT16:
    case BI_TYPE_UINT16:
      return 2;
    case BI_TYPE_INT32:
    case BI_TYPE_UINT32:
      return 4;
    case BI_TYPE_INT64:
    case BI_TYPE_UINT64:
      return 8;
    default:
      return 0;
  }
}

namespace {
bool HoldsObject(uint32_t type) {
  return type == BI_TYPE_OBJECT || type == BI_TYPE_BUNDLER || type == BI_TYPE_ARRAY;
}
}  // namespace

int bi_item_table::find(const char* name, bool* ok) const {
  char key[kBiKeyBytes];
  *ok = bi_make_key(name, key);
  if (!*ok) return -1;
  for (int i = 0; i < m_nCount; ++i)
    if (memcmp(m_ppItems[i]->key, key, kBiKeyBytes) == 0) return i;
  return -1;
}

bi_item* bi_item_table::make(uint32_t type, const void* value, uint32_t len, bi_object* obj) {
  // Zeroed memory leaves the pointer this type does not use null, which destroy relies on. If make
  // fails, the obj reference stays with the caller.
  bi_item* item = static_cast<bi_item*>(calloc(1, sizeof(bi_item)));
  if (item == nullptr) return nullptr;
  item->type = type;
  if (HoldsObject(type)) {
    item->len = 8;
    item->obj = obj;
    return item;
  }
  item->len = len;
  item->bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(len) + 1));
  if (item->bytes == nullptr) {
    free(item);
    return nullptr;
  }
  if (len) memcpy(item->bytes, value, len);
  item->bytes[len] = 0;
  return item;
}

void bi_item_table::destroy(bi_item* item) {
  if (item == nullptr) return;
  if (item->obj) item->obj->Release();
  free(item->bytes);
  free(item);
}

int bi_item_table::grow() {
  if (m_nCount < m_nCapacity) return 1;
  int capacity = m_nCapacity ? m_nCapacity * 2 : 2;
  if (capacity <= m_nCapacity) return 0;
  // The result goes to a local first because a failed realloc leaves the old block valid and still
  // owned by m_ppItems.
  bi_item** table =
      static_cast<bi_item**>(realloc(m_ppItems, sizeof(bi_item*) * static_cast<size_t>(capacity)));
  if (table == nullptr) return 0;
  m_ppItems = table;
  m_nCapacity = capacity;
  return 1;
}

// Owns item only after returning 1; on 0 the table is unchanged and the caller must still destroy
// the item. An i outside 0 to m_nCount appends. With 3 items and i = 1, two pointers move up
// before slot 1 is filled.
int bi_item_table::insert(int i, bi_item* item) {
  if (i < 0 || i > m_nCount) i = m_nCount;
  if (!grow()) return 0;
  memmove(m_ppItems + i + 1, m_ppItems + i, sizeof(bi_item*) * static_cast<size_t>(m_nCount - i));
  m_ppItems[i] = item;
  ++m_nCount;
  return 1;
}

// Uses i unchecked, so it must be an existing index. With 4 items and i = 1, two pointers (4 - 1 -
// 1) move down.
void bi_item_table::remove(int i) {
  destroy(m_ppItems[i]);
  memmove(m_ppItems + i, m_ppItems + i + 1, sizeof(bi_item*) * static_cast<size_t>(m_nCount - i - 1));
  --m_nCount;
}

void bi_item_table::clear() {
  for (int i = 0; i < m_nCount; ++i) destroy(m_ppItems[i]);
  free(m_ppItems);
  m_ppItems = nullptr;
  m_nCount = 0;
  m_nCapacity = 0;
}

namespace {
void WriteU32(bi_serialize_impl& cur, uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  cur.write(b, 4);
}
bool ReadU32(bi_serialize_impl& cur, uint32_t& v) {
  unsigned char b[4];
  if (!cur.read(b, 4)) return false;
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}
}  // namespace

void bi_item_table::write(bi_serialize_impl& cur) const {
  cur.putsig(m_bKeyed ? kBiBundlerSignature : kBiArraySignature);
  WriteU32(cur, static_cast<uint32_t>(m_nCount));
  for (int i = 0; i < m_nCount; ++i) {
    const bi_item* item = m_ppItems[i];
    if (m_bKeyed) cur.write(item->key, kBiKeyBytes);
    WriteU32(cur, item->type);
    // A plain object has no payload in the document, only its type and the number 8, so it reads
    // back as an item with a null obj.
    if (item->type == BI_TYPE_OBJECT) {
      WriteU32(cur, 8);
    } else if (item->type == BI_TYPE_BUNDLER || item->type == BI_TYPE_ARRAY) {
      uint32_t p0 = cur.tell();
      WriteU32(cur, 0);  // placeholder for the nested document's length
      if (item->obj) {
        const bi_item_table& nested = item->type == BI_TYPE_ARRAY
                                          ? static_cast<bi_array_impl*>(item->obj)->table()
                                          : static_cast<bi_bundler_impl*>(item->obj)->table();
        nested.write(cur);
      }
      uint32_t p1 = cur.tell();
      // Goes back to fill in the length, then returns to the end. With p0 = 100 and p1 = 124, the
      // stored length is 20, as the 4 bytes of the field itself do not count.
      cur.seek(0, p0);
      WriteU32(cur, p1 - p0 - 4);
      cur.seek(0, p1);
    } else {
      WriteU32(cur, item->len);
      cur.write(item->bytes, item->len);
    }
  }
}

int bi_item_table::read(bi_serialize_impl& cur, int depth) {
  clear();
  if (depth > kBiMaxDocDepth) return 0;
  if (!cur.checksig(m_bKeyed ? kBiBundlerSignature : kBiArraySignature, true)) return 0;
  uint32_t count;
  if (!ReadU32(cur, count)) return 0;
  // Each item has a header, so a count the remaining bytes cannot hold is refused before any
  // table is allocated.
  uint32_t headerBytes = (m_bKeyed ? kBiKeyBytes : 0) + 8;
  if (count > cur.left() / headerBytes || count > static_cast<uint32_t>(INT32_MAX / 2)) return 0;
  if (count) {
    m_ppItems = static_cast<bi_item**>(malloc(sizeof(bi_item*) * count));
    if (m_ppItems == nullptr) return 0;
    m_nCapacity = static_cast<int>(count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    char key[kBiKeyBytes] = {};
    uint32_t type, len;
    if ((m_bKeyed && !cur.read(key, kBiKeyBytes)) || !ReadU32(cur, type) || !ReadU32(cur, len)) {
      clear();
      return 0;
    }
    bi_item* item = nullptr;
    if (type == BI_TYPE_OBJECT) {
      item = make(type, nullptr, 0, nullptr);
    } else if (type == BI_TYPE_BUNDLER || type == BI_TYPE_ARRAY) {
      bi_object* nested = nullptr;
      int ok = 0;
      if (type == BI_TYPE_ARRAY) {
        bi_array_impl* a = new (std::nothrow) bi_array_impl();
        if (a) ok = a->table().read(cur, depth + 1);
        nested = a;
      } else {
        bi_bundler_impl* b = new (std::nothrow) bi_bundler_impl();
        if (b) {
          b->AddRef();  // the item's one reference
          ok = b->table().read(cur, depth + 1);
        }
        nested = b;
      }
      if (ok) item = make(type, nullptr, 0, nested);
      // Covers both a failed nested read and a failed make. On success the item has taken over
      // this one reference, so it must not be released here.
      if (item == nullptr && nested) nested->Release();
    } else if (type >= BI_TYPE_BOOL && type <= BI_TYPE_BINARY) {
      if (cur.left() >= len) {
        item = make(type, cur.cursor(), len, nullptr);
        if (item) cur.seek(1, len);
      }
    }
    if (item == nullptr) {
      clear();
      return 0;
    }
    memcpy(item->key, key, kBiKeyBytes);
    // No growth check is needed because the table was allocated for count items. Raising m_nCount
    // per stored item lets clear destroy exactly those finished when a later one fails.
    m_ppItems[m_nCount++] = item;
  }
  return 1;
}

}  // namespace av
}  // namespace nskyz
