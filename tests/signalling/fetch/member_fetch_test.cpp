// The member list fetch against the loopback room server: the request body, the replies the
// member manager tells apart (a current list, a new list, nothing changed, a reply that does not
// decode), the completion on the network task, and one fetch at a time per job.
#include "signalling/fetch/cs0x0b_0x0c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/mainthread/main_thread_help.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "tools/testservice/room/room_member_list.h"

namespace {

using nskyz::av::AVContextInfo;
using nskyz::av::AVContextInfoInternal;
using nskyz::testservice::AnswerMemberFetch;
using nskyz::testservice::RoomMember;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomServer;
using sigtest::ToHex;

// Journals "result 0 ret 0 seq 9 members 0x1122334455667788:18:3" ("reply none" without one) and
// whether the call came on the processor's network task.
class FetchRecorder : public Cs0x0B_0x0C::IFetchCallback {
 public:
  // The task is kept as a plain pointer, so it has to outlive the last callback made on this
  // recorder.
  explicit FetchRecorder(nskyz::av::CXPTaskBase* networkTask) : m_networkTask(networkTask) {}
  void OnCallback(EDWKCALLBACK_RESULT result, Cs0x0B_0x0C::tagDataReply* reply) override {
    // Stored before the journal line is added, so a test that has waited for the line in
    // Completion reads the flag of that same call.
    onNetworkTask = m_networkTask->IsCurrentThread();
    std::string line = "result " + std::to_string(result);
    // The tests below see a null reply with the failed results: -1 for a reply that does not
    // decode and -2 when no reply came in time.
    if (reply == nullptr) {
      line += " reply none";
    } else {
      // dwResult is unsigned in the record; the cast brings back the signed code the server sent,
      // so 0xFFFFFFF1 is journaled as -15.
      line += " ret " + std::to_string(static_cast<int>(reply->dwResult)) + " seq " +
              std::to_string(reply->dwNewSeq) + " members";
      for (const tagUserInfo& u : reply->users) {
        char text[64];
        // One entry takes at most 41 characters, even with 16 hex digits and two ten-digit flags,
        // so 64 bytes never cut it. The flags are printed in decimal: 0x80 appears as 128.
        snprintf(text, sizeof text, " 0x%llX:%u:%u", static_cast<unsigned long long>(u.u64Uin), u.cFlag,
                 u.cFlag2);
        line += text;
      }
    }
    // The line goes in before onCall runs, so the test can already see it while the hook still
    // blocks the network task.
    journal.Add(line);
    if (onCall) onCall();
  }
  kyztest::Journal journal;
  std::atomic<bool> onNetworkTask{false};
  std::function<void()> onCall;  // set before the fetch

 private:
  nskyz::av::CXPTaskBase* m_networkTask;
};

// Each test gets a started server, a connected rig and one job bound to the rig's processor. A
// test normally scripts the answer to 0x0B, starts a fetch with a recorder from NewRecorder and
// reads the outcome with Completion. Tests that need another processor, or none, build their own
// job.
class MemberFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    // The own tiny id is reached through static calls and outlives the test, so the old value is
    // saved here and put back in TearDown.
    oldTinyId_ = AVContextInfo::selfTinyId();
    AVContextInfoInternal::SetSelfTinyId(sigtest::kSelfTinyId);
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {1, 2, 3, 4}));
    // The server starts before the rig, which needs its port. A failed ASSERT in SetUp skips the
    // test body, while TearDown still runs.
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
    ASSERT_TRUE(rig_.Connect());
    job_.Attach(new Cs0x0B_0x0C::CCsCmdJob());
    job_->SetCsProcessor(rig_.processor.get());
  }
  void TearDown() override {
    // The job goes before the rig is destroyed, because it was given the rig's processor.
    job_.reset();
    rig_.Destroy();
    AVContextInfoInternal::SetSelfTinyId(oldTinyId_);
  }
  AVScopePtr<FetchRecorder> NewRecorder() {
    AVScopePtr<FetchRecorder> r;
    // The task comes from the rig, so a recorder can be made only after the rig has been created.
    r.Attach(new FetchRecorder(sigtest::NetworkImplTestPeer::Task(rig_.Impl())));
    return r;
  }
  // The one completion of `recorder`, once it came.
  std::string Completion(FetchRecorder* recorder) {
    // A fatal ASSERT cannot be used in a function that returns a value, so a timeout is recorded
    // here and the code goes on.
    EXPECT_TRUE(recorder->journal.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
    const std::vector<std::string> lines = recorder->journal.Lines();
    // This counts the lines at this moment. A second completion that came later would be missed,
    // so tests that care look at the journal again.
    EXPECT_EQ(1u, lines.size());
    // After a timeout the empty string makes the caller's comparison fail, instead of indexing an
    // empty vector.
    return lines.empty() ? "" : lines[0];
  }

  sigtest::SignalTestEnv env_;
  uint64_t oldTinyId_ = 0;
  RoomServer server_;
  sigtest::ProcessorRig rig_;
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> job_;
};

