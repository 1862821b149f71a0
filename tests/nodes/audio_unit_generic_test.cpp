/*
 * Exercises the shared audio unit from initialisation to teardown on virtual devices, with
 * failures scripted into single system calls. InitAudioUnit settles the devices and builds the
 * units; StartRecording and StartPlayout then join a running unit or start it. From there a device
 * period carries captured samples to the capture delegate and asks the render delegate for samples
 * to play. Failures surface as numbered error bits, which stay set until
 * RecorveriOSAudioDeviceError clears them. Callbacks arrive as vad::Step advances the manual
 * clock, which makes exact call counts possible.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/sys_time.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/support/device_layer_support.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::BlockDelegate;
using nodes_test::ErrorBit;
using nodes_test::Unit;

constexpr OSStatus kBusy = -66637;

using AudioUnitGenericTest = nodes_test::SharedUnitTest;

TEST_F(AudioUnitGenericTest, InitBuildsOneVoiceProcessingUnitOnTheDefaultDevicesAndItsListener) {
  EXPECT_EQ(Unit().GetIOsubtype(), 0xFFFFFFFFu) << "nothing created yet";
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_TRUE(Unit().IsInited());
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeVoiceProcessingIO), 1);
  EXPECT_EQ(vad::LiveUnitCount(0), 1);
  // In VoiceChat a single voice-processing unit serves both directions, so the two accessors
  // return the same handle.
  EXPECT_EQ(Unit().RecordingUnit(), Unit().PlaybackUnit());
  EXPECT_EQ(Unit().GetIOsubtype(), kAudioUnitSubTypeVoiceProcessingIO);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
  EXPECT_EQ(Unit().GetRecordingAudioDeviceID(), Mic());
  EXPECT_TRUE(logs.Contains("[AUGeneric] AudioUnitInitialize Succeeded."));
  EXPECT_TRUE(logs.Contains("add headset plug-in-out Listen")) << "the speaker reports a data source";
  EXPECT_EQ(AudioObjectPropertyListenerManager::SharedInstance()->KnownOutputs().count(Speaker()), 1u);
  EXPECT_EQ(Unit().InitAudioUnit(), 0) << "initialised already";
  EXPECT_EQ(vad::LiveUnitCount(0), 1);
  EXPECT_EQ(Unit().UninitAudioUnit(), 0);
  EXPECT_FALSE(Unit().IsInited());
  EXPECT_EQ(vad::LiveUnitCount(0), 0);
  EXPECT_TRUE(logs.Contains("remove headset plug-in-out Listener"));
}

TEST_F(AudioUnitGenericTest, CapturedAndPlayedSamplesCrossTheFloatSideUnchanged) {
  // 4800 samples are ten periods of 480, so ten steps use up the input and the queued playout
  // exactly. A 16-bit sample fits into a float without loss, which is why the checks ask for
  // equality and not for a tolerance.
  const std::vector<int16_t> in = nodes_test::Ramp(4800);
  ASSERT_TRUE(vad::SetInputMemory(Mic(), in.data(), in.size(), 1, false));
  ASSERT_TRUE(vad::SetOutputMemory(Speaker(), 48000));
  // Queued before the unit starts, so that the first playout callback already finds samples.
  rnd.QueueRender(in);
  RunBoth();
  ASSERT_TRUE(vad::Step(10));
  EXPECT_EQ(cap.Samples(), in);
  EXPECT_EQ(cap.Sizes(), std::vector<uint32_t>(10, 960)) << "480 mono frames a period";
  std::vector<int16_t> out(9600);
  ASSERT_EQ(vad::ReadOutputMemory(Speaker(), out.data(), 4800), 4800u);
  // The speaker is stereo and the rendered signal mono: output frame i holds sample i twice, at 2
  // * i and 2 * i + 1.
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[2 * i], in[i]) << i;
    ASSERT_EQ(out[2 * i + 1], in[i]) << i;
  }
}

// One scripted failure. script arms it just before InitAudioUnit, high selects two HAL units in
// place of the voice-processing unit, bit is the error bit expected, and alsoNoComponent tells
// whether bit 13 must be set as well.
struct ErrorCase {
  const char* name;
  bool high;  // HAL units
  std::function<void()> script;
  int bit;
  bool alsoNoComponent;
};

TEST_F(AudioUnitGenericTest, EveryFailureOfTheUnitsSetsItsErrorBitAndLeavesNoUnit) {
  const uint32_t enableIO = kAudioUnitPropertyEnableIO;
  const uint32_t format = kAudioUnitPropertyStreamFormat;
  // The nth call of AudioUnitSetProperty for a property fails (a hook's failure takes the next call).
  auto failNth = [](uint32_t property, int nth) {
    if (nth == 1) return vad::FailOperation("AudioUnitSetProperty", kBusy, 1, property);
    vad::RunBeforeOperation(
        "AudioUnitSetProperty", nth - 1,
        [property] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, property); }, property);
  };
  // The nth values rest on the order of the unit's calls: on HAL units input is enabled before
  // output, and the captured-side format is set before the played-side one. Reordering those calls
  // would swap the expected bits.
  const std::vector<ErrorCase> cases = {
      {"no component", false, [] { vad::FailOperation("AudioComponentFindNext", kBusy, 1); }, 10, true},
      {"instance", false, [] { vad::FailOperation("AudioComponentInstanceNew", kBusy, 1); }, 10, false},
      {"second HAL instance", true,
       [] {
         // The first HAL instance is created and the second fails, so the cleanup has an existing
         // unit to dispose of.
         vad::RunBeforeOperation("AudioComponentInstanceNew", 1,
                                 [] { vad::FailOperation("AudioComponentInstanceNew", kBusy, 1); });
       },
       10, false},
      {"enable input", true, [&] { failNth(enableIO, 1); }, 14, false},
      {"enable output", true, [&] { failNth(enableIO, 2); }, 15, false},
      {"input callback", false,
       [] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertySetInputCallback); }, 16,
       false},
      {"output callback", false,
       [] { vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertySetRenderCallback); }, 17,
       false},
      {"captured-side format", false, [&] { failNth(format, 1); }, 18, false},
      {"played-side format", false, [&] { failNth(format, 2); }, 19, false},
      {"initialise three times", false, [] { vad::FailOperation("AudioUnitInitialize", kBusy, 3); }, 11,
       false},
      {"initialise the playback unit", true,
       [] {
         // The first initialisation succeeds and the following one fails a single time. That is
         // final, so the retries given to the first unit do not extend to the playback unit.
         vad::RunBeforeOperation("AudioUnitInitialize", 1,
                                 [] { vad::FailOperation("AudioUnitInitialize", kBusy, 1); });
       },
       11, false},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    vad::Reset();  // no failure or hook left from the case before
    vad::SetClockMode(vad::ClockMode::kManual);
    // Several cases share bits 10 and 11, so a bit left from an earlier case could satisfy the
    // check of a later one.
    RecorveriOSAudioDeviceError();
    SetForceHighQuanlityState(c.high);
    c.script();
    EXPECT_NE(Unit().InitAudioUnit(), 0);
    EXPECT_TRUE(ErrorBit(c.bit));
    // Compared with the flag and not just tested for true, so bit 13 must also stay off in the
    // cases where a component was found.
    EXPECT_EQ(ErrorBit(13), c.alsoNoComponent);
    EXPECT_FALSE(Unit().IsInited());
    EXPECT_EQ(vad::LiveUnitCount(0), 0) << "a failed initialisation leaves no unit";
    Unit().ClearAllState();
  }
  // The last case leaves the force flag on, and the closing initialisation would otherwise build
  // HAL units.
  SetForceHighQuanlityState(false);
  // Then it works again.
  EXPECT_EQ(Unit().InitAudioUnit(), 0);
}

TEST_F(AudioUnitGenericTest, AFailedStartSetsBit12AndTheType0Slot) {
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  vad::FailOperation("AudioOutputUnitStart", kBusy, 1);
  EXPECT_EQ(Unit().StartRecording(), -1);
  EXPECT_FALSE(Unit().IsRecording());
  EXPECT_TRUE(ErrorBit(12));
  // The scripted status reaches the last-error getter and the statistics, while the caller sees a
  // plain -1. The code 13 in the type 0 slot is numbered apart from the error bits, where this
  // failure is 12.
  EXPECT_EQ(PYXO_AudioUnitGenericImpl_GETLastDevice_error(), kBusy);
  iOSDevStat_t stat;
  ASSERT_EQ(Unit().getDevState(&stat), 0);
  EXPECT_EQ(stat.nType0Code, 13);
  EXPECT_EQ(stat.nType0Value, kBusy);
  EXPECT_TRUE(logs.Contains("StartRecording -- AudioOutputUnitStart m_oRecordingAU Failed"));
  // The failure was armed for one call, so this start works, and it resets the last device error
  // to 0.
  EXPECT_EQ(Unit().StartPlayout(), 0);
  EXPECT_EQ(PYXO_AudioUnitGenericImpl_GETLastDevice_error(), 0);
}

TEST_F(AudioUnitGenericTest, BypassingVoiceProcessingReadsBackAndAFailureSetsBit20) {
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_FALSE(Unit().GetBypassVoiceProcessingDspState());
  EXPECT_EQ(Unit().BypassVoiceProcessingDsp(true), 0);
  EXPECT_TRUE(Unit().GetBypassVoiceProcessingDspState());
  EXPECT_TRUE(logs.Contains("[AUGeneric] Disable Voice Processing."));
  vad::FailOperation("AudioUnitSetProperty", kBusy, 1, kAudioUnitPropertyBypassVoiceProcessing);
  EXPECT_EQ(Unit().BypassVoiceProcessingDsp(false), -1);
  EXPECT_TRUE(ErrorBit(20));
  EXPECT_TRUE(logs.Contains("[AUGeneric] Enable Voice Processing Failed"));
  // The write that failed left processing bypassed. The false returned next is therefore the
  // answer to a read that fails, not the state of the unit.
  vad::FailOperation("AudioUnitGetProperty", kBusy, 1);
  EXPECT_FALSE(Unit().GetBypassVoiceProcessingDspState());
  EXPECT_TRUE(logs.Contains("[AUGeneric] Get Voice Processing State Failed"));
}

TEST_F(AudioUnitGenericTest, InitialisationRetriesTwiceWith100MsBetweenAttempts) {
  kyz_test::FakeEngineClock clock;  // a sleep moves it instead of waiting
  // Two failures are the most the loop survives. It makes three attempts with a 100 ms sleep after
  // the first and the second, which gives the 200 ms measured; a third failure, as in the error
  // table, sets bit 11.
  vad::FailOperation("AudioUnitInitialize", kBusy, 2);
  const uint32_t before = SysGetTimeMS();
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(SysGetTimeMS() - before, 200u);
  EXPECT_TRUE(logs.Contains("AudioUnitInitialize m_oRecordingAU Failed, errorcode = -66637. trycount = 0"));
  EXPECT_TRUE(logs.Contains("AudioUnitInitialize m_oRecordingAU Failed, errorcode = -66637. trycount = 1"));
  EXPECT_FALSE(logs.Contains("too many failure"));
  EXPECT_FALSE(ErrorBit(11));
  iOSDevStat_t stat;
  Unit().getDevState(&stat);
  EXPECT_EQ(stat.nInitMs, 200u) << "the retries count into the initialisation";
}

TEST_F(AudioUnitGenericTest, OneDirectionStartsAndStopsBothUnitsOnlyWhenItIsTheFirstOrTheLast) {
  RunBoth();
  // Playout joined a running unit: a start now would fail, and nothing starts.
  ASSERT_EQ(Unit().StopPlayout(), 0);
  // Used as a probe: a start would consume the armed failure, and the pending count of 1
  // afterwards shows that none was issued, since recording kept the unit running.
  vad::FailOperation("AudioOutputUnitStart", kBusy, 1);
  EXPECT_EQ(Unit().StartPlayout(), 0);
  EXPECT_EQ(vad::PendingFailures("AudioOutputUnitStart"), 1);
  // Recording stops while playout runs: the unit keeps playing.
  ASSERT_EQ(Unit().StopRecording(), 0);
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(rnd.Calls(), rendered + 3);
  // UninitAudioUnit while a direction runs changes nothing.
  EXPECT_EQ(Unit().UninitAudioUnit(), 0);
  EXPECT_TRUE(Unit().IsInited());
  EXPECT_EQ(vad::LiveUnitCount(0), 1);
  ASSERT_EQ(Unit().StopPlayout(), 0);
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(rnd.Calls(), rendered + 3) << "the last direction stopped the unit";
  EXPECT_EQ(Unit().UninitAudioUnit(), 0);
  EXPECT_EQ(vad::LiveUnitCount(0), 0);
}

TEST_F(AudioUnitGenericTest, AStoredDeviceThatVanishedMakesBothDirectionsUseTheDefaults) {
  vad::DeviceConfig usb;
  usb.name = "USB Headset";
  usb.inputChannels = 1;
  usb.outputChannels = 2;
  const AudioObjectID headset = vad::AddDevice(usb);
  ASSERT_NE(headset, 0u);
  ASSERT_EQ(Unit().SetPlaybackAudioDeviceID(headset), 0);
  ASSERT_EQ(Unit().SetRecordingAudioDeviceID(headset), 0);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), headset) << "both present: used as chosen";
  EXPECT_EQ(Unit().GetRecordingAudioDeviceID(), headset);
  ASSERT_EQ(Unit().UninitAudioUnit(), 0);

  ASSERT_TRUE(vad::RemoveDevice(headset));
  vad::FlushNotifications();
  ASSERT_EQ(Unit().SetPlaybackAudioDeviceID(Speaker()), 0);  // still present, but its partner is gone
  // The setter accepts the id of a vanished device and returns 0. Presence is looked at in
  // InitAudioUnit, which then falls back to the defaults for the pair instead of for the missing
  // half alone.
  ASSERT_EQ(Unit().SetRecordingAudioDeviceID(headset), 0);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
  EXPECT_EQ(Unit().GetRecordingAudioDeviceID(), Mic());
  EXPECT_TRUE(logs.Contains("[AUGeneric] actual device ids:"));
}

TEST_F(AudioUnitGenericTest, WithoutACaptureDelegateTheInputIsNotPulled) {
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  ASSERT_EQ(Unit().StartRecording(), 0);
  // Works as a detector: a call of AudioUnitRender would use up the failure. It is still pending
  // after four periods without a capture delegate and gone one period after the delegate is
  // registered.
  vad::FailOperation("AudioUnitRender", kBusy, 1);
  ASSERT_TRUE(vad::Step(4));
  EXPECT_EQ(vad::PendingFailures("AudioUnitRender"), 1) << "AudioUnitRender was never called";
  EXPECT_FALSE(ErrorBit(26));
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  ASSERT_TRUE(vad::Step(1));
  EXPECT_EQ(vad::PendingFailures("AudioUnitRender"), 0);
  EXPECT_TRUE(ErrorBit(26)) << "a failed render drops the block";
  EXPECT_EQ(cap.Calls(), 0);
  vad::FailOperation("AudioConverterConvertBuffer", kBusy, 1);
  // Rendering and conversion report the same bit 26, so it is cleared here to tie the next check
  // to the converter's failure.
  RecorveriOSAudioDeviceError();
  ASSERT_TRUE(vad::Step(1));
  EXPECT_TRUE(ErrorBit(26));
  EXPECT_EQ(cap.Calls(), 0);
  ASSERT_TRUE(vad::Step(1));
  EXPECT_EQ(cap.Calls(), 1);
}

TEST_F(AudioUnitGenericTest, AnOversizedInputCallbackIsCutToTheStagingBuffer) {
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  ASSERT_EQ(Unit().StartRecording(), 0);
  // More frames than 96,000 bytes of float staging hold (the stand-in's periods are shorter).
  AudioUnitRenderActionFlags flags = 0;
  // 30000 mono frames of 4-byte floats would need 120000 bytes, while 96000 hold 24000 frames. The
  // handler is called directly with the unit as its context and still returns 0; the excess shows
  // in bit 26.
  EXPECT_EQ(AudioUnitGenericImpl::RecordingHandler(&Unit(), &flags, nullptr, 1, 30000, nullptr), 0);
  EXPECT_TRUE(ErrorBit(26)) << "cut (the sanitizer sees any write past the buffer)";
  RecorveriOSAudioDeviceError();
  ASSERT_TRUE(vad::Step(1));
  EXPECT_FALSE(ErrorBit(26));
  // The one call comes from the step, so the oversized block was not passed on to the delegate.
  EXPECT_EQ(cap.Calls(), 1);
}

TEST_F(AudioUnitGenericTest, TheReceivePathIsReleasedAtTheFirstPlayoutCallbackWithAHeadsetAtTheFifthWithout) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  for (bool headset : {true, false}) {
    SCOPED_TRACE(headset);
    SetHeadset(headset);
    Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
    ASSERT_EQ(Unit().InitAudioUnit(), 0);
    ASSERT_EQ(Unit().StartPlayout(), 0);
    // Closed after the start, so that the reopening can be pinned to a playout callback.
    stat->SetRouteChangeRecvNetStream(false);
    const int calls = headset ? 1 : 5;
    // Stops one callback short of the threshold: no period at all with a headset, four without.
    // The next step must open the gate, and the logged size grows by 1920 a callback, to 1920 or
    // 9600.
    ASSERT_TRUE(vad::Step(static_cast<uint32_t>(calls - 1)));
    EXPECT_FALSE(stat->IsRouteChangeNeedRecvNetStream());
    ASSERT_TRUE(vad::Step(1));
    EXPECT_TRUE(stat->IsRouteChangeNeedRecvNetStream());
    EXPECT_TRUE(logs.Contains("xxx Recv First " + std::to_string(calls) +
                              " Playout callback,datatmpSize = " + std::to_string(calls * 1920)));
    // Both passes use the same unit and log, so the first pass is wiped and the loop registers,
    // initialises and starts again for the second.
    Unit().ClearAllState();
    logs.Clear();
  }
}

TEST_F(AudioUnitGenericTest, AZeroFirstSampleDoesNotCountAsTheFirstAudibleBlock) {
  std::vector<int16_t> play(480, 1000);
  // A zero at the front is enough to keep the block from counting, although its other 479 samples
  // are 1000. The second block starts with 1000 and counts, and the log line must appear once over
  // the three further periods.
  play[0] = 0;
  rnd.QueueRender(play);
  rnd.QueueRender(std::vector<int16_t>(480, 1000));
  RunBoth();
  ASSERT_TRUE(vad::Step(1));
  EXPECT_FALSE(logs.Contains("render callback m_bfirstSpeech"));
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(logs.Matching("render callback m_bfirstSpeech").size(), 1u);
  EXPECT_TRUE(logs.Contains("From Create to FirstRener"));
}

TEST_F(AudioUnitGenericTest, AWithdrawnDelegateIsNeverCalledAgain) {
  RunBoth();
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(cap.Calls(), 2);
  EXPECT_EQ(rnd.Calls(), 2);
  BlockDelegate other;
  Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, &other);  // not the registered one
  Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  // The unit is still running, so these two periods would reach the delegates if a pointer had
  // stayed behind.
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(cap.Calls(), 2);
  EXPECT_EQ(rnd.Calls(), 2);
  // The tick no longer reaches them either.
  std::vector<int16_t> block(960, 7);
  // A second way in besides the device: an external buffer of 960 samples is accepted with 0 but
  // goes nowhere, as no capture delegate is registered.
  EXPECT_EQ(Unit().GetTickPointer()->ExternalFillCapBuffer(reinterpret_cast<unsigned char*>(block.data()),
                                                           1920, 48000, 1, 0),
            0);
  EXPECT_EQ(cap.Calls(), 2);
}

TEST_F(AudioUnitGenericTest, TheDeviceStatisticsFillTheirSlotsAndTheFirst64Bytes) {
  EXPECT_EQ(Unit().getDevState(static_cast<iOSDevStat_t*>(nullptr)), -1);
  // The arguments are type, code and value. Types 0 to 2 are accepted and have a slot each; type 3
  // is refused with -1.
  EXPECT_EQ(Unit().OnReportDevError(1, 11, 111), 0);
  EXPECT_EQ(Unit().OnReportDevError(0, 10, 100), 0);
  EXPECT_EQ(Unit().OnReportDevError(2, 12, 122), 0);
  EXPECT_EQ(Unit().OnReportDevError(3, 13, 133), -1);
  PX::DevStat_t record;
  // Filled with a non-zero pattern first, so a zero found later was written and not simply left
  // over.
  memset(&record, 0xAB, sizeof record);
  ASSERT_EQ(PX::CPYXOEngineStat::GetInstance()->getDevState(&record), 0);
  const int32_t* words = reinterpret_cast<const int32_t*>(&record);
  EXPECT_EQ(words[0], 0) << "reserved";
  // A slot is two words, value before code, and type 1 comes ahead of types 0 and 2: 111 and 11 in
  // words 6 and 7, then 100 and 10, then 122 and 12.
  EXPECT_EQ(words[6], 111);
  EXPECT_EQ(words[7], 11);
  EXPECT_EQ(words[8], 100);
  EXPECT_EQ(words[9], 10);
  EXPECT_EQ(words[10], 122);
  EXPECT_EQ(words[11], 12);
  // Words 0 to 15 are the first 64 bytes, which the unit fills; the ten checked here reach from
  // byte 64 up to byte 104.
  for (int i = 16; i < 26; ++i) EXPECT_EQ(words[i], 0) << "the board zeroes what the unit leaves, word " << i;
  EXPECT_EQ(Unit().GetTips()[0], '\0');
  EXPECT_STREQ(Unit().GetMode(), "");
  // 20 ms at 48 kHz are 960 frames, so 3840 comes to 4 bytes a frame.
  EXPECT_EQ(AudioUnitGenericImpl::CalcBufSize(0.02, 48000), 3840u);
}

}  // namespace
