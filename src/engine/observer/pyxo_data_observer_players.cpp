// The data observer's players: the accompaniment, the 20 sound-effect slots found by sound id, and
// the file recorder, with their status text and the tick's end-of-play check.
#include <cstdio>

#include "engine/observer/pyxo_data_observer.h"
#include "engineos/pyxo_log.h"

namespace PX {

namespace {

// Milliseconds per frame when a gap is converted. The division is an integer one, so 100 ms gives
// 5 frames, 50 ms gives 2 and anything from 0 to 19 ms gives 0.
constexpr int kFrameGapStepMs = 20;
// In frames, not milliseconds: at 20 ms a frame this is a 100 ms gap. It is what a request of -1
// puts back.
constexpr int kDefaultFrameGap = 5;
constexpr double kMaxEffectGain = 30.0;
constexpr int kDelayTestFullSamples = 3000;
constexpr int kEffectNotBuilt = -9;

// Returns string literals, which live as long as the program, so GetTips can print them without
// owning or copying them. Any state outside the four cases reads as None.
const char* AccompanyStateText(int state) {
  switch (state) {
    case CAudioFileAccompany::kStateStop:
      return "KAccompanyState: Stop";
    case CAudioFileAccompany::kStateStart:
      return "KAccompanyState: Start";
    case CAudioFileAccompany::kStatePause:
      return "KAccompanyState: Pause";
    case CAudioFileAccompany::kStateDelayStop:
      return "KAccompanyState: DelayStop";
    default:
      return "KAccompanyState: None";
  }
}

const char* RecordStateText(int state) {
  switch (state) {
    case CAudioFileRecord::kStateStop:
      return "KRecordState: Stop";
    case CAudioFileRecord::kStateStart:
      return "KRecordState: Start";
    case CAudioFileRecord::kStatePause:
      return "KRecordState: Pause";
    default:
      return "KRecordState: None";
  }
}

// The played time within the current pass over the file; 0 without a file.
int PlayedInFile(const CAudioFileAccompany& player) {
  // Checked first so that a closed player reports 0, whatever its counters still hold.
  if (!player.IsFileOpen()) return 0;
  const int length = player.GetFileTotalTimeByMs();
  const uint32_t played = player.GetPlayedMs();
  // The played counter runs on across loops, so the remainder gives the position in the current
  // pass: 130000 ms played of a 60000 ms file gives 10000, and exactly 60000 gives 0. A length
  // below 1 skips the modulo, which would otherwise divide by zero or by a negative number turned
  // into a huge unsigned one.
  return length >= 1 ? static_cast<int>(played % static_cast<uint32_t>(length)) : static_cast<int>(played);
}

double CappedGlobalVolume(const CAudioFileAccompany& player) {
  const double factor = player.m_dGlobalVolume.load();
  return factor * player.m_dGlobalVolumeMultiple.load() > kMaxEffectGain ? kMaxEffectGain : factor;
}

}  // namespace

// ---- Accompaniment ----

int CPYXODataObserver::SetAccompanyChangeKey(int key) {
  m_pAccompany->m_nKeyChange.store(key);
  return 0;
}

// Holding the lock keeps this start apart from StopAccompany, the effect calls and the tick's end
// check. The recorder call comes before the player is started, and the accompaniment has a fixed
// gain of 1.0 where playEffect passes the caller's.
int CPYXODataObserver::StartAccompany(const char* path, bool flag, int loops, int a, int b, uint32_t c) {
  CSysAutoLock lock(&m_oPlayerLock);
  m_pRecorder->AddSlienceFrame2PlayBuffer();
  return m_pAccompany->StartAccompany(path, flag, loops, a, b, 1.0, c);
}

int CPYXODataObserver::StopAccompany(int fadeMs) {
  CSysAutoLock lock(&m_oPlayerLock);
  return m_pAccompany->StopAccompany(fadeMs);
}

// Does not take m_oPlayerLock, so it does not wait for a start or stop that holds it. The pause,
// resume and volume calls below work the same way.
int CPYXODataObserver::SeekTo(int ms) { return m_pAccompany->SeekTo(ms); }

int CPYXODataObserver::PauseAccompany() { return m_pAccompany->PauseAccompany(); }

int CPYXODataObserver::ResumeAccompany() { return m_pAccompany->ResumeAccompany(); }

int CPYXODataObserver::SetAccompanyVolumeDB(int level) { return m_pAccompany->SetAccompanyVolumeDB(level); }

int CPYXODataObserver::GetAccompanyVolumeDB(int* level) {
  return GetDB(eSrcSyncMixtoPlay, m_pAccompany->GetPlayCallback(), level);
}

int CPYXODataObserver::StartChorusVocalAccompaniment(uint64_t id) {
  return m_pAccompany->StartChorusVocalAccompaniment(id);
}

int CPYXODataObserver::StopChorusVocalAccompaniment() { return m_pAccompany->StopChorusVocalAccompaniment(); }

int CPYXODataObserver::ChorusVocalBufferNeedReset() {
  // Only raises a request flag; nothing is reset in this call. Outside chorus mode no request is
  // stored, and the result is 0 either way.
  if (m_pAccompany->m_bChorus.load()) m_pAccompany->m_bChorusReset.store(true);
  return 0;
}

int CPYXODataObserver::StartRecordForHardwareDelayTest() {
  return m_pAccompany->StartRecordForHardwareDelayTest();
}

int CPYXODataObserver::StopRecordForHardwareDelayTest() {
  return m_pAccompany->StopRecordForHardwareDelayTest();
}

int CPYXODataObserver::StartPreviewDelayTest() { return m_pAccompany->StartPreviewDelayTest(); }

int CPYXODataObserver::StopPreviewDelayTest() { return m_pAccompany->StopPreviewDelayTest(); }

int CPYXODataObserver::SetAccompanyVolume(double volume) {
  m_pAccompany->SetGlobalVolume(volume);
  return 0;
}

double CPYXODataObserver::GetAccompanyVolume() { return CappedGlobalVolume(*m_pAccompany); }

int CPYXODataObserver::GetFileTotalTimeByMs() { return m_pAccompany->GetFileTotalTimeByMs(); }

int CPYXODataObserver::GetCurrentPlayedTimeByMs() { return PlayedInFile(*m_pAccompany); }

// A plain atomic read that takes no lock. StartRecord relies on that, as it calls this with
// m_oPlayerLock already held.
bool CPYXODataObserver::IsPlayEnd() { return m_pAccompany->m_bPlayEnd.load(); }

bool CPYXODataObserver::IsPreviewDelayTestEnd() { return m_pAccompany->m_bPreviewDelayTestEnd.load(); }

bool CPYXODataObserver::IsHardWareDelayRecordOverFlow() {
  // All three conditions must hold: with 3000 samples in one counter and 2999 in the other the
  // answer is still false, even if the overflow flag is set.
  return m_pAccompany->GetDelayTestSampleCount(0) >= kDelayTestFullSamples &&
         m_pAccompany->GetDelayTestSampleCount(1) >= kDelayTestFullSamples &&
         m_pAccompany->m_bDelayTestOverflow.load();
}

void CPYXODataObserver::SetFrameGap(CAudioFileAccompany* player, int ms) {
  PYXO_LOG(PYXO_LOG_INFO, "%s, timeMs: %d", "SetPlayRecordFrameGap", ms);
  // -1 is the reset value: it restores the default gap and turns the feature off. Any other value
  // is converted to frames and turns it on, even when it rounds down to 0 frames.
  if (ms == -1) {
    player->m_nFrameGap.store(kDefaultFrameGap);
    player->m_bFrameGapOn.store(false);
  } else {
    // The gap is stored before the flag, so a reader that sees the flag newly switched on also
    // finds the new gap.
    player->m_nFrameGap.store(ms / kFrameGapStepMs);
    player->m_bFrameGapOn.store(true);
  }
}

int CPYXODataObserver::SetHardWareDelay(int ms) {
  CSysAutoLock lock(&m_oPlayerLock);
  SetFrameGap(m_pAccompany.get(), ms);
  // Covers every slot, idle ones included, so an effect started later in a free slot already has
  // the setting.
  for (EffectSlot& slot : m_aEffects) SetFrameGap(slot.player.get(), ms);
  PYXO_LOG(PYXO_LOG_INFO, "%s, timeMs: %d", "SetPlayRecordFrameGap", ms);
  // The recorder is not a CAudioFileAccompany, so SetFrameGap cannot take it and the same
  // conversion is repeated here. No on/off flag is set for it.
  m_pRecorder->m_nFrameGap.store(ms == -1 ? kDefaultFrameGap : ms / kFrameGapStepMs);
  return 0;
}

// Narrower than SetHardWareDelay: only the accompaniment changes, while the effect players and the
// recorder keep their gap.
int CPYXODataObserver::SetPlayRecordFrameGap(int ms) {
  SetFrameGap(m_pAccompany.get(), ms);
  return 0;
}

// ---- Effects ----

CPYXODataObserver::EffectSlot* CPYXODataObserver::FindEffect(int soundId, bool inUseOnly) {
  // Callers hold m_oPlayerLock, and the returned pointer is meant for use only while they do,
  // since a stop or the tick may free the slot afterwards. Freed slots carry the id -1, so -1 must
  // not be used as a real sound id when inUseOnly is false.
  for (EffectSlot& slot : m_aEffects) {
    if (slot.nSoundId == soundId && (slot.bUsing || !inUseOnly)) return &slot;
  }
  return nullptr;
}

CPYXODataObserver::EffectSlot* CPYXODataObserver::FindEffectOrLog(const char* op, int soundId,
                                                                  bool inUseOnly) {
  EffectSlot* slot = FindEffect(soundId, inUseOnly);
  // The control calls go through here to leave an error in the log; the plain getters call
  // FindEffect directly and report a missing id only by their return value.
  if (!slot) PYXO_LOG(PYXO_LOG_ERROR, "[Error]%s ,but the sound id %d not exist\n", op, soundId);
  return slot;
}

// Slot 0 can speak for all slots because setEffectsVolume writes the same volume to every player.
// Setting a single player's global volume elsewhere would break that.
double CPYXODataObserver::getEffectsVolume() { return CappedGlobalVolume(*m_aEffects[0].player); }

int CPYXODataObserver::setEffectsVolume(double volume) {
  for (EffectSlot& slot : m_aEffects) slot.player->SetGlobalVolume(volume);
  return 0;
}

int CPYXODataObserver::playEffect(int soundId, const char* path, bool loop, double pitch, double pan,
                                  double gain) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d filePath = %s loop = %s pitch = %lf,pan = %lf gain = %lf",
           "playEffect", soundId, path ? path : "(null)", loop ? "true" : "false", pitch, pan, gain);
  // Only the upper end is limited: 45.0 becomes 30.0, while 30.0 and anything lower pass
  // unchanged.
  if (gain > kMaxEffectGain) {
    PYXO_LOG(PYXO_LOG_INFO, "%s, gain is too large, change %lf to 30.0", "playEffect", gain);
    gain = kMaxEffectGain;
  }
  CSysAutoLock lock(&m_oPlayerLock);
  // Searching by id first means that playing an id again reuses its slot and player instead of
  // taking a second one.
  EffectSlot* slot = FindEffect(soundId, false);
  if (!slot) {
    PYXO_LOG(PYXO_LOG_INFO, "%s, new soundId %d, find free accompany", "playEffect", soundId);
    for (EffectSlot& candidate : m_aEffects) {
      if (!candidate.bUsing) {
        slot = &candidate;
        break;
      }
    }
    // With all 20 slots in use a new id is refused with -1; no running effect is stopped to make
    // room.
    if (!slot) {
      PYXO_LOG(PYXO_LOG_ERROR, "%s, new soundId %d, but not find free accompany,FILE ACCOMPANY > 20",
               "playEffect", soundId);
      return -1;
    }
  }
  slot->nSoundId = soundId;
  slot->bUsing = true;
  // A loop count of -1 is passed for a looping effect and 1 for a single play.
  const int rc = slot->player->StartAccompany(path, false, loop ? -1 : 1, 0, 0, gain, 0);
  if (rc != 0) {
    // The slot was claimed before the start, so a failure must give it back or it would stay taken
    // with nothing playing. When the id was already in use, its earlier claim is dropped as well.
    slot->nSoundId = -1;
    slot->bUsing = false;
    return rc;
  }
  // A new effect is heard locally but not sent until enableEffectSrc says so.
  PYXO_LOG(PYXO_LOG_INFO, "%s, m_nMuteMixToSend: %d", "EnableSrc", 1);
  // Runs on every successful start, including a replay of the same id, so a caller that wants the
  // effect sent must call enableEffectSrc after each playEffect.
  slot->player->m_nMuteMixToSend.store(1);
  return 0;
}

