// The speaker age detector end to end: the microphone through the engine's data observer into the
// detector, the detection on the worker task over a scripted inference library, and the verdict on
// the main thread; beside it, the front end's features and voice selection against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "age/age_audio_logic.h"
#include "age/age_detect_impl.h"
#include "age/av_audio_age_detected.h"
#include "age/support/mic_observer.h"
#include "age/support/oracle.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/ring/ring_buffer.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/age/fake_hjt_core.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "support/speech.h"

namespace {

using kyz_test::FakeHJTCore;
using kyz_test::FakeHJTScores;
using nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AVAgeObserverAudioLogic;
using nskyz::av::AVAudioAgeDetected;
using nskyz::av::IAVAgeAudioLogic;
using nskyz::av::IAVAgeAudioLogicSource;
using nskyz::av::IAVAgeDectionDelegate;
using Pair = std::pair<int, int>;
using Pcm = std::vector<int16_t>;

constexpr int kFrameBytes = 640;
// 300 frames of 640 bytes are 192000 bytes, the same as 96000 samples of 16 bits, or six seconds
// at 16 kHz.
constexpr int kFramesToFill = 300;
constexpr int kSixSeconds = 96000;

// Keeps each verdict as a (code, value) pair in order of arrival, so a test can check both the
// content and that nothing came twice.
class FakeDelegate : public IAVAgeDectionDelegate {
 public:
  void OnUserAgeDectionDelegate(int code, int value) override { calls.emplace_back(code, value); }
  std::vector<Pair> calls;
};

// A null logic plays the part of having no room.
struct Source : IAVAgeAudioLogicSource {
  IAVAgeAudioLogic* GetAudioLogic() override { return logic; }
  IAVAgeAudioLogic* logic = nullptr;
};

// An audio logic whose answers the test sets; frames go straight to the registered callback.
struct ScriptedLogic : IAVAgeAudioLogic {
  int SetAudioDataFormat(int type, CPYXODataInterface::audio_param* f) override {
    formatType = type;
    format = *f;
    return formatRet;
  }
  int RegAudioDataCb(int type, CPYXODataInterface::DataCallback cb, void* u, int) override {
    regType = type;
    // The callback is kept only when the scripted answer is success, so after a refused
    // registration Feed has nothing to call and gives -100.
    if (regRet == 0) {
      callback = cb;
      user = u;
    }
    return regRet;
  }
  int UnregAudioDataCb(int, CPYXODataInterface::DataCallback, int) override {
    // A refused removal leaves the callback in place, so frames could still be fed after it.
    if (unregRet == 0) callback = nullptr;
    return unregRet;
  }
  // Calls the callback directly on the test's thread and returns its answer; the buffer may have
  // any length, which lets a test send frames other than 20 ms.
  int Feed(int type, std::vector<char>& frame) {
    if (!callback) return -100;
    int length = static_cast<int>(frame.size());
    CPYXODataInterface::audio_param f{16000, 1, 16};
    CPYXODataInterface::usr_data u{user, 0, 0};
    return callback(type, frame.data(), &length, &f, &u);
  }
  int formatRet = 0, regRet = 0, unregRet = 0;
  int formatType = -1, regType = -1;
  CPYXODataInterface::audio_param format{0, 0, 0};
  CPYXODataInterface::DataCallback callback = nullptr;
  void* user = nullptr;
};

// The worker task, flushed only once it runs.
void FlushWorker() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return;
  nskyz::av::CXPTaskBase* task = nullptr;
  if (schedule->GetWorkTask(&task)) {
    if (task->IsStarted()) kyz_test::FlushTask(task);
    task->Release();
  }
  schedule->Release();
}

// Work passes between the main thread and the worker, and a task run on one may post to the other.
// Each round drains the main thread and then the worker, so a short chain of such posts is
// finished after three.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    kyz_test::PollAll();
    FlushWorker();
  }
}