TEST_F(MemberFetchTest, RequestCarriesTheUpdateSequenceAndTheCompletionRunsOnTheNetworkTask) {
  server_.SetScript(0x0B, AnswerMemberFetch(0, 9, {}));
  auto recorder = NewRecorder();
  ASSERT_TRUE(job_->FetchAll(7, recorder.get()));
  EXPECT_EQ("result 0 ret 0 seq 9 members", Completion(recorder.get()));
  EXPECT_TRUE(recorder->onNetworkTask.load());
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x0B, 1));
  // Received may hold other packets as well, so only those with sub-command 0x0B are compared.
  for (const RoomPacket& p : server_.Received()) {
    if (p.subCmd == 0x0B) {
      // The whole body is the update sequence as four bytes, high byte first: 7 becomes 00 00 00
      // 07.
      EXPECT_EQ("00 00 00 07", ToHex(p.body));
    }
  }
  EXPECT_EQ(1, env_.CountLog("FetchAll Start(dwSeq=7)"));
  EXPECT_EQ(1, env_.CountLog("FetchAll Callback(eResult=0, nRetCode=0)"));
}

TEST_F(MemberFetchTest, RepliesAsTheMemberManagerReadsThem) {
  struct Case {
    const char* what;
    int32_t result;
    std::vector<RoomMember> members;
    // When set, this is the count the reply claims in place of the true one. The last case claims
    // 3 with two members in the body, so decoding must fail.
    std::optional<uint16_t> count;
    std::string line;
    const char* log;
  } cases[] = {
      {"a new list",
       0,
       {{sigtest::kSelfTinyId, 0x12, 3}, {0x42, 0x80, 0}},
       std::nullopt,
       "result 0 ret 0 seq 9 members 0x1122334455667788:18:3 0x42:128:0",
       "FetchAll Callback(eResult=0, nRetCode=0)"},
      {"nothing changed",
       -15,
       {},
       std::nullopt,
       "result 0 ret -15 seq 9 members",
       "FetchAll Callback(eResult=0, nRetCode=-15)"},
      {"a refusal is the caller's to read",
       -8,
       {},
       std::nullopt,
       "result 0 ret -8 seq 9 members",
       "FetchAll Callback(eResult=0, nRetCode=-8)"},
      {"a count larger than the body",
       0,
       {{sigtest::kSelfTinyId, 2, 0}, {0x42, 2, 0}},
       uint16_t{3},
       "result -1 reply none",
       "FetchAll Callback(eResult=-1, nRetCode=1)"},
  };
  // The cases share one env_, and each expects a different log text. That is why a count of 1
  // holds in each round; a new case with the same result pair would raise it to 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetScript(0x0B, AnswerMemberFetch(c.result, 9, c.members, c.count));
    auto job = AVScopePtr<Cs0x0B_0x0C::CCsCmdJob>();
    job.Attach(new Cs0x0B_0x0C::CCsCmdJob());
    job->SetCsProcessor(rig_.processor.get());
    auto recorder = NewRecorder();
    ASSERT_TRUE(job->FetchAll(5, recorder.get()));
    EXPECT_EQ(c.line, Completion(recorder.get()));
    EXPECT_EQ(1, env_.CountLog(c.log));
  }
  // The one list that decodes holds kSelfTinyId. The -15 and -8 replies have no members, yet must
  // not log the missing own id either.
  EXPECT_EQ(0, env_.CountLog("SelfUin is not found"));
}

