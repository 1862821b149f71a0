/*
 * Drives audio queues against a virtual device and compares what they record or play sample by
 * sample. The clock is manual, so audio moves inside vad::Step and expectations can be counted in
 * frames. A test hands known samples to the device or to the queue's buffers, enqueues the
 * buffers, starts the queue, steps the clock and then reads what the callbacks gathered in a
 * struct passed as user data. Where a loop function is given, callbacks arrive as tasks that the
 * test runs itself. The device state is shared by the process, so the fixtures reset it before and
 * after each test.
 */
#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/virtual_audio_device.h"

namespace {

// One packet is one frame of one 2-byte sample, so bytes / 2 gives samples, frames and packets
// alike: a 960-byte buffer holds 480 of each.
AudioStreamBasicDescription Mono16k() {
  return {16000.0, kAudioFormatLinearPCM, kAudioFormatFlagsInt16Packed, 2, 1, 2, 1, 16, 0};
}

// Looks a device up by its configured name, so the tests need not know the order of the ids. The
// first match wins; 0 means no match, and the callers pass it on unchecked.
AudioObjectID DeviceNamed(const char* name) {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == name) return id;
  }
  return 0;
}

// The period is 320 frames at 16 kHz, the rate of Mono16k, so a period is exactly 320 queue
// samples or 640 bytes and no rate conversion blurs the counts.
class AudioQueueTest : public ::testing::Test {
 protected:
  AudioQueueTest() {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(320, 16000);
  }
  ~AudioQueueTest() override { vad::Reset(); }
};

// Gathers what OnCaptured receives: samples runs on across buffers, while packets and starts gain
// one entry per callback. It must outlive the queue that holds its address.
struct Captured {
  std::vector<int16_t> samples;
  std::vector<uint32_t> packets;
  std::vector<double> starts;
  // With true a few buffers serve any number of periods; with false each buffer comes back once.
  bool requeue = true;
};

