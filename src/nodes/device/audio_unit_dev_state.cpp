// The shared unit's device states and scenes: the state a scene wants, the switch that tears the
// units down and rebuilds what ran, the scene, acquiring and releasing the devices, the WWise mode.
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/audio_unit_lock_internal.h"
#include "nodes/sys_calc_time_consumption.h"

namespace {

// One idle state for each family: media, voice chat and the two kinds of game.
bool IsIdle(int state) {
  return state == MediaIdle || state == VoiceChatIdle || state == GameHighQualityIdle ||
         state == GameLangRengShaIdle;
}

// Once the engine is uninitialised or destroyed, the devices are neither acquired nor released.
bool EngineGone() {
  const int state = PX::CPYXOEngineStat::GetInstance()->GetEngineRunState();
  return state == PX::E_UNINIT || state == PX::E_DESTROY;
}

// This answer drives SetScene, AcquireAudioDevice and EnableWWise; ReleaseAudioDevice asks
// LoopbackSourceEnabled instead.
bool LoopbackRealEnabled() {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  return observer && observer->IsLoopbackRealEnable();
}

bool LoopbackSourceEnabled() {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  return observer && observer->isenable(PX::eLoopback);
}

// The game scenes' rule.
int GameState(bool loopback, bool wwise, bool headset) {
  // With stream type 1 WWise alone lifts the state out of GameLangRengSha; with other types a
  // headset does so too. Without a headset but with WWise, type 0 gives GameHighQuality even when
  // loopback is on, because low delay needs the headset, the loopback and the global flag
  // together.
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  if (stat->GetStreamType() == 1) {
    if (!wwise) return GameLangRengSha;
  } else if (!headset && !wwise) {
    return GameLangRengSha;
  }
  if (pyxo_GetLowDelayLoopflag() && loopback && headset) return HighQualityLowDelay;
  return GameHighQuality;
}

}  // namespace

// Two pairs of scenes share one stored value each, and a global flag tells which of the pair was
// asked for. Code that reads m_nScene directly sees only the stored one.
int AudioUnitGenericImpl::GetScene() {
  const int scene = m_nScene.load(std::memory_order_relaxed);
  if (scene == ePyxoMediaPlayback && g_bMediaPlaybackIsGame.load(std::memory_order_relaxed))
    return ePyxoGamePlayback;
  if (scene == ePyxoGameLangRengSha && g_bLangRengShaIsMoba.load(std::memory_order_relaxed))
    return ePyxoGameMoba;
  return scene;
}

bool AudioUnitGenericImpl::IsHighQuanlityState() {
  return GetForceHighQuanlityState() || Row().highQuality != 0;
}

// Game states are ruled out first, so the media column decides only between voice chat and media.
bool AudioUnitGenericImpl::IsVoIPState() {
  if (IsGameState()) return false;
  return Row().media == 0;
}

// Picks the idle state of the family now in use, so a game state with a high-quality row rests in
// GameHighQualityIdle.
int AudioUnitGenericImpl::GetRealIdle() {
  if (IsGameState()) return IsHighQuanlityState() ? GameHighQualityIdle : GameLangRengShaIdle;
  return IsVoIPState() ? VoiceChatIdle : MediaIdle;
}

// Compares rate and channels in both directions; other differences between the rows do not count
// as a format change.
bool AudioUnitGenericImpl::IsDeviceFormatChange(int state) {
  const DevStateConfig_t& want = DevStateRow(state);
  const DevStateConfig_t& now = Row();
  return want.capSr != now.capSr || want.rndSr != now.rndSr || want.capCh != now.capCh ||
         want.rndCh != now.rndCh;
}

// Maps a scene and the present conditions to a device state. It changes nothing, so callers still
// have to pass the result to SwitchToDevState.
int AudioUnitGenericImpl::CaluDevState(int scene, int state, bool loopback, bool wwise) {
  PYXO_LOG(PYXO_LOG_INFO, "%s_Scene = %s State = %s bloopback = %s bEnableWWise %s \n", "CaluDevState",
           SceneName(scene), DevStateName(state), PX::OnOffCapitalized(loopback),
           PX::OnOffCapitalized(wwise));
  // An idle state is kept whatever the scene, so working out a state never wakes released devices.
  if (IsIdle(state)) return state;
  const bool headset = PX::CPYXOEngineStat::GetInstance()->isHeadSetOn();
  int s = scene;
  switch (scene) {
    case ePyxoMediaPlayAndRecord:
    case ePyxoMediaPlayAndRecordHighQuality:
    case ePyxoGameHighQuality:
      // Loopback outranks the headset: media play-and-record with both gives HighQualityLowDelay,
      // with the headset alone MediaHighQuality.
      if (loopback) return HighQualityLowDelay;
      if (scene == ePyxoGameHighQuality) return GameHighQuality;
      if (scene == ePyxoMediaPlayAndRecord && headset) return MediaHighQuality;
      break;
    case ePyxoGameLangRengSha:
      return GameState(loopback, wwise, headset);
    case ePyxoGamePlayback:
      PYXO_LOG(PYXO_LOG_INFO, "CaluDevState %s as %s\n", SceneName(scene), SceneName(ePyxoMediaPlayback));
      s = ePyxoMediaPlayback;
      break;
    default:
      break;
  }
  // Looks at the stored scene, not the argument: while that is ePyxoGameMoba, a scene that gets
  // this far follows the game rule, except media playback.
  if (s != ePyxoMediaPlayback && GetScene() == ePyxoGameMoba) return GameState(loopback, wwise, headset);
  // Scenes and states share the values 0 to 8.
  if (s != ePyxoVoiceChat) return s;
  return headset ? VoiceChatHighQuality : VoiceChat;
}

