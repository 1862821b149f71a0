// Command 0x01 over the HTTPS channel against the loopback application server, on the hand-moved
// worker clock: the request channel's packets, the series timing and retry host, the answers the
// server scripts, redirects and switches, and the application-server logic.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/hash/murmur3.h"
#include "foundation/result/av_result_codes.h"
#include "room/app/av_multi_app_logic.h"
#include "room/app/av_multi_app_network_impl.h"
#include "room/app/cs_cmd_0x01_0x02.h"
#include "room/support/reference_peer.h"
#include "room/support/room_test_env.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using nskyz::av::AV_ERR_SERVER_NO_PERMISSION;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVMultiAppLogic;
using nskyz::av::tag_bi_buf;
using nskyz::testservice::AppRoom;
using nskyz::testservice::EnterScript;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::RoomServerEntry;
using roomtest::Advance;
using roomtest::PollUntil;
using roomtest::Settle;
namespace cmd = nskyz::av::multi::app::CsCmd0x01_0x02;

constexpr int kWaitMs = 20000;

RoomServerEntry Entry(uint8_t last, uint16_t port, uint8_t flags) {
  RoomServerEntry e;
  e.address[3] = last;
  e.port = port;
  e.flags = flags;
  return e;
}

tag_bi_buf Buf(const std::string& s) {
  tag_bi_buf b;
  b.assign(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  return b;
}

EnterScript Script(EnterScript::Kind kind, uint32_t result = 0, const std::string& message = "") {
  EnterScript s;
  s.kind = kind;
  s.result = result;
  s.message = message;
  return s;
}

class AppOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    roomtest::InitProcess();
    server_.AddListener();
    server_.AddListener();
    ASSERT_TRUE(server_.Start());
    nskyz::testservice::PointClientAt(server_);
    callback_.Attach(new roomtest::RecordingEnterCallback());
  }
  void TearDown() override {
    logic_.reset();
    Settle();
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
    nskyz::testservice::ResetClientSettings();
  }
  // A logic over a fresh record of this relation id; its EnterRoom's result.
  bool Enter(const std::string& relationId, roomtest::RecordingEnterCallback* cb = nullptr) {
    info_ = roomtest::MakeRoomInfo(relationId, "auth-1");
    AVMultiAppLogic* raw = nullptr;
    EXPECT_TRUE(AVMultiAppLogic::CreateInstance(info_.get(), &raw));
    logic_.Attach(raw);
    return logic_->EnterRoom(cb ? cb : callback_.get());
  }
  // Waits for the n-th request and for its answer to reach the job.
  HttpRequestRecord Answered(size_t n) {
    EXPECT_TRUE(server_.WaitForRequests(n, kWaitMs));
    const std::string line = "responsetime:" + std::to_string(n);
    const size_t before = callback_->outcomes.size();
    EXPECT_TRUE(PollUntil([&] {
      return log_.Has("handleerror, " + line + " ") || log_.Has(", " + line) ||
             callback_->outcomes.size() > before;
    }));
    return server_.Requests()[n - 1];
  }

  roomtest::LogCapture log_;
  roomtest::ContextHooks hooks_;
  nskyz::testservice::AppServer server_;
  AVScopePtr<roomtest::RecordingEnterCallback> callback_;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info_;
  AVScopePtr<AVMultiAppLogic> logic_;
};

