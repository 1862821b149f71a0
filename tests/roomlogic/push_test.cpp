// Server pushes reaching a room logic from the loopback server: dispatch in the room only, which
// pushes are acknowledged, what each raises, and the reliable-UDP switch by the server's QoS push
// and by the configured parameters.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/support/room_logic_rig.h"
#include "tools/testservice/room/room_push_codec.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomServer;
using rltest::RoomLogicRig;

// The message goes out as raw serialized bytes. Building the vector from the string's iterators
// keeps zero bytes, which a copy that stops at a terminator would cut off.
std::vector<uint8_t> Bytes(const access::GroupVideoBodyReq& body) {
  const std::string s = body.SerializeAsString();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A QoS push whose network control switches reliable UDP on or off, with `tune` setting more.
std::vector<uint8_t> QosBody(uint32_t enable, void (*tune)(access::UDTParam&) = nullptr) {
  access::GroupVideoBodyReq body;
  access::UDTParam* udt = body.mutable_select_ability_req()->mutable_net_control()->mutable_udt_param();
  // Field 9 carries the switch and is written before `tune` runs, so a callback adds to a push
  // that already has its on or off value. `tune` is a plain function pointer, so only lambdas
  // without captures can be passed.
  udt->set_field_9(enable);
  if (tune != nullptr) tune(*udt);
  return Bytes(body);
}

// Every test on this fixture starts with the enter already answered, because a room logic outside
// the room drops pushes without acknowledging them.
class PushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.CreateWithServer());
    ASSERT_TRUE(rig_.Enter());
  }
  // The room-sink lines since the enter.
  std::vector<std::string> Raised() {
    // Entering the room journals state changes too, so they are left out here and a test can
    // compare the whole list with just what its pushes raised. `rfind` with position 0 matches at
    // the start of the line only: "state 1>3" is dropped, while "netstate 1" stays although it
    // contains the same word.
    std::vector<std::string> lines;
    for (const std::string& l : rig_.sink->journal.Lines()) {
      if (l.rfind("state ", 0) != 0) lines.push_back(l);
    }
    return lines;
  }
  // A push is handled some time after it is sent, so the switch has to be polled for. False means
  // it did not reach the wanted value in time.
  bool WaitUdt(bool on) {
    return rig_.PollUntil([&] { return rig_.logic->IsEnableUDT() == on; });
  }

  RoomLogicRig rig_;
};

// This test builds its own rig instead of using the fixture, since it must stay in the requesting
// state: the enter command is received by the server but its answer is withheld.
TEST(PushOutsideTheRoomTest, IsLoggedAndDroppedUnacknowledged) {
  RoomLogicRig rig;
  rig.server.SetScript(0x109, RoomServer::Withhold());
  rig.server.SetScript(0x0D, RoomServer::AnswerGeneric());
  ASSERT_TRUE(rig.server.Start());
  ASSERT_TRUE(rig.Create({rltest::Loopback(rig.server.TcpPort())}));
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  rig.logic->SetRoomState(EDWKROOM_REQUESTING);
  ASSERT_TRUE(rig.logic->Request(option.Get(), rig.request.get(), 0, 1));
  // The enter request has to arrive first. Only then does the server have a connected peer to push
  // to.
  ASSERT_TRUE(rig.WaitForSubCmd(0x109, 1));
  rig.peer = rig.Peer();
  // The seventh byte is the reason a handled kick-out would report, so this body would give
  // "kickout 6" inside the room.
  const uint32_t seq = rig.Push(0x62, {0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0});
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(1, rig.CountLog("ignore sc push:0x62 room state:1"));
  EXPECT_EQ(0u, rig.AcksOf(seq));
  EXPECT_EQ(0u, rig.sink->journal.Count("kickout 6"));
}

TEST_F(PushTest, BinaryPushesAreHandledAndAcknowledgedAfterHandling) {
  // The two decode ticks lie 30001 ms apart and come before any push. The check further down
  // expects no stall to be reported once the pushes have been handled.
  rig_.logic->GetRoomInfo()->UpdateDecodeTick();
  rig_.Advance(30001);
  rig_.logic->GetRoomInfo()->UpdateDecodeTick();
  const uint32_t kick = rig_.Push(0x62, {0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0});
  // Two network-state pushes through the one handler made at the first.
  const uint32_t net1 = rig_.Push(0x2D, {0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0});
  const uint32_t net2 = rig_.Push(0x2D, {0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0});
  const uint32_t selected = rig_.Push(0x7F, {});
  const uint32_t other = rig_.Push(0x2C, {1, 2, 3});
  // Settling comes before all checks, because a missing acknowledgement proves nothing while a
  // push may still be waiting.
  ASSERT_TRUE(rig_.Settle());
  // Comparing the full list also shows that the audio selection push, 0x7F, raises no line of its
  // own.
  EXPECT_EQ(
      (std::vector<std::string>{"kickout 6", "netstate 1", "netstate 1", "other 0x2C 1000000000000001"}),
      Raised());
  EXPECT_FALSE(rig_.logic->GetRoomInfo()->IsDecodeStalled());
  EXPECT_EQ(1u, rig_.AcksOf(kick));
  EXPECT_EQ(1u, rig_.AcksOf(net1));
  EXPECT_EQ(1u, rig_.AcksOf(net2));
  // The audio selection only sets the flag; the other push is the session's to answer.
  EXPECT_EQ(0u, rig_.AcksOf(selected));
  EXPECT_EQ(0u, rig_.AcksOf(other));
  // Taking the flag clears it, so one push gives true once and then false.
  EXPECT_TRUE(rig_.logic->TakeSelfAudioSelected());
  EXPECT_FALSE(rig_.logic->TakeSelfAudioSelected());
  // The log prints the subcommand in decimal: 0x2C is 44.
  EXPECT_EQ(1, rig_.CountLog("RecvScPush. subcmd=44, u64uin="));
}