int CPYXODataObserver::pauseEffect(int soundId) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d", "pauseEffect", soundId);
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffectOrLog("pauseEffect", soundId, true);
  if (!slot) return -1;
  return slot->player->PauseAccompany();
}

int CPYXODataObserver::pauseAllEffects() {
  PYXO_LOG(PYXO_LOG_INFO, "%s", "pauseAllEffects");
  CSysAutoLock lock(&m_oPlayerLock);
  // Goes over all slots, used or not, and drops the players' results, so the return value is
  // always 0.
  for (EffectSlot& slot : m_aEffects) slot.player->PauseAccompany();
  return 0;
}

int CPYXODataObserver::resumeEffect(int soundId) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d", "resumeEffect", soundId);
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffectOrLog("resumeEffect", soundId, true);
  if (!slot) return -1;
  return slot->player->ResumeAccompany();
}

int CPYXODataObserver::resumeAllEffects() {
  PYXO_LOG(PYXO_LOG_INFO, "%s", "resumeAllEffects");
  CSysAutoLock lock(&m_oPlayerLock);
  for (EffectSlot& slot : m_aEffects) slot.player->ResumeAccompany();
  return 0;
}

int CPYXODataObserver::stopEffect(int soundId) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d", "stopEffect", soundId);
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffectOrLog("stopEffect", soundId, true);
  if (!slot) return -1;
  // The player is stopped before the slot is marked free, and the lock is held across both, so
  // playEffect cannot hand out a slot whose player is still being stopped. The slot is freed even
  // if the stop returns an error, which the caller still receives.
  const int rc = slot->player->StopAccompany(0);
  slot->nSoundId = -1;
  slot->bUsing = false;
  return rc;
}

