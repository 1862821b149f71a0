// The media operations of one room network processor against the loopback server, over TCP and
// UDP: the round-trip smoothing, the sender's permission and life, stored parameters, refused
// sends, and what the server's reliable-UDP packets of either version do on arrival.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/support/media_helpers.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"

namespace {

std::vector<uint8_t> Payload(uint32_t timeStamp, uint8_t type, size_t bytes = 24) {
  return sigtest::MediaPayload(timeStamp, type, bytes, 0x11);
}

using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;
using nskyz::testservice::RoomUdtHeader;
using sigtest::NetworkImpl;
using sigtest::NetworkImplTestPeer;
using sigtest::ProcessorRig;
using sigtest::StreamLine;

constexpr uint64_t kSpeaker = 0x5150;

std::vector<uint8_t> V2(uint16_t sub, uint32_t seq, uint8_t type, const std::vector<uint8_t>& body) {
  RoomUdtHeader h;
  h.subCmd = sub;
  h.seq = seq;
  h.tinyId = kSpeaker;
  h.roomId = sigtest::kRoomId;
  h.location = sigtest::kLocation;
  h.sendTime = 0x123456789ull;
  h.streamType = type;
  h.counter = 4;
  return nskyz::testservice::EncodeRoomUdtPacket(h, {}, body);
}

// Built with the signalling codec, not with the server's encoder that V2 uses. No stream type is
// set here, so callers put it in the body, as Payload(1000, 1) does with 1.
std::vector<uint8_t> V1(uint16_t sub, uint32_t seq, const std::vector<uint8_t>& body) {
  nskyz::av::CScopePtr<UDTCodecBaseEncode> p;
  p.Attach(new UDTCodecBaseEncode());
  p->dwSeq = seq;
  p->wSubCmd = sub;
  // This field takes the low 32 bits of the speaker's id; 0x5150 fits, so nothing is lost and the
  // expected journal lines name the same id.
  p->dwTinyId = static_cast<uint32_t>(kSpeaker);
  p->dwRoomId = sigtest::kRoomId;
  p->dwLocation = sigtest::kLocation;
  p->bufBody.assign(body.data(), static_cast<int>(body.size()));
  UDTCodecBase codec;
  nskyz::av::CBIBuffer out;
  codec.CodeST(p.Get(), out);
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

class MediaOpsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The script is in place before the server starts, so no request can meet a server without an
  // answer. The processor is not created here because some tests need it before it connects.
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {}));
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    rig_.Destroy();
    kyz_test::PollAll();
  }

  bool Tcp() const { return GetParam(); }
  uint16_t Port() const { return Tcp() ? server_.TcpPort() : server_.UdpPort(); }
  bool Connected() { return rig_.Create(Port(), Tcp()) && rig_.Connect(); }
  NetworkImpl* Impl() { return rig_.Impl(); }

  // A failed ASSERT leaves only the helper it stands in: the calling test goes on with the failure
  // recorded. The same holds for FromServer and WaitForSender.
  void RoundTrip() { ASSERT_TRUE(rig_.RoundTrip()); }
  // Over UDP the server learns of a client from its first datagram, so a round trip comes first.
  // The fixture has one client, whose connect event is therefore the front one.
  int PeerId() {
    if (!Tcp()) RoundTrip();
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    return server_.PeerEvents().front().peer;
  }
  // The bytes from the server, through the client's receive path.
  void FromServer(const std::vector<uint8_t>& bytes) {
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(server_.SendRaw(PeerId(), bytes));
    RoundTrip();
  }
  // The sender starts and stops on the network task, in the order asked: once a turn queued after
  // the request has run, the request is done, the link type recorded with it.
  void WaitForSender(bool exists) {
    ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(Impl(), [](NetworkImpl&) {}));
    ASSERT_EQ(exists, NetworkImplTestPeer::Sender(Impl()) != nullptr);
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  RoomServer server_;
  ProcessorRig rig_;
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; }

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, MediaOpsTest, ::testing::Bool(), TransportName);

TEST_P(MediaOpsTest, RoundTripTimeIsSmoothedSevenTenthsOld) {
  ASSERT_TRUE(rig_.Create(Port(), Tcp()));
  // Each value is 0.7 of the old one plus 0.3 of the sample, with the fraction dropped: 0 + 30 =
  // 30, 21 + 30 = 51, 35.7 + 30 = 65.7, kept as 65.
  for (uint32_t expected : {30u, 51u, 65u}) {
    rig_.processor->SetRTT(100);
    EXPECT_EQ(expected, NetworkImplTestPeer::SmoothRTT(Impl()));
  }
  // From an old value of 0 only the sample's share counts: 65.1 becomes 65, and below 0.9 becomes
  // 0, so a tiny sample leaves no trace.
  EXPECT_EQ(65u, NetworkImpl::SmoothRTT(0, 217));
  EXPECT_EQ(0u, NetworkImpl::SmoothRTT(0, 3));
}

