// The command-job template on a real processor against the loopback room server: one request at a
// time, one completion per request (reply, result code, decode failure, time-out), withdrawal when
// the job or its callback goes, and a callback that drops the last reference to its job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/framing/room_framing.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/records.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::testservice::RoomServer;
using sigtest::CountSubCmd;
using sigtest::ProcessorRig;
using sigtest::ToHex;
using sigtest::WaitForSubCmd;

// The log texts and the "pbpush 0x404" prefix that the tests look for spell these two values out,
// so a change here has to be made there too.
constexpr uint16_t kSub = 0x403;
constexpr uint16_t kReplySub = 0x404;

// The job's body codec: a request of the raw body, a reply of exactly four bytes.
class FourByteCodec : public nskyz::av::CBICmdCodecBase<tagCsCmdDataSend, tagCsCmdDataReply> {
 protected:
  void SetCodeStruct() override {
    m_bSuccess = nskyz::av::roomframing::AddBytes(m_packOut, m_pSendST->bufRawBody);
  }
  // The four-byte reply body carries no command number, so wSubCmd is taken from the request, and
  // only if there is one.
  void SetDecodeStruct(tagCsCmdDataSend* send) override {
    if (send != nullptr) m_pRecvST->wSubCmd = send->wReplySubCmd;
    // The length test comes first, so a body of another size is refused before anything is read.
    // The two-byte body {1, 2} leaves m_bSuccess false, which the job reports as a decode failure.
    m_bSuccess = m_packIn.GetBufferByteLeft() == 4 &&
                 nskyz::av::roomframing::ReadBytes(m_packIn, 4, m_pRecvST->bufRawBody);
  }
};

// The caller's completion interface of the test job.
class IAskCallback : public AVObject {
 public:
  virtual void OnAsked(EDWKCALLBACK_RESULT result, int retCode, const std::string& body) = 0;
};

class AskCallback : public IAskCallback {
 public:
  void OnAsked(EDWKCALLBACK_RESULT result, int retCode, const std::string& body) override {
    journal.Add("result " + std::to_string(result) + " ret " + std::to_string(retCode) + " body " + body);
    // The journal line is written before onCall runs, so it is there even when onCall drops the
    // job that is completing.
    if (onCall) onCall();
  }
  kyztest::Journal journal;
  std::function<void()> onCall;
};

// The returned pointer has to be the only reference, because a test resets it and then expects a
// weak pointer to the object to be dead.
AVScopePtr<AskCallback> NewAsk() {
  AVScopePtr<AskCallback> p;
  p.Attach(new AskCallback());
  return p;
}

// A one-shot protocol-message job in the pattern of the plain room commands.
class AskJob : public CDWKCsCmdJobT<tagCsCmdDataSend, tagCsCmdDataReply, FourByteCodec, IAskCallback> {
 public:
  bool Ask(uint8_t value, IAskCallback* callback) {
    auto send = sigtest::MakeSend(kSub, kReplySub, {0x08, value});
    return SendPBCsCmdWithCallback(send.Get(), true, callback);
  }
  // The verdict is changed in place before Callback sees it: with dwResult 5 the result becomes
  // -1, but the reply still goes along, so its code and body can be reported.
  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagCsCmdDataSend*, tagCsCmdDataReply* reply) override {
    AcceptResultCodeZero(result, reply);
  }
  void Callback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend*, tagCsCmdDataReply* reply) override {
    // Passing true takes the callback out of the job, while HasCallback passes false and only
    // looks. The local reference keeps the callback alive through OnAsked, even if that call drops
    // the last outside reference to the job, and no member of the job is used after it.
    AVScopePtr<IAskCallback> callback = GetCallback(true);
    if (!callback) return;
    // A decode failure and a time-out arrive without a reply; they are reported as ret 1 and body
    // none.
    callback->OnAsked(result, reply != nullptr ? static_cast<int>(reply->dwResult) : 1,
                      reply != nullptr ? ToHex(reply->bufRawBody) : "none");
  }
  bool HasCallback() { return static_cast<bool>(GetCallback(false)); }
};

AVScopePtr<AskJob> NewJob() {
  AVScopePtr<AskJob> p;
  p.Attach(new AskJob());
  return p;
}

class CsCmdJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {1, 2, 3, 4}));
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
    ASSERT_TRUE(rig_.Connect());
  }
  void TearDown() override {
    // Completions still queued for the main thread run while the processor exists. One test has
    // already destroyed the rig by now, so Destroy has to bear a second call.
    kyz_test::PollAll();
    rig_.Destroy();
  }
  // The server has answered everything before a marker command of its own.
  void RoundTrip() {
    auto marker = sigtest::NewCallback();
    ASSERT_TRUE(rig_.Send(0x0D, 0x0E, {9}, false, false, marker.get()));
    // This waits without running main-thread tasks, so completions posted for a job stay queued;
    // tests that expect silence call PollAll afterwards.
    ASSERT_TRUE(marker->journal.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
  }
  // Job completions are delivered by main-thread tasks, so the wait has to run these tasks itself;
  // blocking on the journal would not let them in.
  bool PollFor(AskCallback* callback, size_t lines) {
    return kyz_test::PollUntil([&] { return callback->journal.Lines().size() >= lines; });
  }

  sigtest::SignalTestEnv env_;
  RoomServer server_;
  ProcessorRig rig_;
};

