// The proxy's own checks: what a stopped proxy refuses and what it still takes, the ranges of the
// settings, that a refused request leaves nothing behind (no function kept, no count), and that
// the first start alone lets a recording end with its result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/fresh_process.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_poll_callback.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsg/proxy/ptt_report_channel.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_main_thread.h"
#include "voicemsgmanager/ptt_manager.h"

namespace {

using nskyz::av::AVPTTProxy;
using nskyz::av::HPollCallback;

// These empty completions go where a test looks only at the return code or at the number of
// functions kept, so nothing they receive matters.
void NoRecord(int, const char*) {}
void NoPlay(int, const char*) {}
void NoUpload(int, const char*, const char*) {}
void NoTranslate(int, const char*) {}
void NoTts(int, bool, const char*) {}

// What the service requests' functions received, in order.
std::vector<std::string> g_results;
// Each recording completion flattens its arguments into one line, so a test can compare a whole
// result with a string. The brackets make an empty argument visible, as in "download 1004 [] []
// []". Appending a const char* to a std::string needs a non-null pointer, so the completions must
// be handed "" rather than null.
void Uploaded(int code, const char* path, const char* id) {
  g_results.push_back("upload " + std::to_string(code) + " [" + path + "] [" + id + "]");
}
void Downloaded(int code, const char* path, const char* id, const char* audit) {
  g_results.push_back("download " + std::to_string(code) + " [" + path + "] [" + id + "] [" + audit + "]");
}
void Converted(int code, const char* id, const char* text, const char* audit, const char* target) {
  g_results.push_back("speech " + std::to_string(code) + " [" + id + "] [" + text + "] [" + audit + "] [" +
                      target + "]");
}
// The stored flag lands between the code and the id, so a match on the prefix "tts 32774 " holds
// with or without it, while the trailing space keeps out a longer number.
void Spoken(int code, bool stored, const char* id) {
  g_results.push_back("tts " + std::to_string(code) + (stored ? " stored" : "") + " [" + id + "]");
}

// Every test here begins with the proxy stopped, and those that need it running call start()
// themselves.
class PTTProxyChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ptt_proxy_test::ReportChannel::Install();
    m_ptt->stop();
  }
  // The stop comes before the flush, so that work it leaves on the worker is covered too and does
  // not run into the next test.
  void TearDown() override {
    m_ptt->stop();
    kyz_test::FlushWorker();
  }
  // The proxy is one object for the whole process, so a setting changed by one test can be seen by
  // the next unless it is put back. This initializer runs when the fixture is built, before SetUp.
  AVPTTProxy* m_ptt = AVPTTProxy::GetInstance();
};

