// The lock-free byte ring between a player's thread and an audio callback: all-or-nothing writes
// and reads across the wrap, and one producer and one consumer thread moving records through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "effects/spsc_byte_ring.h"

namespace {

TEST(SpscByteRingTest, WritesAndReadsWholeBlocksOrNothingAcrossTheWrap) {
  PX::CSpscByteRing ring;
  uint8_t in[10];
  uint8_t out[10] = {0};
  for (int i = 0; i < 10; ++i) in[i] = static_cast<uint8_t>(i + 1);
  EXPECT_FALSE(ring.Write(in, 1));  // not sized yet
  EXPECT_FALSE(ring.Init(0));
  ASSERT_TRUE(ring.Init(16));
  EXPECT_TRUE(ring.Init(64));  // keeps the first ring
  EXPECT_EQ(ring.GetCapacity(), 16);
  EXPECT_TRUE(ring.Write(in, 10));
  EXPECT_FALSE(ring.Write(in, 7));  // 6 free: nothing is written
  EXPECT_EQ(ring.GetFilled(), 10);
  EXPECT_TRUE(ring.Read(out, 8));
  EXPECT_EQ(out[7], 8);
  EXPECT_TRUE(ring.Write(in, 10));  // crosses the end
  EXPECT_EQ(ring.GetRoom(), 4);
  EXPECT_FALSE(ring.Read(out, 13));  // 12 held
  EXPECT_TRUE(ring.Skip(2));
  EXPECT_TRUE(ring.Read(out, 10));
  EXPECT_EQ(0, memcmp(out, in, 10));
  EXPECT_FALSE(ring.Skip(1));
  EXPECT_FALSE(ring.Write(nullptr, 1));
  EXPECT_FALSE(ring.Read(out, 0));
  ring.Reset();
  EXPECT_EQ(ring.GetFilled(), 0);
  EXPECT_EQ(ring.GetRoom(), 16);
}

TEST(SpscByteRingTest, OneProducerAndOneConsumerPassEveryRecordInOrder) {
  PX::CSpscByteRing ring;
  ASSERT_TRUE(ring.Init(100));  // not a multiple of the record, so records straddle the end
  constexpr uint32_t kRecords = 20000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kRecords;) {
      uint32_t rec[3] = {i, ~i, i * 7};
      if (ring.Write(rec, sizeof rec)) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t expected = 0;
  bool inOrder = true;
  while (expected < kRecords) {
    uint32_t rec[3];
    if (!ring.Read(rec, sizeof rec)) {
      std::this_thread::yield();
      continue;
    }
    inOrder = inOrder && rec[0] == expected && rec[1] == ~expected && rec[2] == expected * 7;
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.GetFilled(), 0);
}

}  // namespace
