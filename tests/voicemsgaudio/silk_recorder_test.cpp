#include "voicemsgaudio/silk_recorder_4mac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/log_file_capture.h"
#include "voicemsgaudio/silk_codec_library.h"
#include "voicemsgaudio/voice_recorder_4mac.h"

namespace {

using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AV_ERR_VOICE_RECORD_NOT_START;
using nskyz::av::SilkRecorder4Mac;
using nskyz::av::VoiceThread;

// Not SILK: a "packet" is the frame's peak as two bytes and its first sample, so records can be
// followed back to the captured frames.
class PeakCodec : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t* s, int32_t n, uint8_t* out,
             int32_t* bytes) override {
    int peak = 0;
    // Widening to int before abs keeps -32768 valid: its magnitude 32768 does not fit an int16_t
    // but does fit the unsigned value stored below.
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    const uint16_t p = static_cast<uint16_t>(std::min(peak, 65535));
    std::memcpy(out, &p, 2);
    // The packet is peak in bytes 0-1 and first sample in bytes 2-3. A delivered record has a
    // two-byte length in front, so the tests find the peak at offset 2 and the sample at offset 4.
    std::memcpy(out + 2, &s[0], 2);
    *bytes = 4;
    return 0;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitDecoder(void*) override { return 0; }
  // Recording has no use for decoding, so a call here fails.
  int Decode(void*, SilkDecControl*, int32_t, const uint8_t*, int32_t, int16_t*, int32_t*) override {
    return -1;
  }
  int Decode_GetError(void*) override { return 0; }
};

// Everything it hears, in order; events arrive on the voice thread, errors through the main queue.
class Events : public nskyz::av::silk4MacRecorderDelegate {
 public:
  void onRecordError(int code) override { Add("error " + std::to_string(code)); }
  void onRecorderFinishi(bool timedOut) override { Add(timedOut ? "finish timeout" : "finish"); }
  void onRecordTimeUpdate(float seconds) override {
    std::lock_guard<std::mutex> hold(lock);
    // The callback brings the time added since the last one, not a running total, hence the sum.
    time += seconds;
  }
  void onReceiveRecordData(const void* data, int length) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> hold(lock);
    // The bytes are copied so that the record outlives the callback's pointer.
    records.emplace_back(p, p + length);
    log.push_back("record");
  }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> hold(lock);
    log.push_back(e);
  }
  // Guards the fields below, written on the voice thread and read by the test thread.
  std::mutex lock;
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  double time = 0;
};

class SilkRecorderTest : public ::testing::Test {
 protected:
  SilkRecorderTest() : m_capture("silk_recorder"), m_thread(std::make_shared<VoiceThread>()) {
    SetSilkCodecLibrary(&m_codec);
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(320, 16000);
    m_mic = MicId();
  }
  ~SilkRecorderTest() override {
    // A test's recorder is a local of the test body, so it is already destroyed when the codec and
    // the thread are taken away here.
    SetSilkCodecLibrary(DefaultSilkCodecLibrary());
    m_thread.reset();
    vad::Reset();
  }
  static AudioObjectID MicId() {
    for (AudioObjectID id : vad::DeviceIds()) {
      vad::DeviceInfo info;
      // Devices are picked by name because the identifiers are not known beforehand.
      if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultInputName) return id;
    }
    return 0;
  }
  // Runs after everything posted to the voice thread so far.
  void Drain() {
    std::promise<void> done;
    ASSERT_TRUE(m_thread->Post([&] { done.set_value(); }));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
  }
  // The main thread's queue: errors wait here until the test runs them.
  SilkRecorder4Mac::MainPoster ToMain() {
    return [this](std::function<void()> task) {
      std::lock_guard<std::mutex> hold(m_mainLock);
      m_main.push_back(std::move(task));
    };
  }
  void RunMain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(m_mainLock);
      tasks.swap(m_main);
    }
    for (auto& t : tasks) t();
  }
  void Steps(uint32_t periods) {
    ASSERT_TRUE(vad::Step(periods));
    Drain();
  }

  kyz_test::LogFileCapture m_capture;
  PeakCodec m_codec;
  std::shared_ptr<VoiceThread> m_thread;
  AudioObjectID m_mic = 0;
  std::mutex m_mainLock;
  std::vector<std::function<void()>> m_main;
};

