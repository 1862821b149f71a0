// What the context does with the room's calls while in a room: member updates counted and dropped
// outside a room, device notices, the range-audio team id and its change result (event 452), and the
// microphone check.
#include <gtest/gtest.h>

#include <json/json.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/result/av_result_codes.h"
#include "report/av_quality_report.h"
#include "signalling/commands/cs0x387_0x388.h"
#include "support/sched_test_support.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingDelegate;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AVQualityReport;

// Also keeps the compact JSON of each event 452 it is handed.
class TeamIdDelegate : public RecordingDelegate {
 public:
  // For event 452 data is a Json::Value, not text, so it is written out here, within the call, and
  // nothing keeps a pointer into it. jsoncpp orders members by key, upper case first, which gives
  // the fixed order ErrorCode, error_info, teamid that the test compares.
  void OnRoomEvent(int type, int subType, void* data) override {
    if (type == 452 && data) {
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      std::lock_guard<std::mutex> g(m_mu);
      texts.push_back(Json::writeString(writer, *static_cast<Json::Value*>(data)));
    }
    RecordingDelegate::OnRoomEvent(type, subType, data);
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> g(m_mu);
    return texts;
  }

 private:
  std::mutex m_mu;
  std::vector<std::string> texts;
};

class RoomEvents : public ::testing::Test {
 protected:
  RoomEvents() { host_.Attach(new TeamIdDelegate()); }
  nskyz::av::AVContextImpl* Ctx() { return env_.Context(); }
  // Compares whole lines, so an expected line needs its exact spacing, such as the trailing blank
  // in "enter 0 ".
  bool Has(const std::string& line) {
    for (const std::string& l : host_->Lines())
      if (l == line) return true;
    return false;
  }

  ContextRoomEnv env_;
  AVScopePtr<TeamIdDelegate> host_;
};

TEST_F(RoomEvents, MemberUpdatesAreCountedAndDroppedOutsideARoom) {
  ASSERT_TRUE(env_.Start());
  Ctx()->OnEndpointsUpdateInfo(3, {"alice"});
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 0) << "no room: dropped";
  ASSERT_TRUE(env_.Enter(host_.get()));
  const size_t before = host_->Count();
  // Cleared first, so that the true read after the next update is known to come from that update.
  AVQualityReport::GetInstance()->SetUserState(AVQualityReport::OWN_STATE_3_4, false);
  Ctx()->OnEndpointsUpdateInfo(3, {ContextRoomEnv::kSelf});
  EXPECT_TRUE(AVQualityReport::GetInstance()->GetUserState(AVQualityReport::OWN_STATE_3_4))
      << "our own microphone";
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 0);
  // Event 3 feeds counter 0 and event 5 counter 1: alice and bob make 2, bob alone makes 1. Our
  // own update above counted nothing, yet all three updates reach the delegate, hence before + 3.
  Ctx()->OnEndpointsUpdateInfo(3, {"alice", "bob"});
  Ctx()->OnEndpointsUpdateInfo(5, {"bob"});
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 2);
  EXPECT_EQ(Ctx()->GetMemberCounter(1), 1);
  EXPECT_TRUE(AVQualityReport::GetInstance()->GetUserState(AVQualityReport::OTHER_STATE_3_4));
  EXPECT_TRUE(AVQualityReport::GetInstance()->GetUserState(AVQualityReport::OTHER_MIC_ON));
  EXPECT_EQ(host_->Count(), before + 3);
  // While the room is being left (the worker, which sends the quit, held) an update is dropped.
  kyz_test::Latch release;
  kyz_test::Latch holding;
  nskyz::av::CXPTaskBase* worker = kyz_test::WorkerTask();
  // Parks the worker inside a task: holding tells that the task has begun, release lets it end.
  // Without the wait on holding, ExitRoom could get its work through before the worker was
  // blocked, and the update below would meet a finished exit.
  nskyz::av::CXPTaskBase::PushTask(worker, kyz_test::MakeVoidCall([&] {
                                     holding.CountDown();
                                     release.Wait();
                                   }));
  ASSERT_TRUE(holding.Wait());
  ASSERT_EQ(Ctx()->ExitRoom(), 0);
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 0) << "the exit empties the counters";
  const size_t exiting = host_->Count();
  Ctx()->OnEndpointsUpdateInfo(3, {"carol"});
  EXPECT_EQ(host_->Count(), exiting);
  EXPECT_EQ(Ctx()->GetMemberCounter(0), 0);
  // The worker goes on and the quit can leave, so the exit completion comes as the last line.
  release.CountDown();
  worker->Release();
  ASSERT_TRUE(PollMarked([&] { return host_->Lines().back() == "exit"; }));
}