// Stops both directions, rebuilds the units under the new state and restarts what was running.
// asyn is only logged; the work is done before returning.
int AudioUnitGenericImpl::SwitchToDevState(int state, int scene, bool asyn, bool force) {
  PYXO_LOG(PYXO_LOG_INFO, "SwitchToDevStat state = %s,newscene = %s,asyn = %s\n", DevStateName(state),
           SceneName(scene), PX::TrueFalse(asyn));
  PYXO_LOG(PYXO_LOG_INFO, "Mac Support SwitchDevState to voicechat\n");
  // States other than the two voice-chat ones become VoiceChat here, the idle ones from
  // ReleaseAudioDevice included.
  if (state != VoiceChat && state != VoiceChatHighQuality) state = VoiceChat;
  // The shortcut needs both directions running. With only one active, the units are rebuilt even
  // for the same state.
  if (m_bRecording && m_bPlaying && state == GetCurrentDevState() && !force) {
    PYXO_LOG(PYXO_LOG_INFO, "Same State,Do nothing\n");
    return 0;
  }
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  // -1 means that no state is waiting. In the background the wanted state is noted, and the switch
  // still goes on below.
  m_nAsynSwitchState = -1;
  if (stat->IsEnterBackground()) {
    PYXO_LOG(PYXO_LOG_INFO, "SwitchToDevState In Background state = %s,newscene = %s", DevStateName(state),
             SceneName(scene));
    m_nAsynSwitchState = state;
  }
  PYXO_LOG(PYXO_LOG_INFO, "[Warning] --Before SwitchState  this state is %s\n", GetDevStateDescription());
  // Held through the whole rebuild. The callbacks only try this lock, so meanwhile they drop input
  // and play silence.
  CUnitLockHold hold(this);
  PX::CSysCalcTimeConsumption timer(__FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  const int oldState = GetCurrentDevState();
  // Taken before the stops, since these decide what is restarted and what a failure puts back.
  const bool recording = m_bRecording;
  const bool playing = m_bPlaying;
  const bool inited = m_bInited;
  StopRecording();
  StopPlayout();
  UninitAudioUnit();
  // Network audio waits until the new unit plays.
  if (playing) stat->SetRouteChangeRecvNetStream(false);
  RestartFirstCallbacks();
  // Set before the units are initialised, so that they are built under the new state.
  m_nDevState = state;
  m_nScene = scene;
  int r = 0;
  // Each step runs only if the ones before it succeeded, and only for what was active.
  if (inited) r = InitAudioUnit();
  if (r == 0 && recording) r = StartRecording();
  if (r == 0 && playing) r = StartPlayout();
  if (r == 0) {
    PYXO_LOG(PYXO_LOG_INFO, "[Warning] --  -- After Switch Scene = %s, CurrentState Is this state %s\n",
             SceneName(scene), GetDevStateDescription());
    m_sigSwitch.emit();
    stat->onReportAudioDeviceStat(state);
    return 0;
  }
  // No unit runs now, but the flags say again what should, so the next switch rebuilds it.
  m_nDevState = oldState;
  m_bRecording = recording;
  m_bPlaying = playing;
  m_bInited = inited;
  // The devices may have gone with their sound server: the system's device list stays watched, so
  // that their return reaches the reselection that brings the units back.
  if (recording || playing) m_nListenWanted = kAudioObjectSystem;
  PYXO_LOG(PYXO_LOG_INFO, "[Warning] --  --  Switch State Failed\n");
  // No playout callback will come to open the gate again, so it is opened here.
  stat->SetRouteChangeRecvNetStream(true);
  m_nAsynSwitchState = state;
  return -1;
}

int AudioUnitGenericImpl::SetScene(int scene) {
  // Compares through GetScene, so the two scenes of a shared pair count as different.
  if (scene == GetScene()) {
    PYXO_LOG(PYXO_LOG_INFO, " same Scene  %d we do nothing\n", scene);
    return 0;
  }
  // Only the flag of the requested pair is updated; the other pair keeps its last choice.
  switch (scene) {
    case ePyxoMediaPlayback:
      g_bMediaPlaybackIsGame = false;
      break;
    case ePyxoGamePlayback:
      PYXO_LOG(PYXO_LOG_INFO, " PyxoGamePlayback  means EPYXOScencePlayback \n");
      g_bMediaPlaybackIsGame = true;
      break;
    case ePyxoGameLangRengSha:
      g_bLangRengShaIsMoba = false;
      break;
    case ePyxoGameMoba:
      PYXO_LOG(PYXO_LOG_INFO, " PyxoGameMobe  means EPYXOScenceLRS \n");
      g_bLangRengShaIsMoba = true;
      break;
    default:
      break;
  }
  PYXO_LOG(PYXO_LOG_INFO, "Mac  Support SetScene VoiceChat\n");
  // Whatever scene was asked for, the state is worked out and the switch made for ePyxoVoiceChat.
  // The request itself survives only in the flags above.
  const int state =
      CaluDevState(ePyxoVoiceChat, GetCurrentDevState(), LoopbackRealEnabled(), IsEnableWWise());
  PYXO_LOG(PYXO_LOG_INFO, " CalcDevState = %s\n", DevStateName(state));
  if (SwitchToDevState(state, ePyxoVoiceChat, kSwitchSync, kSwitchIfChanged) != 0) return -1;
  PYXO_LOG(PYXO_LOG_INFO, " SetScene Success Scene = %s,DevState = %s\n", SceneName(ePyxoVoiceChat),
           DevStateName(GetCurrentDevState()));
  return 0;
}

// Does nothing when the devices are already held, unless forced; force also gets past the
// same-state shortcut in SwitchToDevState.
int AudioUnitGenericImpl::AcquireAudioDevice(bool force) {
  if (!IsIdleState() && !force) {
    PYXO_LOG(PYXO_LOG_INFO, "[Warning]AudioUnitGenericImpl::AcquireAudioDevice You have get device\n ");
    return 0;
  }
  // SwitchToDevState takes the same lock again on this thread, so the hold has to allow nesting.
  CUnitLockHold hold(this);
  if (EngineGone()) {
    PYXO_LOG(PYXO_LOG_INFO, "Eng Has been Destroyed or uninit %d\n",
             PX::CPYXOEngineStat::GetInstance()->GetEngineRunState());
    return 0;
  }
  const int scene = m_nScene;
  // The scene is passed as the state too, in place of the present idle state, which CaluDevState
  // would hand straight back.
  const int state = CaluDevState(scene, scene, LoopbackRealEnabled(), IsEnableWWise());
  PYXO_LOG(PYXO_LOG_INFO, " CalcDevState = %s\n", DevStateName(state));
  return SwitchToDevState(state, scene, kSwitchSync, force) == 0 ? 0 : -1;
}

int AudioUnitGenericImpl::ReleaseAudioDevice() {
  CUnitLockHold hold(this);
  if (EngineGone()) {
    PYXO_LOG(PYXO_LOG_INFO, "Eng Has been Destroyed %d or uninit \n",
             PX::CPYXOEngineStat::GetInstance()->GetEngineRunState());
    return 0;
  }
  const int scene = m_nScene;
  // GetRealIdle yields an idle state, which CaluDevState returns unchanged, so the loopback and
  // WWise answers only reach its log line.
  const int state = CaluDevState(scene, GetRealIdle(), LoopbackSourceEnabled(), IsEnableWWise());
  if (SwitchToDevState(state, scene, kSwitchSync, kSwitchIfChanged) != 0) return -1;
  // Reached only after a successful switch; on failure the session parameters are left alone.
  RecoverAudioSessionParam();
  return 0;
}

int AudioUnitGenericImpl::EnableWWise(bool enable) {
  if (enable == IsEnableWWise()) return 0;
  PYXO_LOG(PYXO_LOG_INFO, "%s_%s\n", "EnableWWise", enable ? "Y" : "N");
  // Stored and reported before the switch, and kept if the switch fails.
  m_bWWise = enable;
  PX::CPYXOEngineStat::GetInstance()->OnReportWWise(enable);
  const int state = CaluDevState(GetScene(), GetCurrentDevState(), LoopbackRealEnabled(), enable);
  return SwitchToDevState(state, GetScene(), kSwitchSync, kSwitchIfChanged);
}
