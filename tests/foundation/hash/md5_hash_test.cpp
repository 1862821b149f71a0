/*
 * Checks the MD5 digest against the RFC's strings and against openssl on a random file, then the
 * 64-bit id cut from the front of that digest.
 */
#include "foundation/hash/md5_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "support/command_output.h"

namespace {

std::string Md5Hex(const std::string& s) {
  unsigned char d[kMd5DigestBytes];
  Md5HashBuffer(d, s.data(), s.size());
  return kyz_test::HexOf(d, sizeof d);
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5Hash, DigestsMatchTheRfcTestSuite) {
  // The last two texts have 62 and 80 bytes. Padding takes at least 9 more, so both need a second
  // 64-byte block.
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5Hash, DigestMatchesOpensslDgstOverARandomFile) {
  std::mt19937 rng(3);
  // 70001 bytes are 1093 whole blocks and 49 bytes, so the digest covers many blocks and a partial
  // one.
  std::string data(70001, '\0');
  for (auto& ch : data) ch = static_cast<char>(rng());
  const std::string path = kyz_test::TempPath("md5.bin");
  std::ofstream(path, std::ios::binary).write(data.data(), data.size());
  const auto r = kyz_test::RunCommand("openssl dgst -md5 -r " + path);
  std::remove(path.c_str());
  ASSERT_EQ(r.exitCode, 0);
  // With -r the tool prints the digest first, as 32 hex digits, followed by the file name.
  EXPECT_EQ(r.out.substr(0, 32), Md5Hex(data));
}

TEST(Md5Hash, IdHashIsTheDigestsFirstEightBytesBigEndian) {
  // md5("abc") = 90 01 50 98 3c d2 4f b0 ...
  EXPECT_EQ(md5_hash("abc", 3), 0x900150983cd24fb0ULL);
  // A null pointer is accepted with length 0 and gives the start of the empty text's digest.
  EXPECT_EQ(md5_hash(nullptr, 0), 0xd41d8cd98f00b204ULL);
}

}  // namespace
