#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/virtual_audio_device.h"

namespace {

AudioStreamBasicDescription Mono16k() {
  return {16000.0, kAudioFormatLinearPCM, kAudioFormatFlagsInt16Packed, 2, 1, 2, 1, 16, 0};
}

AudioObjectID DeviceNamed(const char* name) {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == name) return id;
  }
  return 0;
}

class AudioQueueTest : public ::testing::Test {
 protected:
  AudioQueueTest() {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(320, 16000);
  }
  ~AudioQueueTest() override { vad::Reset(); }
};

struct Captured {
  std::vector<int16_t> samples;
  std::vector<uint32_t> packets;
  std::vector<double> starts;
  bool requeue = true;
};

void OnCaptured(void* user, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp* ts,
                uint32_t packets, const void*) {
  auto* c = static_cast<Captured*>(user);
  const int16_t* s = static_cast<const int16_t*>(b->mAudioData);
  c->samples.insert(c->samples.end(), s, s + b->mAudioDataByteSize / 2);
  c->packets.push_back(packets);
  c->starts.push_back(ts->sampleTime);
  if (c->requeue) AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

TEST_F(AudioQueueTest, InputFillsEnqueuedBuffersInOrderAcrossPeriods) {
  std::vector<int16_t> mic(16000);
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(i);
  ASSERT_TRUE(vad::SetInputMemory(DeviceNamed(vad::kDefaultInputName), mic.data(), mic.size(), 1, false));
  Captured got;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  ASSERT_EQ(0, AudioQueueNewInput(&f, &OnCaptured, &got, nullptr, 0, &q));
  for (int i = 0; i < 2; ++i) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(0, AudioQueueAllocateBuffer(q, 960, &b));  // one and a half periods
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  uint32_t running = 0, size = 4;
  ASSERT_EQ(0, AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size));
  EXPECT_EQ(1u, running);
  ASSERT_TRUE(vad::Step(6));  // 1920 samples: four buffers
  ASSERT_EQ(4u, got.packets.size());
  EXPECT_EQ(std::vector<int16_t>(mic.begin(), mic.begin() + 1920), got.samples);
  EXPECT_EQ((std::vector<uint32_t>{480, 480, 480, 480}), got.packets);
  EXPECT_EQ((std::vector<double>{0, 480, 960, 1440}), got.starts);
  // A paused queue captures nothing; a flush hands over the part buffer.
  ASSERT_EQ(0, AudioQueuePause(q));
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(4u, got.packets.size());
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  ASSERT_TRUE(vad::Step(1));
  ASSERT_EQ(0, AudioQueueFlush(q));
  ASSERT_EQ(5u, got.packets.size());
  EXPECT_EQ(320u, got.packets.back());
  EXPECT_EQ(0, AudioQueueStop(q, true));
  EXPECT_EQ(0, AudioQueueDispose(q, true));
}

// A flush while a period is handing a full buffer to the loop: the part buffer follows it, so the
// recording keeps its order. The period's hand-over is held until the flush has handed its buffer
// (which it must not) or has had a second to.
TEST_F(AudioQueueTest, AFlushNeverOvertakesAFullBufferOnItsWayToTheLoop) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::function<void()>> handed;
  bool holdNext = false, held = false, release = false;
  Captured got;
  got.requeue = false;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  ASSERT_EQ(0, AudioQueueNewInput(
                   &f, &OnCaptured, &got,
                   [&](std::function<void()> task) {
                     std::unique_lock<std::mutex> hold(m);
                     if (holdNext) {
                       holdNext = false;
                       held = true;
                       cv.notify_all();
                       cv.wait(hold, [&] { return release; });
                     }
                     handed.push_back(std::move(task));
                     cv.notify_all();
                   },
                   0, &q));
  std::vector<int16_t> mic(16000);
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(i);
  ASSERT_TRUE(vad::SetInputMemory(DeviceNamed(vad::kDefaultInputName), mic.data(), mic.size(), 1, false));
  const uint32_t sizes[] = {640, 960, 960};  // one period, then one and a half twice
  for (uint32_t size : sizes) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(0, AudioQueueAllocateBuffer(q, size, &b));
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  ASSERT_TRUE(vad::Step(2));  // the first buffer full, the second two thirds
  ASSERT_EQ(1u, handed.size());
  holdNext = true;
  std::thread period([] { vad::Step(1); });  // fills the second, starts the third
  {
    std::unique_lock<std::mutex> hold(m);
    ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(20), [&] { return held; }));
  }
  std::thread flush([q] { AudioQueueFlush(q); });
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait_for(hold, std::chrono::seconds(1), [&] { return handed.size() == 2; });
    release = true;
    cv.notify_all();
  }
  period.join();
  flush.join();
  ASSERT_EQ(3u, handed.size());
  for (auto& task : handed) task();
  EXPECT_EQ((std::vector<uint32_t>{320, 480, 160}), got.packets);
  EXPECT_EQ(std::vector<int16_t>(mic.begin(), mic.begin() + 960), got.samples);
  EXPECT_EQ((std::vector<double>{0, 320, 800}), got.starts);
  ASSERT_EQ(0, AudioQueueDispose(q, true));
}

struct Played {
  std::vector<AudioQueueBufferRef> returned;
  std::vector<uint32_t> runningSeen;
};

