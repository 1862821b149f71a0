// The media path of two room network processors in one room of the loopback server, over UDP and
// over TCP, on one clock the test moves: plain stream packets before the sender, the version 2
// relay that allows it, media through the reliable-UDP sender (paced by its timers over UDP, sent at
// once and only recorded over TCP), acknowledgements draining the sender, queued media through the
// delivery timer, and loss requests for the other member's packets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/support/media_helpers.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"

namespace {

using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomServer;
using sigtest::CountSubCmd;
using sigtest::NetworkImpl;
using sigtest::NetworkImplTestPeer;
using sigtest::ProcessorRig;
using sigtest::StreamLine;
using sigtest::WaitForSubCmd;
using sigtest::WaitUntil;

constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;

// The sequences of the media packets `tiny` sent, in the order the server got them.
std::vector<uint32_t> SentSeqs(const RoomServer& server, uint64_t tiny, uint32_t sub) {
  std::vector<uint32_t> seqs;
  for (const RoomPacket& p : server.Received()) {
    if (p.subCmd == sub && p.tinyId == tiny) seqs.push_back(p.seq);
  }
  return seqs;
}

class MediaPathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {}));
    nskyz::testservice::ServeRoomMedia(server_, 7);
    ASSERT_TRUE(server_.Start());
    for (auto* rig : {&a_, &b_}) rig->room.room->SetTickSource(sigtest::Ticks(clock_));
    a_.room.room->SetSelfTinyId(kTinyA);
    b_.room.room->SetSelfTinyId(kTinyB);
    ASSERT_TRUE(a_.Create(Port(), Tcp()) && a_.Connect());
    ASSERT_TRUE(b_.Create(Port(), Tcp()) && b_.Connect());
  }
  void TearDown() override {
    a_.Destroy();
    b_.Destroy();
    kyz_test::PollAll();
  }

  bool Tcp() const { return GetParam(); }
  uint16_t Port() const { return Tcp() ? server_.TcpPort() : server_.UdpPort(); }
  NetworkImpl* A() { return a_.Impl(); }
  NetworkImpl* B() { return b_.Impl(); }

  bool Send(ProcessorRig& rig, uint32_t timeStamp, uint8_t type, CTLVCodec* ext = nullptr) {
    const std::vector<uint8_t> p = sigtest::MediaPayload(timeStamp, type);
    return rig.processor->SendStream(p.data(), static_cast<uint32_t>(p.size()), ext, timeStamp, type);
  }

  void RoundTrip(ProcessorRig& rig) { ASSERT_TRUE(rig.RoundTrip()); }

  // Moves the shared clock once both tasks have finished the turn they are in.
  void Advance(uint64_t ms) {
    NetworkImplTestPeer::RunOnTaskAndWait(A(), [](NetworkImpl&) {});
    NetworkImplTestPeer::RunOnTaskAndWait(B(), [](NetworkImpl&) {});
    clock_.Advance(ms);
  }

  // Both members known to the server, each having had a packet of the other: B speaks first (to
  // nobody), then A (relayed to B), then B again (relayed to A).
  void JoinBoth() {
    ASSERT_TRUE(Send(b_, 100, 1));
    ASSERT_TRUE(WaitForSubCmd(server_, 0x17, 1));
    ASSERT_TRUE(Send(a_, 200, 1));
    ASSERT_TRUE(WaitUntil([&] { return SentSeqs(server_, kTinyA, 0x17).size() == 1; }));
    const uint32_t seqA = SentSeqs(server_, kTinyA, 0x17)[0];
    ASSERT_TRUE(b_.sink->journal.WaitCount(StreamLine(kTinyA, 1, seqA, true), 1));
    ASSERT_TRUE(Send(b_, 120, 1));
    ASSERT_TRUE(WaitUntil([&] { return SentSeqs(server_, kTinyB, 0x17).size() == 2; }));
    const uint32_t seqB = SentSeqs(server_, kTinyB, 0x17)[1];
    ASSERT_TRUE(a_.sink->journal.WaitCount(StreamLine(kTinyB, 1, seqB, true), 1));
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  kyztest::ManualClock clock_;  // outlives both rigs, whose tasks read it to their end
  RoomServer server_;
  ProcessorRig a_;
  ProcessorRig b_;
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; }

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, MediaPathTest, ::testing::Bool(), TransportName);

