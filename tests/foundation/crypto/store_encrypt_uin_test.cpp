/*
 * Checks store_encrypt_uin_new by round trip: seven numbers, edge values and one random draw among
 * them, become tags under one key, and a Python script must read each tag back as the same decimal
 * number. The script gets them in one batch, so its answers are matched to the numbers by line
 * order. A second test encrypts one number twice and expects two different tags.
 */
#include "foundation/crypto/store_encrypt_uin.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"

namespace {

std::string TagOf(const unsigned char* key, unsigned int uin) {
  nskyz::av::xp::stream out;
  EXPECT_EQ(nskyz::av::store_encrypt_uin_new(key, uin, out), 0);
  return std::string(reinterpret_cast<const char*>(out.data()), out.length());
}

// The Python reference reads each tag back: URL-safe base64, then chaining mode 2.
TEST(StoreEncryptUin, TagsReadBackToTheNumberWithTheReference) {
  std::mt19937 rng(31);
  unsigned char key[16];
  for (auto& b : key) b = static_cast<unsigned char>(rng());
  const std::string keyHex = kyz_test::HexOf(key, sizeof key);
  const std::vector<unsigned int> uins = {
      0u, 1u, 34u, 0xFFFFFFFFu, 0x12345678u, 3000000000u, static_cast<unsigned int>(rng())};
  std::string batch;
  for (unsigned int uin : uins) {
    const std::string tag = TagOf(key, uin);
    // Sixteen bytes, the shortest ciphertext, take 22 base64 characters once padding is left out.
    EXPECT_GE(tag.size(), 22u);
    EXPECT_EQ(tag.find_first_of("*_"), std::string::npos) << tag;
    batch += "uin " + keyHex + " " + tag + "\n";
  }
  const auto r =
      kyz_test::RunCommandOnInput("/usr/bin/python3 " KYZ_TEST_DATA_DIR "/tea_reference.py batch", batch);
  ASSERT_EQ(r.exitCode, 0);
  std::istringstream in(r.out);
  for (unsigned int uin : uins) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, std::to_string(uin));
  }
}

TEST(StoreEncryptUin, EachTagOfTheSameNumberDiffers) {
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_NE(TagOf(key, 42), TagOf(key, 42));
}

}  // namespace