TEST_P(MediaOpsTest, SenderNeedsPermissionAndSecondPermissionChangesNothing) {
  ASSERT_TRUE(Connected());
  // Asked for without permission: no sender starts, and the link type stays 1, the value for a
  // link without one.
  rig_.processor->EnableUDTSend(true);
  RoundTrip();
  EXPECT_FALSE(rig_.processor->IsUDTSend());
  EXPECT_EQ(1u, recorder_->ConnectInfo().at(nskyz::av::kConnectLinkType));

  // The result tells whether the asked value was already in force, not what the permission is:
  // false for this change, true for the repeat. The log line, written once, shows the same.
  EXPECT_FALSE(rig_.processor->CanStartUDT(true));
  EXPECT_TRUE(rig_.processor->CanStartUDT(true));
  EXPECT_EQ(1, env_.CountLog("set CanStartUDT 1, m_bCanStartUDT 0"));
  rig_.processor->EnableUDTSend(true);
  WaitForSender(true);
  EXPECT_EQ(3u, recorder_->ConnectInfo().at(nskyz::av::kConnectLinkType));
  // A second start keeps the one sender.
  CDWKUdtSend* sender = NetworkImplTestPeer::Sender(Impl());
  rig_.processor->EnableUDTSend(true);
  RoundTrip();
  EXPECT_EQ(sender, NetworkImplTestPeer::Sender(Impl()));
  // Three starts were asked for by now: one refused, one done, one repeated. Only the second
  // reaches creation.
  EXPECT_EQ(1, env_.CountLog("start CreateUDTSend..."));
  // The count is reduced to 0 or 1, so this checks that resending is switched off over TCP and
  // left alone over UDP, however often it is logged.
  EXPECT_EQ(Tcp() ? 1 : 0, env_.CountLog("Set UDTEnableResend False") > 0 ? 1 : 0);

  // Taking the permission away ends the sender.
  EXPECT_FALSE(rig_.processor->CanStartUDT(false));
  WaitForSender(false);
  EXPECT_EQ(1, env_.CountLog("NetworkImpl DestroyUDTSend"));
}

TEST_P(MediaOpsTest, StoredParametersApplyWhenTheSenderStartsAndTcpKeepsCongestionOff) {
  ASSERT_TRUE(Connected());
  tagUDTSendParams params;
  params.bCongestion = 1;
  params.wQueuePeriod = 3000;
  // No sender exists yet, so the parameters have to be kept until one starts. The null second
  // argument leaves the receive parameters out.
  rig_.processor->SetUDTParams(&params, nullptr);
  EXPECT_EQ(1, params.bCongestion);  // the caller's record stays as it was
  rig_.processor->CanStartUDT(true);
  rig_.processor->EnableUDTSend(true);
  WaitForSender(true);
  CDWKUdtSend* sender = NetworkImplTestPeer::Sender(Impl());
  EXPECT_EQ(3000, sender->GetSendParams().wQueuePeriod);
  EXPECT_EQ(Tcp() ? 0 : 1, sender->GetSendParams().bCongestion);
  // With a sender they apply at once.
  params.wQueuePeriod = 4000;
  tagUDTRecvParams recv;
  rig_.processor->SetUDTParams(&params, &recv);
  EXPECT_EQ(4000, sender->GetSendParams().wQueuePeriod);
  EXPECT_EQ(Tcp() ? 0 : 1, sender->GetSendParams().bCongestion);
  rig_.processor->SetUDTParams(nullptr, nullptr);

  tagUDTLossRate loss;
  // 9 is a marker: a sender that has sent nothing overwrites it with 0, while without a sender it
  // comes back untouched.
  loss.dwLossRate = 9;
  rig_.processor->CalcUDTSendLoss(loss);
  EXPECT_EQ(0u, loss.dwLossRate);
  rig_.processor->EnableUDTSend(false);
  WaitForSender(false);
  loss.dwLossRate = 9;
  rig_.processor->CalcUDTSendLoss(loss);
  EXPECT_EQ(9u, loss.dwLossRate);  // no sender: left as it is

  // No receiver: its figures stay as they are.
  tagRecvInfo info = {};
  info.dwChnNum = 5;
  rig_.processor->GetUdtRecvInfo(info);
  EXPECT_EQ(5u, info.dwChnNum);
  EXPECT_EQ(0u, rig_.processor->GetUdtRecvChnInfo(nullptr, 20));
  uint32_t a = 1, b = 2, c = 3, d = 4;
  rig_.processor->GetUDTRecvDownLossInfo(a, b, c, d);
  EXPECT_EQ(1u, a);
  rig_.processor->SetUDTRoomState(EDWKROOM_IN_ROOM);
}

TEST_P(MediaOpsTest, SendStreamIsRefusedWhenNotConnectedOrForATypeAbove200) {
  ASSERT_TRUE(rig_.Create(Port(), Tcp()));
  const std::vector<uint8_t> p = Payload(1000, 1);
  EXPECT_FALSE(rig_.processor->SendStream(p.data(), static_cast<uint32_t>(p.size()), nullptr, 0, 1));
  ASSERT_TRUE(rig_.Connect());
  // 201 is the first type refused; 200, sent below, is the last one accepted. Null data is refused
  // too, whatever length comes with it.
  EXPECT_FALSE(rig_.processor->SendStream(p.data(), static_cast<uint32_t>(p.size()), nullptr, 0, 201));
  EXPECT_FALSE(rig_.processor->SendStream(nullptr, 10, nullptr, 0, 1));
  EXPECT_TRUE(rig_.processor->SendStream(p.data(), static_cast<uint32_t>(p.size()), nullptr, 0, 200));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x17, 1));
  EXPECT_EQ(p, server_.Received().back().body);
}

