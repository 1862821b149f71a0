// What a peer can make the receiver hold: distinct users, sequence numbers and queued packets are
// bounded, per-user state leaves with the user, and a Stop racing the intake leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "transport/rudp_recv/recv_fakes.h"

namespace recv_test {
namespace {

constexpr uint64_t kUin = 777;

TEST_F(RecvFixture, StampStateLeavesWithTheUsersBuffer) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint64_t u = 1; u <= 20; ++u) FeedAudio(u, 1, 1000);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().size(), 20u);
  EXPECT_EQ(recv_->RingCount(), 20u);
  Passes(9000);  // given out, then idle past 6 s while each user's clock steps
  EXPECT_TRUE(recv_->Buffers().empty());
  EXPECT_EQ(recv_->RingCount(), 0u);
}

TEST_F(RecvFixture, FloodOfUsersIsBounded) {
  recv_->StartManual();
  // Outside room state 3 nothing leaves and no buffer goes idle: only the bound holds them.
  const uint32_t n = static_cast<uint32_t>(kUDTRecvBufMax) + 300;
  for (uint32_t u = 1; u <= n; ++u) {
    FeedAudio(u, 1, 1000);
    if (u % 100 == 0) Passes(10);
  }
  Passes(10);
  EXPECT_EQ(recv_->Buffers().size(), kUDTRecvBufMax);
  EXPECT_LE(recv_->Users().size(), kUDTRecvBufMax);
  EXPECT_LE(recv_->RingCount(), kUDTRecvBufMax);
  EXPECT_EQ(recv_->UinNum(), kUDTRecvBufMax);
  // A known user's stream still files.
  FeedAudio(1, 2, 1020);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().at(tagInPktKey{1, kUDTSubTypeAudio}).mapPkg.size(), 2u);
}

TEST_F(RecvFixture, FloodOfSequencesIntoOneBufferIsBounded) {
  recv_->StartManual();
  const uint32_t n = static_cast<uint32_t>(kUDTRecvPkgMax) + 500;
  for (uint32_t s = 1; s <= n; ++s) {
    FeedAudio(kUin, s, 5000000);  // far ahead of any clock: never due
    if (s % 1000 == 0) Passes(10);
  }
  Passes(10);
  const tagUinDataBuf& buf = recv_->Buffers().at(tagInPktKey{kUin, kUDTSubTypeAudio});
  EXPECT_EQ(buf.mapPkg.size(), kUDTRecvPkgMax);
  EXPECT_LE(buf.mapRecvSeq.size(), kUDTRecvSeqRecordMax);
}

TEST_F(RecvFixture, DescendingSequencesDoNotPinTheDuplicateRecord) {
  // Each new number is the lowest and the youngest, so ageing from the lowest number never starts.
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  const uint32_t n = static_cast<uint32_t>(kUDTRecvSeqRecordMax) + 2000;
  for (uint32_t i = 0; i < n; ++i) {
    FeedAudio(kUin, 0x40000000u - i, 1000);
    if (i % 50 == 0) Passes(10);
  }
  Passes(10);
  EXPECT_LE(recv_->Buffers().at(tagInPktKey{kUin, kUDTSubTypeAudio}).mapRecvSeq.size(), kUDTRecvSeqRecordMax);
}

TEST_F(RecvFixture, QueueOfPacketsNotYetTakenIsBounded) {
  recv_->StartManual();
  const uint32_t n = static_cast<uint32_t>(kUDTRecvPendingMax) + 100;
  for (uint32_t s = 1; s <= n; ++s) FeedAudio(kUin + s % 8, s, 5000000);
  EXPECT_EQ(recv_->PendingCount(), kUDTRecvPendingMax);
  Passes(10);
  EXPECT_EQ(recv_->PendingCount(), 0u);
  FeedAudio(kUin, n + 1, 5000000);
  EXPECT_EQ(recv_->PendingCount(), 1u);
}

// What the buffers hold, recounted from the buffers themselves.
struct Holdings {
  size_t pkts = 0;
  uint64_t bytes = 0;
  size_t records = 0;
};

