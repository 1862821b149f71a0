/*
 * Compares CRC32 with zlib's crc32 on seeded random bytes, then checks a fixed value, chaining
 * over a split buffer and the inputs that leave the running value unchanged.
 */
#include "foundation/hash/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

TEST(Crc32, MatchesZlibForEveryLengthAndStartValue) {
  const auto data = RandomBytes(1100, 7);
  // Lengths 0 to 40 are tried one by one, so short inputs and remainders are all met; then steps
  // of 37 lead from 77 to 1076.
  for (int n = 0; n <= 1100; n += (n < 40 ? 1 : 37)) {
    for (uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu}) {
      const uLong expected = crc32(start, data.data(), static_cast<uInt>(n));
      ASSERT_EQ(CRC32(start, data.data(), n), expected) << "n=" << n << " start=" << start;
    }
  }
}

TEST(Crc32, CheckValueOfTheStandardTestString) {
  const unsigned char text[] = "123456789";
  EXPECT_EQ(CRC32(0, text, 9), 0xCBF43926u);
}

TEST(Crc32, TwoPiecesChainedEqualOneCallOverTheWhole) {
  const auto data = RandomBytes(301, 11);
  const uint32_t whole = CRC32(0, data.data(), 301);
  // At cuts 0 and 301 one piece is empty, so chaining also relies on a zero length returning the
  // running value.
  for (int cut = 0; cut <= 301; ++cut) {
    const uint32_t first = CRC32(0, data.data(), cut);
    EXPECT_EQ(CRC32(first, data.data() + cut, 301 - cut), whole) << cut;
  }
}

TEST(Crc32, NullBufferOrLengthBelowOneKeepsTheRunningValue) {
  const unsigned char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(CRC32(0xDEADBEEFu, nullptr, 4), 0xDEADBEEFu);
  EXPECT_EQ(CRC32(0xDEADBEEFu, b, 0), 0xDEADBEEFu);
  EXPECT_EQ(CRC32(0xDEADBEEFu, b, -5), 0xDEADBEEFu);
}

}  // namespace