// n samples of 16 kHz speech (espeak-ng through sox), the sentence repeated as needed.
Pcm Speech(size_t n, size_t offset = 0) {
  // The index wraps around, so n may exceed the sentence; when no speech could be made the result
  // stays all zeros.
  const Pcm& s =
      kyz_test::SpokenText("The quick brown fox jumps over the lazy dog near the river bank.", "en", 16000);
  Pcm out(n);
  for (size_t i = 0; i < n && !s.empty(); ++i) out[i] = s[(offset + i) % s.size()];
  return out;
}

// Pink noise loud enough that every 20 ms frame counts as voiced.
Pcm VoicedNoise(size_t n) {
  Pcm noise = kyz_test::PinkNoise(n, 16000);
  for (auto& v : noise) v = static_cast<int16_t>(v / 8);
  return noise;
}

std::vector<double> AsDoubles(const Pcm& pcm) { return std::vector<double>(pcm.begin(), pcm.end()); }

// Puts the process-wide detector over a scripted library and a hand-fed microphone. The detector
// outlives each test, so SetUp binds the library and sets source and model paths anew, and
// TearDown has to leave it disabled and without a source.
class AgeDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    FakeHJTCore::Get().Reset();
    FakeHJTCore::Get().Register();
    // The fake library must be registered before this, since binding looks up its entry points.
    ASSERT_TRUE(Detector()->RebindLibraryForTest());
    m_observer = std::make_unique<age_test::MicObserver>();
    m_observerLogic = std::make_unique<AVAgeObserverAudioLogic>(m_observer.get());
    m_source.logic = m_observerLogic.get();
    Detector()->SetAudioLogicSource(&m_source);
    Detector()->SetModelPath("first.model", "second.model");
    m_delegate = new FakeDelegate();
  }
  void TearDown() override {
    // A test may end while a model run is still held; without this the worker would stay blocked
    // and Settle would wait on it.
    FakeHJTCore::Get().ReleaseRun();
    Settle();
    // The source may still point at a ScriptedLogic local to the test body, which is gone by now,
    // or at null. Disabling needs a live logic to unregister from, so the observer's is put back
    // first.
    m_source.logic = m_observerLogic.get();
    Detector()->EnableAgeDectection(false, nullptr);
    Detector()->SetAudioLogicSource(nullptr);
    FakeHJTCore::Get().Unregister();
    m_observer.reset();
    // Given up last, after detection is off and no verdict can be on its way to it.
    m_delegate->Release();
  }
  static AVAudioAgeDetected* Detector() { return AVAudioAgeDetected::GetInstance(); }

  // One 20 ms frame through the observer's microphone source to its callbacks.
  void FeedFrame(const int16_t* samples) { ASSERT_TRUE(m_observer->FeedMic(samples)); }
  // Six seconds fill the buffer; the next frame starts the detection, whose verdict is awaited.
  Pair Detect(const Pcm& sixSeconds) {
    EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
    for (int f = 0; f < kFramesToFill; ++f) FeedFrame(&sixSeconds[static_cast<size_t>(320 * f)]);
    EXPECT_EQ(Detector()->GetBufferedBytes(), AVAudioAgeDetected::kRingBytes);
    EXPECT_EQ(Detector()->GetStatus(), 0);
    // This frame only triggers the detection. It is loud, so if it were analysed as well, the
    // all-silent case would find voice and no longer report its absence.
    const Pcm extra(320, 12000);
    FeedFrame(extra.data());
    EXPECT_EQ(Detector()->GetStatus(), 1);
    EXPECT_TRUE(kyz_test::PollUntil([&] { return !m_delegate->calls.empty(); }));
    Settle();
    return m_delegate->calls.empty() ? Pair{-1, -1} : m_delegate->calls.back();
  }
  // Runs the same front end on a window chosen by the oracle, which gives the block the model
  // should have received.
  std::vector<float> Features(const std::vector<double>& window) {
    std::vector<float> in(window.begin(), window.end());
    std::vector<float> out(kAgeFeatureValues);
    EXPECT_EQ(AgeDetectPreprocess(in.data(), static_cast<int>(in.size()), out.data()), 1);
    return out;
  }

  kyz_test::LogFileCapture m_log{"age"};
  std::unique_ptr<age_test::MicObserver> m_observer;
  std::unique_ptr<AVAgeObserverAudioLogic> m_observerLogic;
  Source m_source;
  FakeDelegate* m_delegate = nullptr;
};