TEST_F(PTTProxyChecksTest, AStoppedProxyRefusesTheRequestsAndTakesTheSettings) {
  // The counts are baselines, not assumed to be zero, because the callback object is shared by the
  // process. If StartRecording kept its function before checking that the proxy runs, the record
  // count would end one higher.
  const size_t records = HPollCallback::GetInstance()->record.Pending();
  const size_t plays = HPollCallback::GetInstance()->play.Pending();
  // The lambdas run only in the loop below, and the name beside each tells which call failed. The
  // stopped state has to be checked before the arguments: a running proxy answers 0 to a download
  // with an empty first argument and reports 1004 through the completion, whereas here the return
  // code itself must be the refusal.
  const std::vector<std::pair<const char*, std::function<int()>>> refused = {
      {"StartRecording", [this] { return m_ptt->StartRecording("a.silk", &NoRecord); }},
      {"StopRecording", [this] { return m_ptt->StopRecording(); }},
      {"CancelRecording", [this] { return m_ptt->CancelRecording(); }},
      {"PauseRecording", [this] { return m_ptt->PauseRecording(); }},
      {"ResumeRecording", [this] { return m_ptt->ResumeRecording(); }},
      {"PlayRecordedFile", [this] { return m_ptt->PlayRecordedFile("a.silk", 0, &NoPlay); }},
      {"StopPlayFile", [this] { return m_ptt->StopPlayFile(); }},
      {"SetMaxMessageLength", [this] { return m_ptt->SetMaxMessageLength(5000); }},
      {"SetMinRecordTime", [this] { return m_ptt->SetMinRecordTime(500); }},
      {"SetStreamingRecTimeOut", [this] { return m_ptt->SetStreamingRecTimeOut(10); }},
      {"SetRecordingGain", [this] { return m_ptt->SetRecordingGain(50); }},
      {"SetPlayingGain", [this] { return m_ptt->SetPlayingGain(50); }},
      {"UploadRecordedFile", [this] { return m_ptt->UploadRecordedFile("a.silk", &NoUpload); }},
      {"DownloadRecordedFile", [this] { return m_ptt->DownloadRecordedFile("", "", &Downloaded); }},
      {"SpeechToText", [this] { return m_ptt->SpeechToText("", nullptr, nullptr, &Converted); }},
      {"TranslateText", [this] { return m_ptt->TranslateText("hi", nullptr, "en", &NoTranslate); }},
      {"TextToSpeech", [this] { return m_ptt->TextToSpeech("hi", nullptr, "en-US", 1.0f, &NoTts); }},
  };
  for (const auto& [name, call] : refused) EXPECT_EQ(call(), nskyz::av::AV_ERR_CONTEXT_NOT_START) << name;
  // The getters and the file facts answer 0: never a code a caller would read as a value.
  const std::vector<std::pair<const char*, std::function<int()>>> zero = {
      {"GetRecordingLevel", [this] { return m_ptt->GetRecordingLevel(); }},
      {"GetRecordingGain", [this] { return m_ptt->GetRecordingGain(); }},
      {"GetPlayingLevel", [this] { return m_ptt->GetPlayingLevel(); }},
      {"GetPlayingGain", [this] { return m_ptt->GetPlayingGain(); }},
      {"GetFileSize", [this] { return m_ptt->GetFileSize("a.silk"); }},
      {"GetVoiceFileDuration", [this] { return m_ptt->GetVoiceFileDuration("a.silk"); }},
  };
  for (const auto& [name, call] : zero) EXPECT_EQ(call(), 0) << name;
  EXPECT_FALSE(m_ptt->IsRecordingState());
  EXPECT_FALSE(m_ptt->IsPlayingState());
  EXPECT_EQ(HPollCallback::GetInstance()->record.Pending(), records) << "a refused request keeps no function";
  EXPECT_EQ(HPollCallback::GetInstance()->play.Pending(), plays);

  const std::vector<std::pair<const char*, std::function<int()>>> taken = {
      {"SetAppInfo", [this] { return m_ptt->SetAppInfo("1400", "u"); }},
      {"ApplyAuthBuffer", [this] { return m_ptt->ApplyAuthBuffer("abc", 3); }},
      {"SetAudioCategory", [this] { return m_ptt->SetAudioCategory(1); }},
      {"SetPTTSourceLanguage", [this] { return m_ptt->SetPTTSourceLanguage("en-US"); }},
      {"SetPTTHotWorldList", [this] { return m_ptt->SetPTTHotWorldList("word|5"); }},
  };
  for (const auto& [name, call] : taken) EXPECT_EQ(call(), 0) << name;
  EXPECT_EQ(m_ptt->GetAudioCategory(), 1);
  // Unlike the audio category, the device type has no range check, so 7 must read back unchanged.
  m_ptt->SetPlayVoiceMessageDeviceType(7);
  EXPECT_EQ(m_ptt->GetPlayVoiceMessageDeviceType(), 7) << "any value is kept";
  // Both values go back to 0 because later tests share this proxy.
  m_ptt->SetPlayVoiceMessageDeviceType(0);
  m_ptt->SetAudioCategory(0);
}

