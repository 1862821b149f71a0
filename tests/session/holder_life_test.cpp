// The engine holder's life of the engine: coalescing requests on its task, initialisation and
// shutdown over the test engine (call order) and the real engine, the barrier, pause, the restart
// after a failed start, the engine lock during initialisation and the engine's log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_engine.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::ContextRecorder;
using kyz_test::RecordingEngine;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::PyxoSingletonHelper;

// Holds the holder's task inside its OnComplete until Open, so that calls queue up behind it.
class BlockingCallback : public nskyz::av::AVCallback {
 public:
  // Signals that the task has arrived, then keeps it here. The test thread may rely on the task
  // being stopped as soon as running is released.
  void OnComplete(int, const std::string&) override {
    running.CountDown();
    gate.Wait();
  }
  kyz_test::Latch running;
  kyz_test::Latch gate;
};

class HolderLife : public ::testing::Test {
 protected:
  // The engine is installed but not started, since several tests need the holder in its state
  // before initialisation.
  HolderLife() { RecordingEngine::Install(&engine); }
  ~HolderLife() override {
    holder.reset();
    RecordingEngine::Install(nullptr);
  }
  // Returns once the task is inside the callback, so whatever is posted afterwards stays queued.
  // It must be paired with Unblock, otherwise the task waits on the gate without end.
  void Block() {
    block = new BlockingCallback();
    holder->OnCheckPyxoInitStatus(0, block);
    ASSERT_TRUE(block->running.Wait());
  }
  // The gate opens before the test gives up its reference. Clearing the pointer lets a test block
  // the task a second time.
  void Unblock() {
    block->gate.CountDown();
    block->Release();
    block = nullptr;
  }
  // Looks for a complete journal entry, arguments included, whereas Matching is also used with
  // just the start of one. The journal is copied first, so both iterators belong to the same
  // vector.
  bool Saw(const std::string& call) {
    const std::vector<std::string> j = engine.Journal();
    return std::find(j.begin(), j.end(), call) != j.end();
  }

  kyz_test::LogFileCapture log{"session_holder"};
  ContextRecorder context;
  RecordingEngine engine;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(RecordingEngine::Entries());
  BlockingCallback* block = nullptr;
};

// Both requests are waiting when the task resumes, and the later one decides. The start is dropped
// without being entered, and the shutdown finds state 0 and has nothing to undo.
TEST_F(HolderLife, InitThenUninitBeforeTheTaskRunsLeavesNoEngine) {
  Block();
  holder->AsynInitPyxo();
  std::thread other([&] { holder->AsynUninitPyxo(); });
  // Joining before the task is released fixes the order of the two requests, although they come
  // from different threads.
  other.join();
  Unblock();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(0, engine.creates);
  EXPECT_EQ(nskyz::av::kPyxoNotInited, holder->GetPyxoInitStatus());
  EXPECT_EQ(0, kyz_test::CountLines(log, "InitPyxo enter"));
  EXPECT_EQ(1, kyz_test::CountLines(log, "UninitPyxo failed pyxo state 0"));
}

TEST_F(HolderLife, TwoInitsMakeOneEngineAndShutdownUndoesIt) {
  // Set while there is no engine. The holder remembers it and start-up applies it, which is the
  // EnableSpeaker(1) in the list below.
  holder->setSpeakerState(true);
  holder->AsynInitPyxo();
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(1, engine.creates);
  EXPECT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  // The cast gives the address of the engine's CPYXOInstance part, which is what the holder hands
  // out.
  EXPECT_EQ(static_cast<PX::CPYXOInstance*>(&engine), holder->GetPyxoInstance());
  EXPECT_NE(nullptr, holder->GetSpeechEngine());
  const std::vector<std::string> init = {"CSpeechEngine.InitEngine()",
                                         "CSpeechEngine.SetUserID(0,0)",
                                         "CSpeechEngine.SetNotify(null)",
                                         "CSpeechEngine.StartEngine()",
                                         "CSpeechEngine.RegisterDeviceEvent(null)",
                                         "CSpeechEngine.EnableMic(0)",
                                         "CSpeechEngine.SetNetworkSink(null)",
                                         "CSpeechEngine.EnableSpeaker(1)",
                                         "CSpeechEngine.EnableRRStatistics(1)",
                                         "CSpeechEngine.GetSpeakerControl(p)",
                                         "CSpeechEngine.GetMicControl(p)"};
  EXPECT_EQ(init, engine.Matching("CSpeechEngine."));
  EXPECT_TRUE(Saw("CPYXOEngieStatInterface.EnableNetStream(1)"));
  // The second request does enter InitPyxo but turns back before creating anything, hence two
  // enter lines, one exit line and one creation.
  EXPECT_EQ(2, kyz_test::CountLines(log, "InitPyxo enter"));
  EXPECT_EQ(1, kyz_test::CountLines(log, "InitPyxo exit"));

  engine.Clear();
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
  // Microphone and speaker are switched off before the engine stops, and the network sink and the
  // notification are detached before UninitEngine, so the engine no longer holds them when it
  // goes.
  const std::vector<std::string> uninit = {
      "CSpeechEngine.EnableMic(0)",         "CSpeechEngine.EnableSpeaker(0)", "CSpeechEngine.StopEngine()",
      "CSpeechEngine.SetNetworkSink(null)", "CSpeechEngine.SetNotify(null)",  "CSpeechEngine.UninitEngine()"};
  EXPECT_EQ(uninit, engine.Matching("CSpeechEngine."));
  EXPECT_EQ(1, engine.destroys);
  EXPECT_EQ(nullptr, holder->GetSpeechEngine());
  EXPECT_EQ(nullptr, holder->GetPyxoInstance());
  EXPECT_EQ(1, kyz_test::CountLines(log, "UninitPyxo pyxo finish"));
}