// A 400 Hz tone at 16 kHz has 40 samples a period. A 320-sample frame thus holds eight whole
// periods and reaches the full amplitude, which makes the expected peak of a frame equal to the
// amplitude.
std::vector<int16_t> Sine(size_t n, double amplitude) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 400 * i / 16000.0)));
  return s;
}

TEST(VoiceRecorderBuffersTest, FourHalfSecondBuffersAndACapAtTwoSeconds) {
  // The null poster suffices, as neither recorder in this test gets as far as running.
  nskyz::av::CVoiceRecorder4Mac recorder(16000, 0, nullptr);
  EXPECT_EQ(4u, recorder.bufferCount());
  // Half a second at 16 kHz is 8000 samples of two bytes, so 16000 bytes; four such buffers hold 2
  // s.
  EXPECT_EQ(16000u, recorder.bufferBytes());
  // 3 s is cut to 2 s and put in one buffer: 2 * 16000 samples * 2 bytes = 64000.
  recorder.setRecorderCacheTime(3.0f);
  EXPECT_EQ(1u, recorder.bufferCount());
  EXPECT_EQ(64000u, recorder.bufferBytes());
  EXPECT_EQ(1, recorder.startRecord()) << "no data callback";
  nskyz::av::CVoiceRecorder4Mac zero(0, 0, nullptr);
  // With a callback set, the missing-callback check passes and the zero sample rate is what gets
  // refused.
  zero.setRecordCallback([](const uint8_t*, uint32_t, uint32_t, const void*, AudioQueueRef) {});
  EXPECT_EQ(3, zero.startRecord());
}

TEST_F(SilkRecorderTest, RecordsTwentyMillisecondRecordsUntilStoppedThenFinishesOnce) {
  const std::vector<int16_t> mic = Sine(16000 * 2, 8000);
  ASSERT_TRUE(vad::SetInputMemory(m_mic, mic.data(), mic.size(), 1, false));
  Events events;
  SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
  recorder.setAgcAndNsxEnable(false);  // frames reach the encoder as captured
  ASSERT_TRUE(recorder.startRecord());
  Drain();
  // The state is read after Drain because startRecord() only queues the start on the voice thread.
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_EQ(1, vad::LiveUnitCount(AudioFourCC("ahal")));
  Steps(61);  // 1.22 s: two full buffers
  {
    std::lock_guard<std::mutex> hold(events.lock);
    // 61 periods are 19520 samples. Two full buffers take 16000 of them, which is 50 records; the
    // other 3520 sit in a buffer that has not been handed over yet.
    ASSERT_EQ(50u, events.records.size());
    EXPECT_NEAR(1.0, events.time, 1e-5);
    for (size_t i = 0; i < 50; ++i) {
      const std::vector<uint8_t>& r = events.records[i];
      // Each record starts with its packet length, 4, as two little-endian bytes.
      ASSERT_EQ((std::vector<uint8_t>{4, 0}), std::vector<uint8_t>(r.begin(), r.begin() + 2)) << i;
      int16_t first;
      std::memcpy(&first, &r[4], 2);
      ASSERT_EQ(mic[i * 320], first) << "record " << i << " is the frame captured at its place";
    }
  }
  EXPECT_NEAR(8000, recorder.recordLevel(), 2);
  recorder.stop();
  // The first Drain gets past the stop, which posts the part buffer and the stop callback behind
  // itself; the second one waits for those.
  Drain();
  Drain();
  EXPECT_FALSE(recorder.isRecording());
  // The level falls back to 0 at the stop instead of keeping the last peak.
  EXPECT_EQ(0, recorder.recordLevel());
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  std::lock_guard<std::mutex> hold(events.lock);
  ASSERT_FALSE(events.log.empty());
  EXPECT_EQ("finish", events.log.back());
  EXPECT_EQ(1, std::count(events.log.begin(), events.log.end(), "finish"));
  // The buffer the queue was still filling (0.22 s) is encoded before the finish, in its place.
  ASSERT_EQ(61u, events.records.size());
  EXPECT_NEAR(1.22, events.time, 1e-5);
  // The 3520 samples left over make 3520 / 320 = 11 records, numbers 50 to 60.
  for (size_t i = 50; i < 61; ++i) {
    int16_t first;
    std::memcpy(&first, &events.records[i][4], 2);
    EXPECT_EQ(mic[i * 320], first) << "record " << i;
  }
}

