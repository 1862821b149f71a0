// The engine holder's data-observer family: custom audio, accompaniment with chorus and the
// hardware-delay tests, sound effects and local recording.
#include "foundation/str/xp_number_text.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/holder/pyxo_singleton_helper_internal.h"

namespace nskyz {
namespace av {

#define KYZ_DATA [this] { return m_pAudDataObserver; }
#define KYZ_ACC [this] { return m_pAudioFileAccompyInterface; }
#define KYZ_FX [this] { return m_pAudioEffectInterface; }
#define KYZ_REC [this] { return m_pAudioFileRecordInterface; }

namespace {
constexpr int kKaraokeUserDefined = 9;
constexpr int kEqualizerBands = 11;
constexpr int kReverbValues = 7;
// Sources 0 to 7 carry formats and volumes; the test is unsigned, so negative numbers fail too.
bool IsFormatSource(int source) { return static_cast<unsigned>(source) <= 7u; }
}  // namespace

// ---- Custom audio ----

int PyxoSingletonHelper::RegAudioDataCb(int source, DataCallback cb, void* user, int fadeInTime) {
  if (!cb) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) {
    KYZ_LOGI("PyxoSingletonHelper::RegAudioDataCb fadeInTime = %d", fadeInTime);
    return d->reg(source, cb, user, fadeInTime);
  });
}

int PyxoSingletonHelper::UnregAudioDataCb(int source, DataCallback cb, int fadeOutTime) {
  if (!cb) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) {
    KYZ_LOGI("PyxoSingletonHelper::UnregAudioDataCb fadeOutTime = %d", fadeOutTime);
    return d->unreg(source, cb, fadeOutTime);
  });
}

int PyxoSingletonHelper::UnregAudioDataCb(int source) {
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) { return d->unreg_all(source); });
}

int PyxoSingletonHelper::SetAudioDataFormat(int source, CPYXODataInterface::audio_param* format) {
  if (!IsFormatSource(source)) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->SetOutputFormat(source, format); });
}

int PyxoSingletonHelper::GetAudioDataFormat(int source, CPYXODataInterface::audio_param* format) {
  if (!IsFormatSource(source)) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->GetOutputFormat(source, format); });
}

int PyxoSingletonHelper::SetAudioDataVolume(int source, DataCallback cb, float volume) {
  if (!IsFormatSource(source)) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->SetVolume(source, cb, volume); });
}

int PyxoSingletonHelper::GetAudioDataVolume(int source, DataCallback cb, float* volume) {
  if (!IsFormatSource(source)) return 0;
  return Guarded(-1, 0, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->GetVolume(source, cb, volume); });
}

int PyxoSingletonHelper::SetAudioDataDBVolume(int source, DataCallback cb, int db) {
  if (!IsFormatSource(source)) return -1;
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) { return d->SetDB(source, cb, db); });
}

int PyxoSingletonHelper::GetAudioDataDBVolume(int source, DataCallback cb, int* db) {
  if (!IsFormatSource(source)) return 0;
  return Guarded(0, 0, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) { return d->GetDB(source, cb, db); });
}

int PyxoSingletonHelper::FillExternalAudioFrame(char* data, int length, int a, int b, int c) {
  return Guarded(-1, -1, "PyxoSingletonHelper::FillExternalAudioFrame NULL == m_pAudDataObserver", KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->ExternalFillCapBuffer(data, length, a, b, c); });
}

int PyxoSingletonHelper::ExternalPullRndBuffer(char* data, int length, int a, int b, int c) {
  return Guarded(-1, -1, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->ExternalPullRndBuffer(data, length, a, b, c); });
}

int PyxoSingletonHelper::EnableExternalCap(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) { return d->EnableExternalCap(on); });
}

int PyxoSingletonHelper::IsEnableExternalCap() {
  return Guarded(0, 0, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->IsEnableExternalCap() ? 1 : 0; });
}

int PyxoSingletonHelper::EnableExternalRnd(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) { return d->EnableExternalRnd(on); });
}

int PyxoSingletonHelper::IsEnableExternalRnd() {
  return Guarded(0, 0, nullptr, KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->IsEnableExternalRnd() ? 1 : 0; });
}

int PyxoSingletonHelper::SetVoiceChangeType(int type) {
  return Guarded(-1, -1, "m_pAudDataObserver is null.", KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->SetVoiceChangeType(type); });
}

int PyxoSingletonHelper::SetKaraokeType(int type) {
  return Guarded(-1, -1, "m_pAudDataObserver is null.", KYZ_DATA,
                 [&](CPYXODataInterface* d) { return d->SetKaraokeType(type); });
}