TEST_F(RoomEvents, DeviceNoticesGiveTheMicrophoneKindOnlyForItsExactName) {
  ASSERT_TRUE(env_.Start());
  ASSERT_TRUE(env_.Enter(host_.get()));
  const size_t before = host_->Count();
  // The sink is called from a second thread, while the delegate must hear each notice on the main
  // thread inside a poll; the notices are therefore awaited after the join, in WaitCalls.
  std::thread([&] {
    IDWKSessionSink* sink = Ctx()->GetSessionSinkMgr();
    sink->AudioLogic_OnDeviceStart("\\audio\\mic", 7);
    // This name begins with the microphone's own name yet gets kind 2, so a prefix comparison
    // would fail here. The numbers 7 and 0 do not appear in the recorded lines.
    sink->AudioLogic_OnDeviceStart("\\audio\\microphone", 0);
    sink->AudioLogic_OnDeviceStop("\\audio\\speaker", 0);
  }).join();
  ASSERT_TRUE(env_.WaitCalls(host_.get(), before + 3));
  std::vector<std::string> devices;
  for (const RecordingDelegate::Call& c : host_->Calls()) {
    if (c.what.rfind("device", 0) != 0) continue;
    devices.push_back(c.what);
    EXPECT_TRUE(c.onMain && c.inPoll);
  }
  EXPECT_EQ(devices, (std::vector<std::string>{"device 1 \\audio\\mic on", "device 2 \\audio\\microphone on",
                                               "device 2 \\audio\\speaker off"}));
}

TEST_F(RoomEvents, TheTeamIdIsStoredWhileEnteringAndChangedOnceEntered) {
  EXPECT_EQ(Ctx()->CheckMic(), 5) << "never started";
  ASSERT_TRUE(env_.Start());
  EXPECT_EQ(Ctx()->CheckMic(), 0);
  int offMain = 0;
  std::thread([&] { offMain = Ctx()->SetRangeAudioTeamID(3); }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);
  // Called directly rather than through env_.Enter, so the test can act while the room is still
  // being entered.
  EXPECT_EQ(env_.Facade()->EnterRoom(ContextRoomEnv::kRoom, 1, "auth", 4, host_.get()), 0);
  EXPECT_EQ(env_.Facade()->SetRangeAudioTeamID(5), 0) << "entering: stored";
  EXPECT_EQ(Ctx()->GetRangeAudioTeamID(), 5);
  ASSERT_TRUE(PollMarked([&] { return Has("enter 0 "); }));
  // The 5 stored during the enter counts as the current team now, so asking for 5 again is
  // refused.
  EXPECT_EQ(env_.Facade()->SetRangeAudioTeamID(5), AV_ERR_INVALID_ARGUMENT) << "entered, the same team";
  const size_t sent = env_.Received(Cs0x387_0x388::kSubCmd);
  EXPECT_EQ(env_.Facade()->SetRangeAudioTeamID(7), 0);
  ASSERT_TRUE(PollMarked([&] {
    ctxtest::FlushWorker();
    return env_.Received(Cs0x387_0x388::kSubCmd) > sent;
  })) << "the server sees the change";
  // The service's plain answer is no team-change reply: the change failed, the team unconfirmed.
  ASSERT_TRUE(PollMarked([&] { return host_->Texts().size() == 1; }));
  EXPECT_EQ(host_->Texts()[0], "{\"ErrorCode\":7004,\"error_info\":\"net request failed\",\"teamid\":7}");

  // Each result of a change, reported on the room logic's thread, reaches the host on the main
  // thread as event 452.
  struct Row {
    EDWKCALLBACK_RESULT result;
    int code;
    std::string text;
  };
  // Result and code decide together: a failure with code 0 reads as success, a failure with code 3
  // gives 7004, a time-out gives 1005, and a success with code 9 gives 10001 with the 9 put into
  // the text. Each event names team 7, the one asked for, although the callback passes 11.
  const std::vector<Row> rows = {
      {EDWKCALLBACK_FAIL, 0, "{\"ErrorCode\":0,\"error_info\":\"success\",\"teamid\":7}"},
      {EDWKCALLBACK_FAIL, 3, "{\"ErrorCode\":7004,\"error_info\":\"net request failed\",\"teamid\":7}"},
      {EDWKCALLBACK_TIMEOUT, 0, "{\"ErrorCode\":1005,\"error_info\":\"net request timeout\",\"teamid\":7}"},
      {EDWKCALLBACK_SUCCESS, 9,
       "{\"ErrorCode\":10001,\"error_info\":\"request failed error code is :9\",\"teamid\":7}"},
      {EDWKCALLBACK_SUCCESS, 0, "{\"ErrorCode\":0,\"error_info\":\"\",\"teamid\":7}"},
  };
  for (const Row& row : rows) {
    // No poll runs between the callback and the first check, so an event built on the calling
    // thread would already show there as an extra text.
    const size_t before = host_->Texts().size();
    std::thread([&] { Ctx()->AVContextChangeTeamID_OnCallback(row.result, row.code, "x", 11); }).join();
    EXPECT_EQ(host_->Texts().size(), before) << "built on the main thread, in a poll";
    ASSERT_TRUE(PollMarked([&] { return host_->Texts().size() == before + 1; }));
    EXPECT_EQ(host_->Texts().back(), row.text);
    for (const RecordingDelegate::Call& c : host_->Calls()) {
      if (c.what == "event 452 452") {
        EXPECT_TRUE(c.onMain);
      }
    }
  }
  // The failures left the confirmed team alone; the successes confirmed 11.
  EXPECT_EQ(env_.Facade()->SetRangeAudioTeamID(11), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(env_.Facade()->SetRangeAudioMode(2), 0);
  // Unlike the team id, a repeated mode is no error.
  EXPECT_EQ(env_.Facade()->SetRangeAudioMode(2), 0) << "unchanged: still 0";
}

}  // namespace