void OnCaptured(void* user, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp* ts,
                uint32_t packets, const void*) {
  auto* c = static_cast<Captured*>(user);
  const int16_t* s = static_cast<const int16_t*>(b->mAudioData);
  // The length comes from the filled byte size, not the capacity, so a part buffer adds just the
  // samples it holds.
  c->samples.insert(c->samples.end(), s, s + b->mAudioDataByteSize / 2);
  c->packets.push_back(packets);
  c->starts.push_back(ts->sampleTime);
  // Comes after the copy, because an enqueued buffer belongs to the queue again and may be
  // overwritten.
  if (c->requeue) AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

TEST_F(AudioQueueTest, InputFillsEnqueuedBuffersInOrderAcrossPeriods) {
  std::vector<int16_t> mic(16000);
  // A ramp below 32768 has no repeated value, so a lost, doubled or swapped sample shows up in the
  // comparison.
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(i);
  ASSERT_TRUE(vad::SetInputMemory(DeviceNamed(vad::kDefaultInputName), mic.data(), mic.size(), 1, false));
  Captured got;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  // No loop function is passed, and the test reads got straight after Step: the callbacks must
  // have run by the time it returns.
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
  // Six periods of 320 are 1920 samples, or 4 x 480. Two buffers suffice because OnCaptured
  // enqueues each again.
  ASSERT_TRUE(vad::Step(6));  // 1920 samples: four buffers
  ASSERT_EQ(4u, got.packets.size());
  EXPECT_EQ(std::vector<int16_t>(mic.begin(), mic.begin() + 1920), got.samples);
  EXPECT_EQ((std::vector<uint32_t>{480, 480, 480, 480}), got.packets);
  EXPECT_EQ((std::vector<double>{0, 480, 960, 1440}), got.starts);
  // A paused queue captures nothing; a flush hands over the part buffer.
  ASSERT_EQ(0, AudioQueuePause(q));
  // The 1920 samples ended on a buffer boundary, so no part buffer is held over the pause. The 320
  // packets flushed further down therefore come from the single period after the restart.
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
  // Guards handed and the three flags, which are shared between the test and the threads that hand
  // tasks over.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::function<void()>> handed;
  bool holdNext = false, held = false, release = false;
  Captured got;
  // Three buffers then give exactly three tasks, and their differing sizes reveal the order.
  got.requeue = false;
  AudioQueueRef q = nullptr;
  const AudioStreamBasicDescription f = Mono16k();
  ASSERT_EQ(0, AudioQueueNewInput(
                   &f, &OnCaptured, &got,
                   [&](std::function<void()> task) {
                     std::unique_lock<std::mutex> hold(m);
                     // Clearing holdNext first means one hand-over is held and later ones pass.
                     // The wait gives up the mutex, so a flush that did overtake could push its
                     // task here and would be recorded ahead of the held one.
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
  // In samples these are 320, 480 and 480. Two periods fill the first and put 320 into the second;
  // the third period adds 160 to complete it and leaves 160 in the third buffer for the flush.
  const uint32_t sizes[] = {640, 960, 960};  // one period, then one and a half twice
  for (uint32_t size : sizes) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(0, AudioQueueAllocateBuffer(q, size, &b));
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  ASSERT_TRUE(vad::Step(2));  // the first buffer full, the second two thirds
  ASSERT_EQ(1u, handed.size());
  // Set after the first buffer's task has arrived, so the hold catches the second buffer. Starting
  // the thread below makes the write visible to it.
  holdNext = true;
  std::thread period([] { vad::Step(1); });  // fills the second, starts the third
  {
    std::unique_lock<std::mutex> hold(m);
    // The flush must start while the full buffer is on its way, so wait until the hand-over is
    // really held. The limit turns a missing hand-over into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(20), [&] { return held; }));
  }
  std::thread flush([q] { AudioQueueFlush(q); });
  {
    std::unique_lock<std::mutex> hold(m);
    // The result is ignored on purpose of the order check below: with the order kept, this times
    // out with one task in handed; if the flush overtook, it ends early and got.packets shows the
    // wrong order.
    cv.wait_for(hold, std::chrono::seconds(1), [&] { return handed.size() == 2; });
    release = true;
    cv.notify_all();
  }
  period.join();
  flush.join();
  // Both threads are joined, so handed can be read without the mutex.
  ASSERT_EQ(3u, handed.size());
  for (auto& task : handed) task();
  // Full first buffer, full second, then the flushed 160. The start times are the running sums: 0,
  // 320 and 320 + 480 = 800.
  EXPECT_EQ((std::vector<uint32_t>{320, 480, 160}), got.packets);
  EXPECT_EQ(std::vector<int16_t>(mic.begin(), mic.begin() + 960), got.samples);
  EXPECT_EQ((std::vector<double>{0, 320, 800}), got.starts);
  ASSERT_EQ(0, AudioQueueDispose(q, true));
}

struct Played {
  std::vector<AudioQueueBufferRef> returned;
  std::vector<uint32_t> runningSeen;
};

// Does not enqueue the buffer again, so each one comes back once and the queue can run out.
void OnPlayed(void* user, AudioQueueRef, AudioQueueBufferRef b) {
  static_cast<Played*>(user)->returned.push_back(b);
}

// Reads the property from inside the listener, which checks that the new value is already in place
// when the listener is told. The initial 9 is no valid state, so a read that wrote nothing would
// be noticed.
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
    // The second buffer starts at 1000, so its values 1000 to 1399 cannot be mistaken for the
    // first one's 0 to 399.
    for (int k = 0; k < 400; ++k) s[k] = static_cast<int16_t>(1000 * i + k);
    buffers[i]->mAudioDataByteSize = 800;
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(q, buffers[i], 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(q, nullptr));
  // Asked for before any period has run, yet both buffers must still play; the listener sees 1 and
  // later 0.
  ASSERT_EQ(0, AudioQueueStop(q, false));  // after the queued buffers
  ASSERT_TRUE(vad::Step(4));
  EXPECT_EQ(buffers, played.returned);
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), played.runningSeen);
  // The unit stops in the period that played the last buffer: three periods reached the speaker.
  std::vector<int16_t> out(2 * 1280);
  // 800 samples are two and a half periods, so the third carries 160 samples and 160 zeros. There
  // is room for the fourth stepped period, which must not appear: 960 frames, not 1280.
  ASSERT_EQ(960u, vad::ReadOutputMemory(speaker, out.data(), 1280));
  for (int k = 0; k < 800; ++k) {
    const int16_t want = static_cast<int16_t>(k < 400 ? k : 1000 + k - 400);
    ASSERT_EQ(want, out[2 * k]) << k;  // the mono queue on both speaker channels
    ASSERT_EQ(want, out[2 * k + 1]) << k;
  }
  for (int k = 800; k < 960; ++k) ASSERT_EQ(0, out[2 * k]) << k;
  AudioTimeStamp t{};
  ASSERT_EQ(0, AudioQueueGetCurrentTime(q, &t));
  // The queue's time counts the 800 samples from buffers, not the silence that filled the last
  // period.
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
  // The first task ran OnCaptured, which enqueued the one buffer again; without that this period
  // would have nothing to fill.
  ASSERT_TRUE(vad::Step(1));
  ASSERT_EQ(2u, pending.size());
  ASSERT_EQ(0, AudioQueueDispose(q, true));
  // The queue is gone but its task remains in pending. Running it must neither reach OnCaptured
  // nor touch the queue, so the count stays at 1.
  pending[1]();
  EXPECT_EQ(1u, got.packets.size()) << "a task handed out before the dispose does nothing";
}

TEST_F(AudioQueueTest, ScriptedFailuresAndRefusals) {
  const AudioStreamBasicDescription f = Mono16k();
  AudioQueueRef q = nullptr;
  AudioStreamBasicDescription stereoFloat = f;
  // Despite the name, the copy stays mono and 16-bit; the flags are the sole difference from the
  // format accepted below.
  stereoFloat.formatFlags = kAudioFormatFlagsFloatPacked;
  EXPECT_EQ(kAudioStatusUnsupportedFormat,
            AudioQueueNewInput(&stereoFloat, &OnCaptured, nullptr, nullptr, 0, &q));
  // The last argument limits the failure to one call: the same call made again goes through, here
  // and for the allocate and enqueue below.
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
  // The buffer is already queued, so a second enqueue is refused. The scripted failure before it
  // did not count as queueing, or the call in between would have been refused too.
  EXPECT_EQ(kAudioStatusIllegalOperation, AudioQueueEnqueueBuffer(q, b, 0, nullptr));
  vad::FailOperation("AudioQueueStart", -66683, 1);
  EXPECT_EQ(-66683, AudioQueueStart(q, nullptr));
  vad::FailOperation("AudioQueuePause", -66684, 1);
  EXPECT_EQ(-66684, AudioQueuePause(q));
  EXPECT_EQ(0, AudioQueueDispose(q, true));
}

}  // namespace

