/*
 * Checks how audio units are created, configured and called by the virtual device clock. A typical
 * test prepares device memory, sets a unit's device and formats, runs it, steps the clock and then
 * compares the frames, sample times and samples that the unit's callbacks recorded. With the
 * manual clock the callbacks run inside vad::Step on the calling thread, so results can be read at
 * once; the last test uses the real-time clock and has to wait. Devices and live units are state
 * shared by the process, which the fixture resets around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/support/audio_test_unit.h"

namespace {

using kyz_test::AudioTestUnit;
using kyz_test::PcmFormat;

// Tests that set no period of their own count on 480 frames per period.
class AudioUnitClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    const auto ids = vad::DeviceIds();
    // Relies on the device list after a reset starting with the microphone, then the speaker. The
    // ids are fetched anew for each test, as the reset comes first.
    mic_ = ids[0];
    speaker_ = ids[1];
  }
  void TearDown() override { vad::Reset(); }
  AudioObjectID mic_ = 0;
  AudioObjectID speaker_ = 0;
};

// Starting at 1 keeps zeros out of the data, so silence cannot pass for signal. The modulo
// restarts the ramp after 30000 values; start may be at most 2768, or the peak of start + 29999
// would leave the 16-bit range.
std::vector<int16_t> Ramp(size_t n, int start = 1) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(start + static_cast<int>(i % 30000));
  return v;
}

TEST_F(AudioUnitClockTest, ComponentsAndTheirInstanceLimits) {
  // The zero subtype works as a wildcard. Each search goes on from the component passed in, and
  // the third one finds nothing, so there are exactly two.
  AudioComponentDescription any = {kAudioUnitTypeOutput, 0, 0, 0, 0};
  AudioComponent first = AudioComponentFindNext(nullptr, &any);
  AudioComponent second = AudioComponentFindNext(first, &any);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(AudioComponentFindNext(second, &any), nullptr);
  AudioComponentDescription none = {AudioFourCC("aufx"), 0, 0, 0, 0};
  EXPECT_EQ(AudioComponentFindNext(nullptr, &none), nullptr);

  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  ASSERT_EQ(vpio.created(), 0);
  AudioTestUnit vpio2(kAudioUnitSubTypeVoiceProcessingIO, false);
  EXPECT_EQ(vpio2.created(), kAudioStatusTooManyUnits);
  // Held by pointer so that a single unit can be destroyed further down while the others live on.
  std::vector<std::unique_ptr<AudioTestUnit>> hal;
  for (int i = 0; i < 3; ++i) {
    hal.emplace_back(new AudioTestUnit(kAudioUnitSubTypeHALOutput, i == 0));
    EXPECT_EQ(hal.back()->created(), 0);
  }
  // The three live units use up the limit whichever direction they run in. The refused one takes
  // no place, so the count stays at 3.
  AudioTestUnit fourth(kAudioUnitSubTypeHALOutput, false);
  EXPECT_EQ(fourth.created(), kAudioStatusTooManyUnits);
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 3);
  hal.pop_back();
  AudioTestUnit again(kAudioUnitSubTypeHALOutput, false);
  EXPECT_EQ(again.created(), 0) << "a disposed unit frees its place";
}

TEST_F(AudioUnitClockTest, PropertiesRefuseWhatTheUnitCannotDo) {
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, true);
  AudioUnit u = hal.unit();
  uint32_t on = 1;
  // Element 0 is the output side, so enabling input there is refused. The next call names the
  // right element but passes 2 bytes for a 4-byte value.
  EXPECT_EQ(AudioUnitSetProperty(u, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 0, &on, 4),
            kAudioStatusBadParameter);
  EXPECT_EQ(AudioUnitSetProperty(u, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 1, &on, 2),
            kAudioStatusBadPropertySize);
  EXPECT_EQ(AudioUnitSetProperty(u, kAudioUnitPropertyBypassVoiceProcessing, 0, 0, &on, 4),
            kAudioStatusUnknownProperty);
  EXPECT_EQ(AudioUnitSetProperty(u, 9999, 0, 0, &on, 4), kAudioStatusUnknownProperty);
  const AudioObjectID gone = 4000000;
  EXPECT_EQ(hal.SetDevice(1, gone), kAudioStatusBadDevice);
  AudioStreamBasicDescription f = PcmFormat(2, false);
  // One field is changed at a time, so each refusal can be put down to that field: first the 24
  // bits, then the non-interleaved flag.
  f.bitsPerChannel = 24;
  EXPECT_EQ(hal.SetCaptureFormat(f), kAudioStatusUnsupportedFormat);
  f = PcmFormat(2, false);
  f.formatFlags |= kAudioFormatFlagIsNonInterleaved;
  EXPECT_EQ(hal.SetCaptureFormat(f), kAudioStatusUnsupportedFormat);
  // The input scope of element 1 is the device's side, where the client's format cannot be set.
  // The format still carries the refused flag, so the status also shows that the scope is judged
  // before the format.
  EXPECT_EQ(AudioUnitSetProperty(u, kAudioUnitPropertyStreamFormat, kAudioUnitScopeInput, 1, &f, sizeof f),
            kAudioStatusBadParameter);

  // A HAL unit takes one direction: with both on it does not initialise.
  AudioUnitSetProperty(u, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput, &on, 4);
  EXPECT_EQ(AudioUnitInitialize(u), kAudioStatusIllegalOperation);
  uint32_t off = 0;
  AudioUnitSetProperty(u, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput, &off, 4);
  // Its one device follows the default output until set: the speaker has no input.
  EXPECT_EQ(AudioUnitInitialize(u), kAudioStatusIllegalOperation);
  // Set through element 1 and read back through element 0 below.
  ASSERT_EQ(hal.SetDevice(1, mic_), 0);
  AudioObjectID dev = 0;
  uint32_t size = sizeof dev;
  ASSERT_EQ(AudioUnitGetProperty(u, kAudioUnitPropertyCurrentDevice, 0, 0, &dev, &size), 0);
  EXPECT_EQ(dev, mic_) << "both elements name the one device";
  // Start needs an initialised unit. After AudioUnitInitialize the order turns round: enabling IO
  // or changing the format is then refused.
  EXPECT_EQ(AudioOutputUnitStart(u), kAudioStatusUninitialized);
  ASSERT_EQ(AudioUnitInitialize(u), 0);
  EXPECT_EQ(AudioUnitSetProperty(u, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 1, &on, 4),
            kAudioStatusInitialized);
  EXPECT_EQ(hal.SetCaptureFormat(PcmFormat(1, false)), kAudioStatusInitialized);

  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  // 7 instead of 1 shows that the value is kept as written, not reduced to a flag. It is cleared
  // before the read, so the 7 must come from the unit.
  uint32_t bypass = 7;
  size = 4;
  ASSERT_EQ(AudioUnitSetProperty(vpio.unit(), kAudioUnitPropertyBypassVoiceProcessing, 0, 0, &bypass, 4), 0);
  bypass = 0;
  ASSERT_EQ(AudioUnitGetProperty(vpio.unit(), kAudioUnitPropertyBypassVoiceProcessing, 0, 0, &bypass, &size),
            0);
  EXPECT_EQ(bypass, 7u);
  uint32_t enabled = 0;
  size = 4;
  ASSERT_EQ(
      AudioUnitGetProperty(vpio.unit(), kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 1, &enabled, &size),
      0);
  EXPECT_EQ(enabled, 1u) << "voice processing runs both buses";

  // The handle is copied before the dispose, and later calls with it must report a bad handle,
  // including a second dispose.
  AudioUnit stale = hal.unit();
  AudioComponentInstanceDispose(stale);
  EXPECT_EQ(AudioUnitInitialize(stale), kAudioStatusBadHandle);
  EXPECT_EQ(AudioComponentInstanceDispose(stale), kAudioStatusBadHandle);
  EXPECT_EQ(AudioUnitInitialize(nullptr), kAudioStatusBadHandle);
}

TEST_F(AudioUnitClockTest, ManualPeriodsOf512FramesReachEveryStartedUnit) {
  ASSERT_TRUE(vad::SetPeriod(512, 48000));
  // Both refused settings must leave the period at 512 frames, which the counts after the steps
  // confirm.
  EXPECT_FALSE(vad::SetPeriod(0, 48000));
  EXPECT_FALSE(vad::SetPeriod(512, 1000));
  const auto ramp = Ramp(512 * 3);
  ASSERT_TRUE(vad::SetInputMemory(mic_, ramp.data(), ramp.size(), 1, false));
  ASSERT_TRUE(vad::SetOutputMemory(speaker_, 48000));
  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  ASSERT_EQ(vpio.SetCaptureFormat(PcmFormat(1, true)), 0);
  ASSERT_EQ(vpio.SetPlayFormat(PcmFormat(1, false)), 0);
  // The speaker memory is later compared with the ramp from frame 0, without a shift. That holds
  // if the input callback of a period runs before its render callback; the other order would delay
  // the sound by one period.
  vpio.LoopCapturedToRender(true);
  ASSERT_EQ(vpio.Run(), 0);
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(vad::GetPeriodCount(), 3u);
  EXPECT_EQ(vpio.InputFrames(), (std::vector<uint32_t>{512, 512, 512}));
  EXPECT_EQ(vpio.RenderFrames(), (std::vector<uint32_t>{512, 512, 512}));
  EXPECT_EQ(vpio.SampleTimes(), (std::vector<double>{0, 512, 1024}));
  EXPECT_EQ(vpio.Captured(), ramp);
  for (auto t : vpio.CallbackThreads())
    EXPECT_EQ(t, std::this_thread::get_id()) << "manual periods run on the stepper";
  // The mono unit plays into the stereo speaker: each frame twice.
  std::vector<int16_t> out(512 * 3 * 2);
  ASSERT_EQ(vad::ReadOutputMemory(speaker_, out.data(), 512 * 3), 512u * 3);
  for (size_t i = 0; i < ramp.size(); ++i) {
    ASSERT_EQ(out[2 * i], ramp[i]) << i;
    ASSERT_EQ(out[2 * i + 1], ramp[i]) << i;
  }
  // A stopped unit is not called.
  ASSERT_EQ(AudioOutputUnitStop(vpio.unit()), 0);
  vad::Step(2);
  // Still the three entries from before the stop, although two more periods went by.
  EXPECT_EQ(vpio.InputFrames().size(), 3u);
  vad::SetClockMode(vad::ClockMode::kRealTime);
  EXPECT_FALSE(vad::Step(1)) << "only a manual clock is stepped";
}

TEST_F(AudioUnitClockTest, AStalledDeviceIsLeftOutAndResumesWhereItStood) {
  const auto ramp = Ramp(480 * 6);
  ASSERT_TRUE(vad::SetInputMemory(mic_, ramp.data(), ramp.size(), 1, false));
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, true);
  ASSERT_EQ(hal.SetDevice(1, mic_), 0);
  ASSERT_EQ(hal.SetCaptureFormat(PcmFormat(1, false)), 0);
  ASSERT_EQ(hal.Run(), 0);
  vad::Step(1);
  // Five periods pass in all: one served, two stalled, two served. The third capture ends at
  // sample 1440 of the ramp, where it would be 2400 had the input run on.
  ASSERT_TRUE(vad::StallDevice(mic_, 2));
  vad::Step(2);
  EXPECT_EQ(hal.InputFrames().size(), 1u) << "no callback while stalled";
  vad::Step(2);
  EXPECT_EQ(hal.InputFrames().size(), 3u);
  EXPECT_EQ(hal.Captured(), std::vector<int16_t>(ramp.begin(), ramp.begin() + 480 * 3))
      << "the stalled device's input stood still";
  vad::DeviceInfo info;
  ASSERT_TRUE(vad::GetDeviceInfo(mic_, &info));
  EXPECT_EQ(info.periodsStalled, 2u);
  EXPECT_EQ(info.framesCaptured, 480u * 3);

  // A device that is not alive, or removed, is not served either.
  vad::SetDeviceAlive(mic_, false);
  vad::Step(1);
  EXPECT_EQ(hal.InputFrames().size(), 3u);
  vad::SetDeviceAlive(mic_, true);
  // The unit is still started when its device goes, so the step must cope with a unit whose device
  // no longer exists.
  vad::RemoveDevice(mic_);
  vad::Step(1);
  EXPECT_EQ(hal.InputFrames().size(), 3u);
}

TEST_F(AudioUnitClockTest, AudioUnitRenderWorksOnlyInsideTheInputCallback) {
  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  ASSERT_EQ(vpio.Run(), 0);
  std::vector<float> buf(480);
  AudioBufferList list;
  list.bufferCount = 1;
  // One channel of 480 float samples, 4 bytes each. The list is well formed, so the refusal is
  // about the moment of the call, even though the unit is running.
  list.buffers[0] = {1, 480 * 4, buf.data()};
  EXPECT_EQ(AudioUnitRender(vpio.unit(), nullptr, nullptr, 1, 480, &list), kAudioStatusIllegalOperation);
  vad::Step(1);
  // The unit's own input callback made the same call during the step, and its recorded status must
  // be 0.
  ASSERT_EQ(vpio.RenderStatuses().size(), 1u);
  EXPECT_EQ(vpio.RenderStatuses()[0], 0);
}

TEST_F(AudioUnitClockTest, LoopbackDeviceHearsWhatItPlayedOnePeriodLater) {
  vad::DeviceConfig loop;
  loop.name = "Loopback Device";
  loop.inputChannels = 2;
  loop.outputChannels = 2;
  loop.loopback = true;
  const AudioObjectID dev = vad::AddDevice(loop);
  AudioTestUnit player(kAudioUnitSubTypeHALOutput, false);
  AudioTestUnit recorder(kAudioUnitSubTypeHALOutput, true);
  ASSERT_EQ(player.SetDevice(0, dev), 0);
  ASSERT_EQ(recorder.SetDevice(1, dev), 0);
  ASSERT_EQ(player.SetPlayFormat(PcmFormat(2, false)), 0);
  ASSERT_EQ(recorder.SetCaptureFormat(PcmFormat(2, false)), 0);
  // Two periods of 480 stereo frames, 1920 samples. Starting at 100 sets the tone apart from the
  // silent first period.
  const auto tone = Ramp(480 * 2 * 2, 100);
  player.QueueRender(tone);
  ASSERT_EQ(player.Run(), 0);
  ASSERT_EQ(recorder.Run(), 0);
  vad::Step(3);
  const auto got = recorder.Captured();
  // Three periods of 960 samples: one of silence, then the tone's two, each heard one period after
  // it was played.
  ASSERT_EQ(got.size(), 480u * 2 * 3);
  EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 960), std::vector<int16_t>(960, 0));
  EXPECT_EQ(std::vector<int16_t>(got.begin() + 960, got.end()), tone);
  // Switched off by the two-value write, it loops nothing.
  const AudioObjectPropertyAddress rate = {kAudioSelectorNominalRate, kAudioScopeGlobal, 0};
  const double off[2] = {0, 0};
  // 16 is the size of the two doubles.
  ASSERT_EQ(AudioObjectSetPropertyData(dev, &rate, 0, nullptr, 16, off), 0);
  player.QueueRender(tone);
  vad::Step(3);
  const auto after = recorder.Captured();
  // Skips the first four periods. The tone plays in the fourth and fifth, so a loop still running
  // would be heard in the fifth and sixth, which are the two compared with silence.
  EXPECT_EQ(std::vector<int16_t>(after.begin() + 480 * 2 * 4, after.end()),
            std::vector<int16_t>(480 * 2 * 2, 0));
}

TEST_F(AudioUnitClockTest, TwoUnitsPlayingIntoOneDeviceAreMixedWithSaturation) {
  ASSERT_TRUE(vad::SetOutputMemory(speaker_, 4800));
  AudioTestUnit a(kAudioUnitSubTypeHALOutput, false);
  AudioTestUnit b(kAudioUnitSubTypeHALOutput, false);
  // No device is set, so both units play into the default output and meet there.
  for (AudioTestUnit* u : {&a, &b}) {
    ASSERT_EQ(u->SetPlayFormat(PcmFormat(2, false)), 0);
    u->QueueRender(std::vector<int16_t>(960, 20000));
    ASSERT_EQ(u->Run(), 0);
  }
  vad::Step(1);
  std::vector<int16_t> out(960);
  ASSERT_EQ(vad::ReadOutputMemory(speaker_, out.data(), 480), 480u);
  // 20000 + 20000 is 40000, above the 16-bit maximum of 32767. The mix must stop there; wrapping
  // round would give -25536.
  EXPECT_EQ(out, std::vector<int16_t>(960, 32767));
}

TEST_F(AudioUnitClockTest, DisposingAUnitFromItsOwnCallbackIsSafe) {
  // Uses the bare calls instead of AudioTestUnit because the callback itself ends the unit's life.
  // The struct lives in the test body, so it is still valid when the callback returns after the
  // dispose.
  struct Ctx {
    AudioUnit unit;
    int calls = 0;
  } ctx;
  AudioComponentDescription d = {kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput, 0, 0, 0};
  ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &ctx.unit), 0);
  AURenderCallbackStruct cb = {[](void* c, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                                  uint32_t, AudioBufferList*) -> OSStatus {
                                 Ctx* self = static_cast<Ctx*>(c);
                                 ++self->calls;
                                 EXPECT_EQ(AudioComponentInstanceDispose(self->unit), 0);
                                 return 0;
                               },
                               &ctx};
  ASSERT_EQ(AudioUnitSetProperty(ctx.unit, kAudioUnitPropertySetRenderCallback, 1, 0, &cb, sizeof cb), 0);
  ASSERT_EQ(AudioUnitInitialize(ctx.unit), 0);
  ASSERT_EQ(AudioOutputUnitStart(ctx.unit), 0);
  // The first period disposes the unit in its callback; the other two must not call it again,
  // hence one call.
  vad::Step(3);
  EXPECT_EQ(ctx.calls, 1);
  EXPECT_EQ(vad::LiveUnitCount(0), 0);
}

TEST_F(AudioUnitClockTest, RealTimeClockCallsFromItsOwnThreadAndStopWaitsForTheCallback) {
  vad::SetClockMode(vad::ClockMode::kRealTime);
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, true);
  ASSERT_EQ(hal.SetDevice(1, mic_), 0);
  ASSERT_EQ(hal.Run(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Real time gives no fixed count, so the test polls for three callbacks. The deadline makes a
  // clock that does not run fail at the assertion below instead of hanging.
  while (hal.InputFrames().size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(hal.InputFrames().size(), 3u);
  ASSERT_EQ(AudioOutputUnitStop(hal.unit()), 0);
  // Stop returned: no callback of the unit runs or starts any more, even once the clock ends.
  const size_t calls = hal.InputFrames().size();
  vad::SetClockMode(vad::ClockMode::kManual);
  EXPECT_EQ(hal.InputFrames().size(), calls);
  for (auto t : hal.CallbackThreads()) EXPECT_NE(t, std::this_thread::get_id());
}

}  // namespace
