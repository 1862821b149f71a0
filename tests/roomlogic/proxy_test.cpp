// The room logic proxy between a fake session and its room logics on loopback servers: close, the
// redirect and room-switch sequences with their timers and events, the routing while a redirect
// logic is in the room, the event filter, custom stream pacing, and the 3D direction of another
// member's offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/support/proxy_client.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::testservice::RoomServer;
using rltest::Loopback;
using rltest::ProxyClient;

constexpr uint32_t kEnter = 0x109;
constexpr uint32_t kQuit = 0x11;

void ServeRoom(RoomServer& server) {
  server.SetScript(kEnter, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer()));
  server.SetScript(kQuit, RoomServer::AnswerQuit(0));
  server.SetDefaultScript(RoomServer::AnswerGeneric());
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServeRoom(a_);
    ServeRoom(b_);
    ASSERT_TRUE(a_.Start());
    ASSERT_TRUE(b_.Start());
  }
  void EnterOnA() {
    ASSERT_TRUE(client_.Create({Loopback(a_.TcpPort())}));
    ASSERT_TRUE(client_.Enter());
  }
  // Moves the shared clock by `ms` once the worker has run what fell due before.
  void Run(uint64_t ms) {
    ASSERT_TRUE(client_.Flush());
    kyz_test::SharedTaskClock().Advance(ms);
    ASSERT_TRUE(client_.Flush());
    kyz_test::PollAll();
  }
  bool Journaled(const std::string& line) {
    return kyz_test::PollUntil([&] { return client_.sink->journal.Count(line) >= 1; });
  }
  std::vector<uint8_t> RedirectPush() {
    access::GroupVideoBodyReq body;
    access::S2CIpRedirectReq* req = body.mutable_s2c_ip_redirect_req();
    req->set_redirect_data("10.9.9.9:8000");
    req->set_redirect_type(1);
    return rltest::Bytes(body);
  }
  uint32_t PushTo(RoomServer& server, uint32_t subCmd, const std::vector<uint8_t>& body) {
    int peer = 0;
    for (const auto& e : server.PeerEvents()) {
      if (e.kind == nskyz::testservice::RoomPeerEventKind::kConnected) peer = e.peer;
    }
    nskyz::testservice::RoomPBHead head;
    head.subCmd = subCmd;
    head.tinyId = rltest::kSelfTinyId;
    head.roomId = rltest::kRoomId;
    return server.PushPB(peer, head, body);
  }
  size_t Count(RoomServer& server, uint32_t subCmd) {
    size_t n = 0;
    for (const auto& p : server.Received()) n += p.subCmd == subCmd;
    return n;
  }

  RoomServer a_;
  RoomServer b_;
  ProxyClient client_;
};

TEST_F(ProxyTest, CloseWithTheOriginIdleAnswersInALaterPollAndWhileRequestingOnlyStops) {
  ASSERT_TRUE(client_.Create({Loopback(a_.TcpPort())}));
  auto quit = rltest::New<rltest::QuitRecorder>();
  EXPECT_TRUE(client_.proxy->Close(QUIT_REASON_ERROR, quit.get()));
  EXPECT_TRUE(quit->journal.Lines().empty());
  kyz_test::PollAll();
  EXPECT_EQ((std::vector<std::string>{"result 2 reply none"}), quit->journal.Lines());

  a_.SetScript(kEnter, RoomServer::Withhold());
  AVScopePtr<CDWKRoomLogic> origin = client_.Origin();
  origin->SetRoomState(EDWKROOM_REQUESTING);
  auto quit2 = rltest::New<rltest::QuitRecorder>();
  EXPECT_TRUE(client_.proxy->Close(QUIT_REASON_NORMAL, quit2.get()));
  EXPECT_EQ(EDWKROOM_NONE, origin->GetRoomState());
  kyz_test::PollAll();
  EXPECT_TRUE(quit2->journal.Lines().empty());
}

