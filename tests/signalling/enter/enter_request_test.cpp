// The enter request against loopback room servers, with real processors on a clock the test moves
// and a small room logic walking the server entries: connected and closed processors, servers that
// stay silent, close the connection, refuse with overload or a room id of 0, a reply that comes
// after the room logic left requesting, the progress nodes, the frame-skip tables reaching the
// reliable-UDP parameters, and one completion on the main thread for every request.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/support/fake_room_logic.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_server.h"
#include "transport/rudp/runtime/udt_inside_param.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::CScopePtr;
using nskyz::testservice::MinimalEnterAnswer;
using nskyz::testservice::RoomEnterAnswer;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;
using sigtest::ClosedPort;
using sigtest::CountSubCmd;
using sigtest::FakeRoomLogic;
using sigtest::NetworkImpl;
using sigtest::RequestRecorder;

constexpr uint32_t kEnter = 0x109;
const char kMinimalDelivered[] = "result 0 ret 0 room 1001 new 1 exsdk 0 type 1";

class EnterRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    NetworkImpl::ResetConnRes();
    logic_.Attach(new FakeRoomLogic(clock_));
    option_.Attach(new tagDWKAbilityOption());
    option_->generalLimit.strOS = "Mac OS 14.2";
    callback_ = sigtest::NewRequestRecorder();
  }
  void TearDown() override {
    logic_->Shutdown();
    kyz_test::PollAll();
  }

  // Starts server i (0 to 2) with `script` for the enter request and adds it to the list.
  void Serve(size_t i, nskyz::testservice::RoomScript script) {
    servers_[i].SetScript(kEnter, std::move(script));
    ASSERT_TRUE(servers_[i].Start());
    logic_->AddServer(servers_[i].TcpPort());
  }
  bool Enter(int scene = -1, int roomType = 0, long team = 0, int mode = 0) {
    return logic_->Enter(option_.Get(), callback_.get(), scene, roomType, team, mode);
  }
  // Polls until server i has received n enter requests.
  bool PollForEnter(size_t i, size_t n) {
    return kyz_test::PollUntil([&] { return CountSubCmd(servers_[i], kEnter) >= n; });
  }
  bool PollForCompletion() {
    return kyz_test::PollUntil([&] { return !callback_->journal.Lines().empty(); });
  }
  // Server i got the request and stays silent: its three tries go by and the time-out is handled.
  void LetTimeOut(size_t i) {
    ASSERT_TRUE(PollForEnter(i, 1));
    const int index = logic_->ServerIndex();
    for (size_t tries = 2; tries <= 3; ++tries) {
      logic_->Advance(1000);
      ASSERT_TRUE(sigtest::WaitForSubCmd(servers_[i], kEnter, tries));
    }
    logic_->Advance(1000);
    ASSERT_TRUE(kyz_test::PollUntil(
        [&] { return logic_->ServerIndex() != index || !callback_->journal.Lines().empty(); }));
  }
  std::vector<std::string> Delivered() {
    kyz_test::PollAll();
    return callback_->journal.Lines();
  }
  std::vector<RoomPacket> Enters(size_t i) {
    std::vector<RoomPacket> got;
    for (const RoomPacket& p : servers_[i].Received()) {
      if (p.subCmd == kEnter) got.push_back(p);
    }
    return got;
  }

  sigtest::SignalTestEnv env_;
  sigtest::ReportRecorder* recorder_ = nullptr;
  sigtest::ManualClock clock_;
  RoomServer servers_[3];
  AVScopePtr<FakeRoomLogic> logic_;
  CScopePtr<tagDWKAbilityOption> option_;
  AVScopePtr<RequestRecorder> callback_;
};