// Both parameters are read as a leading number: "9x" counts as 9 and "abc" as 0. The non-zero
// categories tried here create the engine in mode 2, the others in mode 7. A mix count that reads
// as 0 or is unset becomes 12, while "5" and "3" are used as they are.
TEST_F(HolderLife, StartUpParametersChooseModeAndCounts) {
  struct Case {
    const char* category;  // null: unset
    int mode;
    const char* mixCount;
    int count;
  } cases[] = {
      {nullptr, 7, nullptr, 12}, {"0", 7, "0", 12}, {"1", 2, "5", 5}, {"9x", 2, "3", 3}, {"abc", 7, "x", 12}};
  for (const Case& c : cases) {
    // Both keys are written on every pass, because the cases share one context and a value from
    // the case before would otherwise stay.
    context.Set("AudienceAudioCategory", c.category ? c.category : "");
    context.Set("RecvMixStreamCount", c.mixCount ? c.mixCount : "");
    engine.Clear();
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    EXPECT_EQ(c.mode, engine.lastMode) << (c.category ? c.category : "unset");
    EXPECT_TRUE(Saw("CPYXOEngieStatInterface.setRecvMixStrmCnt(" + std::to_string(c.count) + ")"));
    // Without the shutdown the next pass would find a running engine and create none, so lastMode
    // would still show the earlier case.
    holder->AsynUninitPyxo();
    kyz_test::DrainHolder(holder.get());
  }
  EXPECT_EQ(2, kyz_test::CountLines(log, "InitAudEngine() gAudioCategory = 2"));  // "1" and "9x"
}

TEST_F(HolderLife, SpeakerTypeBluetoothAndSwitchParameters) {
  // The context's getter answers these keys empty: the loader must read what is stored.
  context.SetStored("SetSpeakerStreamType", "3");
  context.SetStored("BluetoothUseMedia", "1");
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_TRUE(Saw("CPYXOEngieStatInterface.setSpeakerStreamType(3)"));
  EXPECT_TRUE(Saw("CPYXODataInterface.SetBluetoothUseMediaType(1)"));
  EXPECT_TRUE(Saw("CPYXODataInterface.AllowSwitchSpeaker(0)"));
  // The switch parameter is read during start-up, so the engine has to go down and come up again
  // before the new value shows. The journal is cleared in between to keep the first start's calls
  // out of the second check.
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
  engine.Clear();
  context.SetStored("EnableSpeakerSwitch", "1");
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_TRUE(Saw("CPYXODataInterface.AllowSwitchSpeaker(1)"));
  EXPECT_TRUE(Saw("CSpeechEngine.EnableSpeaker(0)"));  // the speaker state was never set
}

TEST_F(HolderLife, TheBarrierCompletesOnTheTaskAfterAQueuedInit) {
  class StatusCallback : public kyz_test::RecordingCallback {
   public:
    explicit StatusCallback(PyxoSingletonHelper* h) : holder(h) {}
    // Runs on the holder's task. The status is stored before the base class records the result, so
    // it is in place when Wait returns; read later from the test thread, it would not prove what
    // the barrier saw.
    void OnComplete(int result, const std::string& message) override {
      status = holder->GetPyxoInitStatus();
      kyz_test::RecordingCallback::OnComplete(result, message);
    }
    PyxoSingletonHelper* holder;
    int status = -1;
  };
  Block();
  holder->AsynInitPyxo();
  auto* cb = new StatusCallback(holder.get());
  holder->OnCheckPyxoInitStatus(1004, cb);
  // Still the initial value: the task is held, so the barrier has not completed on the calling
  // thread.
  EXPECT_EQ(-1, cb->result);
  Unblock();
  ASSERT_TRUE(cb->Wait());
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, cb->result);
  EXPECT_EQ("", cb->message);
  // The start queued ahead of the barrier has finished by the time the callback runs. That is the
  // guarantee callers get from it.
  EXPECT_EQ(nskyz::av::kPyxoInited, cb->status);
  EXPECT_NE(std::this_thread::get_id(), cb->thread);
  cb->Release();
}