TEST_F(ProxyTest, ARedirectBeforeAnOptionIsSavedRequestsNothingAndBlocksASecond) {
  ASSERT_TRUE(client_.Create({Loopback(a_.TcpPort())}));
  ASSERT_TRUE(client_.Enter(false));
  const uint8_t sig[] = {1};
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  nskyz::av::CScopePtr<tagDWKAbilityOption> option = rltest::EnterOption();
  EXPECT_TRUE(client_.proxy->RoomRedirect(rltest::kRoomId, &b, 1, option.Get(), sig, 1));
  EXPECT_TRUE(client_.proxy->IsRoomRedirecting());
  EXPECT_FALSE(client_.proxy->RoomRedirect(rltest::kRoomId, &b, 1, option.Get(), sig, 1));
  // A redirect push now is only logged.
  PushTo(a_, 0x31F, RedirectPush());
  ASSERT_TRUE(client_.Settle());
  EXPECT_EQ(0u, client_.sink->journal.Count("redirect 10.9.9.9:8000 1"));
  EXPECT_EQ(1, client_.CountLog("redirecting. igrone ip redirect scpush"));
  EXPECT_EQ(1, client_.CountLog("Room Redirect is processing"));
  EXPECT_TRUE(b_.Received().empty());
  // The same for a switch.
  EXPECT_TRUE(client_.proxy->SwitchRoom(&b, 1, option.Get(), sig, 1));
  EXPECT_TRUE(client_.proxy->IsRoomSwitching());
  EXPECT_FALSE(client_.proxy->SwitchRoom(&b, 1, option.Get(), sig, 1));
  ASSERT_TRUE(client_.Settle());
  EXPECT_TRUE(b_.Received().empty());
}

TEST_F(ProxyTest, ARedirectPushReachesTheSessionAsTextOnly) {
  EnterOnA();
  PushTo(a_, 0x31F, RedirectPush());
  ASSERT_TRUE(Journaled("redirect 10.9.9.9:8000 1"));
  EXPECT_FALSE(client_.proxy->IsRoomRedirecting());
}

TEST_F(ProxyTest, ASuccessfulRedirectQuitsTheOriginAndSwapsTheLogics) {
  EnterOnA();
  AVScopePtr<CDWKRoomLogic> origin = client_.Origin();
  origin->SetTeamId(9);
  ASSERT_EQ(0, origin->SendCustomData("x", 1, -1));
  const uint8_t sig[] = {1};
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  ASSERT_TRUE(client_.proxy->RoomRedirect(rltest::kRoomId, &b, 1, option.Get(), sig, 1));
  // The saved text field went out with the request.
  EXPECT_NE(0u, option->dwMask & tagDWKAbilityOption::kMaskItem12);
  ASSERT_TRUE(Journaled("ipstatus 0 0"));
  AVScopePtr<CDWKRoomLogic> redirect = client_.Redirect();
  ASSERT_TRUE(redirect);
  EXPECT_EQ(EDWKROOM_IN_ROOM, redirect->GetRoomState());
  EXPECT_EQ(9, redirect->GetTeamId());
  // It took over the custom data being sent.
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION, redirect->SendCustomData("y", 1, 1));
  EXPECT_EQ(1u, client_.session->audio->journal.Count("checktimer 400 3"));
  // While both are in the room: the stream reaches both, the state reads 0, the redirect logic is
  // the current one.
  EXPECT_EQ(0, client_.proxy->GetRoomState());
  EXPECT_EQ(redirect.get(), client_.Current().get());
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> body(10, 7);
  EXPECT_TRUE(client_.proxy->SendStream(head.data(), 6, body.data(), 10, 0, 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return Count(a_, 0x17) == 1 && Count(b_, 0x17) == 1; }));
  // 100 ms later the origin leaves locally (no quit command), unseen by the session; 100 ms after
  // that the logics swap.
  const std::vector<std::string> before = client_.sink->journal.Lines();
  Run(100);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return origin->GetRoomState() == EDWKROOM_NONE; }));
  EXPECT_EQ(0u, Count(a_, kQuit));
  EXPECT_EQ(0u, client_.sink->journal.Count("state 3>0"));
  EXPECT_EQ(0u, client_.sink->journal.Count("syncban"));
  Run(100);
  ASSERT_TRUE(Journaled("syncban"));
  EXPECT_EQ(redirect.get(), client_.Origin().get());
  EXPECT_FALSE(client_.proxy->IsRoomRedirecting());
  EXPECT_EQ(EDWKROOM_IN_ROOM, client_.proxy->GetRoomState());
  // ipstatus came before the swap's event.
  const std::vector<std::string> lines = client_.sink->journal.Lines();
  size_t status = lines.size(), sync = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "ipstatus 0 0") status = i;
    if (lines[i] == "syncban") sync = i;
  }
  EXPECT_LT(status, sync);
  // The heartbeat the proxy started when the redirect logic entered goes on from the new origin.
  Run(2000);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return Count(b_, 0x115) >= 1; }));
}

TEST_F(ProxyTest, AFailedRedirectDestroysTheNewLogicAndReportsTheError) {
  EnterOnA();
  b_.SetScript(kEnter, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer(), -5));
  const uint8_t sig[] = {1};
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  nskyz::av::CScopePtr<tagDWKAbilityOption> option = rltest::EnterOption();
  ASSERT_TRUE(client_.proxy->RoomRedirect(rltest::kRoomId, &b, 1, option.Get(), sig, 1));
  ASSERT_TRUE(
      kyz_test::PollUntil([&] { return client_.Redirect() && client_.Redirect()->GetRoomState() == 0; }));
  Run(100);
  ASSERT_TRUE(Journaled("ipstatus 2 1"));
  EXPECT_FALSE(client_.proxy->IsRoomRedirecting());
  EXPECT_EQ(EDWKROOM_IN_ROOM, client_.proxy->GetRoomState());
}