TEST_P(MediaPathTest, SenderCarriesMediaPacedOverUdpAndAtOnceOverTcpAndEveryPacketArrivesOnce) {
  JoinBoth();
  // A version 2 relay allows the sender; over TCP the relay is a plain stream packet.
  EXPECT_EQ(!Tcp(), A()->CanStartUDT(true));
  EXPECT_TRUE(A()->CanStartUDT(true));
  a_.processor->EnableUDTSend(true);
  // Started on the network task, with the link type: done once a later turn there has run.
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(A(), [](NetworkImpl&) {}));
  ASSERT_NE(nullptr, NetworkImplTestPeer::Sender(A()));
  EXPECT_TRUE(a_.processor->IsUDTSend());
  EXPECT_FALSE(a_.processor->IsUDTRecv());
  EXPECT_EQ(3u, recorder_->ConnectInfo().at(nskyz::av::kConnectLinkType));
  CDWKUdtSend* sender = NetworkImplTestPeer::Sender(A());

  constexpr int kPackets = 5;
  CTLVCodec ext;
  nskyz::av::CBIPack value;
  value.Adduint32(1234, 1);
  value.Adduint32(56, 1);
  ASSERT_TRUE(ext.AddTLV(UDTEX_TLV_ACCOMPANY_TIME, value));
  for (int i = 0; i < kPackets; ++i) ASSERT_TRUE(Send(a_, 1000 + 20 * i, 1, i == 0 ? &ext : nullptr));
  if (Tcp()) {
    // At once, and recorded by the sender all the same.
    ASSERT_TRUE(WaitForSubCmd(server_, 0x1A1, kPackets));
    EXPECT_EQ(static_cast<size_t>(kPackets), sender->GetLossRecordSize());
  } else {
    // Kept by the sender until its send timer: nothing on the wire yet.
    RoundTrip(a_);
    EXPECT_EQ(0u, CountSubCmd(server_, 0x1A1));
    EXPECT_EQ(static_cast<size_t>(kPackets), sender->GetSendBufferSize());
    Advance(20);
    ASSERT_TRUE(WaitForSubCmd(server_, 0x1A1, kPackets));
  }
  // The acknowledgements reach the sender, which lets every packet go.
  ASSERT_TRUE(WaitUntil([&] { return sender->GetSendBufferSize() == 0; }));
  const std::vector<uint32_t> seqs = SentSeqs(server_, kTinyA, 0x1A1);
  ASSERT_EQ(static_cast<size_t>(kPackets), seqs.size());
  const std::vector<RoomPacket> got = server_.Received();
  uint32_t counter = 0;
  for (const RoomPacket& p : got) {
    if (p.subCmd != 0x1A1) continue;
    EXPECT_EQ(RoomPacketKind::kUdtV2, p.kind);
    EXPECT_EQ(1, p.streamType);
    if (counter != 0) {
      EXPECT_EQ(counter + 1, p.counter);
    }
    counter = p.counter;
  }
  size_t withExtension = 0;
  for (const RoomPacket& p : got) withExtension += p.subCmd == 0x1A1 && !p.extension.empty();
  EXPECT_EQ(1u, withExtension);

  // Time passes well beyond every resend time: nothing is sent again, each packet reached B once.
  for (int i = 0; i < 30; ++i) Advance(100);
  RoundTrip(a_);
  RoundTrip(b_);
  EXPECT_EQ(static_cast<size_t>(kPackets), CountSubCmd(server_, 0x1A1));
  for (uint32_t seq : seqs) EXPECT_EQ(1u, b_.sink->journal.Count(StreamLine(kTinyA, 1, seq, true))) << seq;

  a_.processor->EnableUDTSend(false);
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(A(), [](NetworkImpl&) {}));
  ASSERT_FALSE(a_.processor->IsUDTSend());
  EXPECT_EQ(1u, recorder_->ConnectInfo().at(nskyz::av::kConnectLinkType));
  // Without the sender media goes as plain stream packets again.
  ASSERT_TRUE(Send(a_, 5000, 1));
  ASSERT_TRUE(WaitUntil([&] { return SentSeqs(server_, kTinyA, 0x17).size() == 2; }));
}

TEST_P(MediaPathTest, QueuedMediaLeavesThroughTheDeliveryTimer) {
  JoinBoth();
  ASSERT_TRUE(Send(a_, 300, 2));
  ASSERT_TRUE(WaitUntil([&] { return SentSeqs(server_, kTinyA, 0x17).size() == 2; }));
  const uint32_t seq = SentSeqs(server_, kTinyA, 0x17)[1];
  RoundTrip(b_);
  // Not at once: the packet waits for a delivery pass.
  EXPECT_EQ(0u, b_.sink->journal.Count(StreamLine(kTinyA, 2, seq, false)));
  EXPECT_TRUE(NetworkImplTestPeer::CheckTimerRunning(B()));
  for (int i = 0; i < 20 && b_.sink->journal.Count(StreamLine(kTinyA, 2, seq, false)) == 0; ++i) {
    Advance(10);
    NetworkImplTestPeer::RunOnTaskAndWait(B(), [](NetworkImpl&) {});
  }
  EXPECT_EQ(1u, b_.sink->journal.Count(StreamLine(kTinyA, 2, seq, false)));
  // Audio and video of A; over UDP the first version 2 packet stopped the delivery timer, and the
  // video packet's restart of it dropped the audio record.
  EXPECT_EQ(Tcp() ? 2u : 1u, NetworkImplTestPeer::StreamCount(B()));
  // Silent for 4001 ms: the streams go.
  for (int i = 0; i < 41; ++i) Advance(100);
  Advance(10);
  ASSERT_TRUE(WaitUntil([&] { return NetworkImplTestPeer::StreamCount(B()) == 0; }));
}