TEST_F(HolderLife, PauseRunsLaterFromTheRoomAndAtOnceFromPushToTalk) {
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  Block();
  // The 0 tells the caller that the request was taken, not that the engine has paused; nothing has
  // reached the engine yet.
  EXPECT_EQ(0, holder->PauseEngine());
  EXPECT_FALSE(Saw("CPYXOMethods.call_method_name_noarg(PauseEngine)"));
  Unblock();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(1u, engine.Matching("CPYXOMethods.call_method_name_noarg(PauseEngine)").size());
  Block();
  // The count rises to 2 while the task is still held, so this call went to the engine on the
  // calling thread.
  holder->PauseEngineFromPtt();
  EXPECT_EQ(2u, engine.Matching("CPYXOMethods.call_method_name_noarg(PauseEngine)").size());
  Unblock();
}

TEST_F(HolderLife, QueuedMethodsKeepACopyOfTheirArgumentAndSceneGoesByName) {
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  Block();
  {
    int value = 41;
    // The size of 4 covers the int, and its bytes are copied at this point. The journal shows 41
    // although the variable holds 99 when the task gets to it.
    holder->AsynCallPyxoMethodWithArg("SetMode", &value, 4);
    value = 99;  // the caller's block changes (or goes) before the task runs
  }
  // Travels the same way as the call above: the number goes as a 4-byte block under the name
  // "SetScene". The three requests reach the engine in the order they were posted.
  holder->SetScene(5);
  holder->AsynCallPyxoMethodWithoutArg("ClearAudioRecvState");
  Unblock();
  kyz_test::DrainHolder(holder.get());
  const std::vector<std::string> calls = {
      "CPYXOMethods.block(SetMode,41)", "CPYXOMethods.call_method_name(SetMode,p,4)",
      "CPYXOMethods.block(SetScene,5)", "CPYXOMethods.call_method_name(SetScene,p,4)",
      "CPYXOMethods.call_method_name_noarg(ClearAudioRecvState)"};
  EXPECT_EQ(calls, engine.Matching("CPYXOMethods."));
}

TEST_F(HolderLife, MethodsByNameFailWithoutEngineOrMethodsFace) {
  EXPECT_EQ(-1, holder->CallPyxoMethodWithoutArg("PauseEngine"));
  EXPECT_EQ(1, kyz_test::CountLines(log, "Pyxo is not inited"));
  // Removed before the start, so the engine is initialised and the failures below come from the
  // missing interface, not from the status.
  engine.Remove("pyxo_methods");
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(-1, holder->CallPyxoMethodWithArg("SetScene", nullptr, 0));
  // This one goes through the task, so its failure is looked for in the log after a drain.
  holder->SetScene(2);
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(1, kyz_test::CountLines(log, "SetScene failed methods is null"));
  // Pointing it at itself gives a non-null start value, so the null found afterwards must have
  // been written by the call.
  void* face = &face;
  EXPECT_TRUE(holder->GetEngineInterface("pyxo_methods", &face));  // true whatever the engine answered
  EXPECT_EQ(nullptr, face);
}

TEST_F(HolderLife, TheEngineLockIsHeldWhileTheEngineInitialises) {
  kyz_test::Latch inside;
  kyz_test::Latch proceed;
  // The hook runs on the holder's task inside the engine call, which freezes initialisation
  // halfway and lets the test thread look at the lock and the status.
  engine.OnCall([&](const std::string& name) {
    if (name == "CSpeechEngine.InitEngine") {
      inside.CountDown();
      proceed.Wait();
    }
  });
  holder->AsynInitPyxo();
  ASSERT_TRUE(inside.Wait());
  EXPECT_FALSE(holder->trylockEnginelock());
  // It must return without waiting for the lock. The task holds that until proceed is counted
  // down, and this same thread does so one line later; waiting here would hang both.
  EXPECT_EQ(nskyz::av::AV_ERR_UNKNOWN, holder->SetSpeechMixCount(4));  // status 1: refused at once
  proceed.CountDown();
  kyz_test::DrainHolder(holder.get());
  // The hook refers to the two local latches. It is taken out before they go out of scope, because
  // shutting down the holder calls the engine again.
  engine.OnCall(nullptr);
  ASSERT_TRUE(holder->trylockEnginelock());
  // Released at once, as the holder's own work takes this lock too.
  holder->unlockEnginelock();
}