TEST_F(AppOverHttps, SeriesSendsAtZeroSixAndAHalfAndThirteenSecondsTheLastToTheRetryHost) {
  server_.QueueEnterScript(Script(EnterScript::kError, 10001, "first"));
  server_.QueueEnterScript(Script(EnterScript::kError, 10002, "second"));
  server_.QueueEnterScript(Script(EnterScript::kError, 10003, "third"));
  ASSERT_TRUE(Enter("123"));
  const HttpRequestRecord first = Answered(1);
  Advance(6499);
  EXPECT_FALSE(log_.Has("req times:2"));
  EXPECT_EQ(server_.RequestCount(), 1u);
  Advance(1);
  EXPECT_TRUE(log_.Has("req times:2"));
  const HttpRequestRecord second = Answered(2);
  Advance(6499);
  EXPECT_FALSE(log_.Has("req times:3"));
  Advance(1);
  ASSERT_TRUE(server_.WaitForRequests(3, kWaitMs));
  ASSERT_TRUE(PollUntil([&] { return !callback_->outcomes.empty(); }));
  const HttpRequestRecord third = server_.Requests()[2];
  EXPECT_EQ(first.listener, 0);
  EXPECT_EQ(second.listener, 0);
  EXPECT_EQ(third.listener, 1);
  // One request object: one sequence number; each send: the next request index.
  EXPECT_EQ(first.fields.at("cmd.sequence"), third.fields.at("cmd.sequence"));
  EXPECT_EQ(std::stoul(second.fields.at("enter.requestindex")),
            std::stoul(first.fields.at("enter.requestindex")) + 1);
  EXPECT_EQ(std::stoul(third.fields.at("enter.requestindex")),
            std::stoul(first.fields.at("enter.requestindex")) + 2);
  EXPECT_EQ(first.fields.at("cmd.words"), "0,462,0");
  ASSERT_EQ(callback_->outcomes.size(), 1u);
  EXPECT_FALSE(callback_->outcomes[0].success);
  EXPECT_EQ(callback_->outcomes[0].code, AV_ERR_SERVER_NO_PERMISSION);
  EXPECT_EQ(callback_->outcomes[0].text, "third");
  EXPECT_TRUE(callback_->outcomes[0].inPoll);
  Advance(30000);
  EXPECT_EQ(server_.RequestCount(), 3u);
}

TEST_F(AppOverHttps, ErrorThenTheRoomsServersThenARedirectWithItsOwnList) {
  AppRoom room;
  room.roomKey = "k9";
  room.servers = {Entry(5, 5000, 0x01)};
  room.hashType = 4;
  room.redirectServers = {Entry(6, 6000, 0x80)};
  server_.SetRoom("room-9", room);
  server_.QueueEnterScript(Script(EnterScript::kError, 10001, "busy"));
  ASSERT_TRUE(Enter("room-9"));
  Answered(1);
  Advance(6500);
  Answered(2);
  ASSERT_EQ(callback_->outcomes.size(), 1u);
  const roomtest::EnterOutcome& ok = callback_->outcomes[0];
  EXPECT_TRUE(ok.success);
  EXPECT_TRUE(ok.inPoll);
  EXPECT_EQ(ok.key, "k9");
  ASSERT_EQ(ok.servers.size(), 1u);
  EXPECT_EQ(ok.servers[0].port, 5000);
  EXPECT_EQ(ok.servers[0].isTcp, 1);

  tag_bi_buf empty;
  EXPECT_FALSE(logic_->Redirect(empty, callback_.get()));
  tag_bi_buf auth = Buf("redirect-auth");
  ASSERT_TRUE(logic_->Redirect(auth, callback_.get()));
  EXPECT_FALSE(logic_->Redirect(auth, callback_.get()));  // in flight
  const HttpRequestRecord redirect = Answered(3);
  EXPECT_EQ(redirect.fields.at("tlv.14"), "02");
  EXPECT_EQ(redirect.fields.at("tlv.15"), roomtest::Hex("redirect-auth"));
  EXPECT_EQ(redirect.fields.count("tlv.12"), 0u);
  EXPECT_EQ(redirect.fields.at("tlv.36"), roomtest::Hex("room-9"));
  EXPECT_EQ(redirect.fields.at("enter.tags"), "1,4,5,11,14,15,21,22,36,37");
  ASSERT_EQ(callback_->outcomes.size(), 2u);
  ASSERT_EQ(callback_->outcomes[1].servers.size(), 1u);
  EXPECT_EQ(callback_->outcomes[1].servers[0].port, 6000);
  EXPECT_EQ(callback_->outcomes[1].servers[0].isOc, 1);
  EXPECT_EQ(callback_->outcomes[1].servers[0].isTcp, 0);
}