Holdings Recount(const CDWKUdtRecv& r) {
  Holdings h;
  for (const auto& kv : r.Buffers()) {
    h.pkts += kv.second.mapPkg.size();
    for (const auto& pk : kv.second.mapPkg) h.bytes += pk.second.pData ? pk.second.pData->GetSize() : 0;
    h.records += kv.second.mapRecvSeq.size();
  }
  return h;
}

class RecvCeilings : public RecvFixture {
 protected:
  // The receiver's running counts agree with what its buffers hold.
  Holdings ExpectCountsMatch() {
    const Holdings h = Recount(*recv_);
    EXPECT_EQ(recv_->HeldPackets(), h.pkts);
    EXPECT_EQ(recv_->HeldBytes(), h.bytes);
    EXPECT_EQ(recv_->SeqRecords(), h.records);
    return h;
  }
  // A datagram of `bytes` bytes in all: the test head, then padding.
  void FeedBig(uint64_t uin, uint32_t seq, uint32_t bytes) {
    auto b = EncodeHead(seq, Head{kUDTSubTypeAudio, 0, 0, 0, 0, 0, 0, 5000000});
    b.resize(bytes, 0x5A);
    auto* raw = new udt_test::TestRawData(b.data(), static_cast<uint32_t>(b.size()));
    recv_->UDTReceiveNetData(seq, uin, ++down_seq_, 0, kUDTSubTypeAudio, raw, raw->GetSize());
    raw->Release();
  }
};

TEST_F(RecvCeilings, OneUserOpensAtMostItsShareOfBuffers) {
  recv_->StartManual();
  for (uint8_t sub = 0; sub < 40; ++sub) Feed(kUin, 1, Head{sub, 0, 0, 1, 0, 0, 0, 5000000});
  Passes(10);
  size_t own = 0;
  for (const auto& kv : recv_->Buffers()) own += kv.first.llAccount == kUin;
  EXPECT_EQ(own, kUDTRecvBufPerUserMax);
  FeedAudio(kUin + 1, 1, 5000000);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().count(tagInPktKey{kUin + 1, kUDTSubTypeAudio}), 1u) << "others still get theirs";
  ExpectCountsMatch();
}

TEST_F(RecvCeilings, AllBuffersTogetherHoldAtMostTheReceiverWideCeiling) {
  // Each buffer stays below its own ceiling, but together they would hold twice the receiver's.
  recv_->StartManual();
  const uint32_t perUser = static_cast<uint32_t>(kUDTRecvHeldPktsMax / 8);
  for (uint64_t u = 1; u <= 16; ++u) {
    for (uint32_t s = 1; s <= perUser; ++s) {
      FeedAudio(u, s, 5000000);  // far ahead of any clock: never due
      if (s % 2000 == 0) Passes(10);
    }
    Passes(10);
  }
  EXPECT_EQ(recv_->HeldPackets(), kUDTRecvHeldPktsMax);
  const Holdings h = ExpectCountsMatch();
  EXPECT_LE(h.records, kUDTRecvSeqRecordTotalMax);
  // Removing the buffers gives everything back.
  recv_->ClearRecvChn(0, 0xFF);
  Passes(10);
  EXPECT_TRUE(recv_->Buffers().empty());
  EXPECT_EQ(recv_->HeldPackets(), 0u);
  EXPECT_EQ(recv_->HeldBytes(), 0u);
  EXPECT_EQ(recv_->SeqRecords(), 0u);
}