TEST_P(MediaOpsTest, ServerMediaOfEitherVersionReachesTheSinkAndOnlyVersion2AllowsTheSender) {
  ASSERT_TRUE(Connected());
  const std::vector<uint8_t> audio = Payload(1000, 1);
  FromServer(V1(0xA4, 41, audio));
  EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(static_cast<uint32_t>(kSpeaker), 1, 41, true)));
  // Asking for false reads the permission without granting it: true means it was off already.
  EXPECT_TRUE(rig_.processor->CanStartUDT(false));  // unchanged: a version 1 packet allows nothing
  FromServer(V1(0xA8, 42, audio));
  // The empty data-out report counts as media while there is no sender.
  FromServer(V1(0xAA, 43, audio));
  FromServer(V2(0x1AA, 44, 1, audio));
  EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(kSpeaker, 1, 44, true)));
  EXPECT_TRUE(rig_.processor->CanStartUDT(true));  // set by the version 2 packet
  // The sub-command doubles as the sequence, so a missing line below names the sub-command that
  // was not delivered.
  for (uint16_t sub : {0x1A4, 0x1A8, 0x1F4, 0x1F8}) FromServer(V2(sub, sub, 1, audio));
  for (uint32_t seq : {0x1A4u, 0x1A8u, 0x1F4u, 0x1F8u}) {
    EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(kSpeaker, 1, seq, true))) << seq;
  }
  EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(static_cast<uint32_t>(kSpeaker), 1, 42, true)));
  EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(static_cast<uint32_t>(kSpeaker), 1, 43, true)));

  // With a sender the report is not media; loss requests and acknowledgements never are.
  rig_.processor->EnableUDTSend(true);
  WaitForSender(true);
  // None of the packets that follow may add a line, so comparing the total is enough and no line
  // has to be predicted.
  const size_t before = rig_.sink->journal.Lines().size();
  FromServer(V2(0x1AA, 50, 1, audio));
  FromServer(V1(0xAA, 51, audio));
  // One entry after the count: tiny id 7, flag 1, sequence 9. The version 1 request after it has a
  // count of 0.
  FromServer(V2(0x1A6, 52, 0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0, 0, 0, 9, 0}));
  FromServer(V1(0xA6, 53, {0, 0}));
  FromServer(V2(0x1A2, 54, 0, nskyz::testservice::EncodeRoomAckBody(1, {1, 2, 3})));
  FromServer(V2(0x1A2, 55, 0, {0, 1, 0, 9}));  // a count beyond the body
  FromServer(V1(0xA2, 56, nskyz::testservice::EncodeRoomAckBody(0, {})));
  EXPECT_EQ(before, rig_.sink->journal.Lines().size());
  EXPECT_EQ(EDWKCS_STATE_CONNECTED, rig_.processor->GetCsState());
}

TEST_P(MediaOpsTest, FirstVideoPacketIsRecordedOnce) {
  // Armed for each run, as recording switches the flag off: otherwise the TCP run, which comes
  // second, would find it off.
  nskyz::av::AVReportHook::SetRecvFirstVideoUdtPkg(true);
  ASSERT_TRUE(Connected());
  FromServer(V2(0x1A4, 1, 1, Payload(1000, 1)));     // audio: not video
  FromServer(V2(0x1A4, 2, 2, Payload(1000, 2, 6)));  // too short
  EXPECT_EQ(0u, recorder_->CountNode(20000, 20100, 0));
  FromServer(V2(0x1A4, 3, 3, Payload(1000, 3)));
  FromServer(V2(0x1A4, 4, 5, Payload(1000, 5)));
  // Types 3 and 5 both qualify, but the first of them clears the flag. The short packet before
  // them had left it armed.
  EXPECT_EQ(1u, recorder_->CountNode(20000, 20100, 0));
  EXPECT_EQ(1, env_.CountLog("OnUDTRecvOutData m_isRecvFirstVideoUdtPkg = false!"));
}

TEST_P(MediaOpsTest, UndecodableStreamPacketIsLogged) {
  ASSERT_TRUE(Connected());
  // A stream packet of another room is refused by the coder.
  FromServer(nskyz::testservice::EncodeRoomStreamPacket(5, kSpeaker, 999, 7, 1000, Payload(1000, 1)));
  FromServer(
      nskyz::testservice::EncodeRoomStreamPacket(6, kSpeaker, sigtest::kRoomId, 7, 1000, Payload(1000, 1)));
  // One failure for two packets: the refusal of room 999 does not affect the next packet, which is
  // delivered.
  EXPECT_EQ(1, env_.CountLog("RecvStream Fail"));
  EXPECT_EQ(1u, rig_.sink->journal.Count(StreamLine(kSpeaker, 1, 6, true)));
}

}  // namespace