TEST_F(EnterRequestTest, ConnectedProcessorSendsAtOnceAndSuccessEntersTheRoom) {
  recorder_->SetPublicIp("10.1.2.3");
  RoomEnterAnswer a;
  a.roomId = 2002;
  a.exSdkRoomId = 5;
  a.location = 9;
  a.existedRoom = 0;
  a.accountType = 0x1FF;
  a.roomType = 1;
  a.abilityResult = true;
  a.skipTable = {{400u, 1u, 2u}, {800u, 1u, 4u}};
  a.micSkipTable = {{300u, 2u, 3u}};
  Serve(0, RoomServer::AnswerEnter(a));
  ASSERT_TRUE(logic_->ConnectFirst());
  ASSERT_TRUE(Enter(-1, 1));
  // Sent by Request itself, before any poll.
  ASSERT_TRUE(sigtest::WaitForSubCmd(servers_[0], kEnter, 1));
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 room 2002 new 1 exsdk 5 type 1"}), Delivered());
  EXPECT_EQ(std::this_thread::get_id(), callback_->LastThread());
  EXPECT_EQ(EDWKROOM_IN_ROOM, logic_->GetRoomState());
  EXPECT_FALSE(logic_->HasHandler());
  EXPECT_EQ(2002u, logic_->room->GetRoomID());
  EXPECT_EQ(9u, logic_->room->GetLocation());
  EXPECT_EQ(5u, logic_->room->GetExSDKRoomIdHigh());
  EXPECT_EQ(0xFF, logic_->room->GetAccType());
  // The client's public address goes to the processors' statistics, with port 0.
  uint32_t ip = 0;
  uint16_t port = 9;
  NetworkImpl::GetClientConnInfo(ip, port);
  EXPECT_EQ(inet_addr("10.1.2.3"), ip);
  EXPECT_EQ(0, port);
  // The two tables reached the reliable-UDP parameters as kinds 0 and 1.
  CUDTInsideParam* udt = CUDTInsideParam::GetInstance();
  ASSERT_EQ(2u, udt->GetSkipInfoTableLen(0));
  EXPECT_EQ(800u, udt->GetSkipInfoTable(0)[1].DataLen);
  ASSERT_EQ(1u, udt->GetSkipInfoTableLen(1));
  EXPECT_EQ(300u, udt->GetSkipInfoTable(1)[0].DataLen);
  // No connect of its own: node 10901 belongs to a request that connects.
  EXPECT_EQ(0u, recorder_->CountNode(10000, 10901, 0));
}

TEST_F(EnterRequestTest, ClosedProcessorConnectsFirstAndSendsWhenTheConnectionStands) {
  Serve(0, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  ASSERT_TRUE(Enter());
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10901, 0));
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{kMinimalDelivered}), Delivered());
  EXPECT_EQ(1u, Enters(0).size());
  EXPECT_EQ(1u, logic_->journal.Count("room 1>3"));
  EXPECT_EQ(1001u, logic_->room->GetRoomID());
  // No public address known: none is recorded (rather than 255.255.255.255).
  uint32_t ip = 9;
  uint16_t port = 9;
  NetworkImpl::GetClientConnInfo(ip, port);
  EXPECT_EQ(0u, ip);
}

TEST_F(EnterRequestTest, TwoSilentServersAreWalkedPastAndTheThirdGetsTheSameRequest) {
  Serve(0, RoomServer::Withhold());
  Serve(1, RoomServer::Withhold());
  Serve(2, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  ASSERT_TRUE(Enter(5, 3, 77, 2));
  LetTimeOut(0);
  LetTimeOut(1);
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{kMinimalDelivered}), Delivered());
  EXPECT_EQ(1u, logic_->journal.Count("processor 1 after-time-out 1"));
  EXPECT_EQ(1u, logic_->journal.Count("processor 2 after-time-out 1"));
  const std::vector<RoomPacket> first = Enters(0);
  const std::vector<RoomPacket> third = Enters(2);
  ASSERT_EQ(3u, first.size());
  ASSERT_EQ(3u, Enters(1).size());
  ASSERT_EQ(1u, third.size());
  // The same body everywhere: ability option, scene, team id, game audio mode and room type.
  EXPECT_EQ(first[0].body, third[0].body);
  access::GroupVideoBodyReq body;
  ASSERT_TRUE(body.ParseFromArray(third[0].body.data(), static_cast<int>(third[0].body.size())));
  const access::CreateRoomAndInReq& req = body.create_room_and_in_req();
  EXPECT_EQ(5u, req.tarn_scene());
  EXPECT_EQ(77u, req.team_id());
  EXPECT_EQ(2u, req.game_audio_mode());
  EXPECT_EQ(3u, req.room_type());
  EXPECT_EQ(2u, req.ability_option().general_limit().link_type());
  EXPECT_EQ("mac os 14.2", req.ability_option().general_limit().os());
}

