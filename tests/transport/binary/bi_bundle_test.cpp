/*
 * Fixes the byte layout of serialized bi_array and bi_bundler containers and the rules for their
 * typed entries. A document is a 4-byte signature and a 4-byte little-endian count, followed by
 * the entries, each with a type code, a value length and the value; a bundler puts an 8-byte name
 * in front of each entry. get_doc writes this form and set_doc rebuilds a container from it,
 * leaving the container empty on failure. Small guard structs release the top-level containers
 * when a test ends, even after a failed assertion.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/hex.h"
#include "transport/binary/bi_object.h"

namespace nskyz {
namespace av {
namespace {

using kyztest::Hex;
using kyztest::ToHex;

std::string Doc(bi_array* a) {
  char* doc = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(1, a->get_doc(doc, n));
  std::string hex = ToHex(reinterpret_cast<uint8_t*>(doc), n);
  // get_doc hands over an allocated block, so it is freed here once the hex text has been made.
  free(doc);
  return hex;
}

std::string Doc(bi_bundler* b) {
  char* doc = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(1, b->get_doc(doc, n));
  std::string hex = ToHex(reinterpret_cast<uint8_t*>(doc), n);
  free(doc);
  return hex;
}

struct Bundle {
  Bundle() {
    bi_create_bundler(&b);
    // The bundler needs this AddRef to pair with the Release in the destructor. Array below has
    // none, because there the create call alone is balanced by one Release.
    b->AddRef();
  }
  ~Bundle() { b->Release(); }
  bi_bundler* b = nullptr;
};

struct Array {
  Array() { bi_create_array(&a); }
  ~Array() { a->Release(); }
  bi_array* a = nullptr;
};

// Makes the reference count readable, so the array tests can follow who holds the object.
class Counted : public bi_object {
 public:
  int32_t Count() const { return RefCountSnapshot(); }
};

TEST(BiBundleDocTest, DocumentsMatchTheGivenVectors) {
  Array empty;
  EXPECT_EQ("01 00 41 48 00 00 00 00", Doc(empty.a));
  Bundle emptyB;
  EXPECT_EQ("01 00 42 48 00 00 00 00", Doc(emptyB.b));

  Array a;
  ASSERT_EQ(1, a.a->insert_uint(-1, 5));
  ASSERT_EQ(1, a.a->insert_string(-1, "ab", 2));
  // After the count of 2 comes type 08, length 4 and value 5, then type 0B, length 2 and "ab". The
  // string is stored without terminator or padding.
  EXPECT_EQ("01 00 41 48 02 00 00 00 08 00 00 00 04 00 00 00 05 00 00 00 0B 00 00 00 02 00 00 00 61 62",
            Doc(a.a));

  Bundle b;
  ASSERT_EQ(1, b.b->put_int16("volume", 3));
  // "volume" has 6 characters and is filled with two zero bytes to the 8-byte name slot. Type 05,
  // length 2 and value 3 follow.
  EXPECT_EQ("01 00 42 48 01 00 00 00 76 6F 6C 75 6D 65 00 00 05 00 00 00 02 00 00 00 03 00", Doc(b.b));
}

TEST(BiBundleDocTest, NestedContainersRoundTrip) {
  Bundle b;
  bi_array* nested = nullptr;
  ASSERT_EQ(1, b.b->put_newarray("list", &nested));
  // The bundle keeps its own reference, so nested stays usable after this Release for as long as b
  // lives. Later inserts through it also show up in b's document.
  nested->Release();
  EXPECT_EQ("01 00 42 48 01 00 00 00 6C 69 73 74 00 00 00 00 0E 00 00 00 08 00 00 00 01 00 41 48 00 00 00 00",
            Doc(b.b));
  ASSERT_EQ(1, nested->insert_int64(-1, -7));
  bi_bundler* inner = nullptr;
  ASSERT_EQ(1, nested->insert_newbundler(-1, &inner));
  ASSERT_EQ(1, inner->put_string("name", "kyz", 3));
  ASSERT_EQ(1, inner->put_binary("raw", reinterpret_cast<const unsigned char*>("\x01\x02"), 2));

  char* doc = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(1, b.b->get_doc(doc, n));
  Bundle copy;
  ASSERT_EQ(1, copy.b->set_doc(doc, n));
  free(doc);
  EXPECT_EQ(Doc(b.b), Doc(copy.b));
  bi_array* got = nullptr;
  ASSERT_EQ(1, copy.b->get_array("list", &got));
  int64_t v = 0;
  EXPECT_EQ(1, got->get_int64(0, v));
  EXPECT_EQ(-7, v);
  bi_bundler* gotInner = nullptr;
  ASSERT_EQ(1, got->get_bundler(1, &gotInner));
  const char* text;
  uint32_t len;
  ASSERT_EQ(1, gotInner->get_string("name", text, len));
  // The string is built from pointer and length, so the test does not rely on a terminator in the
  // stored text.
  EXPECT_EQ("kyz", std::string(text, len));
  gotInner->Release();
  got->Release();
}

TEST(BiBundleDocTest, BadDocumentsFailAndLeaveTheContainerEmpty) {
  const char* cases[] = {
      "02 00 41 48 00 00 00 00",                                   // wrong signature
      "01 00 41 48 01 00 00 00 08 00 00 00 04 00 00 00 05 00 00",  // short value
      "01 00 41 48 FF FF FF FF",                                   // count the bytes cannot hold
      "01 00 41 48 01 00 00 00 63 00 00 00 00 00 00 00",           // unknown type code
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    Array a;
    // The array starts with one entry, so a size of 0 afterwards proves that the failed set_doc
    // cleared it and did not merely add nothing.
    a.a->insert_int(-1, 1);
    std::vector<uint8_t> doc = Hex(c);
    EXPECT_EQ(0, a.a->set_doc(reinterpret_cast<const char*>(doc.data()), static_cast<uint32_t>(doc.size())));
    EXPECT_EQ(0, a.a->get_size());
  }
}

TEST(BiBundleDocTest, NestingDeeperThanTheLimitIsRefused) {
  auto nestedDoc = [](int depth) {
    // depth arrays, each holding the next one.
    std::vector<uint8_t> doc = Hex("01 00 41 48 00 00 00 00");
    // The innermost empty array already counts as depth 1, so the loop adds depth - 1 layers. Each
    // layer puts 16 bytes in front: signature, count, type and length. Depth 32 therefore gives 8
    // + 31 * 16 = 504 bytes and is still accepted, while 33 is refused.
    for (int i = 1; i < depth; ++i) {
      std::vector<uint8_t> outer = Hex("01 00 41 48 01 00 00 00 0E 00 00 00");
      uint32_t n = static_cast<uint32_t>(doc.size());
      for (int k = 0; k < 4; ++k) outer.push_back(static_cast<uint8_t>(n >> (8 * k)));
      outer.insert(outer.end(), doc.begin(), doc.end());
      doc.swap(outer);
    }
    return doc;
  };
  Array a;
  std::vector<uint8_t> ok = nestedDoc(32);
  EXPECT_EQ(1, a.a->set_doc(reinterpret_cast<const char*>(ok.data()), static_cast<uint32_t>(ok.size())));
  std::vector<uint8_t> deep = nestedDoc(33);
  EXPECT_EQ(0, a.a->set_doc(reinterpret_cast<const char*>(deep.data()), static_cast<uint32_t>(deep.size())));
  EXPECT_EQ(0, a.a->get_size());
}

TEST(BiBundleTest, PutReplacesOnlyTheSameType) {
  Bundle b;
  EXPECT_EQ(1, b.b->put_int32("count", 1));
  // The name is already taken by an int32, so a uint32 is refused and the old value stays.
  EXPECT_EQ(0, b.b->put_uint32("count", 2));
  EXPECT_EQ(1, b.b->put_int32("count", 3));
  int32_t v = 0;
  EXPECT_EQ(1, b.b->get_int32("count", v));
  EXPECT_EQ(3, v);
  uint32_t u;
  EXPECT_EQ(0, b.b->get_uint32("count", u));
  // Nine characters exceed the 8-byte name slot. The name is refused in put, get and erase alike,
  // not shortened to eight.
  EXPECT_EQ(0, b.b->put_int32("ninechars", 1));
  EXPECT_EQ(0, b.b->get_int32("ninechars", v));
  EXPECT_EQ(0, b.b->erase_int("ninechars"));
  EXPECT_EQ(1, b.b->put_int32("eightchr", 1));
  // A full 8-character name needs a ninth byte for the terminator, which the slot in the document
  // does not have.
  char name[9];
  int type = 0, length = 0;
  ASSERT_EQ(1, b.b->enum_name(1, name, type, length));
  EXPECT_STREQ("eightchr", name);
  EXPECT_EQ(BI_TYPE_INT32, type);
  EXPECT_EQ(0, b.b->erase_uint("count"));
  EXPECT_EQ(1, b.b->erase_int("count"));
  EXPECT_EQ(0, b.b->get_int32("count", v));
}

TEST(BiBundleTest, ArrayInsertPositionsAndObjectReferences) {
  Array a;
  for (int i = 0; i < 3; ++i) a.a->insert_int(-1, i);
  EXPECT_EQ(1, a.a->insert_int(-1, 7));
  EXPECT_EQ(1, a.a->insert_int(10, 8));
  // -1 appends and a position past the end is accepted, but other negative positions are refused.
  // After the insert at 0 the array is 6, 0, 1, 2, 7, 8, which puts 7 at index 4.
  EXPECT_EQ(0, a.a->insert_int(-2, 9));
  EXPECT_EQ(1, a.a->insert_int(0, 6));
  int32_t v;
  a.a->get_int32(4, v);
  EXPECT_EQ(7, v);
  a.a->get_int32(0, v);
  EXPECT_EQ(6, v);
  EXPECT_EQ(0, a.a->insert_string(-1, "", 0));
  EXPECT_EQ(0, a.a->get_int32(99, v));

  Counted* obj = new Counted;
  // The count goes from 1 to 2 as the array takes a reference, to 3 through get_object1, back to 2
  // on Release and to 1 once the entry is erased.
  ASSERT_EQ(1, a.a->insert_object1(-1, obj));
  EXPECT_EQ(2, obj->Count());
  bi_object* got = nullptr;
  ASSERT_EQ(1, a.a->get_object1(a.a->get_size() - 1, got));
  EXPECT_EQ(obj, got);
  EXPECT_EQ(3, obj->Count());
  got->Release();
  EXPECT_EQ(1, a.a->erase_object(a.a->get_size() - 1));
  EXPECT_EQ(1, obj->Count());
  EXPECT_EQ(1, obj->istype("bi_object"));
  EXPECT_EQ(1, a.a->istype("bi_array"));
  EXPECT_EQ(0, a.a->istype("bi_bundler"));
  obj->Release();
}

}  // namespace
}  // namespace av
}  // namespace nskyz
