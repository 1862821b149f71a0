/*
 * Checks a byte ring whose Push and Pop move the whole requested amount or nothing and return the
 * count moved. The cases cover a full ring, wrap-around, refused requests, and one producer thread
 * feeding one consumer.
 */
#include "foundation/ring/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using nskyz::av::CRingBuffer;

TEST(RingBuffer, FullRingRefusesAndWrapsAfterPop) {
  CRingBuffer ring(10);
  uint8_t in[10];
  std::iota(in, in + 10, 0);
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.GetRemain(), 10u);
  EXPECT_EQ(ring.Push(in, 10), 10u);
  EXPECT_EQ(ring.GetLenght(), 10u);
  EXPECT_EQ(ring.GetRemain(), 0u);
  EXPECT_EQ(ring.Push(in, 1), 0u);
  uint8_t out[10] = {};
  EXPECT_EQ(ring.Pop(out, 4), 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  const uint8_t more[4] = {20, 21, 22, 23};
  EXPECT_EQ(ring.Push(more, 4), 4u);  // wraps around the end
  EXPECT_EQ(ring.GetLenght(), 10u);
  EXPECT_EQ(ring.Pop(out, 10), 10u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 20, 21, 22, 23}));
  EXPECT_TRUE(ring.IsEmpty());
}

TEST(RingBuffer, PopOfMoreThanStoredLeavesRingUnchanged) {
  CRingBuffer ring(8);
  const uint8_t in[3] = {7, 8, 9};
  ASSERT_EQ(ring.Push(in, 3), 3u);
  uint8_t out[8] = {};
  // Asking for 4 of 3 stored bytes gives 0, not a partial 3.
  EXPECT_EQ(ring.Pop(out, 4), 0u);
  EXPECT_EQ(ring.Pop(out, 0), 0u);
  EXPECT_EQ(ring.Push(in, 0), 0u);
  EXPECT_EQ(ring.Push(nullptr, 1), 0u);
  EXPECT_EQ(ring.GetLenght(), 3u);
  EXPECT_EQ(ring.Pop(out, 3), 3u);
  EXPECT_EQ(out[2], 9);
  ring.Push(in, 3);
  ring.Clear();
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.GetRemain(), 8u);
}

TEST(RingBuffer, ProducerAndConsumerThreadsKeepByteOrder) {
  CRingBuffer ring(257);
  constexpr uint32_t kTotal = 200000;
  std::thread producer([&] {
    uint32_t next = 0;
    uint8_t chunk[61];
    while (next < kTotal) {
      uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - next);
      // Each byte follows from its stream position, so the consumer can recompute it: position 9
      // gives 279, stored as 23. The pattern repeats every 256 bytes but the ring holds 257, so a
      // stale byte from the previous lap would not match.
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((next + i) * 31);
      if (ring.Push(chunk, n) == n) {
        next += n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t got = 0;
  bool inOrder = true;
  uint8_t buf[37];
  while (got < kTotal) {
    // The last request must shrink: after 5405 full reads 15 bytes are left, and asking for 37
    // would be refused forever.
    uint32_t n = std::min<uint32_t>(sizeof buf, kTotal - got);
    if (ring.Pop(buf, n) != n) {
      std::this_thread::yield();
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) inOrder &= buf[i] == static_cast<uint8_t>((got + i) * 31);
    got += n;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(ring.IsEmpty());
}

}  // namespace
