// The protocol-message pushes against the loopback room server: the QoS push with its controls
// and the two-second report, the special-user list, the relayed client data (never acknowledged)
// and the IP redirect, each acknowledged with its empty reply field only when it decoded; outside
// the room nothing is handled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/push/sc0x11b_0x11c.h"
#include "signalling/push/sc0x14f_0x150.h"
#include "signalling/push/sc0x199_0x200.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/push_room.h"
#include "signalling/support/records.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::CScopePtr;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPBHead;
using nskyz::testservice::RoomPeerEvent;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;
using sigtest::ToHex;

// An empty message serializes to no bytes at all, so the vector may be empty.
std::vector<uint8_t> Bytes(const access::GroupVideoBodyReq& body) {
  const std::string s = body.SerializeAsString();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A push is checked at both ends: it goes from server_ through the rig's processor and sink to
// room_, which notes it in its journal, while the answer is read back from the packets the server
// received.
class PBPushTest : public ::testing::Test {
 protected:
  // The order matters. The server must be started before its port can be given to the rig, and the
  // room is joined to the processor and the sink before Connect, so a push cannot arrive with
  // nobody to take it. The wait for the connected event comes before PeerEvents().front(), which
  // needs at least one event to exist.
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {1, 2, 3, 4}));
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
    room_ = sigtest::NewPushRoom();
    room_->SetProcessor(rig_.processor.get());
    rig_.sink->ForwardPushesTo(room_.get());
    ASSERT_TRUE(rig_.Connect());
    ASSERT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    peer_ = server_.PeerEvents().front().peer;
  }
  // room_ is declared after rig_ and so is destroyed before it; the forward to the room is cleared
  // here while both still exist.
  void TearDown() override {
    rig_.Destroy();
    rig_.sink->ForwardPushesTo(nullptr);
  }

  // What the client answered to the pushes sent so far has reached the server: it went out before
  // the second marker command, which the server has answered.
  void Settle() {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // its remaining checks.
    ASSERT_TRUE(rig_.RoundTrip());
    ASSERT_TRUE(rig_.RoundTrip());
  }
  // The returned sequence number is the key by which AckOf finds the answer to this push.
  uint32_t Push(uint32_t sub, const std::vector<uint8_t>& body) {
    RoomPBHead head;
    head.subCmd = sub;
    head.tinyId = sigtest::kSelfTinyId;
    head.roomId = sigtest::kRoomId;
    return server_.PushPB(peer_, head, body);
  }
  // "0x11C result 1 body 22 00" for the one acknowledgement of push `seq`; "" for none.
  std::string AckOf(uint32_t seq, bool wait = true) {
    // Both kind and sequence must match, so the marker commands of Settle and answers to other
    // pushes are not counted.
    auto acks = [&](const std::vector<RoomPacket>& got) {
      std::vector<RoomPacket> found;
      for (const RoomPacket& p : got) {
        if (p.kind == RoomPacketKind::kPBPushAck && p.seq == seq) found.push_back(p);
      }
      return found;
    };
    // The outcome of the wait is not checked here: if no answer comes, the count below is 0 and
    // the caller gets "". With wait false nothing is waited for, so an absent answer means
    // something only after Settle.
    if (wait) {
      server_.WaitFor([&](const std::vector<RoomPacket>& got, const std::vector<RoomPeerEvent>&) {
        return !acks(got).empty();
      });
    }
    const std::vector<RoomPacket> found = acks(server_.Received());
    // Two answers to one push also give "", so a duplicate that has arrived by now fails a test
    // that expects one acknowledgement.
    if (found.size() != 1) return "";
    const RoomPacket& a = found[0];
    EXPECT_EQ(sigtest::kSelfTinyId, a.tinyId);
    EXPECT_EQ(sigtest::kRoomId, a.roomId);
    EXPECT_TRUE(a.hasResult);
    // With 32-bit values the longest text is 10 characters for the sub-command, 8 for " result ",
    // 11 for the result and 6 for " body ": 35 and the terminator, which fits in 40.
    char head[40];
    snprintf(head, sizeof head, "0x%X result %d body ", a.subCmd, a.result);
    return head + ToHex(a.body);
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  RoomServer server_;
  sigtest::ProcessorRig rig_;
  AVScopePtr<sigtest::PushRoom> room_;
  int peer_ = 0;
};