TEST_F(ProxyTest, QuittingBeforeASwitchRaisesItsStart200MsLater) {
  EnterOnA();
  EXPECT_TRUE(client_.proxy->QuitRoomBeforeRoomSwitch());
  ASSERT_TRUE(kyz_test::PollUntil([&] { return Count(a_, kQuit) == 1; }));
  Run(199);
  EXPECT_EQ(0u, client_.sink->journal.Count("switchstart"));
  Run(1);
  ASSERT_TRUE(Journaled("switchstart"));
}

TEST_F(ProxyTest, AFailedSwitchReportsAtOnce) {
  EnterOnA();
  const uint8_t sig[] = {1};
  nskyz::av::CScopePtr<tagDWKAbilityOption> option = rltest::EnterOption();
  // Refused by the server: 2. No server to reach: a time-out, 3.
  b_.SetScript(kEnter, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer(), -5));
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  ASSERT_TRUE(client_.proxy->SwitchRoom(&b, 1, option.Get(), sig, 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    client_.Flush();
    return client_.sink->journal.Count("switchstatus 2 0 -1") == 1;
  }));
  EXPECT_FALSE(client_.proxy->IsRoomSwitching());
  tagRoomSvrInfo none = rltest::RefusingServer();
  ASSERT_TRUE(client_.proxy->SwitchRoom(&none, 1, option.Get(), sig, 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    client_.Flush();
    return client_.sink->journal.Count("switchstatus 3 0 -1") == 1;
  }));
  // The origin stayed.
  EXPECT_EQ(EDWKROOM_IN_ROOM, client_.proxy->GetRoomState());
}

TEST_F(ProxyTest, ASuccessfulSwitchSwapsAndClearsTheAudioBlackList) {
  EnterOnA();
  EXPECT_TRUE(client_.proxy->QuitRoomBeforeRoomSwitch());
  const uint8_t sig[] = {1};
  nskyz::av::CScopePtr<tagDWKAbilityOption> option = rltest::EnterOption();
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  ASSERT_TRUE(client_.proxy->SwitchRoom(&b, 1, option.Get(), sig, 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    client_.Flush();
    return client_.sink->journal.Count("switchstatus 0 1001 1") == 1;
  }));
  EXPECT_FALSE(client_.proxy->IsRoomSwitching());
  EXPECT_EQ(1u, client_.session->audio->journal.Count("blacklist clear"));
  EXPECT_EQ(1u, client_.session->audio->journal.Count("checktimer 400 3"));
  EXPECT_EQ(1u, Count(b_, kEnter));
  AVScopePtr<CDWKRoomLogic> origin = client_.Origin();
  EXPECT_EQ(EDWKROOM_IN_ROOM, origin->GetRoomState());
  // Its heartbeat the proxy started when it entered.
  Run(2000);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return Count(b_, 0x115) >= 1; }));
  EXPECT_EQ(1, client_.CountLog("Switch Room start hello"));
}

TEST_F(ProxyTest, EventsOfARedirectLogicOutsideTheRoomStayWithTheProxy) {
  ASSERT_TRUE(client_.Create({Loopback(a_.TcpPort())}));
  EXPECT_FALSE(client_.proxy->SaveDWKAbilityOption(nullptr, nullptr));
  const uint8_t sig[] = {1};
  tagRoomSvrInfo b = Loopback(b_.TcpPort());
  // No option saved: the redirect logic waits, idle.
  CDWKRoomLogicProxy* proxy = client_.proxy.get();
  ASSERT_TRUE(proxy->RoomRedirect(rltest::kRoomId, &b, 1, nullptr, sig, 1));
  AVScopePtr<CDWKRoomLogic> redirect = client_.Redirect();
  AVScopePtr<CDWKRoomLogic> origin = client_.Origin();
  tagScPushPacketRecv push;
  push.wSubCmd = 0x2C;
  proxy->RoomLogic_OnHelloEnd(redirect.get(), 5, 6);
  proxy->RoomLogic_OnSelfAudioBeSelected(redirect.get(), 1);
  proxy->RoomLogic_OnRecvOtherScPush(redirect.get(), &push);
  proxy->RoomLogic_OnStateChanged(redirect.get(), EDWKROOM_NONE, EDWKROOM_REQUESTING);
  EXPECT_TRUE(client_.sink->hello.Lines().empty());
  EXPECT_TRUE(client_.sink->journal.Lines().empty());
  // From the origin they pass; kick-outs pass from any logic.
  proxy->RoomLogic_OnHelloEnd(origin.get(), 5, 6);
  proxy->RoomLogic_OnSelfAudioBeSelected(origin.get(), 1);
  proxy->RoomLogic_OnServerKickOut(redirect.get(), 4);
  EXPECT_EQ((std::vector<std::string>{"end 5 6", "selected 1"}), client_.sink->hello.Lines());
  EXPECT_EQ((std::vector<std::string>{"kickout 4"}), client_.sink->journal.Lines());
  // Its own status events the proxy raises itself.
  proxy->RoomLogic_OnIpRedirectStatus(1, 1);
  proxy->RoomLogic_OnNeedSyncAudioBanRequest();
  EXPECT_EQ(1u, client_.sink->journal.Lines().size());
  // Until then the stream and the room state stay with the origin alone.
  EXPECT_EQ(0, proxy->GetRoomState());
  EXPECT_EQ(origin.get(), client_.Current().get());
}

