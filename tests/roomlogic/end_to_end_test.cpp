// The room layers end to end: two in-process clients (each a fake session with its own tiny id, a
// room logic proxy and its room logic) in one room of the loopback server, over TCP and over UDP.
// They see each other join (the member pushes acknowledged), exchange heartbeats, media both ways
// and custom data through the server once a quality push has switched reliable UDP on, and leave.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/i_open_id_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "roomlogic/support/proxy_client.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace {

using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomServer;
using rltest::ProxyClient;

constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;

// Open ids through the context's mapping: "player-<tiny id>".
class NamedOpenIds : public nskyz::av::IOpenIDManager {
 public:
  unsigned long long GetTinyID(const std::string&) override { return 0; }
  std::string GetStringTinyID(const std::string& openId) override { return openId; }
  std::string GetOpenID(unsigned long long tinyId) override { return "player-" + std::to_string(tinyId); }
  std::string GetOpenID(const std::string& text) override { return "player-" + text; }
  void UpdateTinyID(unsigned long long, const std::string&) override {}
  void UpdateRoomKey(const char*) override {}
};

std::string Custom(const std::string& content, uint64_t sender) {
  return "{\"content\":\"" + content + "\",\"senderid\":\"player-" + std::to_string(sender) + "\"}\n";
}

class EndToEndTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    nskyz::av::util::SetOpenIDManager(&ids_);
    server_.SetDefaultScript(RoomServer::AnswerGeneric());
    members_.Install(nskyz::testservice::MinimalEnterAnswer());
    nskyz::testservice::ServeRoomMedia(server_, 1);
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    server_.Stop();  // its scripts use the member lists
    nskyz::av::util::SetOpenIDManager(nullptr);
  }

  bool Tcp() const { return GetParam(); }
  tagRoomSvrInfo Server() const {
    return rltest::Loopback(Tcp() ? server_.TcpPort() : server_.UdpPort(), Tcp());
  }

  // In the room, its member list fetched once.
  void Enter(ProxyClient& c) {
    ASSERT_TRUE(c.Create({Server()}));
    ASSERT_TRUE(c.Enter());
    ASSERT_TRUE(c.Current()->SetFetchAllUserInfoTimer(600000, 0));
  }

  // The server's peer of `tiny`: the last that named it.
  int PeerOf(uint64_t tiny) {
    int peer = 0;
    for (const RoomPacket& p : server_.Received()) {
      if (p.tinyId == tiny) peer = p.peer;
    }
    return peer;
  }

  void SwitchUdtOn(ProxyClient& c, uint64_t tiny) {
    nskyz::testservice::RoomPBHead head;
    head.subCmd = 0x11B;
    head.tinyId = tiny;
    head.roomId = rltest::kRoomId;
    server_.PushPB(PeerOf(tiny), head, rltest::QosBody(1));
    ASSERT_TRUE(
        kyz_test::PollUntil([&] { return c.Current()->IsUdtSendEnabled() && c.Current()->IsEnableUDT(); }));
  }

  // One audio packet of `c`; the clock moves on so that the reliable-UDP sender's timers (over
  // UDP) send it.
  void Speak(ProxyClient& c, uint8_t mark) {
    const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
    const std::vector<uint8_t> body(20, mark);
    ASSERT_TRUE(c.proxy->SendStream(head.data(), 6, body.data(), 20, 0, 1));
    ASSERT_TRUE(c.Flush());
    kyz_test::SharedTaskClock().Advance(20);
  }

  // How many audio packets of `from` reached `to`'s session sink.
  size_t Heard(ProxyClient& to, uint64_t from) {
    return to.sink->media.Count("stream " + std::to_string(from) + " 1 26");
  }

  // Polls until `pred` holds, the clock moving 5 ms a turn for the reliable-UDP timers up to 10 s of
  // that clock; false once the generous wait has passed too, so a loaded machine's sockets get the
  // real time they need.
  bool Ticking(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
    for (int i = 0;; ++i) {
      nskyz::av::MainThreadHelp::GetInstance()->Poll();
      if (pred()) return true;
      if (i >= 2000 && std::chrono::steady_clock::now() > deadline) return false;
      if (i < 2000) kyz_test::SharedTaskClock().Advance(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  size_t Count(uint32_t subCmd, RoomPacketKind kind) {
    size_t n = 0;
    for (const RoomPacket& p : server_.Received()) n += p.subCmd == subCmd && p.kind == kind;
    return n;
  }

  NamedOpenIds ids_;
  RoomServer server_;
  nskyz::testservice::RoomMembers members_{server_};
  std::unique_ptr<ProxyClient> a_ = std::make_unique<ProxyClient>(kTinyA);
  std::unique_ptr<ProxyClient> b_ = std::make_unique<ProxyClient>(kTinyB);
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; }

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, EndToEndTest, ::testing::Bool(), TransportName);

TEST_P(EndToEndTest, TwoClientsMeetTalkSendCustomDataAndLeave) {
  ProxyClient& a = *a_;
  ProxyClient& b = *b_;
  Enter(a);
  ASSERT_TRUE(a.sink->journal.WaitCount("join 161", 1));
  Enter(b);
  // Each sees the other: A by the member push, B in its fetched list.
  ASSERT_TRUE(a.sink->journal.WaitCount("join 178", 1));
  ASSERT_TRUE(b.sink->journal.WaitCount("join 161,178", 1));
  ASSERT_TRUE(a.Settle());
  EXPECT_GE(Count(0x19, RoomPacketKind::kPushAck) + Count(0x1A, RoomPacketKind::kPushAck), 1u);
  EXPECT_EQ(2u, members_.Members(rltest::kRoomId).size());

  // Heartbeats: the session sink started them when each entered.
  ASSERT_TRUE(a.Flush() && b.Flush());
  kyz_test::SharedTaskClock().Advance(2000);
  ASSERT_TRUE(a.Flush() && b.Flush());
  ASSERT_TRUE(kyz_test::PollUntil(
      [&] { return a.sink->hello.Count("end 0 0") >= 1 && b.sink->hello.Count("end 0 0") >= 1; }));
  EXPECT_GE(Count(0x115, RoomPacketKind::kPB), 2u);

  // Media both ways: over TCP first as plain stream packets.
  if (Tcp()) {
    Speak(a, 1);
    Speak(b, 2);
    ASSERT_TRUE(kyz_test::PollUntil([&] { return Heard(b, kTinyA) == 1 && Heard(a, kTinyB) == 1; }));
    EXPECT_EQ(2u, Count(0x17, RoomPacketKind::kStream));
  }
  // A quality push switches reliable UDP on: media as 0x1A1 with its extensions.
  SwitchUdtOn(a, kTinyA);
  SwitchUdtOn(b, kTinyB);
  const size_t heardA = Heard(b, kTinyA);
  const size_t heardB = Heard(a, kTinyB);
  Speak(a, 3);
  Speak(b, 4);
  // Over UDP a packet resent before its acknowledgement came is relayed again: at least once.
  ASSERT_TRUE(Ticking([&] { return Heard(b, kTinyA) > heardA && Heard(a, kTinyB) > heardB; }));

  // Custom data on A's next three audio packets: B delivers it once, then its end.
  ASSERT_EQ(0, a.proxy->SendCustomData("hello", 5, 3));
  for (int i = 0; i < 4; ++i) Speak(a, 5);
  ASSERT_TRUE(Ticking([&] { return b.sink->custom.Lines().size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{Custom("hello", kTinyA), Custom("", kTinyA)}), b.sink->custom.Lines());
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, a.proxy->StopSendCustomData());
  EXPECT_TRUE(a.sink->custom.Lines().empty());
  EXPECT_GE(Count(0x1A1, RoomPacketKind::kUdtV2), 6u);
  // Over UDP no plain stream packet went out at all, and the server's acknowledgements settled what
  // the sender kept.
  if (!Tcp()) {
    EXPECT_EQ(0u, Count(0x17, RoomPacketKind::kStream));
    tagUDTLossRate loss;
    EXPECT_TRUE(Ticking([&] {
      a.Current()->GetCsProcessor()->CalcUDTSendLoss(loss);
      return loss.dwAcked >= 1;
    }));
    EXPECT_EQ(loss.dwTotal, loss.dwAcked);
  }

  // A leaves with the quit command; B sees it go.
  auto quit = rltest::New<rltest::QuitRecorder>();
  ASSERT_TRUE(a.proxy->Close(QUIT_REASON_NORMAL, quit.get()));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return quit->journal.Lines().size() == 1; }));
  EXPECT_EQ("result 0 reply some", quit->journal.Lines()[0]);
  EXPECT_EQ(1u, Count(0x11, RoomPacketKind::kRequest));
  ASSERT_TRUE(b.sink->journal.WaitCount("delete 161", 1));
  EXPECT_EQ(EDWKROOM_NONE, a.Current()->GetRoomState());
}

}  // namespace