int CPYXODataObserver::stopAllEffects() {
  PYXO_LOG(PYXO_LOG_INFO, "%s", "stopAllEffects");
  CSysAutoLock lock(&m_oPlayerLock);
  for (EffectSlot& slot : m_aEffects) {
    slot.player->StopAccompany(0);
    slot.nSoundId = -1;
    slot.bUsing = false;
  }
  return 0;
}

int CPYXODataObserver::preloadEffect(int soundId, const char* path) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId = %d filePath = %s\n", "preloadEffect", soundId,
           path ? path : "(null)");
  return kEffectNotBuilt;
}

int CPYXODataObserver::unloadEffect(int soundId) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId = %d \n", "unloadEffect", soundId);
  return kEffectNotBuilt;
}

int CPYXODataObserver::setVolumeOfEffect(int soundId, double volume) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d, volume: %lf", "setVolumeOfEffect", soundId, volume);
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffectOrLog("setVolumeOfEffect", soundId, false);
  if (!slot) return -1;
  return slot->player->SetSoundIdVolume(volume);
}

double CPYXODataObserver::getVolumeOfEffect(int soundId) {
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffect(soundId, false);
  // An unknown id gives -1.0, and no error is logged.
  return slot ? slot->player->m_dSoundIdVolume.load() : -1.0;
}