int PyxoSingletonHelper::SetKaraokeType(float* equalizer11, float* reverb7) {
  return Guarded(-1, -1, "m_pAudDataObserver is null.", KYZ_DATA, [&](CPYXODataInterface* d) {
    d->SetKaraokeType(kKaraokeUserDefined);
    return d->SetKaraokeUserDefinedIF(equalizer11, kEqualizerBands, reverb7, kReverbValues);
  });
}

int PyxoSingletonHelper::OpenSpeaker(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_DATA, [&](CPYXODataInterface* d) {
    KYZ_LOGI("PyxoSingletonHelper::OpenSpeaker=%d", on ? 1 : 0);
    d->OpenSpeaker(on);
    return 0;
  });
}

// ---- Accompaniment ----

int PyxoSingletonHelper::SetAccompanyKey(int key) {
  return Guarded(-1, -1, nullptr, KYZ_ACC, [&](CPYXOFileAccompyInterface* a) {
    a->SetAccompanyChangeKey(key);
    return 0;
  });
}

int PyxoSingletonHelper::StartAccompany(const char* path, bool loopBack, int loopCount, int fourth,
                                        uint32_t fifth) {
  return Guarded(-1, -1, "StartAccompany: m_pAudioFileAccompyInterface is null", KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) {
                   return a->StartAccompany(path, loopBack, loopCount, 0, fourth, fifth);
                 });
}

int PyxoSingletonHelper::StopAccompany(int reason) {
  return Guarded(-7, -7, "StopAccompany: m_pAudioFileAccompyInterface is null", KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StopAccompany(reason); });
}

int PyxoSingletonHelper::PauseAccompany() {
  return Guarded(-1, -1, "PauseAccompany: m_pAudioFileAccompyInterface is null", KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->PauseAccompany(); });
}

int PyxoSingletonHelper::ResumeAccompany() {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->ResumeAccompany(); });
}

int PyxoSingletonHelper::EnableAccompanyPlay(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_ACC, [&](CPYXOFileAccompyInterface* a) { return a->EnableSrc(1, on); });
}

int PyxoSingletonHelper::EnableAccompanyLoopBack(bool on) {
  return Guarded(-1, -1, nullptr, KYZ_ACC, [&](CPYXOFileAccompyInterface* a) { return a->EnableSrc(0, on); });
}

int PyxoSingletonHelper::SetAccompanyVolume(double volume) {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->SetAccompanyVolume(volume); });
}

double PyxoSingletonHelper::GetAccompanyVolume() {
  return Guarded(-1.0, 0.0, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->GetAccompanyVolume(); });
}

int PyxoSingletonHelper::GetAccompanyFileTotalTimeByMs() {
  return Guarded(0, 0, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->GetFileTotalTimeByMs(); });
}

int PyxoSingletonHelper::GetAccompanyFileCurrentPlayedTimeByMs() {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->GetCurrentPlayedTimeByMs(); });
}

int PyxoSingletonHelper::SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms) {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->SeekTo(static_cast<int>(ms)); });
}

bool PyxoSingletonHelper::IsAccompanyPlayEnd() {
  return Guarded(true, true, nullptr, KYZ_ACC, [&](CPYXOFileAccompyInterface* a) { return a->IsPlayEnd(); });
}

int PyxoSingletonHelper::StartChorusVocalAccompaniment(const char* id) {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC, [&](CPYXOFileAccompyInterface* a) {
    unsigned long long user = 0;
    if (!id || !xp_str2uint64(id, &user)) return AV_ERR_INVALID_ARGUMENT;
    return a->StartChorusVocalAccompaniment(user);
  });
}

int PyxoSingletonHelper::StopChorusVocalAccompaniment() {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StopChorusVocalAccompaniment(); });
}

int PyxoSingletonHelper::ChorusVocalBufferNeedReset() {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->ChorusVocalBufferNeedReset(); });
}

int PyxoSingletonHelper::StartRecordForHardwareDelayTest() {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StartRecordForHardwareDelayTest(); });
}

int PyxoSingletonHelper::StopRecordForHardwareDelayTest() {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StopRecordForHardwareDelayTest(); });
}

int PyxoSingletonHelper::SetHardWareDelay(int ms) {
  return Guarded(-1, -1, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->SetHardWareDelay(ms); });
}

int PyxoSingletonHelper::StartPreviewDelayTest() {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StartPreviewDelayTest(); });
}

int PyxoSingletonHelper::StopPreviewDelayTest() {
  return Guarded(AV_ERR_UNKNOWN, AV_ERR_UNKNOWN, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->StopPreviewDelayTest(); });
}

bool PyxoSingletonHelper::IsHardWareDelayRecordOverFlow() {
  return Guarded(true, true, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->IsHardWareDelayRecordOverFlow(); });
}

