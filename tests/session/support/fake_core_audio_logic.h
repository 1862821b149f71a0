// fake_core_audio_logic.h: an audio logic that does nothing and answers zero, false or empty to
// every call; tests derive from it and override what they watch.
// Threads: any; it keeps no state.
#pragma once

#include <cstdint>

#include "session/audiologic/i_core_audio_logic.h"

namespace sessiontest {

class FakeCoreAudioLogic : public ICoreAudioLogic {
 public:
  void InitAudEngine() override {}
  bool IsRecDeviceEnabled() override { return false; }
  void SetCheckTimer(uint32_t /*periodMs*/, uint32_t /*count*/) override {}
  void Blacklist_Clear() override {}
  int UpdateSpatializer(uint64_t /*tinyId*/, float /*azimuthDegrees*/, float /*elevationDegrees*/,
                        float /*distance*/) override {
    return 0;
  }
  uint32_t GetAccompanyFileTotalTimeByMs() override { return 0; }
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override { return 0; }
  void SetOtherAccompanyTimeByMs(const char* /*senderId*/, uint32_t /*totalMs*/, uint32_t /*currentMs*/,
                                 uint32_t /*audioDelayMs*/) override {}
  void UnInitAudEngine() override {}
  int PauseEngine() override { return 0; }
  void StartEngine() override {}
  void EnableAudioCapture(bool /*on*/) override {}
  void EnableAudioPlay(bool /*on*/) override {}
  void SetRecDeviceID(nskyz::av::xp::strutf16 /*id*/, bool /*force*/) override {}
  void SetPlayDeviceID(nskyz::av::xp::strutf16 /*id*/, bool /*force*/) override {}
  int EnableLoopback(bool /*on*/) override { return 0; }
  bool IsPlayDeviceEnabled() override { return false; }
  bool IsRecStreamEnabled() override { return false; }
  bool IsPlayStreamEnabled() override { return false; }
  void EnableAudioSend(bool /*on*/) override {}
  void EnableAudioRecv(bool /*on*/) override {}
  int GetRecVolumn(uint32_t* /*out*/) override { return 0; }
  void SetRecVolumn(uint32_t /*v*/) override {}
  int GetRecDynamicVolumn(uint32_t* /*out*/) override { return 0; }
  int GetRecDeviceVolumn(uint32_t* /*out*/) override { return 0; }
  void SetRecDeviceVolumn(uint32_t /*v*/) override {}
  int GetPlayVolumn(uint32_t* /*out*/) override { return 0; }
  void SetPlayVolumn(uint32_t /*v*/) override {}
  int GetPlayDynamicVolumn(uint32_t* /*out*/) override { return 0; }
  int GetDynamicVolume(uint64_t /*tinyId*/) override { return 0; }
  int GetPlayDeviceVolumn(uint32_t* /*out*/) override { return 0; }
  void SetPlayDeviceVolumn(uint32_t /*v*/) override {}
  int SetSpeakerVolumeByOpenID(uint64_t /*tinyId*/, int /*v*/) override { return 0; }
  int GetSpeakerVolumeByOpenID(uint64_t /*tinyId*/) override { return 0; }
  void AsyncSetScene(int /*scene*/) override {}
  void UpdateScene() override {}
  int SetScene(int /*scene*/) override { return 0; }
  int GetScene() override { return 0; }
  int ClearAudioRecvState() override { return 0; }
  void ClearCheckMap() override {}
  int GetAllSpeakingUin(nskyz::av::bi_array** /*out*/) override { return 0; }
  bool IsUinSpeaking(uint64_t /*tinyId*/) override { return false; }
  void Blacklist_Add(uint64_t /*tinyId*/) override {}
  void Blacklist_Remove(uint64_t /*tinyId*/) override {}
  bool Blacklist_Exist(uint64_t /*tinyId*/) override { return false; }
  int Blacklist_GetAll(nskyz::av::bi_array** /*out*/) override { return 0; }
  void AudioStampAccount(uint64_t /*tinyId*/, uint64_t /*stamp*/) override {}
  int GetUserAudioStamp(uint64_t /*tinyId*/, uint64_t& /*out*/, bool /*stored*/) override { return 0; }
  int GetStat(nskyz::av::tagMEAudioStatDef* /*stat*/, bool /*refresh*/) override { return 0; }
  int GetEngineStat(char* /*text*/, int /*size*/) override { return 0; }
  int GetErrorInfo(nskyz::av::tagMEAudioErrorInfoDef* /*info*/) override { return 0; }
  void GetAudioQuality(uint64_t& /*a*/, uint64_t& /*b*/, uint64_t& /*c*/) override {}
  int GetPushAudioParam(tagMEAudParam* /*out*/) override { return 0; }
  bool SetAudioCodecParam(tagAudParam* /*p*/) override { return false; }
  int RegAudioDataCb(int /*source*/, DataCallback /*cb*/, void* /*user*/, int /*fade*/) override { return 0; }
  int UnregAudioDataCb(int /*source*/, DataCallback /*cb*/, int /*fade*/) override { return 0; }
  int UnregAudioDataCb(int /*source*/) override { return 0; }
  int SetAudioDataFormat(int /*source*/, CPYXODataInterface::audio_param* /*f*/) override { return 0; }
  int GetAudioDataFormat(int /*source*/, CPYXODataInterface::audio_param* /*f*/) override { return 0; }
  int SetAudioDataVolume(int /*source*/, DataCallback /*cb*/, float /*v*/) override { return 0; }
  int GetAudioDataVolume(int /*source*/, DataCallback /*cb*/, float* /*v*/) override { return 0; }
  int SetAudioDataDBVolume(int /*source*/, DataCallback /*cb*/, int /*db*/) override { return 0; }
  int GetAudioDataDBVolume(int /*source*/, DataCallback /*cb*/, int* /*db*/) override { return 0; }
  int SetAudioFeatureParam(int /*key*/, int /*value*/) override { return 0; }
  int GetAudioFeatureParam(int /*key*/, int* /*value*/) override { return 0; }
  int GetRecvMixStreamCount() override { return 0; }
  int SetAudioMixCount(int /*n*/) override { return 0; }
  int GetCapPlayDelay() override { return 0; }
  int SetVoiceChangeType(int /*t*/) override { return 0; }
  int SetKaraokeType(int /*t*/) override { return 0; }
  int SetKaraokeType(float* /*equalizer*/, float* /*reverb*/) override { return 0; }
  int EnableSpatializer(bool /*on*/) override { return 0; }
  int IsEnableSpatializer() override { return 0; }
  int FillExternalAudioFrame(char* /*d*/, int /*n*/, int /*a*/, int /*b*/, int /*c*/) override { return 0; }
  int EnableExternalCap(bool /*on*/) override { return 0; }
  int IsEnableExternalCap() override { return 0; }
  int EnableExternalRnd(bool /*on*/) override { return 0; }
  int IsEnableExternalRnd() override { return 0; }
  int ExternalPullRndBuffer(char* /*d*/, int /*n*/, int /*a*/, int /*b*/, int /*c*/) override { return 0; }
  int SetAccompanyKey(int /*k*/) override { return 0; }
  int StartAccompany(const char* /*path*/, bool /*loopBack*/, int /*loopCount*/, int /*fourth*/,
                     uint32_t /*fifth*/) override {
    return 0;
  }
  int StopAccompany(int /*n*/) override { return 0; }
  int PauseAccompany() override { return 0; }
  int ResumeAccompany() override { return 0; }
  bool IsAccompanyPlayEnd() override { return false; }
  int EnableAccompanyPlay(bool /*on*/) override { return 0; }
  int EnableAccompanyLoopBack(bool /*on*/) override { return 0; }
  int SetAccompanyVolume(int /*v*/) override { return 0; }
  int GetAccompanyVolume() override { return 0; }
  uint32_t GetAccompanyFileTotalTimeByMs(const char* /*id*/) override { return 0; }
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* /*id*/) override { return 0; }
  int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t /*ms*/) override { return 0; }
  int StartChorusVocalAccompaniment(const char* /*path*/) override { return 0; }
  int StopChorusVocalAccompaniment() override { return 0; }
  int GetEffectsVolume() override { return 0; }
  int SetEffectsVolume(int /*v*/) override { return 0; }
  int GetEffectVolume(int /*id*/) override { return 0; }
  int SetEffectVolume(int /*id*/, int /*v*/) override { return 0; }
  int PlayEffect(int /*id*/, const char* /*path*/, bool /*loop*/, double /*pitch*/, double /*pan*/,
                 int /*gain*/) override {
    return 0;
  }
  int PauseEffect(int /*id*/) override { return 0; }
  int PauseAllEffects() override { return 0; }
  int ResumeEffect(int /*id*/) override { return 0; }
  int ResumeAllEffects() override { return 0; }
  int StopEffect(int /*id*/) override { return 0; }
  int StopAllEffects() override { return 0; }
  int EnableEffectSend(int /*id*/, bool /*on*/) override { return 0; }
  int SetEffectFileCurrentPlayedTimeByMs(int /*id*/, uint32_t /*ms*/) override { return 0; }
  int GetEffectFileCurrentPlayedTimeByMs(int /*id*/) override { return 0; }
  int StartRecord(const char* /*path*/, int /*a*/, int /*b*/, bool /*c*/, bool /*d*/, bool /*e*/) override {
    return 0;
  }
  int StopRecord() override { return 0; }
  int PauseRecord() override { return 0; }
  int ResumeRecord() override { return 0; }
  int EnableRecordLocalMic(bool /*on*/) override { return 0; }
  int EnableRecordAccompany(bool /*on*/) override { return 0; }
  int EnableRecordRemote(bool /*on*/) override { return 0; }
  int StartRecordForHardwareDelayTest() override { return 0; }
  int StopRecordForHardwareDelayTest() override { return 0; }
  void SetHardWareDelay(int /*ms*/) override {}
  int StartPreviewDelayTest() override { return 0; }
  int StopPreviewDelayTest() override { return 0; }
  bool IsPreviewDelayTestEnd() override { return false; }
  bool IsHardWareDelayRecordOverFlow() override { return false; }
  int OpenSpeaker(bool /*on*/) override { return 0; }
  bool FillAudioLimit(stMediaEngineAbilityDef* /*ability*/, tagDWKAbilityOption* /*option*/) override {
    return false;
  }
  void OnRecvQosPush(tagAudioControl* /*ctl*/) override {}
  void CheckUserAudio(uint64_t /*tinyId*/) override {}
  void OnHelloEnd(uint32_t /*rtt*/, uint16_t /*roomType*/) override {}
  void OnDetectAudioDataIssue(uint32_t /*kind*/) override {}
  uint32_t GetKalmanThreshold() override { return 0; }

 protected:
  ~FakeCoreAudioLogic() override = default;
};

}  // namespace sessiontest
