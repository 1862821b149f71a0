// The ticket's byte writer: big-endian fields at the position, and writes past the capacity refused.
#include <gtest/gtest.h>

#include <vector>

#include "apiauth/byte_writer.h"
#include "apiauth/support/tea_oracle.h"

namespace {

using kyz_auth_test::Bytes;
using kyz_auth_test::Hex;

TEST(ByteWriter, WritesBigEndianFieldsOneAfterAnother) {
  Bytes buffer(32, 0xEE);
  xel::byte_writer w(buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(w.write_byte(-2), 1);
  EXPECT_EQ(w.write_int16(static_cast<short>(0x8001)), 2);
  EXPECT_EQ(w.write_int32(0x01020304), 4);
  EXPECT_EQ(w.write_long(0x1122334455667788L), 4);  // the low 32 bits
  EXPECT_EQ(w.write_uint64(0x0102030405060708ULL), 8);
  EXPECT_EQ(w.skip(2), 2);
  EXPECT_EQ(w.write_bytes("ab", 2), 2);
  EXPECT_EQ(w.write_bytes(nullptr, 0), 0);
  EXPECT_EQ(w.bytes_write(), 23);
  EXPECT_EQ(w.remaining(), 9);
  EXPECT_FALSE(w.is_end());
  EXPECT_EQ(Hex(Bytes(buffer.begin(), buffer.begin() + 24)),
            "fe"
            "8001"
            "01020304"
            "55667788"
            "0102030405060708"
            "eeee"
            "6162"
            "ee");
}

TEST(ByteWriter, AWriteThatDoesNotFitWritesNothing) {
  Bytes buffer(8, 0xEE);
  xel::byte_writer w(buffer.data(), 6);
  EXPECT_EQ(w.write_int32(-1), 4);
  EXPECT_EQ(w.write_int32(-1), 0);
  EXPECT_EQ(w.write_uint64(1), 0);
  EXPECT_EQ(w.write_bytes("abc", 3), 0);
  EXPECT_EQ(w.write_bytes("abc", -1), 0);
  EXPECT_EQ(w.skip(3), 0);
  EXPECT_EQ(w.skip(-1), 0);
  EXPECT_EQ(w.bytes_write(), 4);
  EXPECT_EQ(w.write_int16(0x0102), 2);
  EXPECT_TRUE(w.is_end());
  EXPECT_EQ(w.remaining(), 0);
  EXPECT_EQ(w.write_byte(1), 0);
  EXPECT_EQ(Hex(buffer), "ffffffff0102eeee");

  w.detach();
  EXPECT_EQ(w.bytes_write(), 0);
  EXPECT_EQ(w.write_byte(1), 0);
  w.attach(buffer.data(), 8);
  EXPECT_EQ(w.bytes_write(), 0);
  EXPECT_EQ(w.write_byte(9), 1);
  EXPECT_EQ(buffer[0], 9);
  w.attach(nullptr, 100);
  EXPECT_EQ(w.remaining(), 0);
  EXPECT_EQ(w.write_byte(1), 0);
}

}  // namespace