TEST_F(PBPushTest, QosPushWithOnlyANetworkControl) {
  access::GroupVideoBodyReq body;
  // Each mutable_ call creates its level, so the network control is present while audio and video
  // stay absent; the journal shows that as 0, 0 and 1.
  body.mutable_select_ability_req()->mutable_net_control()->mutable_udt_param()->set_field_9(0x1234);
  const uint32_t seq = Push(0x11B, Bytes(body));
  EXPECT_EQ("0x11C result 1 body 22 00", AckOf(seq));
  // The journal is read with no further wait, so this relies on the push being handed on before
  // its acknowledgement goes out.
  EXPECT_EQ((std::vector<std::string>{"qos audio 0 video 0 net 1", "udtparam 0x1234"}),
            room_->journal.Lines());
  // The push's SelectAbilityReq goes to the two-second report as it came.
  ASSERT_EQ(1u, recorder_->Reports().size());
  EXPECT_EQ("test", recorder_->Reports()[0].name);
  EXPECT_EQ(3, recorder_->Reports()[0].kind);
  EXPECT_EQ(body.select_ability_req().SerializeAsString(), recorder_->Reports()[0].bytes);
}

TEST_F(PBPushTest, EmptyQosPushIsAcknowledgedWithThreeNullsAndNoReport) {
  // 0x22 is 4 * 8 + 2, field 4 with a length, and 00 is that length: the QoS request is present
  // but holds none of its three controls. The acknowledgement carries the same two bytes.
  const uint32_t seq = Push(0x11B, sigtest::Hex("22 00"));
  EXPECT_EQ("0x11C result 1 body 22 00", AckOf(seq));
  EXPECT_EQ((std::vector<std::string>{"qos audio 0 video 0 net 0"}), room_->journal.Lines());
  EXPECT_TRUE(recorder_->Reports().empty());
}

TEST_F(PBPushTest, EachViewCarriesTheLowByteOfTheReliableUdpSwitch) {
  access::GroupVideoBodyReq body;
  access::SelectAbilityReq* req = body.mutable_select_ability_req();
  req->mutable_audio_control()->set_arq(true);
  req->mutable_video_control()->mutable_view_1()->set_field_1(1);
  req->mutable_video_control()->mutable_view_3()->set_field_1(3);
  // Of 0x1234 the views get only 0x34, while the udtparam line keeps the whole value. View 2 is
  // left unset and shows as "-".
  req->mutable_net_control()->mutable_udt_param()->set_field_9(0x1234);
  EXPECT_EQ("0x11C result 1 body 22 00", AckOf(Push(0x11B, Bytes(body))));
  // The same audio and video controls without a network control: the views that are present get
  // 0x0, and no udtparam line follows.
  access::GroupVideoBodyReq noNet;
  access::SelectAbilityReq* other = noNet.mutable_select_ability_req();
  other->mutable_audio_control()->set_arq(true);
  other->mutable_video_control()->mutable_view_1()->set_field_1(1);
  other->mutable_video_control()->mutable_view_3()->set_field_1(3);
  EXPECT_EQ("0x11C result 1 body 22 00", AckOf(Push(0x11B, Bytes(noNet))));
  EXPECT_EQ((std::vector<std::string>{"qos audio 1 video 1 net 1 views 0x34,-,0x34", "udtparam 0x1234",
                                      "qos audio 1 video 1 net 0 views 0x0,-,0x0"}),
            room_->journal.Lines());
}

TEST_F(PBPushTest, QosPushWithoutAReportWriterIsStillDeliveredAndAcknowledged) {
  nskyz::av::AVReportHook::Install(nullptr);
  access::GroupVideoBodyReq body;
  body.mutable_select_ability_req()->mutable_audio_control()->set_kth(3);
  EXPECT_EQ("0x11C result 1 body 22 00", AckOf(Push(0x11B, Bytes(body))));
  EXPECT_EQ((std::vector<std::string>{"qos audio 1 video 0 net 0"}), room_->journal.Lines());
  EXPECT_EQ(1, env_.CountLog("twoSecondReport is null,failed to WritePBDate"));
  // The checks above are EXPECTs, which do not end the test, so the hook is set again even when
  // one of them fails.
  sigtest::ReportRecorder::Install();
}