TEST_F(AgeDetection, EnablingNeedsARoomFirstThenTheLibrary) {
  m_source.logic = nullptr;
  FakeHJTCore::Get().Unregister();
  ASSERT_FALSE(Detector()->RebindLibraryForTest());
  // The library is missing here too, yet the room error comes back, which fixes the order of the
  // two checks.
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_NE(m_log.Text().find("get audio logic failed."), std::string::npos);
  m_source.logic = m_observerLogic.get();
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), AV_ERR_PLUGIN_NOT_AVAILABLE);
  // Without the library even disabling is refused with the plugin error.
  EXPECT_EQ(Detector()->EnableAgeDectection(false, nullptr), AV_ERR_PLUGIN_NOT_AVAILABLE);
  // Every one of the 49 entry points must bind.
  for (const char* missing : {"HJTGetVersion", "HJTModelEngineDoProcess", "HJTModelDescAddLayerWithBin"}) {
    // Registers the library with one entry point left out; a single missing name must make the
    // whole binding fail.
    FakeHJTCore::Get().Register(missing);
    EXPECT_FALSE(Detector()->RebindLibraryForTest()) << missing;
    EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), AV_ERR_PLUGIN_NOT_AVAILABLE) << missing;
  }
  FakeHJTCore::Get().Register();
  ASSERT_TRUE(Detector()->RebindLibraryForTest());
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
}

TEST_F(AgeDetection, TheEnginesRefusalsAreReturnedAndTheFormatIsSixteenKilohertzMono) {
  ScriptedLogic logic;
  m_source.logic = &logic;
  // The format is set before the callback is registered, so each refusal is scripted in turn and
  // its code must come back unchanged.
  logic.formatRet = 9;
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 9);
  EXPECT_NE(m_log.Text().find("SetAudioDataFormat failed."), std::string::npos);
  EXPECT_EQ(logic.formatType, 0);
  EXPECT_EQ(logic.format.nSampleRate, 16000);
  EXPECT_EQ(logic.format.nChannels, 1);
  EXPECT_EQ(logic.format.nBitsPerSample, 16);
  logic.formatRet = 0;
  logic.regRet = 8;
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 8);
  EXPECT_NE(m_log.Text().find("RegAudioDataCb failed. ret=8"), std::string::npos);
  logic.regRet = 0;
  EXPECT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
  EXPECT_EQ(logic.regType, 0);
  // The callback ignores other sources and a missing user pointer.
  std::vector<char> frame(kFrameBytes, 1);
  // Type 3 is accepted with 0 but adds nothing to the buffer; type 0, the one registered, does.
  EXPECT_EQ(logic.Feed(3, frame), 0);
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
  CPYXODataInterface::usr_data none{nullptr, 0, 0};
  int length = kFrameBytes;
  // Without a user pointer the static callback has no detector to pass the frame to and answers
  // -1.
  EXPECT_EQ(AVAudioAgeDetected::s_AudioDataCbForDispatcher(0, frame.data(), &length, nullptr, &none), -1);
  EXPECT_EQ(logic.Feed(0, frame), 0);
  EXPECT_EQ(Detector()->GetBufferedBytes(), static_cast<uint32_t>(kFrameBytes));
  // The buffer is emptied only when unregistering succeeds, so a refused disable keeps the 640
  // bytes already collected.
  logic.unregRet = 6;
  EXPECT_EQ(Detector()->EnableAgeDectection(false, nullptr), 6);
  EXPECT_EQ(Detector()->GetBufferedBytes(), static_cast<uint32_t>(kFrameBytes));
  logic.unregRet = 0;
  EXPECT_EQ(Detector()->EnableAgeDectection(false, nullptr), 0);
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
}