// The capture queue's callback loop run by hand, the test thread standing in for the voice thread.
TEST_F(SilkRecorderTest, AQueueStopHandsOverTheWaitingBuffersBeforeItsStopCallback) {
  const std::vector<int16_t> mic = Sine(16000, 8000);
  ASSERT_TRUE(vad::SetInputMemory(m_mic, mic.data(), mic.size(), 1, false));
  // Plays the part of the voice thread's queue: the recorder posts here, and nothing runs until
  // runLoop.
  std::deque<std::function<void()>> loop;
  auto runLoop = [&] {
    while (!loop.empty()) {
      // The task is moved out and popped before it runs, since it may push further tasks onto the
      // same deque.
      std::function<void()> task = std::move(loop.front());
      loop.pop_front();
      task();
    }
  };
  struct Heard {
    std::vector<uint32_t> lengths;  // 0: the stop callback
    std::vector<int16_t> samples;
  };
  // Builds a recorder that writes what it delivers into the given Heard; the lambdas keep that
  // pointer, so the Heard must outlive the tasks on the loop.
  auto make = [&](Heard* heard) {
    auto r = std::make_unique<nskyz::av::CVoiceRecorder4Mac>(
        16000, 0, [&](std::function<void()> task) { loop.push_back(std::move(task)); });
    r->setRecordCallback(
        [heard](const uint8_t* bytes, uint32_t length, uint32_t, const void*, AudioQueueRef) {
          heard->lengths.push_back(length);
          const int16_t* s = reinterpret_cast<const int16_t*>(bytes);
          // The length is in bytes, hence half as many samples.
          heard->samples.insert(heard->samples.end(), s, s + length / 2);
        });
    r->setRecordStopCallback([heard] { heard->lengths.push_back(0); });
    return r;
  };

  Heard heard;
  std::unique_ptr<nskyz::av::CVoiceRecorder4Mac> recorder = make(&heard);
  ASSERT_EQ(0, recorder->startRecord());
  // 30 periods are 9600 samples: 8000 fill the first buffer, which is posted, and 1600 stay in the
  // second.
  ASSERT_TRUE(vad::Step(30));  // one full buffer and 0.1 s
  ASSERT_EQ(1u, loop.size()) << "the full buffer waits on the loop";
  recorder->stopRecord();
  recorder->stopRecord();  // one stop is under way: nothing more
  EXPECT_TRUE(heard.lengths.empty()) << "the stop waits for the loop";
  runLoop();
  // The part buffer is 1600 samples, so 3200 bytes, and the 0 comes last: a client can finish its
  // work in the stop callback knowing that no data follows.
  EXPECT_EQ((std::vector<uint32_t>{16000, 3200, 0}), heard.lengths)
      << "the full buffer, the part one, the stop";
  EXPECT_EQ(std::vector<int16_t>(mic.begin(), mic.begin() + 9600), heard.samples);
  // 9600 samples / 16000 per second = 0.6 s, so the part buffer counts towards the time too.
  EXPECT_NEAR(0.6, recorder->getRecordTime(), 1e-6);
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  recorder.reset();

  // Deleted while its stop waits: what was posted finds the recorder gone and does nothing.
  Heard gone;
  recorder = make(&gone);
  ASSERT_EQ(0, recorder->startRecord());
  ASSERT_TRUE(vad::Step(30));
  recorder->stopRecord();
  // The full buffer, the part buffer and the stop callback are all waiting when the recorder is
  // deleted.
  EXPECT_EQ(3u, loop.size());
  recorder.reset();
  // The destructor releases the queue by itself; it does not depend on the loop being run.
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  runLoop();
  EXPECT_TRUE(gone.lengths.empty());
}