int CPYXODataObserver::enableEffectSrc(int soundId, int kind, int on) {
  PYXO_LOG(PYXO_LOG_INFO, "%s soundId: %d", "enableEffectSrc", soundId);
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffectOrLog("enableEffectSrc", soundId, false);
  if (!slot) return -1;
  return slot->player->EnableSrc(kind, on);
}

int CPYXODataObserver::getEffectDuration(int soundId) {
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffect(soundId, true);
  // An id that is not playing gives 0 rather than an error code, as it does in
  // getEffectPlayedTime.
  return slot ? slot->player->GetFileTotalTimeByMs() : 0;
}

int CPYXODataObserver::getEffectPlayedTime(int soundId) {
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffect(soundId, true);
  return slot ? PlayedInFile(*slot->player) : 0;
}

int CPYXODataObserver::seekToEffect(int soundId, uint32_t ms) {
  CSysAutoLock lock(&m_oPlayerLock);
  EffectSlot* slot = FindEffect(soundId, true);
  if (!slot) return -1;
  // SeekTo takes a signed int, so larger values are limited first: 3000000000 becomes 2147483647
  // instead of turning negative in the cast.
  return slot->player->SeekTo(ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms));
}

// ---- Recorder ----

int CPYXODataObserver::StartRecord(const char* path, int rate, int channels, bool recordMic,
                                   bool recordRemote, bool recordAccompany) {
  CSysAutoLock lock(&m_oPlayerLock);
  // The last argument tells the recorder whether the accompaniment is still playing, taken as the
  // opposite of the play-end flag at the moment of the start.
  return m_pRecorder->StartRecord(path, rate, channels, recordMic, recordRemote, recordAccompany,
                                  !IsPlayEnd());
}

int CPYXODataObserver::StopRecord() {
  CSysAutoLock lock(&m_oPlayerLock);
  // A recording a full disk cut short is reported, not passed off as kept.
  return m_pRecorder->StopRecord();
}

int CPYXODataObserver::PauseRecord() {
  m_pRecorder->PauseRecord();
  return 0;
}

