// i_core_audio_logic.h: the session's audio logic as the session, the room object and the audio
// facades drive it: engine start and stop, devices, streams, volumes, scenes, speaking detection,
// black list, audio stamps, statistics, parameters and the operations it forwards to the media
// engine. The room logic's part (IDWKAudioLogic) comes first.
// Threads: any thread; see CDWKAudioLogic for where each operation runs.
#pragma once

#include <cstdint>

#include "engine/observer/pyxo_data_interface.h"
#include "foundation/str/strutf16.h"
#include "roomlogic/base/i_core_session.h"
#include "session/audiologic/aud_param.h"
#include "session/bridge/me_audio_stat.h"
#include "session/records/me_aud_param.h"
#include "session/records/pyxo_config.h"
#include "signalling/records/audio_control.h"
#include "transport/binary/bi_object.h"

class ICoreAudioLogic : public IDWKAudioLogic {
 public:
  using IDWKAudioLogic::GetAccompanyFileCurrentPlayedTimeByMs;
  using IDWKAudioLogic::GetAccompanyFileTotalTimeByMs;
  using DataCallback = int (*)(int, char*, int*, CPYXODataInterface::audio_param*,
                               CPYXODataInterface::usr_data*);

  virtual void UnInitAudEngine() = 0;
  virtual int PauseEngine() = 0;
  virtual void StartEngine() = 0;
  virtual void EnableAudioCapture(bool on) = 0;
  virtual void EnableAudioPlay(bool on) = 0;
  virtual void SetRecDeviceID(nskyz::av::xp::strutf16 id, bool force) = 0;
  virtual void SetPlayDeviceID(nskyz::av::xp::strutf16 id, bool force) = 0;
  virtual int EnableLoopback(bool on) = 0;
  virtual bool IsPlayDeviceEnabled() = 0;
  virtual bool IsRecStreamEnabled() = 0;
  virtual bool IsPlayStreamEnabled() = 0;
  virtual void EnableAudioSend(bool on) = 0;
  virtual void EnableAudioRecv(bool on) = 0;
  virtual int GetRecVolumn(uint32_t* out) = 0;
  virtual void SetRecVolumn(uint32_t v) = 0;
  virtual int GetRecDynamicVolumn(uint32_t* out) = 0;
  virtual int GetRecDeviceVolumn(uint32_t* out) = 0;
  virtual void SetRecDeviceVolumn(uint32_t v) = 0;
  virtual int GetPlayVolumn(uint32_t* out) = 0;
  virtual void SetPlayVolumn(uint32_t v) = 0;
  virtual int GetPlayDynamicVolumn(uint32_t* out) = 0;
  virtual int GetDynamicVolume(uint64_t tinyId) = 0;
  virtual int GetPlayDeviceVolumn(uint32_t* out) = 0;
  virtual void SetPlayDeviceVolumn(uint32_t v) = 0;
  virtual int SetSpeakerVolumeByOpenID(uint64_t tinyId, int v) = 0;
  virtual int GetSpeakerVolumeByOpenID(uint64_t tinyId) = 0;
  virtual void AsyncSetScene(int scene) = 0;
  virtual void UpdateScene() = 0;
  virtual int SetScene(int scene) = 0;
  virtual int GetScene() = 0;
  virtual int ClearAudioRecvState() = 0;
  // (InitAudEngine, IsRecDeviceEnabled, SetCheckTimer, Blacklist_Clear, UpdateSpatializer and the
  // local accompaniment clock are the room logic's.)
  virtual void ClearCheckMap() = 0;
  virtual int GetAllSpeakingUin(nskyz::av::bi_array** out) = 0;
  virtual bool IsUinSpeaking(uint64_t tinyId) = 0;
  virtual void Blacklist_Add(uint64_t tinyId) = 0;
  virtual void Blacklist_Remove(uint64_t tinyId) = 0;
  virtual bool Blacklist_Exist(uint64_t tinyId) = 0;
  virtual int Blacklist_GetAll(nskyz::av::bi_array** out) = 0;
  virtual void AudioStampAccount(uint64_t tinyId, uint64_t stamp) = 0;
  virtual int GetUserAudioStamp(uint64_t tinyId, uint64_t& out, bool stored) = 0;
  virtual int GetStat(nskyz::av::tagMEAudioStatDef* stat, bool refresh) = 0;
  virtual int GetEngineStat(char* text, int size) = 0;
  virtual int GetErrorInfo(nskyz::av::tagMEAudioErrorInfoDef* info) = 0;
  virtual void GetAudioQuality(uint64_t& a, uint64_t& b, uint64_t& c) = 0;
  virtual int GetPushAudioParam(tagMEAudParam* out) = 0;
  virtual bool SetAudioCodecParam(tagAudParam* p) = 0;
  virtual int RegAudioDataCb(int source, DataCallback cb, void* user, int fade) = 0;
  virtual int UnregAudioDataCb(int source, DataCallback cb, int fade) = 0;
  virtual int UnregAudioDataCb(int source) = 0;
  virtual int SetAudioDataFormat(int source, CPYXODataInterface::audio_param* f) = 0;
  virtual int GetAudioDataFormat(int source, CPYXODataInterface::audio_param* f) = 0;
  virtual int SetAudioDataVolume(int source, DataCallback cb, float v) = 0;
  virtual int GetAudioDataVolume(int source, DataCallback cb, float* v) = 0;
  virtual int SetAudioDataDBVolume(int source, DataCallback cb, int db) = 0;
  virtual int GetAudioDataDBVolume(int source, DataCallback cb, int* db) = 0;
  virtual int SetAudioFeatureParam(int key, int value) = 0;
  virtual int GetAudioFeatureParam(int key, int* value) = 0;
  virtual int GetRecvMixStreamCount() = 0;
  virtual int SetAudioMixCount(int n) = 0;
  virtual int GetCapPlayDelay() = 0;
  virtual int SetVoiceChangeType(int t) = 0;
  virtual int SetKaraokeType(int t) = 0;
  virtual int SetKaraokeType(float* equalizer, float* reverb) = 0;
  virtual int EnableSpatializer(bool on) = 0;
  virtual int IsEnableSpatializer() = 0;
  virtual int FillExternalAudioFrame(char* d, int n, int a, int b, int c) = 0;
  virtual int EnableExternalCap(bool on) = 0;
  virtual int IsEnableExternalCap() = 0;
  virtual int EnableExternalRnd(bool on) = 0;
  virtual int IsEnableExternalRnd() = 0;
  virtual int ExternalPullRndBuffer(char* d, int n, int a, int b, int c) = 0;
  virtual int SetAccompanyKey(int k) = 0;
  virtual int StartAccompany(const char* path, bool loopBack, int loopCount, int fourth, uint32_t fifth) = 0;
  virtual int StopAccompany(int n) = 0;
  virtual int PauseAccompany() = 0;
  virtual int ResumeAccompany() = 0;
  virtual bool IsAccompanyPlayEnd() = 0;
  virtual int EnableAccompanyPlay(bool on) = 0;
  virtual int EnableAccompanyLoopBack(bool on) = 0;
  virtual int SetAccompanyVolume(int v) = 0;
  virtual int GetAccompanyVolume() = 0;
  virtual uint32_t GetAccompanyFileTotalTimeByMs(const char* id) = 0;
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* id) = 0;
  virtual int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t ms) = 0;
  virtual int StartChorusVocalAccompaniment(const char* path) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  virtual int GetEffectsVolume() = 0;
  virtual int SetEffectsVolume(int v) = 0;
  virtual int GetEffectVolume(int id) = 0;
  virtual int SetEffectVolume(int id, int v) = 0;
  virtual int PlayEffect(int id, const char* path, bool loop, double pitch, double pan, int gain) = 0;
  virtual int PauseEffect(int id) = 0;
  virtual int PauseAllEffects() = 0;
  virtual int ResumeEffect(int id) = 0;
  virtual int ResumeAllEffects() = 0;
  virtual int StopEffect(int id) = 0;
  virtual int StopAllEffects() = 0;
  virtual int EnableEffectSend(int id, bool on) = 0;
  virtual int SetEffectFileCurrentPlayedTimeByMs(int id, uint32_t ms) = 0;
  virtual int GetEffectFileCurrentPlayedTimeByMs(int id) = 0;
  virtual int StartRecord(const char* path, int a, int b, bool c, bool d, bool e) = 0;
  virtual int StopRecord() = 0;
  virtual int PauseRecord() = 0;
  virtual int ResumeRecord() = 0;
  virtual int EnableRecordLocalMic(bool on) = 0;
  virtual int EnableRecordAccompany(bool on) = 0;
  virtual int EnableRecordRemote(bool on) = 0;
  virtual int StartRecordForHardwareDelayTest() = 0;
  virtual int StopRecordForHardwareDelayTest() = 0;
  virtual void SetHardWareDelay(int ms) = 0;
  virtual int StartPreviewDelayTest() = 0;
  virtual int StopPreviewDelayTest() = 0;
  virtual bool IsPreviewDelayTestEnd() = 0;
  virtual bool IsHardWareDelayRecordOverFlow() = 0;
  virtual int OpenSpeaker(bool on) = 0;
  virtual bool FillAudioLimit(stMediaEngineAbilityDef* ability, tagDWKAbilityOption* option) = 0;
  virtual void OnRecvQosPush(tagAudioControl* ctl) = 0;
  virtual void CheckUserAudio(uint64_t tinyId) = 0;
  virtual void OnHelloEnd(uint32_t rtt, uint16_t roomType) = 0;
  virtual void OnDetectAudioDataIssue(uint32_t kind) = 0;
  virtual uint32_t GetKalmanThreshold() = 0;

 protected:
  ~ICoreAudioLogic() override = default;
};