TEST_F(MemberFetchTest, AListWithoutTheOwnTinyIdIsLoggedAndStillSucceeds) {
  // The only member is 0x42, while SetUp made kSelfTinyId the own id.
  server_.SetScript(0x0B, AnswerMemberFetch(0, 4, {{0x42, 2, 0}}));
  auto recorder = NewRecorder();
  ASSERT_TRUE(job_->FetchAll(1, recorder.get()));
  EXPECT_EQ("result 0 ret 0 seq 4 members 0x42:2:0", Completion(recorder.get()));
  EXPECT_EQ(1, env_.CountLog("SelfUin is not found in Cs0x0B_0x0C ReplyData"));
}

TEST_F(MemberFetchTest, ASecondFetchBeforeTheFirstCompletesIsRefusedAndKeepsTheFirstCallback) {
  // The reply is held until ReleaseHeld, so the first fetch is certain to be pending when the
  // second one is tried.
  server_.SetScript(0x0B, RoomServer::Delay(AnswerMemberFetch(0, 9, {})));
  auto first = NewRecorder();
  auto second = NewRecorder();
  ASSERT_TRUE(job_->FetchAll(1, first.get()));
  EXPECT_FALSE(job_->FetchAll(2, second.get()));
  EXPECT_EQ(1, env_.CountLog("FetchAll Error"));
  // The request must have reached the server before the release, or there might be no held reply
  // to let go.
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x0B, 1));
  EXPECT_EQ(1u, server_.ReleaseHeld());
  EXPECT_EQ("result 0 ret 0 seq 9 members", Completion(first.get()));
  EXPECT_TRUE(second->journal.Lines().empty());
  // A single 0x0B request arrived: the refused fetch sent nothing.
  EXPECT_EQ(1u, sigtest::CountSubCmd(server_, 0x0B));

  // The callback served its one fetch: the next one needs its own.
  server_.SetScript(0x0B, AnswerMemberFetch(-15, 9, {}));
  ASSERT_TRUE(job_->FetchAll(3, second.get()));
  EXPECT_EQ("result 0 ret -15 seq 9 members", Completion(second.get()));
  EXPECT_EQ(1u, first->journal.Lines().size());
}

TEST_F(MemberFetchTest, AFetchStartedWhileTheLastCompletionRunsKeepsItsOwnCallback) {
  server_.SetScript(0x0B, AnswerMemberFetch(0, 9, {}));
  auto first = NewRecorder();
  auto second = NewRecorder();
  std::promise<void> entered;
  std::promise<void> go;
  // A std::function needs a copyable callable and std::future can only be moved, so the hook
  // captures a shared_future by value.
  std::shared_future<void> released = go.get_future().share();
  first->onCall = [&entered, released] {
    entered.set_value();
    // The wait is bounded, so a test that fails before go is set does not block the network task
    // for good.
    released.wait_for(std::chrono::seconds(20));
  };
  ASSERT_TRUE(job_->FetchAll(1, first.get()));
  // From here on the first callback is known to be inside its hook, with its journal line already
  // written.
  ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(20)));
  // The first completion is still running on the network task: the job takes the next fetch, and
  // the end of that completion must leave the new callback alone.
  server_.SetScript(0x0B, AnswerMemberFetch(-15, 9, {}));
  // The job must already count as free while its callback is still running, or this fetch would be
  // refused.
  ASSERT_TRUE(job_->FetchAll(2, second.get()));
  // This lets the first completion run to its end. If that end cleared the stored callback, the
  // second recorder would get no line and Completion would time out.
  go.set_value();
  EXPECT_EQ("result 0 ret -15 seq 9 members", Completion(second.get()));
  EXPECT_EQ(1u, first->journal.Lines().size());
}

TEST_F(MemberFetchTest, AFetchTimesOutAfterThreeTriesWithoutAReply) {
  server_.SetScript(0x0B, RoomServer::Withhold());
  auto recorder = NewRecorder();
  ASSERT_TRUE(job_->FetchAll(1, recorder.get()));
  // The clock moves only after the request of this try has arrived, so each advance of 1000
  // expires exactly one try. The first two lead to a resend and the third to the result -2.
  for (size_t tries = 1; tries <= 3; ++tries) {
    ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x0B, tries));
    rig_.Advance(1000);
  }
  EXPECT_EQ("result -2 reply none", Completion(recorder.get()));
  // nRetCode is 1 here as it is for the undecodable reply: in both cases there is no reply to take
  // a code from.
  EXPECT_EQ(1, env_.CountLog("FetchAll Callback(eResult=-2, nRetCode=1)"));
}

