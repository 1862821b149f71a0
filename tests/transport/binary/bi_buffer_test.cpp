/*
 * Checks CBIBuffer, a growable byte block with a single owner, and the tag_bi_ records with their
 * bi_ helper functions. The tests fix the result convention: 1 for done and 0 for refused, or a
 * pointer where the call returns the block. Refused writes leave the old content in place. Blocks
 * that leave a container through Detach or the allocating form of bi_get_buf belong to the caller
 * and are released with free.
 */
#include "transport/binary/bi_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "transport/binary/bi_buf.h"

namespace nskyz {
namespace av {
namespace {

const unsigned char kBytes[] = "abcdefghijklmnopqrstuvwxyz";

TEST(CBIBufferTest, CapacityRoundsUpToAllocBaseAndIsReused) {
  CBIBuffer b;
  ASSERT_EQ(1, b.SetAllocBase(16));
  // 17 bytes with a base of 16 round up to 32. The later copy of 20 bytes still fits, so the block
  // address must not change.
  ASSERT_EQ(1, b.CopyFrom(kBytes, 17));
  EXPECT_EQ(32u, b.GetCapacity());
  EXPECT_EQ(17u, b.GetSize());
  unsigned char* block = b.GetNativeBuf();
  ASSERT_EQ(1, b.CopyFrom(kBytes + 1, 20));
  EXPECT_EQ(block, b.GetNativeBuf());
  EXPECT_EQ(0, memcmp(b.GetNativeBuf(), kBytes + 1, 20));
  EXPECT_EQ(0, b.SetAllocBase(0));
  EXPECT_EQ(16u, b.GetAllocBase());
}

TEST(CBIBufferTest, CopyFromOwnBlockIsRefusedAndNullEmpties) {
  CBIBuffer b;
  b.CopyFrom(kBytes, 5);
  EXPECT_EQ(0, b.CopyFrom(b.GetNativeBuf(), 3));
  EXPECT_EQ(5u, b.GetSize());
  // A null source counts as a request to empty the buffer and succeeds, even with a length of 5.
  // Append treats null differently: it returns nullptr and keeps the content.
  EXPECT_EQ(1, b.CopyFrom(nullptr, 5));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(0u, b.GetSize());
}

TEST(CBIBufferTest, AppendOfNothingAndResizeToZero) {
  CBIBuffer b;
  b.CopyFrom(kBytes, 3);
  EXPECT_EQ(nullptr, b.Append(kBytes, 0));
  EXPECT_EQ(nullptr, b.Append(nullptr, 4));
  EXPECT_EQ(3u, b.GetSize());
  ASSERT_NE(nullptr, b.Append(kBytes + 3, 4));
  EXPECT_EQ(0, memcmp(b.GetNativeBuf(), kBytes, 7));
  // Appending the buffer's own bytes while it has to grow copies them before the old block goes.
  ASSERT_NE(nullptr, b.Append(b.GetNativeBuf(), 7));
  EXPECT_EQ(0, memcmp(b.GetNativeBuf() + 7, kBytes, 7));
  ASSERT_NE(nullptr, b.Resize(2));
  EXPECT_EQ(2u, b.GetSize());
  // A null result from Resize does not always mean failure: resizing to 0 empties the buffer and
  // leaves no block to return.
  EXPECT_EQ(nullptr, b.Resize(0));
  EXPECT_TRUE(b.IsEmpty());
}

TEST(CBIBufferTest, AttachAndDetachMoveOwnership) {
  CBIBuffer b;
  // The block comes from malloc because Attach makes the buffer its owner.
  unsigned char* block = static_cast<unsigned char*>(malloc(8));
  memcpy(block, kBytes, 8);
  EXPECT_EQ(1, b.Attach(block, 8));
  EXPECT_EQ(8u, b.GetSize());
  EXPECT_EQ(8u, b.GetCapacity());
  // Attaching the block the buffer already owns is refused, and the buffer goes on holding it.
  EXPECT_EQ(0, b.Attach(block, 8));
  EXPECT_EQ(block, b.GetNativeBuf());
  unsigned char* out = b.Detach();
  EXPECT_EQ(block, out);
  EXPECT_TRUE(b.IsEmpty());
  // After Detach the buffer is empty and its destructor no longer covers this block, so the test
  // frees it.
  free(out);
}

TEST(CBIBufferTest, CompareOrdersLikeMemcmpThenByLength) {
  CBIBuffer ab;
  ab.CopyFrom(reinterpret_cast<const unsigned char*>("ab"), 2);
  CBIBuffer abc;
  abc.CopyFrom(reinterpret_cast<const unsigned char*>("abc"), 3);
  CBIBuffer empty;
  // The shared prefix "ab" is equal, so length decides and the shorter side sorts first. The
  // result is exactly -1, 0 or 1, not a byte difference.
  EXPECT_EQ(-1, ab.Compare(reinterpret_cast<const unsigned char*>("abc"), 3));
  EXPECT_EQ(1, abc.Compare(reinterpret_cast<const unsigned char*>("ab"), 2));
  EXPECT_EQ(0, empty.Compare(reinterpret_cast<const unsigned char*>(""), 0));
  // Null is handled apart from the length rule: the result is -1 although abc holds three bytes.
  EXPECT_EQ(-1, abc.Compare(nullptr, 0));
}

TEST(CBIBufferTest, IndexedAccessIsBounded) {
  CBIBuffer b;
  b.CopyFrom(kBytes, 2);
  unsigned char c = 0;
  EXPECT_EQ(1, b.GetAt(1, &c));
  EXPECT_EQ('b', c);
  EXPECT_EQ(0, b.GetAt(2, &c));
  EXPECT_EQ(0, b.GetAt(0, nullptr));
  EXPECT_EQ(0, b.SetAt(2, 'x'));
  EXPECT_EQ(1, b.SetAt(0, 'x'));
  EXPECT_EQ('x', b.GetNativeBuf()[0]);
}

TEST(CBIBufferTest, CopiesAreDeepAndConvertToRecords) {
  CBIBuffer a;
  a.CopyFrom(kBytes, 4);
  CBIBuffer b(a);
  EXPECT_NE(a.GetNativeBuf(), b.GetNativeBuf());
  tag_bi_buf rec = a;
  ASSERT_EQ(4u, rec.len);
  EXPECT_EQ(0, memcmp(rec.data, kBytes, 4));
  CBIBuffer c;
  c = rec;
  EXPECT_EQ(0, c.Compare(kBytes, 4));
  c.Swap(b);
  EXPECT_EQ(4u, b.GetSize());
}

TEST(BiRecordsTest, BufCmpIsLengthDifferenceFirst) {
  tag_bi_buf a(reinterpret_cast<const unsigned char*>("zzz"), 3);
  tag_bi_buf b(reinterpret_cast<const unsigned char*>("aaaaa"), 5);
  // Unlike CBIBuffer::Compare, length goes first here: 3 - 5 = -2, although 'z' is greater than
  // 'a'. Bytes count only when the lengths match, as with "zzz" and "zzy" below.
  EXPECT_EQ(-2, bi_buf_cmp(a, b));
  tag_bi_buf c(reinterpret_cast<const unsigned char*>("zzy"), 3);
  EXPECT_GT(bi_buf_cmp(a, c), 0);
}

TEST(BiRecordsTest, CombinePathPutsExactlyOneSlash) {
  // The rows cover a slash on both sides, on neither, and on one side only. An empty first part
  // still gets the separator, so "" and "f" give "/f".
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {{"dir/", "/f", "dir/f"},
               {"dir", "f", "dir/f"},
               {"dir/", "f", "dir/f"},
               {"", "f", "/f"},
               {"dir", "/f", "dir/f"}};
  for (const Case& c : cases) {
    tag_bi_str a, b, out;
    a = c.a;
    b = c.b;
    ASSERT_EQ(1, bi_combine_path(a, b, out));
    EXPECT_STREQ(c.joined, out.c_str()) << c.a << " + " << c.b;
  }
  tag_bi_stru16 a(u"dir", kBiCountToTerminator), b(u"f", kBiCountToTerminator), out;
  ASSERT_EQ(1, bi_combine_path(a, b, out));
  EXPECT_EQ(tag_bi_stru16(u"dir/f", kBiCountToTerminator), out);
}

TEST(BiRecordsTest, PutStrOfNothingKeepsTheOldText) {
  tag_bi_str s;
  ASSERT_EQ(1, bi_put_str(s, "old", kBiCountToTerminator));
  // A zero length or a null source is refused before the old text is touched, so s keeps both its
  // text and its length of 3.
  EXPECT_EQ(0, bi_put_str(s, "new", 0));
  EXPECT_EQ(0, bi_put_str(s, nullptr, 3));
  EXPECT_STREQ("old", s.c_str());
  EXPECT_EQ(3u, s.len);
}

TEST(BiRecordsTest, ShortBufRefusesWhatItsLengthCannotHold) {
  unsigned char big[300] = {};
  tag_bi_short_buf s(big, 255);
  EXPECT_EQ(255, s.len);
  EXPECT_EQ(0, s.assign(big, 256));
  EXPECT_EQ(255, s.len);  // unchanged, never 256 mod 256
}

TEST(BiRecordsTest, GetBufRefusesADestinationThatIsTooSmall) {
  tag_bi_buf rec(kBytes, 6);
  unsigned char out[6];
  // The second argument is the room in the destination. Six bytes do not fit in 5, and an exact
  // fit of 6 is accepted.
  EXPECT_EQ(0, bi_get_buf(out, 5, rec));
  EXPECT_EQ(1, bi_get_buf(out, 6, rec));
  EXPECT_EQ(0, memcmp(out, kBytes, 6));
  unsigned char* copy = nullptr;
  ASSERT_EQ(1, bi_get_buf(&copy, rec));
  EXPECT_EQ(0, memcmp(copy, kBytes, 6));
  free(copy);
}

TEST(BiRecordsTest, DetachMovesTheBlockAndCombineJoins) {
  tag_bi_str a, b, out;
  a = "ab";
  b = "cd";
  ASSERT_EQ(1, bi_combine_str(a, b, out));
  EXPECT_STREQ("abcd", out.c_str());
  tag_bi_str moved;
  // The block moves instead of being copied, so out ends with a null pointer and length 0 and the
  // two records never own the same memory.
  bi_detach_str(moved, out);
  EXPECT_STREQ("abcd", moved.c_str());
  EXPECT_EQ(nullptr, out.c_str());
  EXPECT_EQ(0u, out.len);
  tag_bi_str path;
  path = "a\\b\\c";
  bi_revise_backslash(path);
  EXPECT_STREQ("a/b/c", path.c_str());
}

}  // namespace
}  // namespace av
}  // namespace nskyz