TEST_F(AgeDetection, SixSecondsOfSilenceGiveNoVoiceOnceAndDetectionSwitchesItselfOff) {
  const Pcm silence(kSixSeconds, 0);
  // Code 730004 is the delegate's form of result 4 in the log. No context or engine is left and no
  // run was made, so the model was never consulted.
  EXPECT_EQ(Detect(silence), Pair(730004, 0));
  EXPECT_EQ(m_delegate->calls.size(), 1u);
  EXPECT_EQ(FakeHJTCore::Get().runs, 0);
  EXPECT_EQ(FakeHJTCore::Get().contexts, 0);
  EXPECT_EQ(FakeHJTCore::Get().engines, 0);
  EXPECT_EQ(Detector()->GetStatus(), 0);
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
  // The callback is gone: more frames neither buffer nor detect again.
  for (int f = 0; f < 320; ++f) {
    m_observer->FeedMic(silence.data());
  }
  Settle();
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
  EXPECT_EQ(m_delegate->calls.size(), 1u);
  EXPECT_NE(m_log.Text().find("OnAgeDetected callback nResult=4, m_AgeDectectedStatus=1"), std::string::npos);
}

TEST_F(AgeDetection, AFrameThatNoLongerFitsCountsTheBufferAsFull) {
  ScriptedLogic logic;
  m_source.logic = &logic;
  ASSERT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
  std::vector<char> frame(700, 0);  // 192000 = 274 x 700 + 200
  for (int f = 0; f < 274; ++f) ASSERT_EQ(logic.Feed(0, frame), 0);
  // 191800 bytes are held and 200 are free, so the next 700-byte frame cannot go in whole and
  // counts as the trigger.
  EXPECT_EQ(Detector()->GetBufferedBytes(), 274u * 700u);
  EXPECT_EQ(Detector()->GetStatus(), 0);
  ASSERT_EQ(logic.Feed(0, frame), 0);
  EXPECT_EQ(Detector()->GetStatus(), 1);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return !m_delegate->calls.empty(); }));
  // Silent frames, but the 220 samples after the last whole 20 ms frame are kept untested and
  // tiled into a window.
  EXPECT_EQ(m_delegate->calls[0], Pair(0, 730000));
  EXPECT_EQ(FakeHJTCore::Get().runs, 1);
}

TEST_F(AgeDetection, ShortSpeechIsTiledIntoOneWindowAndItsFeaturesReachTheModel) {
  // 1.5 s of speech, then silence: the voiced frames, tiled to three seconds, make one window.
  Pcm audio(kSixSeconds, 0);
  const Pcm speech = Speech(24000);
  std::copy(speech.begin(), speech.end(), audio.begin());
  age_test::Oracle oracle;
  const size_t vad = oracle.Add("age_vad", {}, AsDoubles(audio));
  ASSERT_TRUE(oracle.Run());
  const std::vector<double>& voiced = oracle.Results()[vad];
  // The oracle's result is already tiled: 1.5 s of speech fills the 48000 samples of a
  // three-second window.
  ASSERT_EQ(voiced.size(), 48000u);

  // The middle score is the largest, so the class is 1, a child, which the delegate receives as
  // code 0 and value 730000.
  FakeHJTCore::Get().scores.assign(1, FakeHJTScores{{0.1f, 0.7f, 0.2f}});
  EXPECT_EQ(Detect(audio), Pair(0, 730000));
  FakeHJTCore& hjt = FakeHJTCore::Get();
  ASSERT_EQ(hjt.runs, 1);
  EXPECT_EQ(hjt.clears, 1);
  EXPECT_EQ(hjt.contexts, 0);
  EXPECT_EQ(hjt.engines, 0);
  const std::vector<float> want = Features(voiced);
  // Compared for exact equality, because both sides come from the same front end; one differing
  // sample in the voice selection would show here.
  EXPECT_EQ(hjt.blocks[0], want);
  EXPECT_NE(m_log.Text().find("final predict: 1, this audio come from a child!"), std::string::npos);
  EXPECT_NE(m_log.Text().find("pred_array: 0 , 1 , 0"), std::string::npos);
}