namespace {

// Power share of `hz` in x (a single-bin DFT against the total).
double ToneShare(const int16_t* x, size_t n, double hz, double rate) {
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im -= x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  return total > 0 ? 2 * (re * re + im * im) / (static_cast<double>(n) * total) : 0;
}

// The cursor next marks the first sample not yet put in a buffer and does not pass the end of
// source.
struct ToneSource {
  std::vector<int16_t> source;
  size_t next = 0;
  int handedBack = 0;
};

// Refills a returned buffer from the source. The test also calls it directly to fill the buffers
// before the start.
void OnToneBufferPlayed(void* user, AudioQueueRef q, AudioQueueBufferRef b) {
  auto* p = static_cast<ToneSource*>(user);
  ++p->handedBack;
  const size_t n = std::min<size_t>(b->mAudioDataBytesCapacity / 2, p->source.size() - p->next);
  // With the source used up the buffer is not enqueued, so the queue runs dry and the tone ends.
  if (n == 0) return;
  std::memcpy(b->mAudioData, p->source.data() + p->next, n * 2);
  b->mAudioDataByteSize = static_cast<uint32_t>(n * 2);
  p->next += n;
  AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

// The period is 480 frames at 48 kHz, which is 10 ms, so 100 steps make one second whatever the
// queue's rate.
class QueueRateTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  QueueRateTest() {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(480, 48000);
  }
  ~QueueRateTest() override { vad::Reset(); }
  static AudioStreamBasicDescription Format(uint32_t rate) {
    AudioStreamBasicDescription f = Mono16k();
    f.sampleRate = rate;
    return f;
  }
};

// A queue records and plays at its own rate on a device clock of another: a second of the clock
// is a second of the queue's samples, and a tone keeps its pitch.
TEST_P(QueueRateTest, AQueueAtItsOwnRateOnA48kHzClockKeepsTimeAndPitch) {
  const uint32_t rate = GetParam();
  const AudioObjectID mic = DeviceNamed(vad::kDefaultInputName);
  ASSERT_TRUE(vad::SetInputSine(mic, 440, 16000));
  Captured got;
  AudioQueueRef in = nullptr;
  const AudioStreamBasicDescription f = Format(rate);
  ASSERT_EQ(0, AudioQueueNewInput(&f, &OnCaptured, &got, nullptr, 0, &in));
  for (int i = 0; i < 3; ++i) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(0, AudioQueueAllocateBuffer(in, rate / 10 * 2, &b));  // 100 ms
    ASSERT_EQ(0, AudioQueueEnqueueBuffer(in, b, 0, nullptr));
  }
  ASSERT_EQ(0, AudioQueueStart(in, nullptr));
  ASSERT_TRUE(vad::Step(500));  // five seconds of the clock
  ASSERT_EQ(0, AudioQueueDispose(in, true));
  // Whole buffers only: up to one buffer short of five seconds, never more than five.
  EXPECT_LE(got.samples.size(), rate * 5u);
  // At 16 kHz five seconds are 80000 samples, so 78398 is the least accepted: one unfinished
  // buffer of 1600, and 2 samples of slack.
  EXPECT_GE(got.samples.size(), rate * 5u - rate / 10 - 2);
  // Stops the test here if little was recorded, since the subtraction of skip below would wrap
  // around.
  ASSERT_GT(got.samples.size(), static_cast<size_t>(rate));
  // The converter's start-up left out.
  const size_t skip = rate / 10;
  EXPECT_GT(ToneShare(got.samples.data() + skip, got.samples.size() - skip, 440, rate), 0.95);