TEST_F(PBPushTest, UndecodablePushesAreNeitherHandedOnNorAcknowledged) {
  // The bodies fail at different depths. FF FF FF is a tag whose last byte still announces
  // another. C2 01 00 is well formed, but holds field 24 (0xC2 0x01 is 194, 24 * 8 + 2), not field
  // 4. 22 02 1A 00 has field 4 with an empty field 3 inside. The last is field 16 holding only the
  // string "abc", without the second redirect field.
  struct Case {
    const char* what;
    uint32_t sub;
    std::string body;
  } cases[] = {
      {"not a message", 0x11B, "FF FF FF"},
      {"no QoS field", 0x11B, "C2 01 00"},
      {"network control without its parameters", 0x11B, "22 02 1A 00"},
      {"no user list field", 0x14F, "22 00"},
      {"redirect without its value", 0x31F, "82 01 05 0A 03 61 62 63"},
  };
  std::vector<uint32_t> seqs;
  for (const Case& c : cases) seqs.push_back(Push(c.sub, sigtest::Hex(c.body)));
  // One Settle after the last push covers all five, so the checks below need not wait for answers
  // that should not come.
  Settle();
  for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ("", AckOf(seqs[i], false)) << cases[i].what;
  EXPECT_EQ((std::vector<std::string>{"pbpush 0x11B dropped", "pbpush 0x11B dropped", "pbpush 0x11B dropped",
                                      "pbpush 0x14F dropped", "pbpush 0x31F dropped"}),
            room_->journal.Lines());
  EXPECT_TRUE(recorder_->Reports().empty());
}

TEST_F(PBPushTest, SpecialUsersKeepOnlyCompleteEntriesAndAreAcknowledged) {
  access::GroupVideoBodyReq body;
  access::S2CPushSpecUserlistReq* req = body.mutable_s2c_push_spec_userlist_req();
  access::AccountInfo* a = req->add_accounts();
  a->set_uin(0x10);
  a->set_flag(0x112);
  a->set_field_3(1);
  a->set_conn_user(true);
  req->add_accounts()->set_uin(0x20);  // no field 3 (nor 2)
  // With the flag set, this entry lacks only field 3 compared with the next one, which is kept.
  // The next one's field 3 is 0, so being present is what counts, not the value; conn_user is
  // missing from both and reads as 0.
  req->mutable_accounts(1)->set_flag(2);
  a = req->add_accounts();
  a->set_uin(0x30);
  a->set_flag(2);
  a->set_field_3(0);
  EXPECT_EQ("0x150 result 1 body C2 01 00", AckOf(Push(0x14F, Bytes(body))));
  EXPECT_EQ(1, env_.CountLog("userInfo[0].u64Uin = 16"));
  // Only the low byte of the flag is kept: 0x112 becomes 0x12, which is 18.
  EXPECT_EQ(1, env_.CountLog("userInfo[0].flag = 18"));
  EXPECT_EQ(1, env_.CountLog("userInfo[0].uConnUser = 1"));
  EXPECT_EQ(0, env_.CountLog("userInfo[1]"));
  // The log numbers entries by their place in the message, so the third is userInfo[2] although it
  // is users[1] in the decoded record.
  EXPECT_EQ(1, env_.CountLog("userInfo[2].uConnUser = 0"));
  EXPECT_TRUE(room_->journal.Lines().empty());  // the users reach nobody

  // The decoded record keeps two users and counts three entries.
  CScopePtr<Sc0x14F_0x150::tagDataRecv> recv;
  ASSERT_TRUE((sigtest::Decode<Sc0x14F_0x150::CCmdCodec>(Bytes(body), recv)));
  // wCount includes the skipped entry, so it can exceed users.size() and is no bound for indexing
  // users.
  EXPECT_EQ(3, recv->wCount);
  ASSERT_EQ(2u, recv->users.size());
  EXPECT_EQ(0x10u, recv->users[0].u64Uin);
  EXPECT_EQ(0x12, recv->users[0].cFlag);
  EXPECT_EQ(1u, recv->users[0].uConnUser);
  EXPECT_EQ(0x30u, recv->users[1].u64Uin);
}

