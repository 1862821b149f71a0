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
