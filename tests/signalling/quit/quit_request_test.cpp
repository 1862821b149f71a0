// The quit request against the loopback room server with a real processor on a clock the test
// moves: the request bodies, the reply and its failures, a close while the quit is pending, a quit
// that cannot go out, a connection reported while the quit is pending, and the time-out node.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "signalling/support/fake_room_logic.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_request_codec.h"
#include "tools/testservice/room/room_server.h"

namespace {

using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;
using sigtest::CountSubCmd;
using sigtest::FakeRoomLogic;
using sigtest::QuitRecorder;
using sigtest::ToHex;

constexpr uint32_t kQuit = 0x11;

class QuitRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    logic_.Attach(new FakeRoomLogic(clock_));
    callback_ = sigtest::NewQuitRecorder();
  }
  void TearDown() override {
    logic_->Shutdown();
    kyz_test::PollAll();
  }

  // A room logic in the room on a connected processor to the server, which answers the quit with
  // `script`.
  void InRoom(nskyz::testservice::RoomScript script) {
    server_.SetScript(kQuit, std::move(script));
    ASSERT_TRUE(server_.Start());
    logic_->AddServer(server_.TcpPort());
    ASSERT_TRUE(logic_->ConnectFirst());
    logic_->SetRoomState(EDWKROOM_IN_ROOM);
  }
  std::vector<std::string> Delivered() {
    kyz_test::PollUntil([&] { return !callback_->journal.Lines().empty(); });
    kyz_test::PollAll();
    return callback_->journal.Lines();
  }
  std::vector<RoomPacket> Quits() {
    std::vector<RoomPacket> got;
    for (const RoomPacket& p : server_.Received()) {
      if (p.subCmd == kQuit) got.push_back(p);
    }
    return got;
  }
  int PeerId() {
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    return server_.PeerEvents().front().peer;
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  sigtest::ManualClock clock_;
  RoomServer server_;
  AVScopePtr<FakeRoomLogic> logic_;
  AVScopePtr<QuitRecorder> callback_;
};

TEST_F(QuitRequestTest, ReasonZeroAnsweredByTheTwentyEightByteReplyLeavesTheRoom) {
  InRoom(RoomServer::AnswerQuit(0));
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  EXPECT_EQ(EDWKROOM_QUITTING, logic_->GetRoomState());
  EXPECT_EQ((std::vector<std::string>{"result 0 reply 0x12 ret 0"}), Delivered());
  EXPECT_EQ(std::this_thread::get_id(), callback_->LastThread());
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
  EXPECT_FALSE(logic_->HasHandler());
  const std::vector<RoomPacket> quits = Quits();
  ASSERT_EQ(1u, quits.size());
  EXPECT_EQ("00 00 00 00 00 00 00 00", ToHex(quits[0].body));
  // The reply the server sent: start, length 28, the sequence, 0x12, tiny id, result 0, no text,
  // the reply value 0, end.
  const std::vector<uint8_t> reply =
      nskyz::testservice::EncodeRoomResponse(quits[0].seq, 0x12, quits[0].tinyId, 0, "", {0, 0, 0, 0});
  EXPECT_EQ(28u, reply.size());
  EXPECT_EQ("02 00 1C", ToHex(std::vector<uint8_t>(reply.begin(), reply.begin() + 3)));
}

TEST_F(QuitRequestTest, ReasonThreeWithoutACallbackStillGoesOut) {
  InRoom(RoomServer::AnswerQuit(0));
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_REDIRECT, nullptr));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return logic_->GetRoomState() == EDWKROOM_NONE; }));
  const std::vector<RoomPacket> quits = Quits();
  ASSERT_EQ(1u, quits.size());
  EXPECT_EQ("00 00 00 03 00 00 00 00", ToHex(quits[0].body));
}

TEST_F(QuitRequestTest, RepliesThatFailStillLeaveTheRoom) {
  struct Case {
    uint32_t result;
    std::vector<uint8_t> body;
    const char* delivered;
  };
  const Case cases[] = {
      {0, {0, 0}, "result -1 reply none"},                         // two bytes do not decode
      {5, {0, 0, 0, 0}, "result -1 reply 0x12 ret 5"},             // a refusal comes with its reply
      {0, {0, 0, 0, 9, 1, 2, 3, 4}, "result 0 reply 0x12 ret 0"},  // bytes after the value are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivered);
    RoomServer server;
    server.SetScript(kQuit, RoomServer::AnswerQuit(c.result, c.body));
    ASSERT_TRUE(server.Start());
    AVScopePtr<FakeRoomLogic> logic;
    logic.Attach(new FakeRoomLogic(clock_));
    logic->AddServer(server.TcpPort());
    ASSERT_TRUE(logic->ConnectFirst());
    logic->SetRoomState(EDWKROOM_IN_ROOM);
    auto callback = sigtest::NewQuitRecorder();
    ASSERT_TRUE(logic->Quit(QUIT_REASON_NORMAL, callback.get()));
    ASSERT_TRUE(kyz_test::PollUntil([&] { return !callback->journal.Lines().empty(); }));
    kyz_test::PollAll();
    EXPECT_EQ((std::vector<std::string>{c.delivered}), callback->journal.Lines());
    EXPECT_EQ(EDWKROOM_NONE, logic->GetRoomState());
    logic->Shutdown();
  }
}

