/*
 * Checks two byte rings at their edges: wrapping, overfull, empty and refused calls. They differ
 * when room runs out: RingBuffer drops its oldest bytes and stamps blocks with ticks, while
 * ApmBuffer takes only what fits and reports the count. Counting byte patterns let the contents
 * show which bytes survived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engineos/apm_buffer.h"
#include "engineos/tick_ring_buffer.h"

namespace {

// Values count up from first modulo 256, so Bytes(600, 200) equals the tail of Bytes(800, 0) from
// offset 200 on.
std::vector<unsigned char> Bytes(int n, int first) {
  std::vector<unsigned char> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<unsigned char>(first + i);
  return v;
}

TEST(RingBufferTest, PushStampsTheBlocksItReachesFromTheirStart) {
  PX::RingBuffer r(1000, 100);
  r.Push(Bytes(300, 0).data(), 300, 7);
  r.Push(Bytes(250, 0).data(), 250, 9);  // bytes 300..549 reach blocks 3, 4 and 5 from their starts
  // Each pop starts on a block boundary: offsets 0, 100 and 200 carry tick 7, offsets 300, 400 and
  // 500 carry tick 9. The last block holds only 50 bytes and is stamped all the same.
  struct Pop {
    int bytes;
    uint32_t tick;
  } pops[] = {{100, 7}, {100, 7}, {100, 7}, {100, 9}, {100, 9}, {50, 9}};
  for (const Pop& p : pops) {
    std::vector<unsigned char> out(static_cast<size_t>(p.bytes));
    uint32_t tick = 0;
    ASSERT_TRUE(r.Pop(out.data(), p.bytes, &tick));
    EXPECT_EQ(tick, p.tick);
  }
  EXPECT_EQ(r.RemainRead(), 0);
}

TEST(RingBufferTest, OverfullPushDropsTheOldestAndKeepsTheNewest) {
  PX::RingBuffer r(1000, 100);
  r.Push(Bytes(800, 0).data(), 800, 1);
  r.Push(Bytes(400, 100).data(), 400, 2);  // 200 bytes too many: the oldest 200 go
  EXPECT_EQ(r.RemainRead(), 1000);
  EXPECT_EQ(r.RemainWrite(), 0);
  std::vector<unsigned char> out(1000);
  ASSERT_TRUE(r.Pop(out.data(), 1000));
  std::vector<unsigned char> expected = Bytes(600, 200);  // bytes 200..799 of the first push
  const auto second = Bytes(400, 100);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(out, expected);

  // Pushes above the capacity, or of nothing, are ignored.
  r.Push(Bytes(1001, 0).data(), 1001, 3);
  // The ring is empty here, so 1001 bytes are refused for exceeding the capacity, not for lack of
  // room; not even the newest 1000 are kept.
  r.Push(Bytes(1, 0).data(), 0, 3);
  EXPECT_EQ(r.RemainRead(), 0);
}

TEST(RingBufferTest, PopIsAllOrNothingAndLookLeavesTheBytes) {
  PX::RingBuffer r(64, 0);
  r.Push(Bytes(10, 1).data(), 10, 5);
  // The filler 0xEE does not occur among the pushed values 1 to 10, so a partial copy would show.
  std::vector<unsigned char> out(11, 0xEE);
  EXPECT_FALSE(r.Pop(out.data(), 11));
  EXPECT_EQ(out, std::vector<unsigned char>(11, 0xEE)) << "a refused pop copies nothing";
  EXPECT_FALSE(r.Pop(out.data(), 0));
  ASSERT_TRUE(r.Look(out.data(), 10));
  EXPECT_EQ(r.RemainRead(), 10);
  uint32_t tick = 99;
  ASSERT_TRUE(r.Pop(out.data(), 10, &tick));
  EXPECT_EQ(tick, 0u) << "a ring without blocks has no ticks";
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 10), Bytes(10, 1));
}

TEST(RingBufferTest, WrappedPushStampsFromBlockZeroAndDiscardStopsAtTheWriter) {
  PX::RingBuffer r(1000, 100);
  r.Push(Bytes(900, 0).data(), 900, 1);
  // Brings the reader up to the writer at offset 900, so the next push has room for all its bytes
  // but must split at the end.
  r.Discard(900);
  r.Push(Bytes(300, 0).data(), 300, 4);  // 900..999 then 0..199
  uint32_t tick = 0;
  std::vector<unsigned char> out(100);
  ASSERT_TRUE(r.Pop(out.data(), 100, &tick));
  EXPECT_EQ(tick, 4u);
  // This pop reads block 0, which the first push had stamped 1; the 4 shows that the wrapped part
  // stamps it anew.
  ASSERT_TRUE(r.Pop(out.data(), 100, &tick));
  EXPECT_EQ(tick, 4u);
  // Discarding more than is readable only empties the ring; the writer's position stays valid.
  r.Discard(5000);
  EXPECT_EQ(r.RemainRead(), 0);
  r.Push(Bytes(50, 3).data(), 50, 6);
  std::vector<unsigned char> tail(50);
  ASSERT_TRUE(r.Pop(tail.data(), 50));
  EXPECT_EQ(tail, Bytes(50, 3));

  r.Push(Bytes(10, 0).data(), 10, 8);
  r.Clear();
  EXPECT_EQ(r.RemainRead(), 0);
  EXPECT_EQ(r.RemainWrite(), 1000);
}

TEST(RingBufferTest, ProducerAndConsumerThreadsSeeEveryByteInOrder) {
  PX::RingBuffer r(4096, 1024);
  // 2000 frames of 96 bytes are 192000 bytes, over 46 times round the ring. 4096 is no multiple of
  // 96, so frames also straddle its end.
  constexpr int kFrames = 2000;
  constexpr int kFrame = 96;
  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      std::vector<unsigned char> f(kFrame, static_cast<unsigned char>(i));
      while (r.RemainWrite() < kFrame) std::this_thread::yield();
      // Waiting for room first is what keeps each frame: an overfull push would drop the oldest
      // bytes and the consumer would miss data.
      r.Push(f.data(), kFrame, static_cast<uint32_t>(i));
    }
  });
  int got = 0;
  std::vector<unsigned char> f(kFrame);
  while (got < kFrames) {
    if (!r.Pop(f.data(), kFrame)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(f, std::vector<unsigned char>(kFrame, static_cast<unsigned char>(got)));
    ++got;
  }
  producer.join();
}

TEST(ApmBufferTest, ReadsAndWritesStopAtTheOtherSideAndWrap) {
  ApmBuffer* b = nullptr;
  EXPECT_EQ(Apm_CreateBuffer(&b, -1), -1);
  ASSERT_EQ(Apm_CreateBuffer(&b, 8), 0);
  ASSERT_EQ(Apm_InitBuffer(b), 0);
  unsigned char in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned char out[9] = {0};
  // A length above the capacity or below zero is an error and stores nothing. One within the
  // capacity but above the free room is shortened: of the second 6 bytes, 2 go in.
  EXPECT_EQ(Apm_WriteBuffer(b, in, 9), -1);
  EXPECT_EQ(Apm_WriteBuffer(b, in, -1), -1);
  EXPECT_EQ(Apm_WriteBuffer(b, in, 6), 6);
  EXPECT_EQ(Apm_WriteBuffer(b, in, 6), 2) << "never over unread bytes";
  EXPECT_EQ(Apm_get_buffer_size(b), 8);
  EXPECT_EQ(Apm_ReadBuffer(b, out, 0), -1);
  EXPECT_EQ(Apm_ReadBuffer(b, out, 5), 5);
  EXPECT_EQ(Apm_WriteBuffer(b, in + 3, 4), 4);  // crosses the end
  // A short read returns what is there, unlike RingBuffer's Pop: 6 from the first write, 1 and 2
  // from the second, 4 to 7 from the third make 7 bytes.
  EXPECT_EQ(Apm_ReadBuffer(b, out, 8), 7);
  const unsigned char expected[7] = {6, 1, 2, 4, 5, 6, 7};
  EXPECT_EQ(0, memcmp(out, expected, 7));
  EXPECT_EQ(Apm_get_buffer_size(b), 0);
  EXPECT_EQ(Apm_FreeBuffer(b), 0);
  EXPECT_EQ(Apm_FreeBuffer(nullptr), -1);
}

TEST(ApmBufferTest, FlushSkipsAndStuffRereadsWithoutPassingTheWriter) {
  ApmBuffer* b = nullptr;
  ASSERT_EQ(Apm_CreateBuffer(&b, 8), 0);
  unsigned char in[6] = {10, 11, 12, 13, 14, 15};
  unsigned char out[8] = {0};
  ASSERT_EQ(Apm_WriteBuffer(b, in, 6), 6);
  EXPECT_EQ(Apm_FlushBuffer(b, 0), -1);
  EXPECT_EQ(Apm_FlushBuffer(b, 9), -1);
  EXPECT_EQ(Apm_FlushBuffer(b, 2), 2);
  EXPECT_EQ(Apm_get_buffer_size(b), 4);
  // Stuffing moves the reader back. From offset 2 it goes 4 back, round the start to offset 6, so
  // the first two bytes it now faces were never written; the test skips 4 before it reads.
  EXPECT_EQ(Apm_StuffBuffer(b, 8), 4) << "only the 4 free bytes can come back";
  EXPECT_EQ(Apm_get_buffer_size(b), 8);
  EXPECT_EQ(Apm_FlushBuffer(b, 4), 4);  // the reader is at the third byte again
  EXPECT_EQ(Apm_ReadBuffer(b, out, 8), 4);
  EXPECT_EQ(out[0], 12);
  // A valid length on an empty buffer skips nothing and answers 0; -1 is kept for lengths out of
  // range.
  EXPECT_EQ(Apm_FlushBuffer(b, 8), 0);
  Apm_FreeBuffer(b);
}

}  // namespace