TEST_F(PushTest, AMultiPartPacketIsJoinedAndHandledAsAPushOfItsOwn) {
  // The inner push gets a sequence number of its own, so its acknowledgement can be told from
  // those of the two parts that carry it.
  const uint32_t innerSeq = rig_.server.ReservePushSeq(rig_.peer, false);
  const std::vector<uint8_t> inner = nskyz::testservice::EncodeRoomPush(
      innerSeq, 0x62, rltest::kSelfTinyId, rltest::kRoomId, {0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0});
  // The cut after 12 bytes leaves neither part a complete push. The second part is sent first, so
  // joining has to go by part number and not by order of arrival.
  const std::vector<uint8_t> first(inner.begin(), inner.begin() + 12);
  const std::vector<uint8_t> second(inner.begin() + 12, inner.end());
  const uint32_t part2 = rig_.Push(0x23, nskyz::testservice::EncodeMultiPartBody(0x7001, 2, 2, second));
  ASSERT_TRUE(rig_.Settle());
  // One part of two raises nothing yet; the kick-out appears only when part 1 completes the
  // packet.
  EXPECT_TRUE(Raised().empty());
  const uint32_t part1 = rig_.Push(0x23, nskyz::testservice::EncodeMultiPartBody(0x7001, 2, 1, first));
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ((std::vector<std::string>{"kickout 9"}), Raised());
  EXPECT_EQ(1u, rig_.AcksOf(part1));
  EXPECT_EQ(1u, rig_.AcksOf(part2));
  EXPECT_EQ(1u, rig_.AcksOf(innerSeq));
}

TEST_F(PushTest, QosPushWithoutANetworkControlLeavesTheTransportAndIsAcknowledged) {
  access::GroupVideoBodyReq body;
  // Only the audio control is present. The journal line marks absent controls with a dash, and a
  // network control would show in the third place, as in "qos - - net".
  body.mutable_select_ability_req()->mutable_audio_control();
  const uint32_t seq = rig_.PushPB(0x11B, Bytes(body));
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ((std::vector<std::string>{"qos audio - -"}), Raised());
  EXPECT_EQ(1u, rig_.AcksOf(seq));
  EXPECT_EQ(0, rig_.CountLog("qos_udt"));
  EXPECT_FALSE(rig_.logic->IsUdtSendEnabled());
}

TEST_F(PushTest, QosPushSwitchesReliableUdpOnAndOff) {
  // Field 24 is the loss rate before scaling: 5 becomes 5 x 100 = 500 in the sender's log.
  const uint32_t on = rig_.PushPB(0x11B, QosBody(1, [](access::UDTParam& p) { p.set_field_24(5); }));
  ASSERT_TRUE(WaitUdt(true));
  EXPECT_TRUE(rig_.logic->IsUdtSendEnabled());
  EXPECT_TRUE(rig_.logic->IsServerUdtEnabled());
  // The sender itself reports the loss rate after resends it was given, times 100.
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("UDT send, ") > 0; }));
  // The sender may log more than once before this runs, so the two counts are compared with each
  // other instead of with a fixed number.
  EXPECT_EQ(rig_.CountLog("UDT send, "), rig_.CountLog("CwndLossRateAfterUDT 500 "));
  const uint32_t off = rig_.PushPB(0x11B, QosBody(0));
  ASSERT_TRUE(WaitUdt(false));
  EXPECT_FALSE(rig_.logic->IsUdtSendEnabled());
  EXPECT_FALSE(rig_.logic->IsServerUdtEnabled());
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ(1u, rig_.AcksOf(on));
  EXPECT_EQ(1u, rig_.AcksOf(off));
  EXPECT_EQ(1, rig_.CountLog("qos_udt: Enable 0"));
  EXPECT_EQ((std::vector<std::string>{"qos - - net", "qos - - net"}), Raised());
}

TEST_F(PushTest, TheTimelineDeltaIsTheMinimumDelayOrByDefault1500) {
  // Neither the push nor a configuration gives a delay here, so the default applies. The space
  // after the number in the searched text keeps 1500 from matching a longer number.
  rig_.PushPB(0x11B, QosBody(1));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("TimelineDelta 1500 ") == 1; }));
  rig_.PushPB(0x11B, QosBody(1, [](access::UDTParam& p) { p.set_field_20(200); }));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("TimelineDelta 200 ") == 1; }));
  // With configured parameters their delta stands in for a missing minimum delay.
  tagSpeciUDTParam configured;
  configured.dwFlag = 1;
  configured.dwField13 = 900;
  rig_.logic->SetUDTParam(&configured);
  // This is the same push as the first one, yet it now gives 900 instead of 1500, so the
  // configured delta ranks between the pushed delay and the default.
  rig_.PushPB(0x11B, QosBody(1));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("TimelineDelta 900 ") == 1; }));
}