TEST_F(CsCmdJobTest, OneRequestAtATimeAndTheFirstCallbackKeepsItsCompletion) {
  server_.SetScript(kSub, RoomServer::Delay(RoomServer::AnswerGeneric(0, {1, 2, 3, 4})));
  auto job = NewJob();
  job->SetCsProcessor(rig_.processor.get());
  auto first = NewAsk();
  auto second = NewAsk();
  ASSERT_TRUE(job->Ask(1, first.get()));
  EXPECT_TRUE(job->IsSending());
  EXPECT_FALSE(job->Ask(2, second.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, kSub, 1));
  EXPECT_EQ(1u, server_.ReleaseHeld());
  ASSERT_TRUE(PollFor(first.get(), 1));
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 body 01 02 03 04"}), first->journal.Lines());
  RoundTrip();
  kyz_test::PollAll();
  EXPECT_TRUE(second->journal.Lines().empty());
  EXPECT_EQ(1u, CountSubCmd(server_, kSub));
  // Idle again, without a callback: the next request needs its own.
  EXPECT_FALSE(job->IsSending());
  EXPECT_FALSE(job->HasCallback());
  // Without this the delaying script would still hold the answer to the third request.
  server_.SetScript(kSub, RoomServer::AnswerGeneric(0, {1, 2, 3, 4}));
  ASSERT_TRUE(job->Ask(3, second.get()));
  ASSERT_TRUE(PollFor(second.get(), 1));
}

TEST_F(CsCmdJobTest, WithoutALiveProcessorTheJobRefusesAndNeverCallsBack) {
  auto never = NewJob();
  auto callback = NewAsk();
  EXPECT_FALSE(never->Ask(1, callback.get()));
  never->SetCsProcessor(nullptr);
  EXPECT_FALSE(never->Ask(1, callback.get()));

  auto orphan = NewJob();
  orphan->SetCsProcessor(rig_.processor.get());
  // The job was given a live processor that is now gone; Ask must notice this, return false and
  // leave the job idle.
  rig_.Destroy();
  EXPECT_FALSE(orphan->Ask(1, callback.get()));
  EXPECT_FALSE(orphan->IsSending());
  kyz_test::PollAll();
  EXPECT_TRUE(callback->journal.Lines().empty());
  EXPECT_EQ(0u, CountSubCmd(server_, kSub));
}