TEST_F(PBPushTest, RelayedDataIsHandedOnAndNeverAcknowledged) {
  auto relayed = [](uint32_t flag, std::vector<uint64_t> to) {
    access::GroupVideoBodyReq body;
    access::C2CSignalTransferReq* req = body.mutable_c2c_signal_transfer_req();
    req->set_event_id(flag);
    req->set_src_tiny_id(0x77);
    for (uint64_t id : to) req->add_dst_tiny_ids(id);
    req->set_send_time(10);
    req->set_random(5);
    req->set_payload("ab");
    return Bytes(body);
  };
  // Flag 0 needs a receiver, so the second push is dropped; flag 2 is handed on without one and
  // shows "-" as its receiver. The fourth has flag 2 too, but no send time, random or payload, and
  // is dropped.
  const uint32_t one = Push(0x199, relayed(0, {0x88}));
  const uint32_t none = Push(0x199, relayed(0, {}));
  const uint32_t all = Push(0x199, relayed(2, {}));
  access::GroupVideoBodyReq noData;
  noData.mutable_c2c_signal_transfer_req()->set_event_id(2);
  noData.mutable_c2c_signal_transfer_req()->set_src_tiny_id(0x77);
  const uint32_t missing = Push(0x199, Bytes(noData));
  Settle();
  EXPECT_EQ((std::vector<std::string>{
                "c2c 1 0 flag 0 from 0x77 to 0x88 value5 0 time 10 data 61 62", "pbpush 0x199 dropped",
                "c2c 1 0 flag 2 from 0x77 to - value5 0 time 10 data 61 62", "pbpush 0x199 dropped"}),
            room_->journal.Lines());
  for (uint32_t seq : {one, none, all, missing}) EXPECT_EQ("", AckOf(seq, false));
}

TEST_F(PBPushTest, RedirectNeedsBothFieldsAndARoomSink) {
  access::GroupVideoBodyReq body;
  body.mutable_s2c_ip_redirect_req()->set_redirect_data("10.0.0.1:80");
  body.mutable_s2c_ip_redirect_req()->set_redirect_type(7);
  room_->SetHasRoomSink(false);
  const uint32_t sinkless = Push(0x31F, Bytes(body));
  // The first push must be dealt with before the sink is switched on again, or it could be handled
  // with the sink present.
  Settle();
  EXPECT_EQ("", AckOf(sinkless, false));
  room_->SetHasRoomSink(true);
  const uint32_t seq = Push(0x31F, Bytes(body));
  EXPECT_EQ("0x320 result 1 body 82 01 00", AckOf(seq));
  EXPECT_EQ((std::vector<std::string>{"pbpush 0x31F dropped", "redirect 10.0.0.1:80 7 0"}),
            room_->journal.Lines());
  // 799 is 0x31F. The dropped push is logged as well, so this line alone does not show that a
  // redirect was handed on.
  EXPECT_EQ(1, env_.CountLog("recv Sc0x31F_0x320 ipredirect cmd[799] seq[" + std::to_string(sinkless) + "]"));
  EXPECT_EQ(1, env_.CountLog("recv Sc0x31F_0x320 ipredirect cmd[799] seq[" + std::to_string(seq) + "]"));
}

TEST_F(PBPushTest, OutsideTheRoomNoPushIsHandled) {
  room_->SetRoomState(EDWKROOM_QUITTING);
  // In the room this same body is acknowledged, as the empty QoS push test shows, so here the room
  // state is what stops it.
  const uint32_t qos = Push(0x11B, sigtest::Hex("22 00"));
  const uint32_t users = Push(0x14F, sigtest::Hex("C2 01 00"));
  Settle();
  EXPECT_EQ("", AckOf(qos, false));
  EXPECT_EQ("", AckOf(users, false));
  EXPECT_EQ(2u, room_->journal.Count("pbpush 0x11B dropped") + room_->journal.Count("pbpush 0x14F dropped"));
  EXPECT_TRUE(recorder_->Reports().empty());
}

}  // namespace