TEST_F(PushTest, ServerValuesBeyondTheLayersFieldsAreClamped) {
  rig_.PushPB(0x11B, QosBody(1, [](access::UDTParam& p) {
                p.set_field_1(70000);  // sendq
                p.set_field_24(1000);  // CwndLossRateAfterUDT: x 100 above 10000
                p.set_field_14(250);   // CwndDownFactor above 100 %
              }));
  // The summary line is awaited before the clamp messages are counted. The loss rate is checked
  // after scaling: 1000 x 100 = 100000, cut to 10000.
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("qos_udt send: ") == 1; }));
  EXPECT_EQ(1, rig_.CountLog("qos_udt sendq 70000 out of range, clamped to 65535"));
  EXPECT_EQ(1, rig_.CountLog("qos_udt CwndLossRateAfterUDT 100000 out of range, clamped to 10000"));
  EXPECT_EQ(1, rig_.CountLog("qos_udt CwndDownFactor 250 out of range, clamped to 100"));
  // The sender's own line must show the clamped queue length, not the 70000 that was pushed.
  EXPECT_EQ(1, rig_.CountLog("sendq 65535 min_resend"));
}

TEST_F(PushTest, ConfiguredParametersWithFlagZeroCloseWhatThePushOpened) {
  rig_.PushPB(0x11B, QosBody(1));
  ASSERT_TRUE(WaitUdt(true));
  tagSpeciUDTParam configured;
  configured.dwFlag = 0;
  EXPECT_TRUE(rig_.logic->SetUDTParam(&configured));
  ASSERT_TRUE(WaitUdt(false));
  EXPECT_FALSE(rig_.logic->IsUdtSendEnabled());
  // The configured record also fills the ability option's limits, switch on.
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  // The record is set again because the queue length changed. Its flag is still 0, yet the filled
  // option comes out with its switch at 1.
  configured.dwSendq = 7;
  rig_.logic->SetUDTParam(&configured);
  ASSERT_TRUE(rig_.logic->FillUDTLimit(option.Get()));
  ASSERT_TRUE(option->speciParam.pUDTParam);
  EXPECT_EQ(7u, option->speciParam.pUDTParam->dwSendq);
  EXPECT_EQ(1u, option->speciParam.pUDTParam->dwSwitch);
  EXPECT_FALSE(rig_.logic->FillUDTLimit(nullptr));
}

TEST_F(PushTest, PeerDataIsEvent405OnTheMainThreadAndNeverAcknowledged) {
  access::GroupVideoBodyReq body;
  access::C2CSignalTransferReq* req = body.mutable_c2c_signal_transfer_req();
  req->set_event_id(1);
  req->set_src_tiny_id(0x55);
  req->add_dst_tiny_ids(rltest::kSelfTinyId);
  req->set_payload("hello");
  const uint32_t seq = rig_.PushPB(0x199, Bytes(body));
  ASSERT_TRUE(rig_.Settle());
  // The event is delivered on the main thread, here the test's own, so it is waited for separately
  // after the worker has settled.
  ASSERT_TRUE(rig_.sink->journal.WaitCount("event 405", 1));
  EXPECT_EQ(std::this_thread::get_id(), rig_.sink->EventThread());
  EXPECT_EQ(0x55u, rig_.sink->LastC2CData().u64SrcUin);
  EXPECT_EQ("hello", rig_.sink->LastC2CData().data);
  EXPECT_EQ(0u, rig_.AcksOf(seq));
}

TEST_F(PushTest, AnAddressRedirectReachesTheSinkAndIsAcknowledged) {
  access::GroupVideoBodyReq body;
  access::S2CIpRedirectReq* req = body.mutable_s2c_ip_redirect_req();
  // The text and the number pass through unchanged: the sink line is just the two values in this
  // order.
  req->set_redirect_data("10.0.0.1");
  req->set_redirect_type(8000);
  const uint32_t seq = rig_.PushPB(0x31F, Bytes(body));
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ((std::vector<std::string>{"redirect 10.0.0.1 8000"}), Raised());
  EXPECT_EQ(1u, rig_.AcksOf(seq));
}

TEST_F(PushTest, TheSpecialUserListIsOnlyAcknowledged) {
  access::GroupVideoBodyReq body;
  body.mutable_s2c_push_spec_userlist_req();
  const uint32_t seq = rig_.PushPB(0x14F, Bytes(body));
  // Without settling first, the empty list below would hold even if a line were still to come.
  ASSERT_TRUE(rig_.Settle());
  EXPECT_EQ(1u, rig_.AcksOf(seq));
  EXPECT_TRUE(Raised().empty());
}

}  // namespace