void OnPlayed(void* user, AudioQueueRef, AudioQueueBufferRef b) {
  static_cast<Played*>(user)->returned.push_back(b);
}

void OnRunning(void* user, AudioQueueRef q, uint32_t) {
  uint32_t running = 9, size = 4;
  AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size);
  static_cast<Played*>(user)->runningSeen.push_back(running);
}

TEST_F(AudioQueueTest, OutputPlaysBuffersHandsThemBackAndStopsAfterThemWhenAsked) {
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  ASSERT_TRUE(vad::SetOutputMemory(speaker, 16000));
  Played played;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  ASSERT_EQ(0, AudioQueueNewOutput(&f, &OnPlayed, &played, nullptr, 0, &q));
  ASSERT_EQ(0, AudioQueueAddPropertyListener(q, kAudioQueueProperty_IsRunning, &OnRunning, &played));
  std::vector<AudioQueueBufferRef> buffers(2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, AudioQueueAllocateBuffer(q, 800, &buffers[i]));
    int16_t* s = static_cast<int16_t*>(buffers[i]->mAudioData);
    for (int k = 0; k < 400; ++k) s[k] = static_cast<int16_t>(1000 * i + k);
    buffers[i]->mAudioDataByteSize = 800;
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, buffers[i], 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  ASSERT_EQ(0, AudioQueueStop(q, false));  // after the queued buffers
  ASSERT_TRUE(vad::Step(4));
  EXPECT_EQ(buffers, played.returned);
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), played.runningSeen);
  // The unit stops in the period that played the last buffer: three periods reached the speaker.
  std::vector<int16_t> out(2 * 1280);
  ASSERT_EQ(960u, vad::ReadOutputMemory(speaker, out.data(), 1280));
  for (int k = 0; k < 800; ++k) {
    const int16_t want = static_cast<int16_t>(k < 400 ? k : 1000 + k - 400);
    ASSERT_EQ(want, out[2 * k]) << k;  // the mono queue on both speaker channels
    ASSERT_EQ(want, out[2 * k + 1]) << k;
  }
  for (int k = 800; k < 960; ++k) ASSERT_EQ(0, out[2 * k]) << k;
  AudioTimeStamp t{};
  ASSERT_EQ(0, AudioQueueGetCurrentTime(q, &t));
  EXPECT_EQ(800.0, t.sampleTime);
  EXPECT_EQ(0, AudioQueueDispose(q, true));
}

TEST_F(AudioQueueTest, CallbacksGoThroughTheLoopAndDieWithTheQueue) {
  std::vector<std::function<void()>> pending;
  Captured got;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  ASSERT_EQ(0, AudioQueueNewInput(
                   &f, &OnCaptured, &got,
                   [&](std::function<void()> task) { pending.push_back(std::move(task)); }, 0, &q));
  AudioQueueBufferRef b = nullptr;
  ASSERT_EQ(0, AudioQueueAllocateBuffer(q, 640, &b));
  ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  ASSERT_TRUE(vad::Step(1));
  EXPECT_TRUE(got.packets.empty()) << "nothing runs on the clock's thread";
  ASSERT_EQ(1u, pending.size());
  pending[0]();
  EXPECT_EQ(1u, got.packets.size());
  ASSERT_TRUE(vad::Step(1));
  ASSERT_EQ(2u, pending.size());
  ASSERT_EQ(0, AudioQueueDispose(q, true));
  pending[1]();
  EXPECT_EQ(1u, got.packets.size()) << "a task handed out before the dispose does nothing";
}

TEST_F(AudioQueueTest, ScriptedFailuresAndRefusals) {
  const AudioStreamBasicDescription f = Mono16k();
  AudioQueueRef q = nullptr;
  AudioStreamBasicDescription stereoFloat = f;
  stereoFloat.formatFlags = kAudioFormatFlagsFloatPacked;
  EXPECT_EQ(kAudioStatusUnsupportedFormat,
            AudioQueueNewInput(&stereoFloat, &OnCaptured, nullptr, nullptr, 0, &q));
  vad::FailOperation("AudioQueueNewInput", -66680, 1);
  EXPECT_EQ(-66680, AudioQueueNewInput(&f, &OnCaptured, nullptr, nullptr, 0, &q));
  Captured got;
  ASSERT_EQ(0, AudioQueueNewInput(&f, &OnCaptured, &got, nullptr, 0, &q));
  vad::FailOperation("AudioQueueAllocateBuffer", -66681, 1);
  AudioQueueBufferRef b = nullptr;
  EXPECT_EQ(-66681, AudioQueueAllocateBuffer(q, 640, &b));
  ASSERT_EQ(0, AudioQueueAllocateBuffer(q, 640, &b));
  vad::FailOperation("AudioQueueEnqueueBuffer", -66682, 1);
  EXPECT_EQ(-66682, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  EXPECT_EQ(kAudioStatusIllegalOperation, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  vad::FailOperation("AudioQueueStart", -66683, 1);
  EXPECT_EQ(-66683, AudioQueueStart(q, nullptr));
  vad::FailOperation("AudioQueuePause", -66684, 1);
  EXPECT_EQ(-66684, AudioQueuePause(q));
  EXPECT_EQ(0, AudioQueueDispose(q, true));
}

}  // namespace