TEST_F(RecvCeilings, BytesHeldAndQueuedStayUnderTheirCeilings) {
  recv_->StartManual();
  constexpr uint32_t kBig = 40000;
  // Queued without a pass in between: the queue's byte ceiling refuses the rest.
  for (uint32_t s = 1; s <= 600; ++s) FeedBig(kUin, s, kBig);
  EXPECT_LE(recv_->PendingBytes(), kUDTRecvPendingBytesMax);
  EXPECT_EQ(recv_->PendingCount(), kUDTRecvPendingBytesMax / kBig);
  Passes(10);
  EXPECT_EQ(recv_->PendingBytes(), 0u);
  // Filed in passes: the buffers' byte ceiling refuses what would pass it.
  for (uint32_t s = 1; s <= 2500; ++s) {
    FeedBig(kUin + 1 + s % 4, s, kBig);
    if (s % 200 == 0) Passes(10);
  }
  Passes(10);
  const Holdings h = ExpectCountsMatch();
  EXPECT_LE(h.bytes, kUDTRecvHeldBytesMax);
  EXPECT_GT(h.bytes + kBig, kUDTRecvHeldBytesMax) << "filled up to the ceiling";
}

TEST_F(RecvCeilings, CountsFollowPacketsOutAndBuffersGone) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint64_t u = 1; u <= 20; ++u) {
    for (uint32_t s = 1; s <= 5; ++s) FeedAudio(u, s, 1000 + 20 * s);
  }
  Passes(10);
  EXPECT_EQ(ExpectCountsMatch().pkts, 100u);
  Passes(3000);  // given out
  EXPECT_EQ(ExpectCountsMatch().pkts, 0u);
  Passes(9000);  // idle past 6 s: the buffers go
  EXPECT_TRUE(recv_->Buffers().empty());
  EXPECT_EQ(recv_->HeldPackets(), 0u);
  EXPECT_EQ(recv_->HeldBytes(), 0u);
  EXPECT_EQ(recv_->SeqRecords(), 0u);
}

// An owner whose parser stops the receiver: a Stop from another thread landing between the intake's
// stop check and its append.
class StoppingOwner : public RecvOwner {
 public:
  int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) override {
    if (stopOnParse && recv) {
      stopOnParse = false;
      recv->Stop();
    }
    return RecvOwner::UdtParsePacketHeadInfo(data, head);
  }
  bool stopOnParse = false;
};

TEST(RecvStopTest, PacketHandedInDuringStopIsNotDeliveredAfterTheNextStart) {
  udt_test::FakeTick tick(100000);
  udt_test::ScopedTick scoped(&tick);
  StoppingOwner owner;
  CDWKUdtRecv recv(&owner);
  owner.recv = &recv;
  ASSERT_TRUE(recv.StartManual());
  owner.stopOnParse = true;
  auto b = EncodeHead(1, Head{1, 0, 0, 0, 0, 0, 0, 1000});
  auto* raw = new udt_test::TestRawData(b.data(), static_cast<uint32_t>(b.size()));
  recv.UDTReceiveNetData(1, kUin, 1, 1000, 1, raw, raw->GetSize());
  ASSERT_TRUE(recv.StartManual());
  tick.Advance(10);
  recv.RunOnePass();
  EXPECT_TRUE(recv.Buffers().empty()) << "a packet from before the Stop reached the new run";
  recv.Stop();
  EXPECT_EQ(raw->AddRef(), 2u) << "the receiver kept or dropped a reference too many";
  raw->Release();
  raw->Release();
}

// The network thread hands packets in while a control thread starts and stops the receiver; the
// samplers it counts into come and go with Start and Stop.
TEST(RecvStopTest, IntakeRacesStartAndStop) {
  RecvOwner owner;
  CDWKUdtRecv recv(&owner);
  std::atomic<bool> done{false};
  std::thread net([&] {
    uint32_t s = 0;
    auto b = EncodeHead(1, Head{1, 0, 0, 0, 0, 0, 0, 1000});
    while (!done) {
      auto* raw = new udt_test::TestRawData(b.data(), static_cast<uint32_t>(b.size()));
      ++s;
      recv.UDTReceiveNetData(s, kUin, s, 1000, 1, raw, raw->GetSize());
      raw->Release();
    }
  });
  for (int i = 0; i < 300; ++i) {
    recv.StartManual();
    recv.Stop();
  }
  done = true;
  net.join();
}

}  // namespace
}  // namespace recv_test