TEST_F(HolderLife, MediaServiceResetActsOnlyAfterAFailedStart) {
  // Refused while there is no engine, and refused again below after a start that worked, where
  // InitEngine is still counted once.
  EXPECT_EQ(-1, holder->MediaServiceReset());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(-1, holder->MediaServiceReset());
  EXPECT_EQ(1u, engine.Matching("CSpeechEngine.InitEngine").size());
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());

  // A non-zero answer counts as a failed start. Initialisation completes all the same, but the
  // holder remembers the failure for MediaServiceReset.
  engine.Answer("CSpeechEngine.StartEngine", 5);
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  engine.Clear();
  // Runs on the calling thread, so the journal can be read without a drain. It repeats InitEngine
  // and StartEngine alone and not the registrations made during start-up.
  EXPECT_EQ(0, holder->MediaServiceReset());
  const std::vector<std::string> restart = {"CSpeechEngine.InitEngine()", "CSpeechEngine.StartEngine()"};
  EXPECT_EQ(restart, engine.Matching("CSpeechEngine."));
  // The restart failed again, so a further reset acts again; once it starts, resets stop.
  engine.Answer("CSpeechEngine.StartEngine", 0);
  EXPECT_EQ(0, holder->MediaServiceReset());
  EXPECT_EQ(-1, holder->MediaServiceReset());
}

TEST_F(HolderLife, StartEngineRunsOnTheTaskWithoutAStatusCheck) {
  // With no engine the request still runs on the task and writes its log line, but there is
  // nothing to call.
  holder->StartEngine();
  kyz_test::DrainHolder(holder.get());
  EXPECT_TRUE(engine.Matching("CSpeechEngine.").empty());
  EXPECT_EQ(1, kyz_test::CountLines(log, " StartEngineInternal m_pAudioEngine: "));
  holder->AsynInitPyxo();
  holder->StartEngine();
  kyz_test::DrainHolder(holder.get());
  // One start comes from initialisation and one from the explicit request queued behind it.
  EXPECT_EQ(2u, engine.Matching("CSpeechEngine.StartEngine").size());
}

TEST_F(HolderLife, ARefusedCreationStillReachesStatusTwo) {
  RecordingEngine::Install(nullptr);  // the table now answers null
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  void* face = &face;
  // False here because there is no engine to ask. With an engine that lacks the interface the same
  // call answers true and a null pointer, so callers have to check both.
  EXPECT_FALSE(holder->GetEngineInterface("pyxo_fw", &face));
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(-1, holder->EnableAEC(true));
  // The -1 above comes from the missing engine. The status check was passed, so no refusal was
  // logged.
  EXPECT_EQ(0, kyz_test::CountLines(log, "Pyxo is not inited"));
  RecordingEngine::Install(&engine);
}

// The real engine: created in mode 7, its log lines in the library log under "PYXO"; it starts on
// the virtual device, so MediaServiceReset has no failed start to retry.
TEST(HolderRealEngine, InitialisesLogsAndShutsDown) {
  kyz_test::LogFileCapture log("session_real");
  ContextRecorder context;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  ASSERT_NE(nullptr, holder->GetSpeechEngine());
  // The holder has the one reference to the real instance, and after the shutdown the count is
  // back at 0, so nothing else keeps it alive.
  EXPECT_EQ(1, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_NE(std::string::npos, log.Text().find("|PYXO   |pyxo_singleton_helper.cpp"));
  EXPECT_EQ(-1, holder->MediaServiceReset());
  // No mix count is set in this context, so the default of 12 applies.
  EXPECT_EQ(12, holder->GetRecvMixStreamCount());
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_EQ(0, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_EQ(nullptr, holder->GetSpeechEngine());
}

TEST(HolderInstance, OneHolderForEveryThread) {
  PyxoSingletonHelper* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot, and the capture refers to the array element, which outlives
  // the loop. The slots are read after the joins, so no lock is needed.
  for (auto& s : seen) threads.emplace_back([&s] { s = PyxoSingletonHelper::GetInstance(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(seen[0], s);
  // Four null pointers would pass the comparison above; this line rules that out.
  EXPECT_NE(nullptr, seen[0]);
}

}  // namespace