TEST_F(EnterRequestTest, FinalTimeOutRecordsWhetherAConnectionWasEverWaitedFor) {
  // The only server stays silent after the request went out on the connection waited for.
  Serve(0, RoomServer::Withhold());
  ASSERT_TRUE(Enter());
  LetTimeOut(0);
  EXPECT_EQ((std::vector<std::string>{"result -2 ret none room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10904, AV_ERR_TIMEOUT));
  EXPECT_EQ(0u, recorder_->CountNode(10000, 10902, AV_ERR_UNKNOWN));
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
  EXPECT_FALSE(logic_->HasHandler());
}

TEST_F(EnterRequestTest, FinalTimeOutOfARequestSentAtOnceCountsAsNoConnectionWaitedFor) {
  Serve(0, RoomServer::Withhold());
  ASSERT_TRUE(logic_->ConnectFirst());
  ASSERT_TRUE(Enter());
  LetTimeOut(0);
  EXPECT_EQ((std::vector<std::string>{"result -2 ret none room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10902, AV_ERR_UNKNOWN));
  EXPECT_EQ(0u, recorder_->CountNode(10000, 10904, AV_ERR_TIMEOUT));
}

TEST_F(EnterRequestTest, NoServerThatCanBeConnectedEndsWithNoConnection) {
  logic_->AddServer(ClosedPort());
  logic_->AddServer(ClosedPort());
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{"result -2 ret none room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(1u, logic_->journal.Count("processor 1 after-time-out 1"));
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10902, AV_ERR_UNKNOWN));
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
}

TEST_F(EnterRequestTest, OverloadOnTheOnlyServerFailsWithTheReply) {
  Serve(0, RoomServer::AnswerEnter(MinimalEnterAnswer(), -101));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{"result -1 ret -101 room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(1, env_.CountLog("ERROR!!!server overload"));
  EXPECT_EQ(1, env_.CountLog("ERROR!!!creat new processor failed!"));
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
  EXPECT_EQ(1u, logic_->journal.Count("handler none"));
}

TEST_F(EnterRequestTest, OverloadMovesToTheNextServerWhichLetsTheClientIn) {
  Serve(0, RoomServer::AnswerEnter(MinimalEnterAnswer(), -101));
  Serve(1, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{kMinimalDelivered}), Delivered());
  EXPECT_EQ(1, env_.CountLog("ERROR!!!server overload"));
  EXPECT_EQ(1, env_.CountLog("creat new processor"));
  EXPECT_EQ(1u, logic_->journal.Count("processor 1 after-time-out 0"));
  EXPECT_EQ(EDWKROOM_IN_ROOM, logic_->GetRoomState());
}

TEST_F(EnterRequestTest, RoomIdZeroFailsAndLeavesTheRoomRecordAlone) {
  RoomEnterAnswer a = MinimalEnterAnswer();
  a.roomId = 0;
  a.location = 55;
  Serve(0, RoomServer::AnswerEnter(a));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{"result -1 ret 0 room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(sigtest::kRoomId, logic_->room->GetRoomID());
  EXPECT_EQ(sigtest::kLocation, logic_->room->GetLocation());
  EXPECT_EQ(EDWKROOM_NONE, logic_->GetRoomState());
}

TEST_F(EnterRequestTest, AConnectionClosedAfterTheSendMovesOnOnceNotTwice) {
  // The close completes the request with -2 and reports the state 2 -> 0: only one of them acts.
  Serve(0, RoomServer::CloseConnection());
  Serve(1, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  Serve(2, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{kMinimalDelivered}), Delivered());
  ASSERT_TRUE(servers_[0].WaitForPeerEvent(RoomPeerEventKind::kClosedByServer));
  EXPECT_EQ(1u, Enters(1).size());
  EXPECT_TRUE(servers_[2].PeerEvents().empty());
  EXPECT_EQ(0u, logic_->journal.Count("processor 2 after-time-out 1"));
  EXPECT_EQ(1, logic_->ServerIndex());
}

TEST_F(EnterRequestTest, ACloseReportedLateByAProcessorLetGoLeavesTheWaitingAttemptAlone) {
  // A processor let go reports its close on its own task once the room logic has found it current;
  // under load that report reaches the main thread after the next processor has connected and sent.
  Serve(0, RoomServer::Delay(RoomServer::AnswerEnter(MinimalEnterAnswer())));
  Serve(1, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForEnter(0, 1));
  AVScopePtr<CRoomStateHandler> handler = logic_->Handler();
  ASSERT_TRUE(handler);
  handler->OnCsStateChanged(EDWKCS_STATE_CONNECTED, EDWKCS_STATE_CLOSED);
  EXPECT_EQ(1u, servers_[0].ReleaseHeld());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{kMinimalDelivered}), Delivered());
  EXPECT_EQ(0, logic_->ServerIndex());
  EXPECT_TRUE(servers_[1].PeerEvents().empty());
}

TEST_F(EnterRequestTest, SuccessAfterTheRoomLogicLeftRequestingIsReportedWithoutTheRoom) {
  Serve(0, RoomServer::Delay(RoomServer::AnswerEnter(MinimalEnterAnswer())));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForEnter(0, 1));
  logic_->SetRoomState(EDWKROOM_QUITTING);
  EXPECT_EQ(1u, servers_[0].ReleaseHeld());
  ASSERT_TRUE(PollForCompletion());
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 room 0 new 0 exsdk 0 type 0"}), Delivered());
  EXPECT_EQ(EDWKROOM_QUITTING, logic_->GetRoomState());
  EXPECT_EQ(0u, logic_->journal.Count("room 1>3"));
}

TEST_F(EnterRequestTest, OnlyTheTablesTheReplyCarriesAreHandedOn) {
  // Kind 0 holds a table the reply does not replace.
  tagUDTSkipInfo kept[1] = {{12345u, 1u, 1u}};
  CUDTInsideParam::GetInstance()->SetSkipInfoTable(kept, 1, 0);
  RoomEnterAnswer a = MinimalEnterAnswer();
  a.abilityResult = true;
  a.micSkipTable = {{70u, 1u, 2u}, {90u, 1u, 3u}};
  Serve(0, RoomServer::AnswerEnter(a));
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(PollForCompletion());
  CUDTInsideParam* udt = CUDTInsideParam::GetInstance();
  ASSERT_EQ(1u, udt->GetSkipInfoTableLen(0));
  EXPECT_EQ(12345u, udt->GetSkipInfoTable(0)[0].DataLen);
  ASSERT_EQ(2u, udt->GetSkipInfoTableLen(1));
  EXPECT_EQ(90u, udt->GetSkipInfoTable(1)[1].DataLen);
}

TEST_F(EnterRequestTest, RequestRefusesWithoutRecordsOrOutsideRequesting) {
  Serve(0, RoomServer::AnswerEnter(MinimalEnterAnswer()));
  // The room logic is idle: nothing starts.
  ASSERT_TRUE(logic_->CreateCsProcessor(false, nullptr));
  AVScopePtr<CRoomPBRequestHandler> handler;
  handler.Attach(new CRoomPBRequestHandler());
  auto current = logic_->Current();
  handler->SetCsProcessor(current.get());
  EXPECT_FALSE(
      handler->Request(logic_->room.Get(), option_.Get(), callback_.get(), -1, 0, 0, 0));  // no proxy
  EXPECT_FALSE(handler->Request(nullptr, option_.Get(), callback_.get(), -1, 0, 0, 0));
  EXPECT_FALSE(handler->Request(logic_->room.Get(), nullptr, callback_.get(), -1, 0, 0, 0));
  kyz_test::PollAll();
  EXPECT_TRUE(callback_->journal.Lines().empty());
  EXPECT_EQ(0u, CountSubCmd(servers_[0], kEnter));
}

}  // namespace