TEST_P(MediaPathTest, LossRequestForTheOtherMembersPacketsGoesOutOnce) {
  tagLossReqInfo records[2] = {};
  records[0].llAccount = kTinyB;
  records[0].bySubType = 1;
  records[0].dwSenerSeq = 77;
  records[1].llAccount = kTinyB;
  records[1].bySubType = 2;
  records[1].dwSenerSeq = 0xFFFFFFF0;
  EXPECT_EQ(0, A()->UdtRecvHandleEvent(1, reinterpret_cast<uint8_t*>(records), 2, 1, 1));
  EXPECT_EQ(1, A()->UdtRecvHandleEvent(0, reinterpret_cast<uint8_t*>(records), 2, 1, 1));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x1A5, 1));
  for (int i = 0; i < 4; ++i) Advance(1000);
  RoundTrip(a_);
  ASSERT_EQ(1u, CountSubCmd(server_, 0x1A5));
  const std::vector<RoomPacket> got = server_.Received();
  for (const RoomPacket& p : got) {
    if (p.subCmd != 0x1A5) continue;
    EXPECT_EQ(kTinyA, p.tinyId);
    std::vector<nskyz::testservice::RoomLossEntry> entries;
    ASSERT_TRUE(nskyz::testservice::DecodeRoomLossRequest(p.body, entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kTinyB, entries[0].tinyId);
    EXPECT_EQ(1, entries[0].flag);
    EXPECT_EQ(77u, entries[0].seq);
    EXPECT_EQ(2, entries[1].flag);
    EXPECT_EQ(0xFFFFFFF0u, entries[1].seq);
  }
}

// The mode argument picks the form: not 0 the version 2 request, 0 the version 1 request whose
// entries carry the low half of the tiny id and the sequence, no flag.
TEST_P(MediaPathTest, ALossRequestInMode0GoesOutInTheVersion1Form) {
  tagLossReqInfo records[2] = {};
  records[0].llAccount = 0x12345678000000B2ull;
  records[0].bySubType = 1;
  records[0].dwSenerSeq = 77;
  records[1].llAccount = kTinyB;
  records[1].bySubType = 2;
  records[1].dwSenerSeq = 0xFFFFFFF0;
  EXPECT_EQ(1, A()->UdtRecvHandleEvent(0, reinterpret_cast<uint8_t*>(records), 2, 1, 0));
  ASSERT_TRUE(WaitForSubCmd(server_, 0xA5, 1));
  EXPECT_EQ(1, A()->UdtRecvHandleEvent(0, reinterpret_cast<uint8_t*>(records), 1, 1, 1));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x1A5, 1));
  RoundTrip(a_);
  EXPECT_EQ(1u, CountSubCmd(server_, 0xA5));
  EXPECT_EQ(1u, CountSubCmd(server_, 0x1A5));
  const std::vector<uint8_t> v1 = {0x00, 0x02,                                      // count
                                   0x00, 0x00, 0x00, 0xB2, 0x00, 0x00, 0x00, 0x4D,  // low id, seq
                                   0x00, 0x00, 0x00, 0xB2, 0xFF, 0xFF, 0xFF, 0xF0,  //
                                   0x00, 0x00, 0x00, 0x00};                         // trailer
  const std::vector<uint8_t> v2 = {0x00, 0x01, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0xB2,
                                   0x01, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x00};
  for (const RoomPacket& p : server_.Received()) {
    if (p.subCmd == 0xA5) {
      EXPECT_EQ(nskyz::testservice::RoomPacketKind::kUdtV1, p.kind);
      EXPECT_EQ(kTinyA, p.tinyId);
      EXPECT_EQ(v1, p.body);
    } else if (p.subCmd == 0x1A5) {
      EXPECT_EQ(nskyz::testservice::RoomPacketKind::kUdtV2, p.kind);
      EXPECT_EQ(v2, p.body);
    }
  }
}

}  // namespace