// Work queued on the voice thread at the stop: the capture that waits is encoded before the finish;
// a start and a stop posted meanwhile follow the finish in their order.
TEST_F(SilkRecorderTest, AStopEncodesWhatWasCapturedBeforeItAndLaterCallsWaitForItsFinish) {
  const std::vector<int16_t> mic = Sine(16000, 8000);
  ASSERT_TRUE(vad::SetInputMemory(m_mic, mic.data(), mic.size(), 1, false));
  Events events;
  SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
  recorder.setAgcAndNsxEnable(false);
  recorder.startRecord();
  Drain();
  std::promise<void> release;
  // A shared future can be copied, which the std::function holding the posted task requires.
  std::shared_future<void> released = release.get_future().share();
  // Blocks the voice thread, so the calls below queue up in a known order before any of them runs.
  ASSERT_TRUE(m_thread->Post([released] { released.wait(); }));
  recorder.stop();
  // The stop is still waiting, so the queue goes on capturing and these periods belong to the
  // first recording.
  ASSERT_TRUE(vad::Step(30));  // one full buffer and 0.1 s, handed over behind the stop
  recorder.startRecord();
  recorder.stop();
  release.set_value();
  auto finishes = [&] {
    std::lock_guard<std::mutex> hold(events.lock);
    return std::count(events.log.begin(), events.log.end(), "finish");
  };
  // A stop posts more work behind itself, so the number of round trips is not fixed; the loop
  // drains until both finishes are in, at most 20 times.
  for (int i = 0; i < 20 && (finishes() < 2 || recorder.isRecording()); ++i) Drain();
  RunMain();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  std::lock_guard<std::mutex> hold(events.lock);
  // 9600 samples / 320 = 30 records, all from the first recording. The clock does not move after
  // the second start, so that one adds just its finish.
  std::vector<std::string> expected(30, "record");
  expected.push_back("finish");
  expected.push_back("finish");
  EXPECT_EQ(expected, events.log) << "no 4099: the second start came after the first finish";
  for (size_t i = 0; i < events.records.size(); ++i) {
    int16_t first;
    std::memcpy(&first, &events.records[i][4], 2);
    EXPECT_EQ(mic[i * 320], first) << "record " << i;
  }
}

// Deleted while its stop waits, the recorder and its delegate go at once; the voice thread finishes
// the stop and releases the queue without calling either.
TEST_F(SilkRecorderTest, DeletedWhileItsStopWaitsNothingIsCalledAndTheQueueGoes) {
  // Held by pointers so that both can be deleted in the middle of the test.
  auto events = std::make_unique<Events>();
  auto recorder = std::make_unique<SilkRecorder4Mac>(events.get(), ToMain(), m_thread);
  recorder->startRecord();
  Drain();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(m_thread->Post([released] { released.wait(); }));
  recorder->stop();
  ASSERT_TRUE(vad::Step(30));
  // This start is also still waiting when the recorder goes, and must not open a new queue.
  recorder->startRecord();
  recorder.reset();
  // Delegate and recorder are gone before the voice thread is released, so the work still queued
  // there may touch neither.
  events.reset();
  release.set_value();
  for (int i = 0; i < 20 && vad::LiveUnitCount(AudioFourCC("ahal")) > 0; ++i) Drain();
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  // Anything left for the main thread must cope with the deleted recorder as well.
  RunMain();
}

TEST_F(SilkRecorderTest, GainGoesBeforeLevelAndEncoding) {
  struct Case {
    int gain;
    double amplitude;
    int level;
    int encodedPeak;
  };
  // Gain 0 silences the frame, 200 drives a peak of 16000 up to the 16-bit limit 32767, and 100
  // leaves 1000 as it was.
  for (const Case& c : {Case{0, 8000, 0, 0}, Case{200, 16000, 32767, 32767}, Case{100, 1000, 1000, 1000}}) {
    const std::vector<int16_t> mic = Sine(8000, c.amplitude);
    ASSERT_TRUE(vad::SetInputMemory(m_mic, mic.data(), mic.size(), 1, true));
    Events events;
    SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
    recorder.setRecordGain(c.gain);
    recorder.setAgcAndNsxEnable(false);
    recorder.startRecord();
    Drain();
    // 25 periods are 8000 samples, exactly one full buffer, so 25 records arrive without waiting
    // for the stop.
    Steps(25);
    recorder.stop();
    Drain();
    EXPECT_EQ(0, recorder.recordLevel());
    std::lock_guard<std::mutex> hold(events.lock);
    ASSERT_EQ(25u, events.records.size()) << c.gain;
    uint16_t peak;
    // Offset 2 steps over the record's length to the peak that the encoder saw, which shows that
    // the gain came first.
    std::memcpy(&peak, &events.records[5][2], 2);
    EXPECT_NEAR(c.encodedPeak, peak, 2) << c.gain;
  }
}