TEST_F(QuitRequestTest, CloseWhileThePendingQuitWaitsEndsItAtOnceAndOnce) {
  InRoom(RoomServer::Delay(RoomServer::AnswerQuit(0)));
  const int peer = PeerId();
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, 1));
  ASSERT_TRUE(server_.Close(peer));
  EXPECT_EQ((std::vector<std::string>{"result -2 reply none"}), Delivered());
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
  EXPECT_FALSE(logic_->HasHandler());
  // The held reply has nowhere to go; the request's own -2 from the close is not a second outcome.
  server_.ReleaseHeld();
  kyz_test::PollAll();
  EXPECT_EQ(1u, callback_->journal.Lines().size());
}

TEST_F(QuitRequestTest, UnansweredQuitTimesOutAfterThreeTriesWithItsNode) {
  InRoom(RoomServer::Withhold());
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, 1));
  for (size_t tries = 2; tries <= 3; ++tries) {
    logic_->Advance(1000);
    ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, tries));
  }
  logic_->Advance(1000);
  EXPECT_EQ((std::vector<std::string>{"result -2 reply none"}), Delivered());
  EXPECT_EQ(1u, recorder_->CountNode(40000, 40102, AV_ERR_TIMEOUT));
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
}

TEST_F(QuitRequestTest, QuitThatCannotGoOutStillLeavesTheRoomWithOneTimeOut) {
  InRoom(RoomServer::AnswerQuit(0));
  const int peer = PeerId();
  ASSERT_TRUE(server_.Close(peer));
  ASSERT_TRUE(logic_->journal.WaitCount("cs 0 2>0", 1));
  EXPECT_FALSE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  EXPECT_EQ((std::vector<std::string>{"result -2 reply none"}), Delivered());
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
  EXPECT_FALSE(logic_->HasHandler());
  EXPECT_EQ(0u, CountSubCmd(server_, kQuit));
}

TEST_F(QuitRequestTest, QuitOutsideTheRoomRefusesWithoutACompletion) {
  InRoom(RoomServer::AnswerQuit(0));
  logic_->SetRoomState(EDWKROOM_REQUESTING);
  EXPECT_FALSE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  kyz_test::PollAll();
  EXPECT_TRUE(callback_->journal.Lines().empty());
  EXPECT_EQ(EDWKROOM_REQUESTING, logic_->GetRoomState());
  EXPECT_EQ(0u, CountSubCmd(server_, kQuit));
}

TEST_F(QuitRequestTest, ConnectionReportedWhileTheRequestIsOutChangesNothing) {
  InRoom(RoomServer::Delay(RoomServer::AnswerQuit(0)));
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_NORMAL, callback_.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, 1));
  // A late report of the connection that carries the request.
  logic_->Handler()->OnCsStateChanged(EDWKCS_STATE_CONNECTING, EDWKCS_STATE_CONNECTED);
  EXPECT_EQ(EDWKROOM_QUITTING, logic_->GetRoomState());
  EXPECT_EQ(1u, server_.ReleaseHeld());
  EXPECT_EQ((std::vector<std::string>{"result 0 reply 0x12 ret 0"}), Delivered());
  EXPECT_EQ(1u, Quits().size());
}

TEST_F(QuitRequestTest, ReconnectWhileNothingIsOutSendsTheQuitAgainWithoutTheSafeFlag) {
  InRoom(RoomServer::Delay(RoomServer::AnswerQuit(0)));
  ASSERT_TRUE(logic_->Quit(QUIT_REASON_REDIRECT, callback_.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, 1));
  // The request is withdrawn from the processor (and the caller's callback with it): the quit
  // still waits, and a reported connection sends it again.
  AVScopePtr<CRoomStateHandler> handler = logic_->Handler();
  ASSERT_TRUE(static_cast<CRoomQuitHandler*>(handler.get())->RemoveCallback(nullptr));
  server_.SetScript(kQuit, RoomServer::AnswerQuit(0));
  handler->OnCsStateChanged(EDWKCS_STATE_CONNECTING, EDWKCS_STATE_CONNECTED);
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, kQuit, 2));
  // Completed on the network task, where the room logic was set idle.
  ASSERT_TRUE(logic_->journal.WaitCount("room 4>0", 1));
  EXPECT_NE(std::this_thread::get_id(), logic_->LastStateThread());
  const std::vector<RoomPacket> quits = Quits();
  EXPECT_EQ(quits[0].body, quits[1].body);
  EXPECT_NE(quits[0].seq, quits[1].seq);
  // The withdrawn first request's reply finds no quit.
  server_.ReleaseHeld();
  kyz_test::PollAll();
  EXPECT_TRUE(callback_->journal.Lines().empty());
}

}  // namespace