TEST_F(PTTProxyChecksTest, SettingsOutsideTheirRangesAreRefusedOrClamped) {
  m_ptt->start();
  // The order matters: 1 is the last category accepted before 2 and -1 are refused. A refusal that
  // reset the category to 0 would then show in the next check.
  for (const auto& [category, code] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1004}, {-1, 1004}})
    EXPECT_EQ(m_ptt->SetAudioCategory(category), code) << category;
  EXPECT_EQ(m_ptt->GetAudioCategory(), 1) << "the refusals kept the last category";
  m_ptt->SetAudioCategory(0);
  EXPECT_EQ(m_ptt->SetPTTHotWorldList(nullptr), nskyz::av::AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(m_ptt->SetMinRecordTime(-5), 0);
  EXPECT_EQ(m_ptt->SetMinRecordTime(200000), 0);
  // Gains are clamped to 0 to 200 instead of refused: -3 reads back as 0 and 250 as 200. The
  // setter answers 0 both times, so only the getter reveals the clamp.
  EXPECT_EQ(m_ptt->SetRecordingGain(-3), 0);
  EXPECT_EQ(m_ptt->GetRecordingGain(), 0);
  EXPECT_EQ(m_ptt->SetRecordingGain(250), 0);
  EXPECT_EQ(m_ptt->GetRecordingGain(), 200);
  m_ptt->SetMinRecordTime(1000);

  // Voice types: 0 to 12, and none but 0 without the voice changer; a refusal keeps nothing.
  const size_t plays = HPollCallback::GetInstance()->play.Pending();
  // 13 and -1 sit just outside the two ends of the range. Type 5 is inside it, so it passes the
  // range check and gets the different code for the missing voice changer.
  EXPECT_EQ(m_ptt->PlayRecordedFile("a.silk", 13, &NoPlay), nskyz::av::AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(m_ptt->PlayRecordedFile("a.silk", -1, &NoPlay), nskyz::av::AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(m_ptt->PlayRecordedFile("a.silk", 5, &NoPlay), nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE);
  EXPECT_FALSE(m_ptt->IsPlayingState());
  EXPECT_EQ(HPollCallback::GetInstance()->play.Pending(), plays);

  // The stop puts both gains back whatever thread it runs on.
  m_ptt->SetPlayingGain(30);
  // By now the recording gain is 200 and the playing gain 30, so neither can pass for the default
  // of 100. The join makes the stop complete before the restart, which is needed because a stopped
  // proxy answers 0 for both gains.
  std::thread([this] { m_ptt->stop(); }).join();
  m_ptt->start();
  EXPECT_EQ(m_ptt->GetRecordingGain(), 100);
  EXPECT_EQ(m_ptt->GetPlayingGain(), 100);
}

}  // namespace

namespace {

// -1 means that no result has come yet, so it has to be set again before each recording whose
// result is awaited.
std::atomic<int> g_recorded{-1};
void Recorded(int code, const char*) { g_recorded = code; }

// Posts a marker to the voice thread and waits for it, so that tasks queued earlier have had their
// turn. False means the post was refused or the marker did not run within 20 seconds.
bool DrainVoice() {
  std::promise<void> done;
  if (!nskyz::av::VoiceThreadHelper::thread()->Post([&] { done.set_value(); })) return false;
  return done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// Does the same for the shared worker with an empty function. Callers drain the worker first and
// the voice thread second, so that whatever a worker task hands to the voice thread is waited for
// as well.
bool DrainWorker() {
  nskyz::av::CXPTaskShared worker(0);
  return kyz_test::RunOn(worker.GetTask(), [] {});
}

// A host that records without ever naming an account still gets its result: nothing before the
// start told the manager anything, in a process of its own.
TEST(PTTProxyFirstStart, ARecordingWithoutAnAccountStillEndsWithItsResult) {
  // The fixture is not used here, so the body does its own setup. Failures are collected in faults
  // instead of being raised by gtest macros.
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    kyz_test::InitSchedTestProcess();
    nskyz::av::MainThreadHelp::GetInstance()->InitTreadId();
    ptt_proxy_test::ReportChannel::Install();
    vad::Reset();
    // With the manual clock, audio advances only on vad::Step, so the recorded length depends on
    // the number of steps and not on the speed of the machine. A period of 320 frames at 16000 Hz
    // is 20 ms.
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(320, 16000);
    // Each device gets the tone, so the test does not depend on which one the recorder opens.
    for (AudioObjectID id : vad::DeviceIds()) vad::SetInputSine(id, 440, 8000);
    AVPTTProxy* ptt = AVPTTProxy::GetInstance();
    ptt->start();
    const std::string path = std::string(::testing::TempDir()) + "first_start.silk";
    // A 0 here says only that the request was taken. The start itself runs later on the worker,
    // hence the drains before any audio is stepped.
    faults.Check(ptt->StartRecording(path.c_str(), &Recorded) == 0, "the start was refused");
    faults.Check(DrainWorker() && DrainVoice(), "the start did not run");
    // 60 steps of 20 ms give 1.2 seconds of tone. Draining after each step lets the voice thread
    // handle one period before the next arrives.
    for (int i = 0; i < 60; ++i) {
      vad::Step(1);
      DrainVoice();
    }
    faults.Check(ptt->StopRecording() == 0, "the stop was refused");
    faults.Check(DrainWorker() && DrainVoice(), "the stop did not run");
    faults.Check(kyz_test::PollUntil([] { return g_recorded != -1; }), "no record result");
    faults.Check(g_recorded == 0, "the record result is " + std::to_string(g_recorded.load()));
    std::remove(path.c_str());
    ptt->stop();
  });
}

}  // namespace