int CPYXODataObserver::ResumeRecord() {
  m_pRecorder->ResumeRecord();
  return 0;
}

int CPYXODataObserver::EnableRecordLocalMic(bool on) {
  CSysAutoLock lock(&m_oPlayerLock);
  // Stored under the lock because GetTips reads it there. StartRecord takes its choice of sources
  // from its own arguments, not from this flag or the two below.
  m_bRecordLocalMic = on;
  return 0;
}

int CPYXODataObserver::EnableRecordAccompany(bool on) {
  CSysAutoLock lock(&m_oPlayerLock);
  m_bRecordAccompany = on;
  return 0;
}

int CPYXODataObserver::EnableRecordRemote(bool on) {
  CSysAutoLock lock(&m_oPlayerLock);
  m_bRecordRemote = on;
  return 0;
}

// ---- Status ----

const char* CPYXODataObserver::GetTips() {
  CSysAutoLock lock(&m_oPlayerLock);
  // When tips are off the caller still gets a valid empty string, never null.
  if (!m_bTipsEnabled) {
    m_szTips[0] = '\0';
    return m_szTips;
  }
  // The text goes into one member buffer, so the next call overwrites what an earlier pointer
  // shows. snprintf cuts text that is too long and still ends it with a zero. Sources that are off
  // leave their commas in place: microphone and accompaniment without remote print as
  // Record[Mic,,Accompany].
  snprintf(m_szTips, sizeof m_szTips, "\n%s State[%s,%s]\n%s Record[%s,%s,%s]",
           AccompanyStateText(m_pAccompany->m_nState.load()),
           m_pAccompany->m_nMuteMixToSend.load() != 0 ? "DisableSend" : "EnableSend",
           m_pAccompany->m_nMuteMixToPlay.load() != 0 ? "DisablePlay" : "EnablePlay",
           RecordStateText(m_pRecorder->m_nState.load()), m_bRecordLocalMic ? "Mic" : "",
           m_bRecordRemote ? "Remote" : "", m_bRecordAccompany ? "Accompany" : "");
  return m_szTips;
}

void CPYXODataObserver::PrintEffectLog() {
  // Held for the whole table, so the printed rows belong to one moment and no slot changes hands
  // halfway through.
  CSysAutoLock lock(&m_oPlayerLock);
  PYXO_LOG(PYXO_LOG_INFO, "**********************************");
  for (int i = 0; i < kEffectSlots; ++i) {
    const EffectSlot& slot = m_aEffects[i];
    PYXO_LOG(PYXO_LOG_INFO, "i: %d, soundId: %d, IsUsingFlag: %d", i, slot.nSoundId, slot.bUsing ? 1 : 0);
    if (slot.bUsing) {
      // The volume loses its fraction in the cast to int, so 0.8 is logged as 0.
      PYXO_LOG(PYXO_LOG_INFO, "             currentPlay: %u, file: %u, volume: %d",
               static_cast<unsigned>(PlayedInFile(*slot.player)),
               static_cast<unsigned>(slot.player->GetFileTotalTimeByMs()),
               static_cast<int>(slot.player->m_dSoundIdVolume.load()));
    }
  }
  PYXO_LOG(PYXO_LOG_INFO, "**********************************");
}

void CPYXODataObserver::CheckPlayersEnd() {
  // A control thread that holds the players (a start joins the old play) must not hold up the
  // tick: the check runs again on the next pass.
  if (m_oPlayerLock.TryAcquire() != 0) return;
  for (int i = 0; i < kEffectSlots; ++i) {
    EffectSlot& slot = m_aEffects[i];
    if (!slot.player->IsNeedStopAccompany()) continue;
    // Logged before the stop, so the figures describe the play that is ending.
    PYXO_LOG(PYXO_LOG_INFO, "m_nIndex %d, StopAccompany !!, currentPlay: %u, currentDec: %u, file: %u", i,
             static_cast<unsigned>(PlayedInFile(*slot.player)), slot.player->GetDecodedMs(),
             static_cast<unsigned>(slot.player->GetFileTotalTimeByMs()));
    slot.player->StopAccompany(0);
    // Clearing the id and the flag makes the slot available to playEffect again; from then on,
    // calls for the old id no longer find it.
    slot.nSoundId = -1;
    slot.bUsing = false;
  }
  // Calls the player directly, because this class's own StopAccompany would take m_oPlayerLock a
  // second time. The accompaniment has no slot to free.
  if (m_pAccompany->IsNeedStopAccompany()) m_pAccompany->StopAccompany(0);
  m_oPlayerLock.Release();
}

}  // namespace PX