TEST_F(AgeDetection, LongerSpeechUsesOneWindowOfItsFirstVoicedSamples) {
  // 3.5 s voiced throughout (speech over quiet noise), then silence: 56000 voiced samples.
  Pcm audio(kSixSeconds, 0);
  const Pcm speech = Speech(56000);
  const Pcm noise = VoicedNoise(56000);
  for (size_t i = 0; i < 56000; ++i) {
    // The sum is formed as int and clamped before the cast, so loud speech plus noise does not
    // wrap.
    audio[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, speech[i] + noise[i])));
  }
  age_test::Oracle oracle;
  const size_t vad = oracle.Add("age_vad", {}, AsDoubles(audio));
  ASSERT_TRUE(oracle.Run());
  const std::vector<double>& voiced = oracle.Results()[vad];
  // 56000 voiced samples make one full window of 48000; the remaining 8000 are not used.
  ASSERT_EQ(voiced.size(), 56000u);
  // Equal scores for classes 0 and 1 go to class 0, an adult, reported as 730001.
  FakeHJTCore::Get().scores.assign(1, FakeHJTScores{{0.4f, 0.4f, 0.2f}});
  EXPECT_EQ(Detect(audio), Pair(0, 730001));
  ASSERT_EQ(FakeHJTCore::Get().runs, 1);
  EXPECT_EQ(FakeHJTCore::Get().blocks[0],
            Features(std::vector<double>(voiced.begin(), voiced.begin() + 48000)));
}

TEST_F(AgeDetection, WindowsVoteAndTiesGoToUncertain) {
  const Pcm noise = VoicedNoise(kSixSeconds);  // 96000 voiced samples: two windows
  // Each window votes for the class of its scores, and the votes are decided the same way. In the
  // first case the tie 0.4 to 0.4 votes for class 0 and 0.8 for class 1; the votes tie again and
  // class 0 wins. A tie for the top that includes class 2 goes to class 2.
  const struct {
    FakeHJTScores first, second;
    Pair want;
  } cases[] = {
      {{{0.4f, 0.4f, 0.2f}}, {{0.1f, 0.8f, 0.1f}}, {0, 730001}},    // votes (1, 1, 0): adult
      {{{0.3f, 0.3f, 0.3f}}, {{0.9f, 0.05f, 0.05f}}, {0, 730002}},  // votes (1, 0, 1): uncertain
      {{{0.1f, 0.8f, 0.1f}}, {{0.2f, 0.7f, 0.1f}}, {0, 730000}},    // votes (0, 2, 0): child
  };
  for (const auto& c : cases) {
    // Clears the run count as well, so the two runs expected below belong to this case alone.
    FakeHJTCore::Get().Reset();
    FakeHJTCore::Get().scores = {c.first, c.second};
    m_delegate->calls.clear();
    EXPECT_EQ(Detect(noise), c.want);
    EXPECT_EQ(FakeHJTCore::Get().runs, 2);
  }
}

TEST_F(AgeDetection, TheEngineDescriptionAndTheParameterBlock) {
  const Pcm noise = VoicedNoise(kSixSeconds);
  // No scores are scripted, so the fake's default answer decides, and it makes the verdict a
  // child.
  EXPECT_EQ(Detect(noise), Pair(0, 730000));
  FakeHJTCore& hjt = FakeHJTCore::Get();
  EXPECT_EQ(hjt.paramField1, 0);
  // The paths reach the description in the order the host gave them: the detector hands them to
  // the engine set-up swapped, and the set-up swaps them back into the description.
  EXPECT_EQ(hjt.modelFile0, "first.model");
  EXPECT_EQ(hjt.modelFile1, "second.model");
  EXPECT_EQ(hjt.inputNames, std::vector<std::string>{"Input_0_0"});
  EXPECT_EQ(hjt.outputNames, std::vector<std::string>{"Softmax_0_0"});
  EXPECT_EQ(hjt.blobAsked, "Softmax_0_0");
  EXPECT_EQ(hjt.inputDim.n, 1);
  EXPECT_EQ(hjt.inputDim.h, 188);
  EXPECT_EQ(hjt.inputDim.w, 128);
  EXPECT_EQ(hjt.inputDim.c, 1);
  EXPECT_EQ(hjt.runningMode, 1);
  EXPECT_EQ(hjt.options[0], 1);
  EXPECT_EQ(hjt.options[1], 1);
  EXPECT_EQ(hjt.options[2], 1);

  // An unsupported mode falls back to the library's default.
  hjt.Reset();
  hjt.supported = 0;
  m_delegate->calls.clear();
  // The verdict is the same as before: the missing mode changes only the setting passed on and
  // does not fail the detection.
  EXPECT_EQ(Detect(noise), Pair(0, 730000));
  EXPECT_EQ(hjt.runningMode, -1);
}