namespace {

TEST_F(PTTProxyChecksTest, ServiceRequestsAreCheckedAndTheirRefusalsComeAtOnceOnTheMainThread) {
  m_ptt->start();
  g_results.clear();
  // No auth buffer: the manager refuses the upload, and says so through the completion at once.
  EXPECT_EQ(m_ptt->UploadRecordedFile("missing.silk", &Uploaded), 0);
  // An empty or null argument is reported through the completion while the call still returns 0.
  // The expected lines below show that the valid argument is not echoed and that null arrives as
  // an empty string.
  EXPECT_EQ(m_ptt->DownloadRecordedFile("", "here.silk", &Downloaded), 0);
  EXPECT_EQ(m_ptt->DownloadRecordedFile("https://store/f", nullptr, &Downloaded), 0);
  EXPECT_EQ(m_ptt->SpeechToText(nullptr, nullptr, nullptr, &Converted), 0);
  // Nothing has been polled yet, so four entries prove that the completions ran inside the calls.
  // It is an ASSERT because the lines below index the first four.
  ASSERT_EQ(g_results.size(), 4u) << "each before its call returned";
  // Only the leading 8 of the code is pinned, so any upload code starting with that digit passes.
  EXPECT_EQ(g_results[0].rfind("upload 8", 0), 0u) << g_results[0];
  EXPECT_EQ(g_results[1], "download 1004 [] [] []");
  EXPECT_EQ(g_results[2], "download 1004 [] [] []");
  EXPECT_EQ(g_results[3], "speech 32784 [] [] [] []");

  // The two lengths straddle the limit: 5120 characters are taken and 5121 refused. Unlike the
  // downloads above, a bad translation argument is refused by the return code. The null second
  // argument is acceptable, as the longest text is taken with it.
  const std::string longest(5120, 'a'), tooLong(5121, 'a');
  EXPECT_EQ(m_ptt->TranslateText(tooLong.c_str(), nullptr, "en", &NoTranslate), 1004);
  EXPECT_EQ(m_ptt->TranslateText("", nullptr, "en", &NoTranslate), 1004);
  EXPECT_EQ(m_ptt->TranslateText(nullptr, nullptr, "en", &NoTranslate), 1004);
  EXPECT_EQ(m_ptt->TranslateText("hi", nullptr, "", &NoTranslate), 1004);
  EXPECT_EQ(m_ptt->TranslateText("hi", nullptr, nullptr, &NoTranslate), 1004);
  EXPECT_EQ(m_ptt->TranslateText(longest.c_str(), nullptr, "en", &NoTranslate), 0);

  const std::string tts(5000, 'a'), ttsTooLong(5001, 'a');
  // The rates taken run from 0.6 to 1.5, both ends included. NAN needs its own row because every
  // ordered comparison with it is false, so a check that only looked for values below or above the
  // limits would let it through.
  const std::vector<std::pair<float, int>> rates = {{0.5f, 1004}, {0.59f, 1004}, {0.6f, 0},
                                                    {1.5f, 0},    {1.6f, 1004},  {NAN, 1004}};
  for (const auto& [rate, code] : rates) {
    EXPECT_EQ(m_ptt->TextToSpeech("hi", nullptr, "en-US", rate, &Spoken), code) << rate;
  }
  EXPECT_EQ(m_ptt->TextToSpeech(ttsTooLong.c_str(), nullptr, "en-US", 1.0f, &Spoken), 1004);
  EXPECT_EQ(m_ptt->TextToSpeech(tts.c_str(), nullptr, "en-US", 1.0f, &Spoken), 0);
  EXPECT_EQ(m_ptt->TextToSpeech("hi", nullptr, "", 1.0f, &Spoken), 1004);
  EXPECT_EQ(m_ptt->TextToSpeech("", nullptr, "en-US", 1.0f, &Spoken), 1004);
  // Without an auth buffer the speech service refuses each one taken (32774), at once.
  for (size_t i = 4; i < g_results.size(); ++i)
    EXPECT_EQ(g_results[i].rfind("tts 32774 ", 0), 0u) << g_results[i];
  // Four earlier entries plus rate 0.6, rate 1.5 and the 5000-character text make seven. A request
  // refused by its return code must therefore not call its completion as well.
  EXPECT_EQ(g_results.size(), 7u) << "the three text-to-speech requests taken";
  kyz_test::PollAll();
}

// Records a second of the virtual microphone's tone to the path and stops; the record result, -1
// when none came.
int RecordASecond(AVPTTProxy* ptt, const std::string& path) {
  // Cleared before the start, so that an earlier recording's result cannot be taken for this one.
  g_recorded = -1;
  // -2 marks a failure around the start and -3 one around the stop, which keeps both apart from
  // the -1 of a missing result.
  if (ptt->StartRecording(path.c_str(), &Recorded) != 0 || !DrainWorker() || !DrainVoice()) return -2;
  // 50 steps make one second only if the caller has already set the manual clock and the 20 ms
  // period.
  for (int i = 0; i < 50; ++i) {
    vad::Step(1);
    DrainVoice();
  }
  if (ptt->StopRecording() != 0 || !DrainWorker() || !DrainVoice()) return -3;
  kyz_test::PollUntil([] { return g_recorded != -1; });
  return g_recorded;
}

// A cancel that comes while the start still waits for the worker drops that start: the cancel
// succeeds, no recording begins (no file, no result, the manager idle), and the next one runs.
TEST_F(PTTProxyChecksTest, ACancelBeforeTheQueuedStartRanDropsTheStart) {
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(320, 16000);
  for (AudioObjectID id : vad::DeviceIds()) vad::SetInputSine(id, 440, 8000);
  m_ptt->start();
  const std::string path = std::string(::testing::TempDir()) + "cancelled_before_start.silk";
  // A file left by an earlier run would otherwise look like a recording made by the dropped start.
  std::remove(path.c_str());
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  nskyz::av::CXPTaskShared worker(0);
  // This task holds the worker until the gate opens, so the start queued behind it cannot run
  // before the cancel. The shared future is captured by value because a plain std::future cannot
  // be copied. If a later ASSERT leaves the test early, destroying the promise also ends the wait.
  ASSERT_TRUE(nskyz::av::PostToTask(worker.GetTask(), [gate] { gate.wait(); }));
  g_recorded = -1;
  ASSERT_EQ(m_ptt->StartRecording(path.c_str(), &Recorded), 0);
  // The gate is still closed, so the cancel has to return without waiting for the worker.
  EXPECT_EQ(m_ptt->CancelRecording(), 0);
  EXPECT_FALSE(m_ptt->IsRecordingState());
  // The queued start now gets its turn. Without the drains, the checks below could pass merely
  // because it had not been reached yet.
  open.set_value();
  ASSERT_TRUE(DrainWorker() && DrainVoice());
  // Steps 400 ms of tone, so that a recording begun by mistake would have audio to write.
  for (int i = 0; i < 20; ++i) {
    vad::Step(1);
    DrainVoice();
  }
  // Delivers any waiting result first, so that a g_recorded still at -1 means none was produced.
  kyz_test::PollAll();
  EXPECT_FALSE(nskyz::av::PTTManager::GetInstance()->IsRecording()) << "the dropped start ran";
  EXPECT_FALSE(std::ifstream(path).good()) << "a file was recorded";
  EXPECT_EQ(g_recorded, -1) << "a result came for a recording that never began";
  const std::string next = std::string(::testing::TempDir()) + "after_cancel.silk";
  // The cancel must apply to the dropped start alone and leave nothing that would stop a later
  // recording.
  EXPECT_EQ(RecordASecond(m_ptt, next), 0);
  std::remove(next.c_str());
  std::remove(path.c_str());
  vad::Reset();
}

}  // namespace