TEST_F(SilkRecorderTest, StartWhileRecordingReportsOnceAndTheFirstGoesOn) {
  Events events;
  SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
  recorder.startRecord();
  // Queued behind the first start, this one finds a recording under way and is answered with 4099.
  recorder.startRecord();
  Drain();
  EXPECT_TRUE(events.log.empty()) << "errors wait for the main thread";
  RunMain();
  EXPECT_EQ((std::vector<std::string>{"error 4099"}), events.log);
  Steps(25);
  // The refused start must not have disturbed the running queue: one full buffer still gives all
  // its records.
  EXPECT_EQ(25u, events.records.size());
  recorder.stop();
  Drain();
  recorder.stop();  // idle: only logged
  Drain();
  RunMain();
  EXPECT_EQ(1, std::count(events.log.begin(), events.log.end(), "finish"));
}

TEST_F(SilkRecorderTest, SetUpAndStartFailuresLeaveTheRecorderIdle) {
  struct Case {
    const char* name;
    const char* failing;  // null: no codec installed
    int code;
  };
  for (const Case& c : {Case{"no codec", nullptr, 4098}, Case{"queue not made", "AudioQueueNewInput", 4100},
                        Case{"buffer refused", "AudioQueueAllocateBuffer", 4100},
                        Case{"queue not started", "AudioQueueStart", 4100}}) {
    // A null name stands for the case in which the codec library is taken away; in the others the
    // codec works and one audio call fails.
    SetSilkCodecLibrary(c.failing ? &m_codec : nullptr);
    if (c.failing) vad::FailOperation(c.failing, -66680, 1);
    Events events;
    SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
    recorder.startRecord();
    Drain();
    RunMain();
    // The log holds the error and nothing else: a start that failed is not followed by a finish.
    EXPECT_EQ((std::vector<std::string>{"error " + std::to_string(c.code)}), events.log) << c.name;
    EXPECT_FALSE(recorder.isRecording()) << c.name;
    // Steps completed before the failing one are undone too, for instance the queue already made
    // when a buffer is refused.
    EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal"))) << c.name;
  }
}

TEST_F(SilkRecorderTest, PauseAndResumeCodes) {
  Events events;
  SilkRecorder4Mac recorder(&events, ToMain(), m_thread);
  EXPECT_EQ(AV_ERR_VOICE_RECORD_NOT_START, recorder.PauseRecording());
  EXPECT_EQ(AV_ERR_VOICE_RECORD_NOT_START, recorder.ResumeRecording());
  recorder.startRecord();
  Drain();
  // Resuming a running recording is refused as already in that state, like pausing a paused one
  // below.
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, recorder.ResumeRecording());
  vad::FailOperation("AudioQueuePause", -1, 1);
  // A pause that the queue refuses leaves the state at recording, which is why the next attempt
  // succeeds.
  EXPECT_EQ(AV_ERR_UNKNOWN, recorder.PauseRecording());
  EXPECT_EQ(0, recorder.PauseRecording());
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, recorder.PauseRecording());
  Steps(25);
  EXPECT_TRUE(events.records.empty()) << "a paused queue captures nothing";
  vad::FailOperation("AudioQueueStart", -1, 1);
  // Likewise a failed resume keeps the recorder paused and can be tried again.
  EXPECT_EQ(AV_ERR_UNKNOWN, recorder.ResumeRecording());
  EXPECT_EQ(0, recorder.ResumeRecording());
  Steps(25);
  // Exactly 25: the 25 periods stepped during the pause added nothing.
  EXPECT_EQ(25u, events.records.size());
  // Stopped while paused: what the part buffer took before the pause is still encoded.
  Steps(5);
  EXPECT_EQ(0, recorder.PauseRecording());
  Steps(5);
  recorder.stop();
  Drain();
  Drain();
  EXPECT_FALSE(recorder.isRecording());
  // 25 earlier records plus 5 * 320 = 1600 samples taken before the second pause, which are 5
  // more; the periods after that pause add none.
  EXPECT_EQ(30u, events.records.size());
  EXPECT_EQ("finish", events.log.back());
}

}  // namespace
