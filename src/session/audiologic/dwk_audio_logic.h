// dwk_audio_logic.h: a session's audio logic. It keeps what the caller asked for (devices and
// streams on or off, device ids, stream volumes) and applies it to the session's media engine on
// the worker task "sdk_task_default"; it detects speaking members on a check timer there, turns the
// role configuration's codec parameters or the server's QoS push into the engine's audio
// parameters, decodes the engine's capability for the enter request, and forwards the rest to the
// media engine, which it reaches only through the engine's weak holder.
// Threads: any thread may call it. Device, stream, volume, scene and engine start and stop work,
// and the check timer, run on the worker task (queued there from other threads, in call order).
// The speaking map, black list, stamps, accompaniment map and sink each have their own lock; no two
// are held at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "session/base/audio_sink.h"
#include "session/bridge/multi_media_engine.h"

class CDWKAudioLogic : public ICoreAudioLogic, public nskyz::av::CAsynCall, public nskyz::av::CXPTimer {
 public:
  using IMultiMediaEngine = nskyz::av::IMultiMediaEngine;
  using strutf16 = nskyz::av::xp::strutf16;

  struct tagAudioDevice {
    strutf16 currentId;
    strutf16 requestedId;  // "0": the system default; empty: none
    std::atomic<bool> deviceEnabled{false};
    std::atomic<bool> streamEnabled{false};
    std::atomic<uint32_t> volume{100};
    std::atomic<bool> force{false};
  };
  struct AccInfo {
    uint32_t totalMs = 0;
    uint32_t playedMs = 0;
    uint32_t age = 0;
    uint32_t lastTick = 0;
    uint32_t lastReported = 0;
  };

  CDWKAudioLogic();

  // ---- Life ----
  int Create(IMultiMediaEngine* engine, CSessionProxy* session, nskyz::av::IAudioSink* sink);
  void Destroy();
  void DeleteObject() override;

  // ---- Room logic's part ----
  uint32_t GetAccompanyFileTotalTimeByMs() override;
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override;
  void SetOtherAccompanyTimeByMs(const char* id, uint32_t total, uint32_t played, uint32_t latency) override;
  void Blacklist_Clear() override;
  void SetCheckTimer(uint32_t interval, uint32_t threshold) override;
  int UpdateSpatializer(uint64_t tinyId, float x, float y, float z) override;

  // ---- Engine, devices, streams, scenes ----
  void InitAudEngine() override { AsyncInitAudEngine(nullptr); }
  void UnInitAudEngine() override { AsyncUnInitAudEngine(nullptr); }
  int PauseEngine() override;
  void StartEngine() override;
  void EnableAudioCapture(bool on) override;
  void EnableAudioPlay(bool on) override;
  void SetRecDeviceID(strutf16 id, bool force) override;
  void SetPlayDeviceID(strutf16 id, bool force) override;
  int EnableLoopback(bool on) override;
  bool IsRecDeviceEnabled() override { return m_aDevices[0].deviceEnabled; }
  bool IsPlayDeviceEnabled() override { return m_aDevices[1].deviceEnabled; }
  bool IsRecStreamEnabled() override { return m_aDevices[0].streamEnabled; }
  bool IsPlayStreamEnabled() override { return m_aDevices[1].streamEnabled; }
  void EnableAudioSend(bool on) override;
  void EnableAudioRecv(bool on) override;
  int GetRecVolumn(uint32_t* out) override;
  void SetRecVolumn(uint32_t v) override;
  int GetRecDynamicVolumn(uint32_t* out) override { return DynamicVolumn(0, out); }
  int GetRecDeviceVolumn(uint32_t* out) override { return DeviceVolumn(0, out); }
  void SetRecDeviceVolumn(uint32_t v) override;
  int GetPlayVolumn(uint32_t* out) override;
  void SetPlayVolumn(uint32_t v) override;
  int GetPlayDynamicVolumn(uint32_t* out) override { return DynamicVolumn(1, out); }
  int GetDynamicVolume(uint64_t tinyId) override;
  int GetPlayDeviceVolumn(uint32_t* out) override { return DeviceVolumn(1, out); }
  void SetPlayDeviceVolumn(uint32_t v) override;
  int SetSpeakerVolumeByOpenID(uint64_t tinyId, int v) override;
  int GetSpeakerVolumeByOpenID(uint64_t tinyId) override;
  void AsyncSetScene(int scene) override { AsyncSetSceneInner(nullptr, scene); }
  void UpdateScene() override { AsynUpdateScene(nullptr); }
  int SetScene(int scene) override;
  int GetScene() override;
  int ClearAudioRecvState() override;
  int GetRecDeviceID(strutf16& out);
  int GetPlayDeviceID(strutf16& out);

  // ---- Speaking detection ----
  void ClearCheckMap() override;
  int GetAllSpeakingUin(nskyz::av::bi_array** out) override;
  bool IsUinSpeaking(uint64_t tinyId) override;
  void CheckUserAudio(uint64_t tinyId) override;
  void OnTimer(unsigned int id) override;

