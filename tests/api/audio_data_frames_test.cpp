// The host's audio-data callbacks in a loopback room: every data type's frames come from the running
// engine as KYZAudioFrame records on an engine thread, whole 20 ms frames in the type's format; the
// microphone's carry what the virtual microphone plays; a callback taken back gets nothing more.
// The virtual device runs in manual mode once the room is entered: the test steps its periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "api/support/host_room_env.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/sched_test_support.h"

namespace {

using hosttest::HostRoomEnv;

constexpr int kTypes = 5;
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 10000.0;

// What one data type's callback saw.
struct TypeRecord {
  std::atomic<int> frames{0};
  std::atomic<int> onMain{0};
  std::atomic<int> badFrames{0};  // a length that is not 20 ms of its own format, or no data
  std::atomic<int> wrongUser{0};
  std::mutex lock;            // guards last
  std::vector<int16_t> last;  // the latest frame of the first channel
  uint32_t rate = 0, channels = 0, bits = 0;
};

TypeRecord g_records[kTypes];

void OnFrame(AUDIO_DATA_TYPE type, nskyz::av::KYZAudioFrame* frame, void* userData) {
  if (type < 0 || type >= kTypes || !frame) return;
  TypeRecord& r = g_records[type];
  if (userData != &r) r.wrongUser++;
  if (kyz_test::OnMainThread()) r.onMain++;
  const uint32_t bytesPerSample = frame->bits / 8;
  const uint32_t expected = frame->sampleRate / 50 * frame->channelNum * bytesPerSample;
  if (!frame->data || frame->bits != 16 || frame->channelNum < 1 || frame->length == 0 ||
      frame->length != expected) {
    r.badFrames++;
  } else {
    std::lock_guard<std::mutex> g(r.lock);
    const int16_t* samples = static_cast<const int16_t*>(frame->data);
    const size_t n = frame->length / 2 / frame->channelNum;
    r.last.resize(n);
    for (size_t i = 0; i < n; ++i) r.last[i] = samples[i * frame->channelNum];
    r.rate = frame->sampleRate;
    r.channels = frame->channelNum;
    r.bits = frame->bits;
  }
  r.frames++;
}

// The device's clock back to real time before the host's room goes, whatever the test left.
struct RealTimeAtEnd {
  ~RealTimeAtEnd() { vad::SetClockMode(vad::ClockMode::kRealTime); }
};

AudioObjectID DefaultMicrophone() {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultInputName) return id;
  }
  return 0;
}

// Sign changes of a frame; a 440 Hz tone makes 17 or 18 in 20 ms.
int SignChanges(const std::vector<int16_t>& x) {
  int n = 0;
  for (size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
  return n;
}

int Peak(const std::vector<int16_t>& x) {
  int peak = 0;
  for (int16_t v : x) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

TEST(AudioDataFrames, EveryTypesFramesReachTheHostFromTheEngineUntilItsCallbackIsTakenBack) {
  for (TypeRecord& r : g_records) r.frames = r.onMain = r.badFrames = r.wrongUser = 0;
  const AudioObjectID mic = DefaultMicrophone();
  ASSERT_NE(mic, 0u);
  ASSERT_TRUE(vad::SetInputSine(mic, kToneHz, kToneAmplitude));
  HostRoomEnv env;
  RealTimeAtEnd realTime;
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter());
  IZKWAudioCtrl* audio = env.Context()->GetAudioCtrl();
  for (int t = 0; t < kTypes; ++t)
    ASSERT_EQ(ZKWSetAudioDataCallback(static_cast<AUDIO_DATA_TYPE>(t), &OnFrame, &g_records[t]), 0) << t;
  ASSERT_EQ(audio->EnableMic(true), 0);
  ASSERT_EQ(audio->EnableSpeaker(true), 0);

  vad::SetClockMode(vad::ClockMode::kManual);
  auto stepUntil = [&](const std::function<bool()>& done) {
    return kyz_test::PollMarked([&] {
      kyz_test::FlushWorker();
      vad::Step(1);
      return done();
    });
  };
  ASSERT_TRUE(stepUntil([] {
    for (TypeRecord& r : g_records)
      if (r.frames.load() < 25) return false;
    return true;
  }));
  for (int t = 0; t < kTypes; ++t) {
    TypeRecord& r = g_records[t];
    EXPECT_EQ(r.onMain.load(), 0) << t << ": frames come on an engine thread";
    EXPECT_EQ(r.wrongUser.load(), 0) << t;
    std::lock_guard<std::mutex> g(r.lock);
    EXPECT_EQ(r.bits, 16u) << t;
    EXPECT_EQ(r.rate, 48000u) << t;
  }
  // The two mixing types hand the host a frame to fill, each period; the others carry the engine's
  // audio and must come in whole frames.
  for (int t : {AUDIO_DATA_TYPE_MIC, AUDIO_DATA_TYPE_SEND, AUDIO_DATA_TYPE_PLAY})
    EXPECT_EQ(g_records[t].badFrames.load(), 0) << t;
  {
    TypeRecord& r = g_records[AUDIO_DATA_TYPE_MIC];
    std::lock_guard<std::mutex> g(r.lock);
    EXPECT_GT(Peak(r.last), kToneAmplitude / 4) << "the microphone frames carry the tone";
    // 440 Hz crosses zero 17 or 18 times in 20 ms; the last frame taken can hold a transient of the
    // engine's processing that adds a crossing pair (seen once in a shuffled run); noise would
    // cross hundreds of times.
    const int changes = SignChanges(r.last);
    EXPECT_GE(changes, 16);
    EXPECT_LE(changes, 22);
  }

  // The microphone's callback taken back: the speaker's frames go on, the microphone's stop.
  ASSERT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, nullptr, nullptr), 0);
  const int micFrames = g_records[AUDIO_DATA_TYPE_MIC].frames.load();
  const int playFrames = g_records[AUDIO_DATA_TYPE_PLAY].frames.load();
  ASSERT_TRUE(stepUntil([&] { return g_records[AUDIO_DATA_TYPE_PLAY].frames.load() >= playFrames + 10; }));
  EXPECT_EQ(g_records[AUDIO_DATA_TYPE_MIC].frames.load(), micFrames);
  EXPECT_EQ(env.CountContaining("is may be wrong"), 0) << "the capture path handed on whole frames only";
  for (int t = 1; t < kTypes; ++t)
    EXPECT_EQ(ZKWSetAudioDataCallback(static_cast<AUDIO_DATA_TYPE>(t), nullptr, nullptr), 0);
  vad::SetInputSilence(mic);
}

}  // namespace