// A processor that completes a request before its send call returns, as a network task may, or
// refuses it.
class HastyProcessor : public IDWKCsProcessor {
 public:
  bool refuse = false;
  void Connect() override {}
  EDWKCS_STATE GetCsState() override { return EDWKCS_STATE_CONNECTED; }
  bool SendCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool,
                 IDWKCsCmdCallback* callback) override {
    // A refusal leaves everything alone: the codec is not deleted and the callback is not called.
    if (refuse) return false;
    delete codec;
    // The scope pointer drops its reference when this call ends, so the callback can rely on the
    // reply only while it runs.
    nskyz::av::CScopePtr<Cs0x0B_0x0C::tagDataReply> reply;
    reply.Attach(new Cs0x0B_0x0C::tagDataReply());
    // Only the result is set. The sequence keeps its initial value, which the test expects to see
    // as "seq 0".
    reply->dwResult = static_cast<uint32_t>(-15);
    callback->OnCallback(EDWKCALLBACK_SUCCESS, send, reply.Get());
    return true;
  }
  bool SendPBCsCmd(tagCsCmdDataSend*, nskyz::av::CBICmdCodec*, bool, IDWKCsCmdCallback*) override {
    return false;
  }
  bool SendUDTCsCmd(tagCsCmdDataSend*, nskyz::av::CBICmdCodec*, bool, IDWKCsCmdCallback*) override {
    return false;
  }
  bool RemoveCsCmdCallback(IDWKCsCmdCallback*) override { return true; }
  bool SendStream(const uint8_t*, uint32_t, CTLVCodec*, uint32_t, uint8_t) override { return false; }
  bool ReplyScPush(tagScPushPacketRecv*, tagScPushDataReply*, nskyz::av::CBICmdCodec*) override {
    return false;
  }
  bool ReplyScPBPush(tagPBCmdPacket*, tagScPushDataReply*, nskyz::av::CBICmdCodec*) override { return false; }
  bool RecvMergedPacket(const uint8_t*, uint32_t) override { return false; }
};

TEST_F(MemberFetchTest, ACompletionBeforeTheSendReturnsIsNotLostAndARefusalKeepsNothing) {
  // Declared before the job, so it is destroyed after it.
  AVScopePtr<HastyProcessor> processor;
  processor.Attach(new HastyProcessor());
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> job;
  job.Attach(new Cs0x0B_0x0C::CCsCmdJob());
  job->SetCsProcessor(processor.get());
  auto recorder = NewRecorder();
  ASSERT_TRUE(job->FetchAll(1, recorder.get()));
  // No wait is needed, since the callback ran on this thread inside FetchAll.
  EXPECT_EQ((std::vector<std::string>{"result 0 ret -15 seq 0 members"}), recorder->journal.Lines());
  // The completion came before the send returned, so nothing done after the send may mark the job
  // as busy again.
  EXPECT_FALSE(job->IsSending());

  processor->refuse = true;
  auto refused = NewRecorder();
  EXPECT_FALSE(job->FetchAll(2, refused.get()));
  EXPECT_FALSE(job->IsSending());
  processor->refuse = false;
  ASSERT_TRUE(job->FetchAll(3, recorder.get()));  // the refused callback was not kept
  EXPECT_TRUE(refused->journal.Lines().empty());
  // One line from the first fetch and one from the third; the refused fetch added none.
  EXPECT_EQ(2u, recorder->journal.Lines().size());
}

TEST_F(MemberFetchTest, WithoutAProcessorTheFetchIsRefused) {
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> job;
  job.Attach(new Cs0x0B_0x0C::CCsCmdJob());
  auto recorder = NewRecorder();
  EXPECT_FALSE(job->FetchAll(1, recorder.get()));
  // The same log text as for a second fetch while one is pending.
  EXPECT_EQ(1, env_.CountLog("FetchAll Error"));
  EXPECT_FALSE(job->IsSending());
}

}  // namespace