  // Two seconds at the queue's rate play for two seconds of the clock.
  ToneSource played;
  played.source.resize(rate * 2);
  for (size_t i = 0; i < played.source.size(); ++i)
    played.source[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * i / rate)));
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  ASSERT_TRUE(vad::SetOutputMemory(speaker, 48000 * 4));
  AudioQueueRef out = nullptr;
  ASSERT_EQ(0, AudioQueueNewOutput(&f, &OnToneBufferPlayed, &played, nullptr, 0, &out));
  for (int i = 0; i < 3; ++i) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(0, AudioQueueAllocateBuffer(out, rate / 10 * 2, &b));
    // Fills and enqueues by hand, so 300 ms are waiting before the queue starts.
    OnToneBufferPlayed(&played, out, b);
  }
  played.handedBack = 0;
  ASSERT_EQ(0, AudioQueueStart(out, nullptr));
  ASSERT_TRUE(vad::Step(150));  // 1.5 s: still playing (three buffers ahead)
  // The source is 20 buffers of 100 ms. After 1.5 s about 15 have played and three more are
  // queued, so some must be left.
  EXPECT_LT(played.next, played.source.size()) << "the queue played faster than its rate";
  ASSERT_TRUE(vad::Step(70));  // 2.2 s: all of it played
  EXPECT_EQ(played.next, played.source.size());
  ASSERT_EQ(0, AudioQueueDispose(out, true));
  std::vector<int16_t> heard(48000 * 4 * 2);
  const size_t frames = vad::ReadOutputMemory(speaker, heard.data(), 48000 * 4);
  ASSERT_GE(frames, 48000u * 2);
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) left[i] = heard[2 * i];
  // The tone's two seconds at 48 kHz (within the converter's filter length), and its pitch.
  size_t first = frames, last = 0;
  for (size_t i = 0; i < frames; ++i) {
    // The threshold of 100 against an amplitude of 12000 skips faint filter ripple. Both
    // assignments hang on the if through the comma.
    if (std::abs(left[i]) > 100) first = std::min(first, i), last = i;
  }
  EXPECT_NEAR(static_cast<double>(last + 1 - first), 96000.0, 100.0);
  // Skips 0.1 s of start-up, then takes one second, which is 1000 whole cycles. The 52800 frames
  // needed are covered by the check on frames above.
  EXPECT_GT(ToneShare(left.data() + 4800, 48000, 1000, 48000), 0.95);
}

// 8, 16 and 48 kHz divide the clock evenly; at 44.1 kHz a 480-frame period is 441 samples, so the
// ratio is not whole.
INSTANTIATE_TEST_SUITE_P(Rates, QueueRateTest, ::testing::Values(8000u, 16000u, 44100u, 48000u));

}  // namespace