TEST_F(CsCmdJobTest, CompletionsByReply) {
  struct Case {
    const char* what;
    int32_t result;
    std::vector<uint8_t> body;
    std::string line;
  } cases[] = {
      {"result 0", 0, {1, 2, 3, 4}, "result 0 ret 0 body 01 02 03 04"},
      {"result 5 fails with the reply", 5, {1, 2, 3, 4}, "result -1 ret 5 body 01 02 03 04"},
      {"an undecodable reply fails without it", 0, {1, 2}, "result -1 ret 1 body none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetScript(kSub, RoomServer::AnswerGeneric(c.result, c.body));
    // Each case gets a new job and callback, so one journal line is the whole result. The logs are
    // counted over all three cases, and each failure text belongs to just one of them.
    auto job = NewJob();
    job->SetCsProcessor(rig_.processor.get());
    auto callback = NewAsk();
    ASSERT_TRUE(job->Ask(1, callback.get()));
    ASSERT_TRUE(PollFor(callback.get(), 1));
    EXPECT_EQ((std::vector<std::string>{c.line}), callback->journal.Lines());
  }
  EXPECT_EQ(1, env_.CountLog("ERROR!!! CsCmd(SubCmdSend=0x403) Fail, RetCode=5"));
  EXPECT_EQ(1, env_.CountLog("ERROR!!! CsCmd(SubCmdSend=0x403) Decode Fail"));
}

TEST_F(CsCmdJobTest, TimeOutCompletesOnceAndALateReplyDoesNotReachTheJob) {
  server_.SetScript(kSub, RoomServer::Delay(RoomServer::AnswerGeneric(0, {1, 2, 3, 4})));
  auto job = NewJob();
  job->SetCsProcessor(rig_.processor.get());
  auto callback = NewAsk();
  ASSERT_TRUE(job->Ask(1, callback.get()));
  // Each pass waits for the send before it moves the clock, so the steps cannot overtake the
  // processor. Sends happen at 0, 1000 and 2000 ms; the third advance reaches 3000 ms, where the
  // job times out instead of sending again.
  for (size_t tries = 1; tries <= 3; ++tries) {
    ASSERT_TRUE(WaitForSubCmd(server_, kSub, tries));
    rig_.Advance(1000);
  }
  ASSERT_TRUE(PollFor(callback.get(), 1));
  EXPECT_EQ((std::vector<std::string>{"result -2 ret 1 body none"}), callback->journal.Lines());
  EXPECT_EQ(1, env_.CountLog("ERROR!!! CsCmd(SubCmdSend=0x403) Timeout"));
  EXPECT_EQ(3u, server_.ReleaseHeld());
  RoundTrip();
  kyz_test::PollAll();
  EXPECT_EQ(1u, callback->journal.Lines().size());
}

TEST_F(CsCmdJobTest, DestroyingAPendingJobWithdrawsItsRequestAndReleasesTheCallbackUncalled) {
  server_.SetScript(kSub, RoomServer::Delay(RoomServer::AnswerGeneric(0, {1, 2, 3, 4})));
  auto job = NewJob();
  job->SetCsProcessor(rig_.processor.get());
  auto callback = NewAsk();
  AVWeakPtr<AskCallback> watch = callback->GetWeakPtr<AskCallback>();
  ASSERT_TRUE(job->Ask(1, callback.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, kSub, 1));
  job.reset();
  // The processor gives its reference back on its task; ours is then the last.
  RoundTrip();
  callback.reset();
  AVScopePtr<AskCallback> alive;
  EXPECT_FALSE(watch.GetScopePtr(alive));

  // Nothing is resent, and the reply that comes is no one's: it goes to the sink.
  rig_.Advance(1000);
  // The 1000 ms just passed cause a resend in the time-out test, so a request still pending would
  // show up as a second kSub.
  RoundTrip();
  EXPECT_EQ(1u, CountSubCmd(server_, kSub));
  EXPECT_EQ(1u, server_.ReleaseHeld());
  ASSERT_TRUE(rig_.sink->journal.WaitFor([](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (l.rfind("pbpush 0x404", 0) == 0) return true;
    }
    return false;
  }));
}

TEST_F(CsCmdJobTest, RemoveCallbackWithdrawsOnlyForTheStoredCallbackOrNull) {
  server_.SetScript(kSub, RoomServer::Delay(RoomServer::AnswerGeneric(0, {1, 2, 3, 4})));
  auto job = NewJob();
  job->SetCsProcessor(rig_.processor.get());
  auto callback = NewAsk();
  auto other = NewAsk();
  ASSERT_TRUE(job->Ask(1, callback.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, kSub, 1));
  EXPECT_FALSE(job->RemoveCallback(other.get()));
  EXPECT_TRUE(job->IsSending());
  EXPECT_TRUE(job->HasCallback());
  EXPECT_TRUE(job->RemoveCallback(callback.get()));
  EXPECT_FALSE(job->IsSending());
  EXPECT_FALSE(job->HasCallback());
  EXPECT_EQ(1u, server_.ReleaseHeld());
  RoundTrip();
  kyz_test::PollAll();
  EXPECT_TRUE(callback->journal.Lines().empty());

  // Null withdraws whatever is outstanding.
  ASSERT_TRUE(job->Ask(2, callback.get()));
  // The count covers the whole test, so the withdrawn first request is still in it; ReleaseHeld
  // gives 1 below, as the first answer has already been let go.
  ASSERT_TRUE(WaitForSubCmd(server_, kSub, 2));
  EXPECT_TRUE(job->RemoveCallback(nullptr));
  EXPECT_FALSE(job->IsSending());
  EXPECT_EQ(1u, server_.ReleaseHeld());
  RoundTrip();
  kyz_test::PollAll();
  EXPECT_TRUE(callback->journal.Lines().empty());
}

TEST_F(CsCmdJobTest, ACallbackThatDropsTheLastReferenceToItsJobCompletesNormally) {
  AVScopePtr<AskJob> job = NewJob();
  job->SetCsProcessor(rig_.processor.get());
  AVWeakPtr<AskJob> watch = job->GetWeakPtr<AskJob>();
  auto callback = NewAsk();
  // This drops the test's only reference while the job's own Callback is on the stack, so whoever
  // delivers the completion must hold a reference until it returns. Afterwards the weak pointer
  // must be dead, which shows that this reference was given back too.
  callback->onCall = [&job] { job.reset(); };
  ASSERT_TRUE(job->Ask(1, callback.get()));
  ASSERT_TRUE(PollFor(callback.get(), 1));
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 body 01 02 03 04"}), callback->journal.Lines());
  AVScopePtr<AskJob> alive;
  EXPECT_FALSE(watch.GetScopePtr(alive));
}

}  // namespace