TEST_F(AgeDetection, LibraryFailuresReportAnErrorAndReleaseWhatWasMade) {
  const Pcm noise = VoicedNoise(kSixSeconds);
  // Each script breaks one library call, and runs is how many model runs are reached. Failures in
  // set-up allow none, a failing run stops after the first of the two windows, and failures in
  // release come after both.
  struct Case {
    const char* name;
    void (*script)(FakeHJTCore&);
    int runs;
  };
  const Case cases[] = {
      {"initialise", [](FakeHJTCore& f) { f.initRet = 3; }, 0},
      {"null context", [](FakeHJTCore& f) { f.nullContext = true; }, 0},
      {"mode query", [](FakeHJTCore& f) { f.supportRet = 4; }, 0},
      {"create", [](FakeHJTCore& f) { f.createRet = 5; }, 0},
      {"blob", [](FakeHJTCore& f) { f.blobRet = 6; }, 0},
      {"run", [](FakeHJTCore& f) { f.runRet = 7; }, 1},
      {"destroy", [](FakeHJTCore& f) { f.destroyRet = 8; }, 2},
      {"uninitialise", [](FakeHJTCore& f) { f.uninitRet = 9; }, 2},
  };
  for (const Case& c : cases) {
    FakeHJTCore& hjt = FakeHJTCore::Get();
    hjt.Reset();
    c.script(hjt);
    m_delegate->calls.clear();
    // The error replaces the verdict even when both windows were scored and only the release
    // failed.
    EXPECT_EQ(Detect(noise), Pair(730003, 0)) << c.name;
    EXPECT_EQ(hjt.runs, c.runs) << c.name;
    // The context goes even when the engine's release failed; a failed release is counted here as
    // gone, as the fake forgets it either way.
    EXPECT_EQ(hjt.contexts, 0) << c.name;
    EXPECT_EQ(hjt.engines, 0) << c.name;
  }
}

TEST_F(AgeDetection, DisablingDuringADetectionDropsItsResult) {
  FakeHJTCore& hjt = FakeHJTCore::Get();
  // Holding the model run keeps the worker inside the detection, so the disabling falls in the
  // middle of it every time.
  hjt.holdRuns = true;
  const Pcm noise = VoicedNoise(kSixSeconds);
  ASSERT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
  for (int f = 0; f < kFramesToFill; ++f) FeedFrame(&noise[static_cast<size_t>(320 * f)]);
  FeedFrame(&noise[0]);
  ASSERT_EQ(Detector()->GetStatus(), 1);
  // Without this wait the disabling could come before the worker has reached the model.
  ASSERT_TRUE(hjt.WaitRunStarted());
  EXPECT_EQ(Detector()->EnableAgeDectection(false, nullptr), 0);
  // The status drops at once, although the worker is still held in its run.
  EXPECT_EQ(Detector()->GetStatus(), 0);
  hjt.ReleaseRun();
  // No delegate call is expected, so the log line is the only sign that the late result reached
  // the main thread. It shows status 0, the state in which the result is dropped.
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    return m_log.Text().find("OnAgeDetected callback nResult=1, m_AgeDectectedStatus=0") != std::string::npos;
  }));
  Settle();
  EXPECT_TRUE(m_delegate->calls.empty());
  // A new enabling detects again.
  hjt.Reset();
  EXPECT_EQ(Detect(noise), Pair(0, 730000));
}