TEST_F(ProxyTest, CustomStreamDataIsPacedAndCapped) {
  EnterOnA();
  for (auto [fps, kept] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 25}, {61, 25}, {60, 60}, {1, 1}, {25, 25}}) {
    EXPECT_EQ(0, client_.proxy->SetCustomStreamDataFps(fps));
    EXPECT_EQ(kept, client_.proxy->GetCustomStreamDataFps()) << fps;
  }
  const std::vector<uint8_t> data(2049, 3);
  // The first call opens the pacing window and is dropped.
  EXPECT_EQ(0u, client_.proxy->SendCustomStreamData(data.data(), 2048));
  // Too long is refused whatever the pacing says, and takes no place in the window.
  EXPECT_EQ(0x10000u, client_.proxy->SendCustomStreamData(data.data(), 2049)) << "inside the window";
  EXPECT_EQ(0x10000u, client_.proxy->SendCustomStreamData(data.data(), 1u << 30)) << "nothing is read";
  EXPECT_EQ(0x10000u, client_.proxy->SendCustomStreamData(nullptr, 5));
  kyz_test::SharedTaskClock().Advance(40);
  EXPECT_EQ(0u, client_.proxy->SendCustomStreamData(data.data(), 2048));
  // Too soon after: dropped.
  EXPECT_EQ(0u, client_.proxy->SendCustomStreamData(data.data(), 10));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return Count(a_, 0x17) == 1; }));
  ASSERT_TRUE(client_.Settle());
  EXPECT_EQ(1u, Count(a_, 0x17));
  for (const auto& p : a_.Received()) {
    if (p.subCmd != 0x17) continue;
    ASSERT_EQ(2054u, p.body.size());
    EXPECT_EQ(9, p.body[4]);
    EXPECT_EQ(1, p.body[5]);
  }
}

// The spatializer's direction of another member, by its offset from the player (forward x, right
// y, up z) and the receive range.
TEST(RoomLogicProxy3DTest, AnOffsetBecomesAzimuthElevationAndDistance) {
  ProxyClient client;
  ASSERT_TRUE(client.Create({Loopback(1)}));
  const float position[3] = {0, 0, 0};
  const float forward[3] = {1, 0, 0};
  const float right[3] = {0, 1, 0};
  const float up[3] = {0, 0, 1};
  struct Case {
    uint32_t range;
    float dx, dy, dz;
    const char* spatializer;
  } cases[] = {
      {1000, 10, 0, 0, "spatializer 7 0.0 0.0 4.0"},        // ahead
      {1000, -10, 0, 0, "spatializer 7 180.0 0.0 4.0"},     // behind
      {1000, 0, 10, 0, "spatializer 7 90.0 0.0 4.0"},       // right
      {1000, 0, -10, 0, "spatializer 7 -90.0 0.0 4.0"},     // left
      {1000, 0, 0, 10, "spatializer 7 0.0 90.0 4.0"},       // above
      {1000, 10, 10, 0, "spatializer 7 45.0 0.0 5.7"},      // ahead right
      {1000, 0, 0, 0, "spatializer 7 0.0 0.0 1.0"},         // the same place
      {1000, 2000, 0, 0, "spatializer 7 0.0 0.0 10000.0"},  // beyond the range
      {0, 10, 0, 0, "spatializer 7 0.0 0.0 10000.0"},       // no range
  };
  for (const Case& c : cases) {
    client.proxy->RoomLogic_OnSelfPositionChanged(position, forward, right, up, c.range);
    client.proxy->RoomLogic_OnUinPositionChanged(7, c.dx, c.dy, c.dz);
    EXPECT_EQ(c.spatializer, client.session->audio->journal.Lines().back())
        << c.dx << "," << c.dy << "," << c.dz;
  }
}

}  // namespace
