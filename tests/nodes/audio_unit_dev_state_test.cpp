/*
 * Checks how the shared audio unit moves between device states. SwitchToDevState tears the units
 * down, builds them for the new state and restarts the directions that ran; SetScene,
 * AcquireAudioDevice and ReleaseAudioDevice lead to it once a state has been worked out, and
 * CaluDevState holds the rules for that. The outcome depends on globals as well as arguments,
 * among them the headset, the stream type, the low-delay flag and the GameMoba marker. Tests call
 * RunBoth where a rebuild needs something to restart, then step the virtual device and count
 * callbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/signal/sigslot.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/support/device_layer_support.h"

namespace {

using nodes_test::BlockDelegate;
using nodes_test::Unit;

constexpr OSStatus kBusy = -66637;
// Names for the third and fourth arguments of SwitchToDevState. The fourth decides whether a
// request for the current state may be skipped; kSwitchAlways rebuilds although nothing changed.
constexpr bool kSwitchSync = AudioUnitGenericImpl::kSwitchSync;
constexpr bool kSwitchIfChanged = AudioUnitGenericImpl::kSwitchIfChanged;
constexpr bool kSwitchAlways = AudioUnitGenericImpl::kSwitchAlways;

using AudioUnitDevStateTest = nodes_test::SharedUnitTest;

// Counts the unit's switch signal.
struct SwitchCounter : sigslot::has_slots<> {
  void OnSwitch() { ++count; }
  std::atomic<int> count{0};
};

TEST_F(AudioUnitDevStateTest, TheStateTableAndItsQueries) {
  // States run from 0 to 12, so 13 is the first index past the table and must still yield a name.
  // The trailing blanks in some names belong to the strings.
  EXPECT_EQ(kDevStateCount, 13);
  EXPECT_STREQ(DevStateName(MediaPlayback), "MediaPlayback ");
  EXPECT_STREQ(DevStateName(VoiceChatHighQuality), "VoiceChatHighQuality");
  EXPECT_STREQ(DevStateName(13), "Unknown");
  EXPECT_STREQ(SceneName(ePyxoGameMoba), "ePyxoGameMoba ");
  EXPECT_EQ(sStateConfg[MediaPlayback].capCh, 2u);
  EXPECT_FLOAT_EQ(sStateConfg[HighQualityLowDelay].ioBufSeconds, 0.01f);
  EXPECT_EQ(sStateConfg[GameHighQualityIdle].idle, 1);
  // The unit starts in VoiceChat: 48 kHz mono both ways, voice processing, the microphone.
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat);
  EXPECT_STREQ(Unit().GetDevStateDescription(), "VoiceChat");
  EXPECT_EQ(Unit().GetCapSr(), 48000);
  EXPECT_EQ(Unit().GetCapCh(), 1);
  EXPECT_EQ(Unit().GetRndCh(), 1);
  EXPECT_FLOAT_EQ(Unit().GetIOBufSet(), 0.02f);
  EXPECT_TRUE(Unit().NeedMic());
  EXPECT_TRUE(Unit().IsVoIPState());
  EXPECT_FALSE(Unit().IsHighQuanlityState());
  EXPECT_FALSE(Unit().IsIdleState());
  EXPECT_FALSE(Unit().IsAudioDeviceRelease());
  EXPECT_EQ(Unit().GetRealIdle(), VoiceChatIdle);
  // The two voice chat states share a device format. MediaPlayback, whose row has two capture
  // channels against the one in use, counts as a change.
  EXPECT_FALSE(Unit().IsDeviceFormatChange(VoiceChatHighQuality));
  EXPECT_TRUE(Unit().IsDeviceFormatChange(MediaPlayback));
  SetForceHighQuanlityState(true);
  EXPECT_TRUE(Unit().IsHighQuanlityState()) << "the force flag makes every state high quality";
}

TEST_F(AudioUnitDevStateTest, OnlyVoiceChatAndItsHighQualityFormAreEverEntered) {
  for (int requested : {MediaPlayback, GameHighQuality, MediaIdle, VoiceChatIdle, HighQualityLowDelay}) {
    SCOPED_TRACE(requested);
    // Leaving VoiceChat first gives the check its meaning: VoiceChat is also the starting state,
    // so an ignored request would otherwise look the same as a redirected one.
    ASSERT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, 0, kSwitchSync, kSwitchIfChanged), 0);
    ASSERT_EQ(Unit().SwitchToDevState(requested, 0, kSwitchSync, kSwitchIfChanged), 0);
    EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat);
  }
  EXPECT_TRUE(logs.Contains("Mac Support SwitchDevState to voicechat"));
}

TEST_F(AudioUnitDevStateTest, TheHighQualityStateRunsTwoHalUnitsOnTheirOwnDevices) {
  std::atomic<int> rateWrites{0};
  // One hook per device, bound to the nominal rate property, adds to a common counter; the 2
  // expected later takes in the speaker and the microphone.
  for (AudioObjectID device : {Speaker(), Mic()})
    vad::RunBeforeOperation(
        "AudioObjectSetPropertyData", 1, [&] { ++rateWrites; }, kAudioSelectorNominalRate, device);
  RunBoth();
  ASSERT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, ePyxoVoiceChat, kSwitchSync, kSwitchIfChanged), 0);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChatHighQuality);
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 2);
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeVoiceProcessingIO), 0);
  EXPECT_NE(Unit().RecordingUnit(), Unit().PlaybackUnit());
  EXPECT_EQ(Unit().GetIOsubtype(), kAudioUnitSubTypeHALOutput);
  EXPECT_EQ(rateWrites, 2) << "the nominal rate of both devices";
  // No start is called after the switch: it restarts both directions on the new units by itself,
  // and the three steps show that their callbacks arrive.
  EXPECT_TRUE(Unit().IsRecording());
  EXPECT_TRUE(Unit().IsPlaying());
  const int captured = cap.Calls();
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(3));
  EXPECT_EQ(cap.Calls(), captured + 3);
  EXPECT_EQ(rnd.Calls(), rendered + 3);
  EXPECT_TRUE(logs.Contains("CreateInstance -- High quality in Mac"));
}

TEST_F(AudioUnitDevStateTest, TheForceFlagBuildsHalUnitsForVoiceChat) {
  SetForceHighQuanlityState(true);
  // The force flag changes which units are built, not the state. VoiceChat is still reported while
  // each direction gets a HAL unit of its own.
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat);
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 2);
}

TEST_F(AudioUnitDevStateTest, ASwitchToTheCurrentStateRebuildsOnlyWhenOneDirectionIsStopped) {
  SwitchCounter counter;
  Unit().GetSwitchSignal()->connect(&counter, &SwitchCounter::OnSwitch);
  RunBoth();
  AudioUnit before = Unit().RecordingUnit();
  // Both directions run and the state is the same, so the request ends early: no signal is sent
  // and the unit handle stays as it was.
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, kSwitchSync, kSwitchIfChanged), 0);
  EXPECT_TRUE(logs.Contains("Same State,Do nothing"));
  EXPECT_EQ(counter.count, 0);
  EXPECT_EQ(Unit().RecordingUnit(), before);
  // Forced: rebuilt.
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, kSwitchSync, kSwitchAlways), 0);
  EXPECT_EQ(counter.count, 1);
  // One direction stopped: the same state rebuilds, and only what ran runs again.
  ASSERT_EQ(Unit().StopPlayout(), 0);
  // The log still holds the line from the first, skipped switch, which would make the absence
  // check fail.
  logs.Clear();
  // The same call as the skipped one, with another outcome because playout is stopped. The rebuild
  // sends the signal a second time and brings back recording alone.
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, kSwitchSync, kSwitchIfChanged), 0);
  EXPECT_FALSE(logs.Contains("Same State,Do nothing"));
  EXPECT_EQ(counter.count, 2);
  EXPECT_TRUE(Unit().IsRecording());
  EXPECT_FALSE(Unit().IsPlaying());
  EXPECT_EQ(vad::LiveUnitCount(0), 1);
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(rnd.Calls(), rendered) << "playout was not running";
  // The shared unit outlives this local counter, so the connection is taken off before the counter
  // goes.
  Unit().GetSwitchSignal()->disconnect(&counter);
}

TEST_F(AudioUnitDevStateTest, AFailedRebuildRestoresTheStateAndFlagsForTheNextSwitch) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  RunBoth();
  // The subtype confines the failure to HAL units, which the high-quality state is built from. It
  // is armed for one call, so the second switch gets through.
  vad::FailOperation("AudioComponentInstanceNew", kBusy, 1, kAudioUnitSubTypeHALOutput);
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, ePyxoMediaPlayback, kSwitchSync, kSwitchIfChanged),
            -1);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat) << "the state is put back";
  EXPECT_EQ(Unit().GetScene(), ePyxoMediaPlayback) << "the scene keeps the new value";
  // Keeps the state that could not be reached until a switch succeeds, which sets it back to -1.
  EXPECT_EQ(Unit().GetAsynSwitchState(), VoiceChatHighQuality);
  // The flags tell what should run, not what does: they stay true with no unit live, and the next
  // successful switch restarts both directions from them.
  EXPECT_TRUE(Unit().IsRecording());
  EXPECT_TRUE(Unit().IsPlaying());
  EXPECT_EQ(vad::LiveUnitCount(0), 0) << "nothing runs meanwhile";
  EXPECT_TRUE(stat->IsRouteChangeNeedRecvNetStream()) << "network audio is let in again";
  EXPECT_TRUE(logs.Contains("Switch State Failed"));
  // The next switch rebuilds what should run.
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, ePyxoVoiceChat, kSwitchSync, kSwitchIfChanged), 0);
  EXPECT_EQ(Unit().GetAsynSwitchState(), -1);
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeHALOutput), 2);
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(rnd.Calls(), rendered + 2);
}

// Every device gone (a sound server that died) makes the rebuild fail; the device list stays
// watched, so the devices coming back are told and the reselection can rebuild the units.
TEST_F(AudioUnitDevStateTest, ARebuildThatFoundNoDevicesKeepsWatchingTheDeviceList) {
  RunBoth();
  nodes_test::RecordingDeviceSink sink;
  AudioObjectPropertyListenerManager* listener = AudioObjectPropertyListenerManager::SharedInstance();
  ASSERT_EQ(listener->RegisterAudioDeviceNotification(&sink), 0);
  vad::RemoveAllDevices();
  vad::FlushNotifications();
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, kSwitchSync, true), -1);
  EXPECT_TRUE(Unit().IsRecording());
  // Removing the devices may already have produced calls, so the search for the reselection begins
  // behind those recorded up to here.
  const size_t before = sink.Calls().size();
  vad::DeviceConfig both;
  both.name = "Back Again";
  both.inputChannels = 1;
  both.outputChannels = 2;
  const AudioObjectID back = vad::AddDevice(both);
  vad::FlushNotifications();
  // One copy of the list, because begin and end must come from the same vector.
  const auto all = sink.Calls();
  const std::vector<nodes_test::RecordingDeviceSink::Call> calls(
      all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  const auto reselect =
      std::find_if(calls.begin(), calls.end(),
                   [](const nodes_test::RecordingDeviceSink::Call& c) { return c.what == "reselect"; });
  ASSERT_NE(reselect, calls.end()) << "nobody listened";
  // The added device has both inputs and outputs and is the sole one present, so both ids name it.
  EXPECT_EQ(reselect->outputId, back);
  EXPECT_EQ(reselect->inputId, back);
  // The reselection's rebuild runs again.
  Unit().SetPlaybackAudioDeviceID(back);
  Unit().SetRecordingAudioDeviceID(back);
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoVoiceChat, kSwitchSync, true), 0);
  const int rendered = rnd.Calls();
  ASSERT_TRUE(vad::Step(2));
  EXPECT_EQ(rnd.Calls(), rendered + 2);
  // The listener manager is shared and calls the sink through its pointer, while the sink is local
  // to this test.
  listener->UnregisterAudioDeviceNotification();
}

TEST_F(AudioUnitDevStateTest, ASwitchInTheBackgroundRecordsTheRequestedState) {
  PX::CPYXOEngineStat::GetInstance()->OnEnterBackground(true);
  // In the background the call returns 0 and leaves the request in GetAsynSwitchState, the same
  // place a failed rebuild uses.
  EXPECT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, 0, true, false), 0);
  EXPECT_EQ(Unit().GetAsynSwitchState(), VoiceChatHighQuality);
  EXPECT_TRUE(logs.Contains("SwitchToDevState In Background state = VoiceChatHighQuality"));
  // The statistics object is a singleton, so the foreground is restored for the tests that follow.
  PX::CPYXOEngineStat::GetInstance()->OnEnterBackground(false);
}

// One row of the rule table. scene, state, loopback and wwise are passed to CaluDevState, while
// headset, streamType and lowDelay are global settings that the loop writes before the call. Rows
// are filled by position, which ties them to the order of the fields.
struct CaluCase {
  const char* name;
  int scene;
  int state;
  bool loopback;
  bool wwise;
  bool headset;
  int streamType;
  bool lowDelay;
  int want;
};

TEST_F(AudioUnitDevStateTest, TheStateForASceneFollowsTheRules) {
  // An idle state is handed back whatever the scene. In the werewolf scene, stream type 0 with a
  // headset gives GameHighQuality; the low-delay flag turns that into HighQualityLowDelay when
  // loopback is on and changes nothing when it is off.
  const CaluCase cases[] = {
      {"idle passes", ePyxoGameHighQuality, GameHighQualityIdle, true, false, false, 0, false,
       GameHighQualityIdle},
      {"idle passes", ePyxoVoiceChat, MediaIdle, false, false, true, 0, false, MediaIdle},
      {"high quality game with loopback", ePyxoGameHighQuality, VoiceChat, true, false, false, 0, false,
       HighQualityLowDelay},
      {"high quality game", ePyxoGameHighQuality, VoiceChat, false, false, false, 0, false, GameHighQuality},
      {"media with headset", ePyxoMediaPlayAndRecord, VoiceChat, false, false, true, 0, false,
       MediaHighQuality},
      {"media", ePyxoMediaPlayAndRecord, VoiceChat, false, false, false, 0, false, MediaPlayAndRecord},
      {"media high quality", ePyxoMediaPlayAndRecordHighQuality, VoiceChat, false, false, false, 0, false,
       MediaHighQuality},
      {"game playback is media playback", ePyxoGamePlayback, VoiceChat, false, false, false, 0, false,
       MediaPlayback},
      {"voice chat", ePyxoVoiceChat, VoiceChat, false, false, false, 0, false, VoiceChat},
      {"voice chat with headset", ePyxoVoiceChat, VoiceChat, false, false, true, 0, false,
       VoiceChatHighQuality},
      {"werewolf game, media stream", ePyxoGameLangRengSha, VoiceChat, false, false, false, 1, false,
       GameLangRengSha},
      {"werewolf game, media stream, wwise", ePyxoGameLangRengSha, VoiceChat, false, true, false, 1, false,
       GameHighQuality},
      {"werewolf game", ePyxoGameLangRengSha, VoiceChat, false, false, false, 0, false, GameLangRengSha},
      {"werewolf game with headset", ePyxoGameLangRengSha, VoiceChat, false, false, true, 0, false,
       GameHighQuality},
      {"low delay loopback with headset", ePyxoGameLangRengSha, VoiceChat, true, false, true, 0, true,
       HighQualityLowDelay},
      {"low delay flag without loopback", ePyxoGameLangRengSha, VoiceChat, false, false, true, 0, true,
       GameHighQuality},
  };
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  for (const CaluCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All three globals are written for every row, so no value carries over from the row before.
    SetHeadset(c.headset);
    stat->setSpeakerStreamType(c.streamType);
    pyxo_SetLowDelayLoopflag(c.lowDelay);
    EXPECT_EQ(Unit().CaluDevState(c.scene, c.state, c.loopback, c.wwise), c.want);
  }
  // The log names the requested state, not the result. Of the rows for this scene a single one has
  // loopback on, and that one yields HighQualityLowDelay.
  EXPECT_TRUE(logs.Contains("CaluDevState_Scene = ePyxoGameLangRengSha  State = VoiceChat bloopback = On"));
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat) << "no side effect";
}

TEST_F(AudioUnitDevStateTest, TheGameMobaSceneTakesTheGameRuleForEveryOtherScene) {
  // The scene GameMoba: GameLangRengSha stored with its marker set.
  ASSERT_EQ(Unit().SwitchToDevState(VoiceChat, ePyxoGameLangRengSha, kSwitchSync, kSwitchIfChanged), 0);
  g_bLangRengShaIsMoba = true;
  EXPECT_EQ(Unit().GetScene(), ePyxoGameMoba);
  SetHeadset(false);
  // In the rule table the same arguments give VoiceChat. With GameMoba as the current scene they
  // follow the werewolf game rules instead: GameLangRengSha without a headset, GameHighQuality
  // with one.
  EXPECT_EQ(Unit().CaluDevState(ePyxoVoiceChat, VoiceChat, false, false), GameLangRengSha);
  EXPECT_EQ(Unit().CaluDevState(ePyxoMediaPlayback, VoiceChat, false, false), MediaPlayback)
      << "media playback keeps its own state";
  SetHeadset(true);
  EXPECT_EQ(Unit().CaluDevState(ePyxoVoiceChat, VoiceChat, false, false), GameHighQuality);
}

TEST_F(AudioUnitDevStateTest, SetSceneAlwaysStoresVoiceChatAndKeepsTheRequestAsAMarker) {
  // The request leaves its trace in the MediaPlayback row, which turns into a game state;
  // requesting ePyxoMediaPlayback further down takes that mark away again.
  EXPECT_EQ(Unit().SetScene(ePyxoGamePlayback), 0);
  EXPECT_EQ(Unit().GetScene(), ePyxoVoiceChat);
  EXPECT_TRUE(Unit().IsGameState() == false) << "the current state is VoiceChat";
  EXPECT_TRUE(DevStateIsGame(MediaPlayback)) << "the MediaPlayback row now counts as a game state";
  EXPECT_TRUE(logs.Contains(" PyxoGamePlayback  means EPYXOScencePlayback "));
  EXPECT_TRUE(logs.Contains(" SetScene Success Scene = ePyxoVoiceChat ,DevState = VoiceChat"));
  EXPECT_EQ(Unit().SetScene(ePyxoMediaPlayback), 0);
  EXPECT_FALSE(DevStateIsGame(MediaPlayback));
  EXPECT_EQ(Unit().SetScene(ePyxoGameMoba), 0);
  EXPECT_TRUE(g_bLangRengShaIsMoba);
  // The marker is set, yet the scene does not read as ePyxoGameMoba, because ePyxoVoiceChat and
  // not GameLangRengSha is stored.
  EXPECT_EQ(Unit().GetScene(), ePyxoVoiceChat);
  logs.Clear();
  // The request equals the stored scene, hence the early return. The requests before it differed
  // from the stored scene and went through, even though they stored the same value again.
  EXPECT_EQ(Unit().SetScene(ePyxoVoiceChat), 0);
  EXPECT_TRUE(logs.Contains(" same Scene  0 we do nothing"));
  // With a headset the voice chat scene wants the high-quality form.
  SetHeadset(true);
  // A scene other than voice chat is requested, as repeating that one would end in the same-scene
  // return. The result is the voice chat answer for a headset, VoiceChatHighQuality, and not the
  // MediaHighQuality that the rule table gives for the requested scene.
  EXPECT_EQ(Unit().SetScene(ePyxoMediaPlayAndRecord), 0);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChatHighQuality);
}

TEST_F(AudioUnitDevStateTest, AcquireOutsideTheIdleStatesOnlyLogsUnlessForced) {
  // VoiceChat is not an idle state, so there is no device to take back: the unforced call logs a
  // warning, returns 0 and asks for no switch.
  EXPECT_EQ(Unit().AcquireAudioDevice(false), 0);
  EXPECT_TRUE(logs.Contains("[Warning]AudioUnitGenericImpl::AcquireAudioDevice You have get device"));
  EXPECT_FALSE(logs.Contains("SwitchToDevStat"));
  RunBoth();
  AudioUnit before = Unit().RecordingUnit();
  EXPECT_EQ(Unit().AcquireAudioDevice(true), 0) << "a forced acquire rebuilds in the same state";
  EXPECT_NE(Unit().RecordingUnit(), nullptr);
  EXPECT_TRUE(logs.Contains(" CalcDevState = VoiceChat"));
  EXPECT_TRUE(Unit().IsRecording());
  (void)before;
  // Headset: the acquire's state follows it.
  SetHeadset(true);
  // A forced acquire works the state out anew instead of keeping the old one, so a headset that
  // has appeared since moves VoiceChat to VoiceChatHighQuality.
  EXPECT_EQ(Unit().AcquireAudioDevice(true), 0);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChatHighQuality);
  // The engine is gone: nothing happens.
  PX::CPYXOEngineStat::GetInstance()->OnReportEngineRunState(PX::E_UNINIT);
  logs.Clear();
  EXPECT_EQ(Unit().AcquireAudioDevice(true), 0);
  EXPECT_TRUE(logs.Contains("Eng Has been Destroyed or uninit 7"));
  EXPECT_EQ(Unit().ReleaseAudioDevice(), 0);
  EXPECT_TRUE(logs.Contains("Eng Has been Destroyed 7 or uninit"));
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChatHighQuality);
}

TEST_F(AudioUnitDevStateTest, ReleaseSwitchesToTheIdleFamilyWhichHereIsVoiceChat) {
  RunBoth();
  // Starting from the high-quality state makes the effect visible. The release asks for
  // VoiceChatIdle, which ends up as VoiceChat, so one voice-processing unit takes the place of the
  // two HAL units.
  ASSERT_EQ(Unit().SwitchToDevState(VoiceChatHighQuality, 0, kSwitchSync, kSwitchIfChanged), 0);
  EXPECT_EQ(Unit().ReleaseAudioDevice(), 0);
  EXPECT_EQ(Unit().GetCurrentDevState(), VoiceChat);
  EXPECT_TRUE(logs.Contains("State = VoiceChatIdle"));
  EXPECT_EQ(vad::LiveUnitCount(kAudioUnitSubTypeVoiceProcessingIO), 1) << "a VoiceChat unit runs on";
}

TEST_F(AudioUnitDevStateTest, WWiseSwitchesOnlyWhenItChanges) {
  // WWise is off at the start, so this call changes nothing and must leave no log line.
  EXPECT_EQ(Unit().EnableWWise(false), 0);
  EXPECT_FALSE(logs.Contains("EnableWWise_"));
  EXPECT_EQ(Unit().EnableWWise(true), 0);
  EXPECT_TRUE(Unit().IsEnableWWise());
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->IsWWiseSupport());
  EXPECT_TRUE(logs.Contains("EnableWWise_Y"));
  EXPECT_TRUE(logs.Contains("bEnableWWise On"));
  // Clearing also resets the WWise setting, which would otherwise stay on in the shared unit.
  EXPECT_EQ(Unit().ClearAllState(), 0);
  EXPECT_FALSE(Unit().IsEnableWWise());
}

}  // namespace