TEST_F(AgeDetection, AVerdictThatArrivesAfterTheRoomWentLeavesTheDetectorIdle) {
  FakeHJTCore& hjt = FakeHJTCore::Get();
  hjt.holdRuns = true;
  const Pcm noise = VoicedNoise(kSixSeconds);
  ASSERT_EQ(Detector()->EnableAgeDectection(true, m_delegate), 0);
  // Runs to 300 inclusive: the first 300 frames fill the buffer, and the last, wrapped round to
  // the first samples, triggers the detection.
  for (int f = 0; f <= kFramesToFill; ++f) FeedFrame(&noise[static_cast<size_t>(320 * (f % kFramesToFill))]);
  ASSERT_EQ(Detector()->GetStatus(), 1);
  ASSERT_TRUE(hjt.WaitRunStarted());
  m_source.logic = nullptr;  // the room session is released meanwhile
  hjt.ReleaseRun();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return !m_delegate->calls.empty(); }));
  Settle();
  EXPECT_EQ(m_delegate->calls, std::vector<Pair>{Pair(0, 730000)});
  // There is no logic left to unregister from, yet status and buffer must still be cleared, or the
  // detector would stay busy in the next room.
  EXPECT_EQ(Detector()->GetStatus(), 0);
  EXPECT_EQ(Detector()->GetBufferedBytes(), 0u);
  // In the next room a new enabling collects and detects again.
  m_source.logic = m_observerLogic.get();
  hjt.Reset();
  m_delegate->calls.clear();
  EXPECT_EQ(Detect(noise), Pair(0, 730000));
}

// ---- The front end on its own ----

TEST(AgeFrontEnd, FeaturesOfSpeechAndNoiseMatchTheNumpyReference) {
  const Pcm speech = Speech(48000, 3000);
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0.0, 0.1);
  std::vector<double> windows[3];
  for (int i = 0; i < 48000; ++i) {
    // Samples are scaled to the range of -1 to 1. The third window is the first rotated by 20000
    // samples, and the noise window has a standard deviation of 0.1.
    windows[0].push_back(speech[static_cast<size_t>(i)] / 32767.0);
    windows[1].push_back(gauss(random));
    windows[2].push_back(speech[static_cast<size_t>((i + 20000) % 48000)] / 32767.0);
  }
  age_test::Oracle oracle;
  for (const auto& w : windows) oracle.Add("age_features", {}, w);
  // One run answers all three requests, and the results are read back in the order they were
  // added.
  ASSERT_TRUE(oracle.Run());
  for (int k = 0; k < 3; ++k) {
    std::vector<float> in(windows[k].begin(), windows[k].end());
    std::vector<float> out(kAgeFeatureValues);
    ASSERT_EQ(AgeDetectPreprocess(in.data(), 48000, out.data()), 1);
    const std::vector<double>& want = oracle.Results()[static_cast<size_t>(k)];
    ASSERT_EQ(want.size(), out.size());
    double worst = 0.0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - want[i]));
    EXPECT_LT(worst, 1e-4) << "window " << k;
    // Band 0 is all zero weights: ln(1e-8) everywhere, which is the block's minimum.
    for (int t = 0; t < kAgeFrames; ++t) ASSERT_EQ(out[static_cast<size_t>(kAgeMelBands * t)], 0.0f);
  }
}

TEST(AgeFrontEnd, ABlockWithoutRangeGivesZerosAndBadInputIsRefused) {
  std::vector<float> zero(48000, 0.0f);
  // Filled with 5 beforehand, so the zeros found afterwards must have been written by the call. A
  // silent window gives equal values throughout, with no range to scale by.
  std::vector<float> out(kAgeFeatureValues, 5.0f);
  ASSERT_EQ(AgeDetectPreprocess(zero.data(), 48000, out.data()), 1);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  std::vector<float> big(kAgeMaxWindowSamples + 1, 0.0f);
  EXPECT_EQ(AgeDetectPreprocess(nullptr, 48000, out.data()), -1);
  EXPECT_EQ(AgeDetectPreprocess(zero.data(), 48000, nullptr), -1);
  EXPECT_EQ(AgeDetectPreprocess(big.data(), kAgeMaxWindowSamples + 1, out.data()), -1);
  // A null engine is refused with 5 when asked to run, while releasing a null engine or context
  // counts as success.
  EXPECT_EQ(AgeDetectRunHJTModel(nullptr, out.data(), out.data()), 5);
  EXPECT_EQ(AgeDetectEngineUninit(nullptr), 0);
  EXPECT_EQ(AgeDetectContextUninit(nullptr), 0);
}

