/*
 * Checks the means by which tests make platform calls go wrong on cue. vad::FailOperation arms a
 * number of failures for a call named by a string, optionally narrowed by selector, object or
 * subtype, and vad::RunBeforeOperation runs a function just before the nth matching call. Armed
 * failures are used up by matching calls, after which the call does its normal work, so the order
 * of the calls in each test matters.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio_platform.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/support/audio_test_unit.h"

namespace {

using kyz_test::AudioTestUnit;

// The manual clock keeps audio callbacks from running until a test calls vad::Step, so the number
// of callbacks is known. Resetting afterwards returns to the default table.
class AudioFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
  }
  void TearDown() override { vad::Reset(); }
};

TEST_F(AudioFailureTest, InjectedFailuresCountDownAndThenTheCallRuns) {
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, false);
  ASSERT_EQ(hal.InstallCallbacks(), 0);
  const OSStatus busy = -66637;
  vad::FailOperation("AudioUnitInitialize", busy, 2);
  // The count goes 2, 1, 0 as the matching calls use it up, and the third call initializes the
  // unit.
  EXPECT_EQ(vad::PendingFailures("AudioUnitInitialize"), 2);
  EXPECT_EQ(AudioUnitInitialize(hal.unit()), busy);
  EXPECT_EQ(vad::PendingFailures("AudioUnitInitialize"), 1);
  EXPECT_EQ(AudioUnitInitialize(hal.unit()), busy);
  EXPECT_EQ(vad::PendingFailures("AudioUnitInitialize"), 0);
  EXPECT_EQ(AudioUnitInitialize(hal.unit()), 0);
}

TEST_F(AudioFailureTest, FiltersPickTheSelectorObjectOrSubtype) {
  const auto ids = vad::DeviceIds();
  // Three failures are armed at once, each with its own filter. A call that does not match must
  // pass without using one up, so the tests below make the non-matching calls first.
  vad::FailOperation("AudioObjectGetPropertyData", kAudioStatusBadDevice, 1, kAudioSelectorStreamConfig,
                     ids[1]);
  vad::FailOperation("AudioUnitSetProperty", 123, 1, kAudioUnitPropertyEnableIO,
                     kAudioUnitSubTypeVoiceProcessingIO);
  vad::FailOperation("AudioComponentInstanceNew", 77, 1, kAudioUnitSubTypeHALOutput);

  uint32_t v = 0;
  uint32_t size = 4;
  const AudioObjectPropertyAddress alive = {kAudioSelectorIsAlive, kAudioScopeGlobal, 0};
  EXPECT_EQ(AudioObjectGetPropertyData(ids[1], &alive, 0, nullptr, &size, &v), 0) << "other selector";
  std::vector<unsigned char> buf(64);
  size = 64;
  const AudioObjectPropertyAddress slay = {kAudioSelectorStreamConfig, kAudioScopeOutput, 0};
  EXPECT_EQ(AudioObjectGetPropertyData(ids[0], &slay, 0, nullptr, &size, buf.data()), 0) << "other object";
  size = 64;
  // This is the first call with both the selector and the object, so it takes the single failure
  // and the same call then succeeds.
  EXPECT_EQ(AudioObjectGetPropertyData(ids[1], &slay, 0, nullptr, &size, buf.data()), kAudioStatusBadDevice);
  size = 64;
  EXPECT_EQ(AudioObjectGetPropertyData(ids[1], &slay, 0, nullptr, &size, buf.data()), 0);

  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, false);
  // Creating the voice-processing unit left this failure alone because its subtype differs. The
  // first HAL unit takes it, and the second is created normally.
  EXPECT_EQ(hal.created(), 77);
  AudioTestUnit hal2(kAudioUnitSubTypeHALOutput, false);
  ASSERT_EQ(hal2.created(), 0);
  uint32_t on = 1;
  EXPECT_EQ(AudioUnitSetProperty(hal2.unit(), kAudioUnitPropertyEnableIO, 2, 0, &on, 4), 0)
      << "other subtype";
  EXPECT_EQ(AudioUnitSetProperty(vpio.unit(), kAudioUnitPropertyEnableIO, 2, 0, &on, 4), 123);

  vad::FailOperation("AudioComponentFindNext", -1, 1, kAudioUnitSubTypeVoiceProcessingIO);
  AudioComponentDescription d = {kAudioUnitTypeOutput, kAudioUnitSubTypeVoiceProcessingIO, 0, 0, 0};
  // This call returns a component and not a status, so an injected failure shows as null.
  EXPECT_EQ(AudioComponentFindNext(nullptr, &d), nullptr);
  EXPECT_NE(AudioComponentFindNext(nullptr, &d), nullptr);
}

TEST_F(AudioFailureTest, AFailingRenderLeavesTheInputCallbackWithTheStatus) {
  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  ASSERT_EQ(vpio.Run(), 0);
  vad::FailOperation("AudioUnitRender", -10863, 1);
  vad::Step(2);
  // Two steps give two input callbacks. The first render gets the injected status, and the unit
  // goes on to the second, which succeeds.
  EXPECT_EQ(vpio.RenderStatuses(), (std::vector<OSStatus>{-10863, 0}));
}

TEST_F(AudioFailureTest, AHookRunsBeforeTheNthMatchingCall) {
  const auto ids = vad::DeviceIds();
  int ran = 0;
  // The 2 selects the second matching call. Two devices make 8 bytes on the first call; the hook
  // then removes one, so the second call already sees 4. The third finds no hook left.
  vad::RunBeforeOperation(
      "AudioObjectGetPropertyDataSize", 2,
      [&] {
        ++ran;
        vad::RemoveDevice(ids[1]);
      },
      kAudioSelectorDevices);
  const AudioObjectPropertyAddress devs = {kAudioSelectorDevices, kAudioScopeGlobal, 0};
  uint32_t size = 0;
  ASSERT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystem, &devs, 0, nullptr, &size), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(ran, 0);
  ASSERT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystem, &devs, 0, nullptr, &size), 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(size, 4u) << "the hook ran before the call";
  ASSERT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystem, &devs, 0, nullptr, &size), 0);
  EXPECT_EQ(ran, 1) << "once";
}

}  // namespace