TEST_F(AppOverHttps, SwitchInStringModeKeepsTheOpenIdAndCarriesTheLearntTinyIdAndKey) {
  hooks_.Script().stringOpenId = true;
  nskyz::av::AVContextStartParam param;
  param.sdk_app_id = nskyz::testservice::kSampleAppId;
  param.app_id_at3rd = std::to_string(param.sdk_app_id);
  param.identifier = nskyz::testservice::kSampleIdentifier;
  param.open_id = "abc";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
  AppRoom r1;
  r1.roomKey = "key-1";
  r1.servers = {Entry(1, 1000, 1)};
  r1.hashType = 0;
  AppRoom r2 = r1;
  r2.servers = {Entry(2, 2000, 1)};
  server_.SetRoom("r1", r1);
  server_.SetRoom("r2", r2);
  ASSERT_TRUE(Enter("r1"));
  const HttpRequestRecord enter = Answered(1);
  EXPECT_EQ(enter.fields.at("tlv.38"), roomtest::Hex("abc"));
  ASSERT_EQ(callback_->outcomes.size(), 1u);
  const uint64_t tiny = murmur3_hash("abc", 3);
  EXPECT_EQ(nskyz::av::AVContextInfo::selfTinyId(), tiny);
  // What the context stores after an enter goes with the next request.
  nskyz::av::tag_bi_buf key = Buf("key-1");
  info_->SetRoomKey(&key);
  info_->SetRoomId(4242);

  tag_bi_buf auth = Buf("switch-auth");
  ASSERT_TRUE(logic_->SwitchRoom(auth, "r2", true, callback_.get()));
  const HttpRequestRecord sw = Answered(2);
  EXPECT_EQ(sw.fields.at("tlv.36"), roomtest::Hex("r2"));
  EXPECT_EQ(sw.fields.at("tlv.38"), roomtest::Hex("abc"));
  EXPECT_EQ(sw.fields.at("tlv.37"), "00");
  EXPECT_EQ(sw.fields.at("tlv.15"), roomtest::Hex("switch-auth"));
  EXPECT_EQ(sw.fields.at("cmd.tinyid"), std::to_string(tiny));
  EXPECT_EQ(sw.fields.at("cmd.roomkey"), roomtest::Hex("key-1"));
  EXPECT_EQ(sw.fields.at("cmd.roomid"), "4242");
  ASSERT_EQ(callback_->outcomes.size(), 2u);
  EXPECT_EQ(callback_->outcomes[1].servers[0].port, 2000);
}

TEST_F(AppOverHttps, ZeroServersAndUndecodableAnswersAreErrors) {
  server_.QueueEnterScript(Script(EnterScript::kZeroServers));
  server_.QueueEnterScript(Script(EnterScript::kUndecodablePacket));
  server_.QueueEnterScript(Script(EnterScript::kUndecodableBody));
  ASSERT_TRUE(Enter("123"));
  Answered(1);
  EXPECT_TRUE(log_.Has("handleerror, responsetime:1 retrytimes:1 result:0 errinfo:server response error"));
  Advance(6500);
  Answered(2);
  EXPECT_TRUE(log_.Has("handleerror, responsetime:2 retrytimes:2 result:65536 errinfo:Connect decode fail"));
  Advance(6500);
  Answered(3);
  ASSERT_EQ(callback_->outcomes.size(), 1u);
  EXPECT_EQ(callback_->outcomes[0].code, AV_ERR_UNKNOWN);
  EXPECT_EQ(callback_->outcomes[0].text, "Connect decode fail");
}

