// The receive thread meets a lost packet in two places: the NACK tracker lists the missing numbers
// and the FEC group keeps the packets it may recover from. Both take what they keep from memory
// made at set-up, so that a lossy stream costs that thread no heap, counted per packet received.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "packet/arq/nack_tracker.h"
#include "packet/fec/rs_data_queue.h"
#include "support/alloc/alloc_counter.h"

namespace {

constexpr uint32_t kSamples = 960;  // 20 ms at 48 kHz

uint64_t Mine() {
  const long self = kyz_alloc::CurrentTid();
  for (const kyz_alloc::ThreadAllocations& t : kyz_alloc::Snapshot()) {
    if (t.tid == self) return t.count;
  }
  return 0;
}

// One packet of the receive thread's round: received unless `lost`, the one eight back (160 ms of
// jitter buffer) played, a request round now and then.
// The numbers the round asked for.
int Packet(PyxoARQ::NackTracker& t, uint32_t seq, bool lost, uint32_t* requests) {
  if (!lost) t.UpdateLastReceivedPacket(seq, seq * kSamples);
  if (seq >= 8) t.UpdateLastDecodedPacket(seq - 8, (seq - 8) * kSamples);
  return seq % 5 == 0 ? t.GetNackList(0, requests, 64) : 0;
}

// Losses of one, two and a burst of six in every 50 packets, for 20 s after 4 s of warm-up.
TEST(LossAlloc, TheNackTrackerKeepsItsListWithoutTheHeap) {
  auto lost = [](uint32_t seq) {
    const uint32_t k = seq % 50;
    return k == 7 || k == 20 || k == 21 || (k >= 30 && k < 36);
  };
  PyxoARQ::NackTracker t(2);
  t.UpdateSampleRate(48000);
  uint32_t requests[64];
  uint32_t seq = 1;
  for (; seq < 200; ++seq) Packet(t, seq, lost(seq), requests);
  int asked = 0;
  kyz_alloc::Arm();
  for (const uint32_t end = seq + 1000; seq < end; ++seq) asked += Packet(t, seq, lost(seq), requests);
  kyz_alloc::Disarm();
  EXPECT_EQ(0u, Mine()) << "allocations in 1000 packets with 18 % lost";
  EXPECT_GT(asked, 0) << "the losses were listed and asked for";
}

TEST(LossAlloc, TheFecQueuesTakeAWindowOfPacketsWithoutTheHeap) {
  PX::RSDataQueue queue;
  PX::qnode audio{};
  PX::qnode parity{};
  queue.vInitQueue(&audio, 1);
  queue.vInitQueue(&parity, 0);
  const std::vector<uint8_t> packet(200, 0x5A);
  kyz_alloc::Arm();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < PX::RSDataQueue::kPreparedNodes / 2; ++i) {
      ASSERT_EQ(0, queue.vQueuePush(&audio, packet.data(), 200, static_cast<uint16_t>(i)));
      ASSERT_EQ(0, queue.vQueuePush(&parity, packet.data(), 200, static_cast<uint16_t>(i)));
    }
    EXPECT_EQ(PX::RSDataQueue::kPreparedNodes / 2, PX::RSDataQueue::CountNodes(&audio));
    queue.vInitQueue(&audio, 1);
    queue.vInitQueue(&parity, 0);
  }
  kyz_alloc::Disarm();
  EXPECT_EQ(0u, Mine()) << "allocations for two full windows, three times";
}

}  // namespace