bool PyxoSingletonHelper::IsPreviewDelayTestEnd() {
  return Guarded(true, true, nullptr, KYZ_ACC,
                 [&](CPYXOFileAccompyInterface* a) { return a->IsPreviewDelayTestEnd(); });
}

// ---- Sound effects ----

int PyxoSingletonHelper::PlayEffect(int id, const char* path, bool loop, double x, double y, double z) {
  return Guarded(-1, -1, nullptr, KYZ_FX,
                 [&](CPYXOEffectInterface* f) { return f->playEffect(id, path, loop, x, y, z); });
}

#define KYZ_EFFECT_BY_ID(Op, Call)                                                                 \
  int PyxoSingletonHelper::Op(int id) {                                                            \
    return Guarded(-1, -1, nullptr, KYZ_FX, [&](CPYXOEffectInterface* f) { return f->Call(id); }); \
  }
KYZ_EFFECT_BY_ID(PauseEffect, pauseEffect)
KYZ_EFFECT_BY_ID(ResumeEffect, resumeEffect)
KYZ_EFFECT_BY_ID(StopEffect, stopEffect)
#undef KYZ_EFFECT_BY_ID

#define KYZ_EFFECT_ALL(Op, Call)                                                                 \
  int PyxoSingletonHelper::Op() {                                                                \
    return Guarded(-1, -1, nullptr, KYZ_FX, [&](CPYXOEffectInterface* f) { return f->Call(); }); \
  }
KYZ_EFFECT_ALL(PauseAllEffects, pauseAllEffects)
KYZ_EFFECT_ALL(ResumeAllEffects, resumeAllEffects)
KYZ_EFFECT_ALL(StopAllEffects, stopAllEffects)
#undef KYZ_EFFECT_ALL

double PyxoSingletonHelper::GetEffectsVolume() {
  return Guarded(1.0, 1.0, nullptr, KYZ_FX, [&](CPYXOEffectInterface* f) { return f->getEffectsVolume(); });
}

int PyxoSingletonHelper::SetEffectsVolume(double volume) {
  return Guarded(-1, -1, nullptr, KYZ_FX,
                 [&](CPYXOEffectInterface* f) { return f->setEffectsVolume(volume); });
}

double PyxoSingletonHelper::GetEffectVolume(int id) {
  return Guarded(1.0, 1.0, nullptr, KYZ_FX,
                 [&](CPYXOEffectInterface* f) { return f->getVolumeOfEffect(id); });
}

int PyxoSingletonHelper::SetEffectVolume(int id, double volume) {
  return Guarded(-1, -1, nullptr, KYZ_FX,
                 [&](CPYXOEffectInterface* f) { return f->setVolumeOfEffect(id, volume); });
}

int PyxoSingletonHelper::EnableEffectSend(int id, bool on) {
  return Guarded(-1, -1, nullptr, KYZ_FX,
                 [&](CPYXOEffectInterface* f) { return f->enableEffectSrc(id, 0, on); });
}

int PyxoSingletonHelper::SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms) {
  return Guarded(-1, -1, nullptr, KYZ_FX, [&](CPYXOEffectInterface* f) { return f->seekToEffect(id, ms); });
}

int PyxoSingletonHelper::GetEffectFileCurrentPlayedTimeByMs(int id) {
  return Guarded(0, 0, nullptr, KYZ_FX, [&](CPYXOEffectInterface* f) { return f->getEffectPlayedTime(id); });
}

// ---- Recording ----

int PyxoSingletonHelper::StartRecord(const char* path, int a, int b, bool c, bool d, bool e) {
  return Guarded(-1, -1, nullptr, KYZ_REC,
                 [&](CPYXOFileRecordInterface* r) { return r->StartRecord(path, a, b, c, d, e); });
}

#define KYZ_RECORD_CALL(Op)                                                                         \
  int PyxoSingletonHelper::Op() {                                                                   \
    return Guarded(-1, -1, nullptr, KYZ_REC, [&](CPYXOFileRecordInterface* r) { return r->Op(); }); \
  }
KYZ_RECORD_CALL(StopRecord)
KYZ_RECORD_CALL(PauseRecord)
KYZ_RECORD_CALL(ResumeRecord)
#undef KYZ_RECORD_CALL

#define KYZ_RECORD_SWITCH(Op)                                                                         \
  int PyxoSingletonHelper::Op(bool on) {                                                              \
    return Guarded(-1, -1, nullptr, KYZ_REC, [&](CPYXOFileRecordInterface* r) { return r->Op(on); }); \
  }
KYZ_RECORD_SWITCH(EnableRecordLocalMic)
KYZ_RECORD_SWITCH(EnableRecordAccompany)
KYZ_RECORD_SWITCH(EnableRecordRemote)
#undef KYZ_RECORD_SWITCH

}  // namespace av
}  // namespace nskyz
