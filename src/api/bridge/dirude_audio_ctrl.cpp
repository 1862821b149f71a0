// The C bridge's audio-control functions: devices and their lists, volumes, black lists and the
// spatializer, accompaniment, effects, presets, recording, the voice changer and audio data.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/bridge/audio_data_callback_cs.h"
#include "api/bridge/av_callback_csharp.h"
#include "api/host_text.h"
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"
#include "kyz/kyz_c_bridge.h"

using nskyz::av::AVAccompanyCompleteCallbackCSharp;
using nskyz::av::AVAudioCtrlHostProxy;
using nskyz::av::AVContextProxy;
using nskyz::av::AVFetchVoiceChangerListCompleteCSharp;
using nskyz::av::AVRoomProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;
using DeviceInfo = IZKWAudioCtrl::ZKWAudioDeviceInfo;

namespace {

constexpr int kBadListArguments = -1;
constexpr uint32_t kAudioDataBits = 16;
constexpr const char* kDeviceSeparator = "\xC2\xA5";  // U+00A5 in UTF-8

AVAudioCtrlHostProxy* Audio() {
  AVContextProxy::CreateInstance();
  return AVAudioCtrlHostProxy::GetInstance();
}

AVRoomProxy* Room() { return AVContextProxy::CreateInstance()->GetRoom(); }

std::string TextOf(const char* text) { return text ? text : ""; }

// "id$name" of each record the facade filled, joined by U+00A5.
std::string DeviceListText(const std::vector<DeviceInfo>& records) {
  std::string text;
  for (const DeviceInfo& record : records) {
    if (!record.pDeviceID) break;  // the facade stops at its device count
    if (!text.empty()) text += kDeviceSeparator;
    text += record.pDeviceID;
    text += '$';
    text += record.pDeviceName ? record.pDeviceName : "";
  }
  return text;
}

// The device list of one direction into the host's buffer of count entries of entryLength bytes.
int DeviceList(bool mic, char* buffer, int entryLength, int count) {
  AVAudioCtrlHostProxy* audio = Audio();
  size_t bytes = 0;
  if (!buffer || count < 1 || entryLength < 1 ||
      __builtin_mul_overflow(static_cast<size_t>(count), static_cast<size_t>(entryLength), &bytes)) {
    KYZ_LOGE("[API]bad device list buffer: count=%d, entry=%d", count, entryLength);
    return kBadListArguments;
  }
  std::memset(buffer, 0, bytes);
  std::vector<DeviceInfo> records(static_cast<size_t>(count), DeviceInfo{nullptr, nullptr});
  const int ret =
      mic ? audio->GetMicList(records.data(), count) : audio->GetSpeakerList(records.data(), count);
  if (ret != 0) return ret;
  const std::string text = DeviceListText(records);
  size_t n = std::min(text.size(), bytes - 1);
  // A cut never splits a character: it goes back to the start of the one it would split.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

}  // namespace

extern "C" {

// ---- Devices, switches and device lists ----
int DIRUDE_AVAudioCtrl_EnableAudioCaptureDevice(bool enable) {
  return Audio()->EnableAudioCaptureDevice(enable);
}
int DIRUDE_AVAudioCtrl_EnableAudioPlayDevice(bool enable) { return Audio()->EnableAudioPlayDevice(enable); }
int DIRUDE_AVAudioCtrl_IsAudioCaptureDeviceEnabled(void) {
  return Audio()->IsAudioCaptureDeviceEnabled() ? 1 : 0;
}
int DIRUDE_AVAudioCtrl_IsAudioPlayDeviceEnabled(void) { return Audio()->IsAudioPlayDeviceEnabled() ? 1 : 0; }
int DIRUDE_AVAudioCtrl_EnableAudioSend(bool enable) { return Audio()->EnableAudioSend(enable); }
int DIRUDE_AVAudioCtrl_EnableAudioRecv(bool enable) { return Audio()->EnableAudioRecv(enable); }
int DIRUDE_AVAudioCtrl_IsAudioSendEnabled(void) { return Audio()->IsAudioSendEnabled() ? 1 : 0; }
int DIRUDE_AVAudioCtrl_IsAudioRecvEnabled(void) { return Audio()->IsAudioRecvEnabled() ? 1 : 0; }
int DIRUDE_AVAudioCtrl_EnableLoopBack(bool enable) { return Audio()->EnableLoopBack(enable); }
int DIRUDE_AVAudioCtrl_EnableMixSystemAudioToSend(bool enable) {
  AVAudioCtrlHostProxy* audio = Audio();
  KYZ_LOGI("***API:key=%s", enable ? "true" : "false");
  return audio->EnableMixSystemAudioToSend(enable);
}
int DIRUDE_AVAudioCtrl_EnableAudioDispatcher(bool enable) { return Audio()->EnableAudioDispatcher(enable); }
int DIRUDE_AVAudioCtrl_CheckDeviceMuteState(DIRUDE_DeviceMuteStateCallback callback) {
  return Audio()->CheckDeviceMuteState(callback);
}
int DIRUDE_AVAudioCtrl_SetAudioRouteChangeCallback(DIRUDE_AudioRouteChangeCallback) { return 0; }
int DIRUDE_AVAudioCtrl_GetMicListCount(void) { return Audio()->GetMicListCount(); }
int DIRUDE_AVAudioCtrl_GetMicList(char* buffer, int entryLength, int count) {
  return DeviceList(true, buffer, entryLength, count);
}
int DIRUDE_AVAudioCtrl_SelectMic(const char* deviceId) {
  if (const int ret = CheckHostTexts("SelectMic", {{"deviceId", deviceId, HostText::kId}})) return ret;
  return Audio()->SelectMic(deviceId);
}
int DIRUDE_AVAudioCtrl_GetSpeakerListCount(void) { return Audio()->GetSpeakerListCount(); }
int DIRUDE_AVAudioCtrl_GetSpeakerList(char* buffer, int entryLength, int count) {
  return DeviceList(false, buffer, entryLength, count);
}
int DIRUDE_AVAudioCtrl_SelectSpeaker(const char* deviceId) {
  if (const int ret = CheckHostTexts("SelectSpeaker", {{"deviceId", deviceId, HostText::kId}})) return ret;
  return Audio()->SelectSpeaker(deviceId);
}

// ---- Volumes and levels ----
int DIRUDE_AVAudioCtrl_GetMicLevel(void) { return Audio()->GetMicDynamicVolume(); }
int DIRUDE_AVAudioCtrl_SetMicVolume(int volume) {
  return Audio()->SetMicVolume(static_cast<unsigned>(volume));
}
int DIRUDE_AVAudioCtrl_GetMicVolume(void) { return Audio()->GetMicVolume(); }
int DIRUDE_AVAudioCtrl_GetSpeakerLevel(void) { return Audio()->GetSpeakerDynamicVolume(); }
int DIRUDE_AVAudioCtrl_SetSpeakerVolume(int volume) {
  return Audio()->SetSpeakerVolume(static_cast<unsigned>(volume));
}
int DIRUDE_AVAudioCtrl_GetSpeakerVolume(void) { return Audio()->GetSpeakerVolume(); }
int DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID(const char* openId, int volume) {
  if (const int ret = CheckHostTexts("SetSpeakerVolumeByOpenID", {{"openId", openId, HostText::kId}}))
    return ret;
  return Audio()->SetSpeakerVolumeByOpenID(TextOf(openId), volume);
}
int DIRUDE_AVAudioCtrl_GetSpeakerVolumeByOpenID(const char* openId) {
  if (const int ret = CheckHostTexts("GetSpeakerVolumeByOpenID", {{"openId", openId, HostText::kId}}))
    return ret;
  return Audio()->GetSpeakerVolumeByOpenID(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_SetMicDeviceVolume(int volume) {
  return Audio()->SetMicDeviceVolume(static_cast<unsigned>(volume));
}
int DIRUDE_AVAudioCtrl_GetMicDeviceVolume(void) { return Audio()->GetMicDeviceVolume(); }
int DIRUDE_AVAudioCtrl_SetSpeakerDeviceVolume(int volume) {
  return Audio()->SetSpeakerDeviceVolume(static_cast<unsigned>(volume));
}
int DIRUDE_AVAudioCtrl_GetSpeakerDeviceVolume(void) { return Audio()->GetSpeakerDeviceVolume(); }
int DIRUDE_AVAudioCtrl_GetSendStreamLevel(void) { return Audio()->GetDynamicVolumeById(""); }
int DIRUDE_AVAudioCtrl_GetRecvStreamLevel(const char* openId) {
  if (const int ret = CheckHostTexts("GetRecvStreamLevel", {{"openId", openId, HostText::kId}})) return ret;
  return Audio()->GetDynamicVolumeById(openId);
}
int DIRUDE_AVAudioCtrl_GetVolumeByUin(const char* openId) {
  if (const int ret = CheckHostTexts("GetVolumeByUin", {{"openId", openId, HostText::kId}})) return ret;
  return Audio()->GetDynamicVolumeById(openId);
}

// ---- Black list and spatializer ----
int DIRUDE_AVAudioCtrl_AddAudioBlackList(const char* openId) {
  if (const int ret = CheckHostTexts("AddAudioBlackList", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->AddAudioBlackList(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_RemoveAudioBlackList(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveAudioBlackList", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->RemoveAudioBlackList(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_IsOpenIdInAudioBlackList(const char* openId) {
  if (const int ret = CheckHostTexts("IsOpenIdInAudioBlackList", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->IsOpenIdInAudioBlackList(TextOf(openId)) ? 1 : 0;
}
int DIRUDE_AVAudioCtrl_InitSpatializer(const char* path) {
  if (const int ret = CheckHostTexts("InitSpatializer", {{"path", path, HostText::kPath}})) return ret;
  return Audio()->InitSpatializer(path);
}
int DIRUDE_AVAudioCtrl_EnableSpatializer(bool enable, bool applyTeam) {
  return Audio()->EnableSpatializer(enable, applyTeam);
}
int DIRUDE_AVAudioCtrl_IsEnableSpatializer(void) { return Audio()->IsEnableSpatializer() ? 1 : 0; }
int DIRUDE_AVAudioCtrl_SetAudioMixCount(int count) { return Audio()->SetAudioMixCount(count); }
int DIRUDE_AVAudioCtrl_AddSameTeamSpatializer(const char* openId) {
  if (const int ret = CheckHostTexts("AddSameTeamSpatializer", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->AddSameTeamSpatializer(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_RemoveSameTeamSpatializer(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveSameTeamSpatializer", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->RemoveSameTeamSpatializer(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_AddSpatializerBlacklist(const char* openId) {
  if (const int ret = CheckHostTexts("AddSpatializerBlacklist", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->AddSpatializerBlacklist(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_RemoveSpatializerBlacklist(const char* openId) {
  if (const int ret = CheckHostTexts("RemoveSpatializerBlacklist", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->RemoveSpatializerBlacklist(TextOf(openId));
}
int DIRUDE_AVAudioCtrl_ClearSpatializerBlacklist(void) { return Room()->ClearSpatializerBlacklist(); }

// ---- Accompaniment ----
int DIRUDE_AVAudioCtrl_StartAccompany(const char* filePath, bool loop, int loopCount, int ducker,
                                      DIRUDE_AccompanyCompleteCallback callback) {
  if (const int ret = CheckHostTexts("StartAccompany", {{"filePath", filePath, HostText::kPath}})) return ret;
  AVAudioCtrlHostProxy* audio = Audio();
  auto* completion = new AVAccompanyCompleteCallbackCSharp(callback);
  const int ret = audio->StartAccompany(filePath, loop, loopCount, ducker, completion);
  completion->Release();  // the facade keeps its own until the accompaniment ends
  return ret;
}
int DIRUDE_AVAudioCtrl_StopAccompany(int ducker) { return Audio()->StopAccompany(ducker); }
int DIRUDE_AVAudioCtrl_PauseAccompany(void) { return Audio()->PauseAccompany(); }
int DIRUDE_AVAudioCtrl_ResumeAccompany(void) { return Audio()->ResumeAccompany(); }
int DIRUDE_AVAudioCtrl_IsAccompanyPlayEnd(void) { return Audio()->IsAccompanyPlayEnd() ? 1 : 0; }
int DIRUDE_AVAudioCtrl_EnableAccompanyPlay(bool enable) { return Audio()->EnableAccompanyPlay(enable); }
int DIRUDE_AVAudioCtrl_EnableAccompanyLoopBack(bool enable) {
  return Audio()->EnableAccompanyLoopBack(enable);
}
int DIRUDE_AVAudioCtrl_SetAccompanyKey(int key) { return Audio()->SetAccompanyKey(key); }
int DIRUDE_AVAudioCtrl_SetAccompanyVolume(int volume) { return Audio()->SetAccompanyVolume(volume); }
int DIRUDE_AVAudioCtrl_GetAccompanyVolume(void) { return Audio()->GetAccompanyVolume(); }
uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeByMs(void) {
  return Audio()->GetAccompanyFileTotalTimeByMs();
}
uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeByMs(void) {
  return Audio()->GetAccompanyFileCurrentPlayedTimeByMs();
}
uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileTotalTimeMsById(const char* filePath) {
  if (CheckHostTexts("GetAccompanyFileTotalTimeMsById", {{"filePath", filePath, HostText::kPath}}) != 0)
    return 0;
  return Audio()->GetAccompanyFileTotalTimeByMs(filePath);
}
uint32_t DIRUDE_AVAudioCtrl_GetAccompanyFileCurrentPlayedTimeMsById(const char* filePath) {
  if (CheckHostTexts("GetAccompanyFileCurrentPlayedTimeMsById", {{"filePath", filePath, HostText::kPath}}) !=
      0)
    return 0;
  return Audio()->GetAccompanyFileCurrentPlayedTimeByMs(filePath);
}
int DIRUDE_AVAudioCtrl_SetAccompanyFileCurrentPlayedTimeByMs(unsigned int timeMs) {
  return Audio()->SetAccompanyFileCurrentPlayedTimeByMs(timeMs);
}

// ---- Sound effects ----
int DIRUDE_AVAudioCtrl_PlayEffect(int soundId, const char* filePath, bool loop, double pitch, double pan,
                                  int volume) {
  if (const int ret = CheckHostTexts("PlayEffect", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Audio()->PlayEffect(soundId, filePath, loop, pitch, pan, volume);
}
int DIRUDE_AVAudioCtrl_PauseEffect(int soundId) { return Audio()->PauseEffect(soundId); }
int DIRUDE_AVAudioCtrl_ResumeEffect(int soundId) { return Audio()->ResumeEffect(soundId); }
int DIRUDE_AVAudioCtrl_StopEffect(int soundId) { return Audio()->StopEffect(soundId); }
int DIRUDE_AVAudioCtrl_PauseAllEffects(void) { return Audio()->PauseAllEffects(); }
int DIRUDE_AVAudioCtrl_ResumeAllEffects(void) { return Audio()->ResumeAllEffects(); }
int DIRUDE_AVAudioCtrl_StopAllEffects(void) { return Audio()->StopAllEffects(); }
int DIRUDE_AVAudioCtrl_GetEffectsVolume(void) { return Audio()->GetEffectsVolume(); }
int DIRUDE_AVAudioCtrl_SetEffectsVolume(int volume) { return Audio()->SetEffectsVolume(volume); }
int DIRUDE_AVAudioCtrl_GetEffectVolume(int soundId) { return Audio()->GetEffectVolume(soundId); }
int DIRUDE_AVAudioCtrl_SetEffectVolume(int soundId, int volume) {
  return Audio()->SetEffectVolume(soundId, volume);
}
int DIRUDE_AVAudioCtrl_EnableEffectSend(int soundId, bool enable) {
  return Audio()->EnableEffectSend(soundId, enable);
}
int DIRUDE_AVAudioCtrl_SetEffectFileCurrentPlayedTimeByMs(int soundId, unsigned int timeMs) {
  return Audio()->SetEffectFileCurrentPlayedTimeByMs(soundId, timeMs);
}
int DIRUDE_AVAudioCtrl_GetEffectFileCurrentPlayedTimeByMs(int soundId) {
  return Audio()->GetEffectFileCurrentPlayedTimeByMs(soundId);
}

// ---- Voice and karaoke presets ----
int DIRUDE_AVAudioCtrl_SetVoiceType(int voiceType) { return Audio()->SetVoiceType(voiceType); }
int DIRUDE_AVAudioCtrl_SetKaraokeType(int karaokeType) { return Audio()->SetKaraokeType(karaokeType); }
int DIRUDE_AVAudioCtrl_SetKaraokeTypeAdv(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer,
                                         _tag_IZKW_VOICE_TYPE_REVERB* reverb) {
  return Audio()->SetKaraokeType(equalizer, reverb);
}

// ---- Recording to a file ----
int DIRUDE_AVAudioCtrl_StartRecord(const char* filePath, int sampleRate, int channels, bool recordMic,
                                   bool recordRemote, bool recordAccompany) {
  if (const int ret = CheckHostTexts("StartRecord", {{"filePath", filePath, HostText::kPath}})) return ret;
  AVAudioCtrlHostProxy* audio = Audio();
  KYZ_LOGI("record mic=%d, remote=%d, accompany=%d", recordMic ? 1 : 0, recordRemote ? 1 : 0,
           recordAccompany ? 1 : 0);
  return audio->StartRecord(filePath, sampleRate, channels, recordMic, recordRemote, recordAccompany);
}
int DIRUDE_AVAudioCtrl_StopRecord(void) { return Audio()->StopRecord(); }
int DIRUDE_AVAudioCtrl_PauseRecord(void) { return Audio()->PauseRecord(); }
int DIRUDE_AVAudioCtrl_ResumeRecord(void) { return Audio()->ResumeRecord(); }
int DIRUDE_AVAudioCtrl_EnableRecordLocalMic(bool enable) { return Audio()->EnableRecordLocalMic(enable); }
int DIRUDE_AVAudioCtrl_EnableRecordAccompany(bool enable) { return Audio()->EnableRecordAccompany(enable); }
int DIRUDE_AVAudioCtrl_EnableRecordRemote(bool enable) { return Audio()->EnableRecordRemote(enable); }

// ---- Accompaniment recording, preview and mixing ----
int DIRUDE_AVAudioCtrl_StartRecording(int type, const char* dst, const char* accMix, const char* accPlay,
                                      DIRUDE_RecordingCompleteCallback callback) {
  if (const int ret = CheckHostTexts("StartRecording", {{"dst", dst, HostText::kPath},
                                                        {"accMix", accMix, HostText::kPath},
                                                        {"accPlay", accPlay, HostText::kPath}}))
    return ret;
  return Audio()->StartRecording(type, dst, accMix, accPlay, callback);
}
int DIRUDE_AVAudioCtrl_StopRecording(void) { return Audio()->StopRecording(); }
int DIRUDE_AVAudioCtrl_PauseRecording(void) { return Audio()->PauseRecording(); }
int DIRUDE_AVAudioCtrl_ResumeRecording(void) { return Audio()->ResumeRecording(); }
int DIRUDE_AVAudioCtrl_SetAccompanyFile(const char* accPlay) {
  if (const int ret = CheckHostTexts("SetAccompanyFile", {{"accPlay", accPlay, HostText::kPath}})) return ret;
  return Audio()->SetAccompanyFile(accPlay);
}
int DIRUDE_AVAudioCtrl_GetAccompanyTotalTimeByMs(void) { return Audio()->GetAccompanyTotalTimeByMs(); }
int DIRUDE_AVAudioCtrl_GetRecordTimeByMs(void) { return Audio()->GetRecordTimeByMs(); }
int DIRUDE_AVAudioCtrl_SetRecordTimeByMs(int timePlay, int timeRecord) {
  return Audio()->SetRecordingTimeByMs(timePlay, timeRecord);
}
int DIRUDE_AVAudioCtrl_SetRecordKaraokeType(int type) { return Audio()->SetRecordingKaraokeType(type); }
int DIRUDE_AVAudioCtrl_GetRecordFileDurationByMs(void) { return Audio()->GetRecordingFileDurationByMs(); }
int DIRUDE_AVAudioCtrl_StartPreview(DIRUDE_PreviewCompleteCallback callback) {
  return Audio()->StartPreview(callback);
}
int DIRUDE_AVAudioCtrl_StopPreview(void) { return Audio()->StopPreview(); }
int DIRUDE_AVAudioCtrl_PausePreview(void) { return Audio()->PausePreview(); }
int DIRUDE_AVAudioCtrl_ResumePreview(void) { return Audio()->ResumePreview(); }
int DIRUDE_AVAudioCtrl_SetPreviewTimeByMs(int time) { return Audio()->SetPreviewTimeByMs(time); }
int DIRUDE_AVAudioCtrl_GetPreviewTimeByMs(void) { return Audio()->GetPreviewTimeByMs(); }
int DIRUDE_AVAudioCtrl_SetMixWeights(float mic, float acc) { return Audio()->SetMixWeights(mic, acc); }
int DIRUDE_AVAudioCtrl_AdjustAudioTimeByMs(int time) { return Audio()->AdjustAudioTimeByMs(time); }
int DIRUDE_AVAudioCtrl_MixRecordFile(bool needMicData, DIRUDE_MixRecordCompleteCallback callback) {
  return Audio()->MixRecordingFile(needMicData, callback);
}
int DIRUDE_AVAudioCtrl_CancelMixRecordFile(void) { return Audio()->CancelMixRecordingFile(); }
int DIRUDE_AVAudioCtrl_CleanTask(void) { return Audio()->CleanTask(); }

// ---- Voice changer ----
int DIRUDE_AVAudioCtrl_InitVoiceChanger(const char* dataPath) {
  if (const int ret = CheckHostTexts("InitVoiceChanger", {{"dataPath", dataPath, HostText::kPath}}))
    return ret;
  return Audio()->InitVoiceChanger(dataPath);
}
int DIRUDE_AVAudioCtrl_FetchVoiceChangerList(DIRUDE_VoiceChangerListCallback callback) {
  AVAudioCtrlHostProxy* audio = Audio();
  auto* completion = new AVFetchVoiceChangerListCompleteCSharp(callback);
  const int ret = audio->FetchVoiceChangerList(completion);
  completion->Release();
  return ret;
}
int DIRUDE_AVAudioCtrl_SetVoiceChangerName(const char* voiceName) {
  if (const int ret = CheckHostTexts("SetVoiceChangerName", {{"voiceName", voiceName, HostText::kId}}))
    return ret;
  return Audio()->SetVoiceChangerName(voiceName);
}
const char* DIRUDE_AVAudioCtrl_GetVoiceChangerParams(void) {
  static std::string s_params;
  if (Audio()->GetVoiceChangerParams(s_params) != 0) s_params.clear();
  return s_params.c_str();
}
float DIRUDE_AVAudioCtrl_GetVoiceChangerParamValue(const char* paramName) {
  if (CheckHostTexts("GetVoiceChangerParamValue", {{"paramName", paramName, HostText::kId}}) != 0)
    return 0.0f;
  return Audio()->GetVoiceChangerParamValue(paramName);
}
int DIRUDE_AVAudioCtrl_SetVoiceChangerParamValue(const char* paramName, float value) {
  if (const int ret = CheckHostTexts("SetVoiceChangerParamValue", {{"paramName", paramName, HostText::kId}}))
    return ret;
  return Audio()->SetVoiceChangerParamValue(paramName, value);
}

// ---- Audio data ----
int DIRUDE_AVAudioCtrl_RegisteAudioDataCallback(int type, DIRUDE_AudioDataCallback callback) {
  AVAudioCtrlHostProxy* audio = Audio();
  AudioDataCallbackCs* holder = AudioDataCallbackCs::Instance();
  holder->Set(callback);  // for every registered type at once
  return audio->SetAudioDataCallback(static_cast<AUDIO_DATA_TYPE>(type), &AudioDataCallbackCshap, holder);
}
int DIRUDE_AVAudioCtrl_UnRegisteAudioDataCallback(int type) {
  return Audio()->SetAudioDataCallback(static_cast<AUDIO_DATA_TYPE>(type), nullptr, nullptr);
}
int DIRUDE_AVAudioCtrl_SetAudioDataFormat(int type, int sampleRate, int channelCount) {
  return Audio()->SetAudioDataFormat(
      static_cast<AUDIO_DATA_TYPE>(type),
      {static_cast<uint32_t>(sampleRate), static_cast<uint32_t>(channelCount), kAudioDataBits});
}

}  // extern "C"