TEST_F(AppOverHttps, LogicRefusesASecondEnterOnlyWhileASendIsInFlight) {
  AVScopePtr<roomtest::RecordingEnterCallback> second;
  second.Attach(new roomtest::RecordingEnterCallback());
  roomtest::Reports().Clear();
  server_.QueueEnterScript(Script(EnterScript::kError, 10001, "busy"));
  ASSERT_TRUE(Enter("123"));
  EXPECT_FALSE(logic_->EnterRoom(second.get()));
  Answered(1);
  ASSERT_TRUE(logic_->EnterRoom(second.get()));
  ASSERT_TRUE(server_.WaitForRequests(2, kWaitMs));
  ASSERT_TRUE(PollUntil([&] { return !second->outcomes.empty(); }));
  EXPECT_TRUE(second->outcomes[0].success);
  Advance(30000);  // the first job's series was ended: no re-send, no report
  EXPECT_EQ(server_.RequestCount(), 2u);
  EXPECT_TRUE(callback_->outcomes.empty());
  EXPECT_EQ(roomtest::Reports().Nodes(), (std::vector<int>{10100, 10101, 10102, 10100, 10101, 10102}));
  tag_bi_buf none;
  EXPECT_FALSE(logic_->ChangeAuthority(1, none, nullptr));
  // A fresh logic has no job to switch or redirect.
  AVMultiAppLogic* raw = nullptr;
  ASSERT_TRUE(AVMultiAppLogic::CreateInstance(info_.get(), &raw));
  AVScopePtr<AVMultiAppLogic> fresh;
  fresh.Attach(raw);
  tag_bi_buf auth = Buf("x");
  EXPECT_FALSE(fresh->SwitchRoom(auth, "456", true, callback_.get()));
  EXPECT_FALSE(fresh->Redirect(auth, callback_.get()));
}

// Answers of the channel, for the request channel's own tests.
class Answers : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const nskyz::av::CBIBuffer&) override { ++count; }
  void OnError(int, const std::string&) override { ++count; }
  int count = 0;
};

TEST_F(AppOverHttps, RequestChannelNumbersRequestsAndFramesTheRecordsValues) {
  info_ = roomtest::MakeRoomInfo("123");
  nskyz::av::tag_bi_buf key = Buf("abc");
  info_->SetRoomKey(&key);
  info_->SetRoomId(1001);
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(1234);
  AVScopePtr<nskyz::av::multi::app::NetworkImpl> network;
  network.Attach(new nskyz::av::multi::app::NetworkImpl(info_.get()));
  nskyz::av::CScopePtr<cmd::Request> a;
  a.Attach(new cmd::Request());
  nskyz::av::CScopePtr<cmd::Request> b;
  b.Attach(new cmd::Request());
  AVScopePtr<Answers> answers;
  answers.Attach(new Answers());
  cmd::Codec codec;
  network->AppCsCmdRequest(a.Get(), &codec, answers.get(), 1, false);
  network->AppCsCmdRequest(a.Get(), &codec, answers.get(), 1, false);
  network->AppCsCmdRequest(b.Get(), &codec, answers.get(), 1, false);
  EXPECT_EQ(a->wSeq, 1);
  EXPECT_EQ(b->wSeq, 2);
  // A null callback: logged, nothing built (the request is not even numbered).
  nskyz::av::CScopePtr<cmd::Request> c;
  c.Attach(new cmd::Request());
  network->AppCsCmdRequest(c.Get(), &codec, nullptr, 1, false);
  EXPECT_EQ(c->wSeq, 0);
  EXPECT_TRUE(log_.Has("AV_ASSERT_NO_MESSAGE Failed"));
  ASSERT_TRUE(server_.WaitForRequests(3, kWaitMs));
  ASSERT_TRUE(PollUntil([&] { return answers->count == 3; }));
  std::multiset<std::string> seqs;
  for (const HttpRequestRecord& r : server_.Requests()) {
    seqs.insert(r.fields.at("cmd.sequence"));
    EXPECT_EQ(r.fields.at("cmd.tinyid"), "1234");
    EXPECT_EQ(r.fields.at("cmd.roomkey"), roomtest::Hex("abc"));
    EXPECT_EQ(r.fields.at("cmd.roomid"), "1001");
    EXPECT_EQ(r.fields.at("cmd.command"), "1");
  }
  EXPECT_EQ(seqs, (std::multiset<std::string>{"1", "1", "2"}));
  EXPECT_EQ(server_.RequestCount(), 3u);
}

TEST(RequestChannel, SequenceStartsAtOneAndSkipsZero) {
  AVScopePtr<nskyz::av::multi::app::NetworkImpl> network;
  network.Attach(new nskyz::av::multi::app::NetworkImpl(nullptr));
  EXPECT_EQ(network->NewSequence(), 1);
  for (int i = 2; i <= 65535; ++i) ASSERT_EQ(network->NewSequence(), i);
  EXPECT_EQ(network->NewSequence(), 1);
  EXPECT_EQ(network->NewSequence(), 2);
}

}  // namespace