TEST(AgeFrontEnd, VoiceSelectionKeepsLoudFramesAndTheTailAndTilesShortResults) {
  // Frames around the 0.005 RMS threshold (a constant c has RMS c / 32767), then a 100-sample tail.
  const int16_t levels[] = {0, 163, 164, 2000, 100, 30000, 165, 1};
  Pcm pcm;
  for (int16_t level : levels) pcm.insert(pcm.end(), 320, level);
  pcm.insert(pcm.end(), 100, 7);
  nskyz::av::CRingBuffer ring(192000);
  ASSERT_EQ(ring.Push(pcm.data(), static_cast<uint32_t>(2 * pcm.size())), 2 * pcm.size());
  std::vector<float> out(48000);
  const int n = AgeDetectVadProcess(&ring, out.data());
  // Selection empties the ring, the rejected frames included.
  EXPECT_EQ(ring.GetLenght(), 0u);
  age_test::Oracle oracle;
  const size_t want = oracle.Add("age_vad", {}, AsDoubles(pcm));
  ASSERT_TRUE(oracle.Run());
  // 4 x 320 + 100 = 1380 samples are kept. They are repeated 34 times, and the first 1080 once
  // more, to make 48000.
  ASSERT_EQ(n, 48000);
  ASSERT_EQ(oracle.Results()[want].size(), 48000u);
  for (int i = 0; i < n; ++i) ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], oracle.Results()[want][i]) << i;
  // 164 / 32767 is just above 0.005, 163 / 32767 just below: four frames and the tail are kept.
  EXPECT_FLOAT_EQ(out[0], 164 / 32767.0f);
  // The tail follows the four kept frames although its level of 7 is far under the limit; after
  // its 100 samples the repetition starts again at the first.
  EXPECT_FLOAT_EQ(out[4 * 320], 7 / 32767.0f);
  EXPECT_FLOAT_EQ(out[4 * 320 + 100], out[0]);

  nskyz::av::CRingBuffer silent(192000);
  // 6400 samples are exactly 20 frames, so there is no untested tail, and an empty selection gives
  // 0 instead of being tiled.
  const Pcm quiet(6400, 10);
  silent.Push(quiet.data(), 2 * 6400);
  EXPECT_EQ(AgeDetectVadProcess(&silent, out.data()), 0);
}

TEST(AgeFrontEnd, ScoresAndVotes) {
  // Covers ties for the top score: between classes 0 and 1 the answer is 0, and with class 2 among
  // the equals it is 2, also when all scores are zero.
  const struct {
    float s[3];
    int cls;
  } scores[] = {{{0.4f, 0.4f, 0.2f}, 0}, {{0.3f, 0.3f, 0.3f}, 2}, {{0.2f, 0.5f, 0.3f}, 1},
                {{0.2f, 0.4f, 0.4f}, 2}, {{0.6f, 0.1f, 0.3f}, 0}, {{0.0f, 0.0f, 0.0f}, 2}};
  for (const auto& c : scores) EXPECT_EQ(AgeDetectClassOfScores(c.s), c.cls) << c.s[0] << " " << c.s[1];
  // Vote counts follow the same tie rules as scores, and no votes at all give class 2.
  const struct {
    int counts[3];
    int cls;
  } votes[] = {{{1, 1, 0}, 0}, {{1, 0, 1}, 2}, {{0, 2, 0}, 1},
               {{0, 1, 1}, 2}, {{2, 0, 0}, 0}, {{0, 0, 0}, 2}};
  for (const auto& c : votes) EXPECT_EQ(AgeDetectPredict(c.counts, 2), c.cls);
}

}  // namespace