  // ---- Stores ----
  void Blacklist_Add(uint64_t tinyId) override;
  void Blacklist_Remove(uint64_t tinyId) override;
  bool Blacklist_Exist(uint64_t tinyId) override;
  int Blacklist_GetAll(nskyz::av::bi_array** out) override;
  void AudioStampAccount(uint64_t tinyId, uint64_t stamp) override;
  int GetUserAudioStamp(uint64_t tinyId, uint64_t& out, bool stored) override;
  uint32_t GetAccompanyFileTotalTimeByMs(const char* id) override;
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* id) override;

  // ---- Parameters and capability ----
  int GetPushAudioParam(tagMEAudParam* out) override;
  bool SetAudioCodecParam(tagAudParam* p) override;
  void OnRecvQosPush(tagAudioControl* ctl) override;
  bool FillAudioLimit(stMediaEngineAbilityDef* ability, tagDWKAbilityOption* option) override;
  bool FillSpeciLimit(tagDWKAbilityOption* option);
  void OnHelloEnd(uint32_t rtt, uint16_t roomType) override;
  void OnDetectAudioDataIssue(uint32_t kind) override;
  uint32_t GetKalmanThreshold() override;

  // ---- Forwarded ----
  int GetStat(nskyz::av::tagMEAudioStatDef* stat, bool refresh) override;
  int GetEngineStat(char* text, int size) override;
  int GetErrorInfo(nskyz::av::tagMEAudioErrorInfoDef* info) override;
  void GetAudioQuality(uint64_t& a, uint64_t& b, uint64_t& c) override;
  int RegAudioDataCb(int source, DataCallback cb, void* user, int fade) override;
  int UnregAudioDataCb(int source, DataCallback cb, int fade) override;
  int UnregAudioDataCb(int source) override;
  int SetAudioDataFormat(int source, CPYXODataInterface::audio_param* f) override;
  int GetAudioDataFormat(int source, CPYXODataInterface::audio_param* f) override;
  int SetAudioDataVolume(int source, DataCallback cb, float v) override;
  int GetAudioDataVolume(int source, DataCallback cb, float* v) override;
  int SetAudioDataDBVolume(int source, DataCallback cb, int db) override;
  int GetAudioDataDBVolume(int source, DataCallback cb, int* db) override;
  int SetAudioFeatureParam(int key, int value) override;
  int GetAudioFeatureParam(int key, int* value) override;
  int GetRecvMixStreamCount() override;
  int SetAudioMixCount(int n) override;
  int GetCapPlayDelay() override;
  int SetVoiceChangeType(int t) override;
  int SetKaraokeType(int t) override;
  int SetKaraokeType(float* equalizer, float* reverb) override;
  int EnableSpatializer(bool on) override;
  int IsEnableSpatializer() override;
  int FillExternalAudioFrame(char* d, int n, int a, int b, int c) override;
  int EnableExternalCap(bool on) override;
  int IsEnableExternalCap() override;
  int EnableExternalRnd(bool on) override;
  int IsEnableExternalRnd() override;
  int ExternalPullRndBuffer(char* d, int n, int a, int b, int c) override;
  int SetAccompanyKey(int k) override;
  int StartAccompany(const char* path, bool loopBack, int loopCount, int fourth, uint32_t fifth) override;
  int StopAccompany(int n) override;
  int PauseAccompany() override;
  int ResumeAccompany() override;
  bool IsAccompanyPlayEnd() override;
  int EnableAccompanyPlay(bool on) override;
  int EnableAccompanyLoopBack(bool on) override;
  int SetAccompanyVolume(int v) override;
  int GetAccompanyVolume() override;
  int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms) override;
  int StartChorusVocalAccompaniment(const char* path) override;
  int StopChorusVocalAccompaniment() override;
  int GetEffectsVolume() override;
  int SetEffectsVolume(int v) override;
  int GetEffectVolume(int id) override;
  int SetEffectVolume(int id, int v) override;
  int PlayEffect(int id, const char* path, bool loop, double pitch, double pan, int gain) override;
  int PauseEffect(int id) override;
  int PauseAllEffects() override;
  int ResumeEffect(int id) override;
  int ResumeAllEffects() override;
  int StopEffect(int id) override;
  int StopAllEffects() override;
  int EnableEffectSend(int id, bool on) override;
  int SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms) override;
  int GetEffectFileCurrentPlayedTimeByMs(int id) override;
  int StartRecord(const char* path, int a, int b, bool c, bool d, bool e) override;
  int StopRecord() override;
  int PauseRecord() override;
  int ResumeRecord() override;
  int EnableRecordLocalMic(bool on) override;
  int EnableRecordAccompany(bool on) override;
  int EnableRecordRemote(bool on) override;
  int StartRecordForHardwareDelayTest() override;
  int StopRecordForHardwareDelayTest() override;
  void SetHardWareDelay(int ms) override;
  int StartPreviewDelayTest() override;
  int StopPreviewDelayTest() override;
  bool IsPreviewDelayTestEnd() override;
  bool IsHardWareDelayRecordOverFlow() override;
  int OpenSpeaker(bool on) override;

  // ---- Worker-task entries (queued from other threads) ----
  void AsyncInitAudEngine(AVObject* caller);
  void AsyncUnInitAudEngine(AVObject* caller);
  void AsynUpdateScene(AVObject* caller);
  void AsyncSetSceneInner(AVObject* caller, int scene);
  void AsynUpdateDevice(AVObject* caller, uint32_t mask);
  void AsynCheckStream(AVObject* caller, uint32_t mask);
  void AsynSetVolumn(AVObject* caller, uint32_t mask, uint32_t volume);
  void AsynSetDeviceVolumn(AVObject* caller, uint32_t mask, uint32_t volume);
  void StartCheckTimer(uint32_t interval);
  void KillCheckTimer();

  static int ParseAccompanyErrorCode(int r);
  static int ParseEffectErrorCode(int r);
  static int ParseRecordErrorCode(int r);
  // Percent to engine units and back.
  static uint32_t ToEngineVolume(uint32_t percent) { return percent * 65535u / 100u; }
  static uint32_t ToPercent(uint32_t value);
  // The engine parameters the codec parameters give before any push.
  static tagMEAudParam FromCodecParam(const tagAudParam& p);
  static tagMEAudParam FromAudioControl(const tagAudioControl& c);

 protected:
  ~CDWKAudioLogic() override;

 private:
  bool OnTask();
  bool GetEngine(AVScopePtr<IMultiMediaEngine>* out);
  bool GetSession(AVScopePtr<ICoreSession>* out);
  // f(engine) with the engine taken from its holder; none without one.
  template <class R, class F>
  R WithEngine(R none, F f);
  template <class R, class F>
  R WithEngineAndSession(R none, F f);
  template <class F>
  void WithSink(F f);
  void UpdateSide(IMultiMediaEngine* engine, ICoreSession* session, int side);
  int DeviceVolumn(int side, uint32_t* out);
  int DynamicVolumn(int side, uint32_t* out);

  std::atomic<uint32_t> m_uThreshold{0};
  nskyz::av::CXPLock m_oSpeakingLock;
  std::map<uint64_t, uint64_t> m_mSpeaking KYZ_GUARDED_BY(m_oSpeakingLock);
  nskyz::av::CXPLock m_oBlackLock;
  std::set<uint64_t> m_sBlacklist KYZ_GUARDED_BY(m_oBlackLock);
  nskyz::av::CXPLock m_oAccLock;
  std::map<std::string, AccInfo> m_mAccInfo KYZ_GUARDED_BY(m_oAccLock);
  nskyz::av::CXPTaskShared m_task{nskyz::av::XPTaskManager::kDefault};
  nskyz::av::CXPLock m_oHolderLock;  // guards the engine holder and session pointers
  nskyz::av::CXPEntityHolder<IMultiMediaEngine>* m_pEngineHolder KYZ_GUARDED_BY(m_oHolderLock) =
      nullptr;  // one reference held
  AVScopePtr<CSessionProxy> m_pSession KYZ_GUARDED_BY(m_oHolderLock);
  nskyz::av::CXPLock m_oSinkLock;
  AVScopePtr<nskyz::av::IAudioSink> m_pSink KYZ_GUARDED_BY(m_oSinkLock);
  nskyz::av::CXPLock m_oDeviceLock;  // guards the requested device ids; the flags are atomic
  tagAudioDevice m_aDevices[2];
  nskyz::av::CXPLock m_oStampLock;
  std::map<uint64_t, uint64_t> m_mStamps KYZ_GUARDED_BY(m_oStampLock);
  nskyz::av::CXPLock m_oParamLock;
  std::unique_ptr<tagMEAudParam> m_pPushedParam KYZ_GUARDED_BY(m_oParamLock);
  tagAudParam m_oCodecParam KYZ_GUARDED_BY(m_oParamLock);
};

KYZ_AC_CLASS(CDWKAudioLogic);
KYZ_AC_RECORD(CDWKAudioLogic, AsyncInitAudEngine);
KYZ_AC_RECORD(CDWKAudioLogic, AsyncUnInitAudEngine);
KYZ_AC_RECORD(CDWKAudioLogic, AsynUpdateScene);
KYZ_AC_RECORD(CDWKAudioLogic, AsyncSetSceneInner);
KYZ_AC_RECORD(CDWKAudioLogic, AsynUpdateDevice);
KYZ_AC_RECORD(CDWKAudioLogic, AsynCheckStream);
KYZ_AC_RECORD(CDWKAudioLogic, AsynSetVolumn);
KYZ_AC_RECORD(CDWKAudioLogic, AsynSetDeviceVolumn);
KYZ_AC_RECORD(CDWKAudioLogic, StartCheckTimer);
KYZ_AC_RECORD(CDWKAudioLogic, KillCheckTimer);
KYZ_AC_RECORD(CDWKAudioLogic, DeleteObject);
