// av_audio_ctrl_host_proxy.h: the audio-control operations the game host's audio and effect objects
// reach: device and stream switches, volumes, 3D audio, accompaniment, effects, recording, presets,
// the voice changer and the delay tests. The switches and states are the audio-control facade's; every
// other operation answers AV_ERR_ROOM_NOT_EXIST while no room is entered and AV_ERR_CONTEXT_NOT_START while
// the context has no audio control, and otherwise acts on the room's audio logic (which hands accompaniment,
// effects and recording to the engine) and returns its result. Queries answer 0 in those cases. One
// process-wide instance; a test may install its own to see what the interface objects pass. Threads: the
// host's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "api/av_audio_ctrl_callbacks.h"
#include "foundation/obj/av_scope_ptr.h"
#include "kyz/izkw_context.h"
#include "kyz/kyz_types.h"

namespace nskyz {
namespace av {

// The format a host asks for its audio-data frames.
struct AudioFrameDesc {
  uint32_t sampleRate;
  uint32_t channelNum;
  uint32_t bits;  // per sample
};

class AVAudioCtrlHostProxy {
 public:
  static constexpr int kMaxVoiceType = 12;
  static constexpr int kMaxKaraokeType = 8;

  // The installed instance, else the process's own.
  static AVAudioCtrlHostProxy* GetInstance();
  // Null puts the process's own back.
  static void Install(AVAudioCtrlHostProxy* proxy);

  virtual ~AVAudioCtrlHostProxy() = default;

  // AV_ERR_NOT_ON_MAIN_THREAD, AV_ERR_ROOM_NOT_EXIST, AV_ERR_CONTEXT_NOT_START, kErrForbidOperator while
  // forbidden, AV_ERR_INVALID_ARGUMENT when the audience would open the microphone.
  virtual int EnableAudioCaptureDevice(bool enable);
  virtual int EnableAudioPlayDevice(bool enable);
  virtual int EnableAudioSend(bool enable);
  virtual int EnableAudioRecv(bool enable);
  virtual bool IsAudioCaptureDeviceEnabled();
  virtual bool IsAudioPlayDeviceEnabled();
  virtual bool IsAudioSendEnabled();
  virtual bool IsAudioRecvEnabled();
  virtual int GetMicDynamicVolume();
  virtual int SetMicVolume(unsigned volume);
  virtual int GetMicVolume();
  virtual int GetSpeakerDynamicVolume();
  virtual int SetSpeakerVolume(unsigned volume);
  virtual int GetSpeakerVolume();
  virtual int SetSpeakerVolumeByOpenID(const std::string& openId, int volume);
  virtual int GetSpeakerVolumeByOpenID(const std::string& openId);
  // The empty id stands for the own send level.
  virtual int GetDynamicVolumeById(const char* openId);
  virtual int EnableLoopBack(bool enable);
  virtual int EnableMixSystemAudioToSend(bool enable);
  virtual int InitSpatializer(const char* path);
  virtual int EnableSpatializer(bool enable, bool applyTeam);
  virtual bool IsEnableSpatializer();
  virtual int SetAudioMixCount(int count);
  // Nothing to ask on this platform: 0, the callback is never called.
  virtual int CheckDeviceMuteState(void (*callback)(bool muteSwitchIsOn));
  virtual int EnableAccompanyPlay(bool enable);
  virtual int EnableAccompanyLoopBack(bool enable);

  virtual int StartAccompany(const char* path, bool loopBack, int loopCount, int duckerMs,
                             AVAccompanyCompleteCallbackSafe* completion);
  virtual int StopAccompany(int duckerMs);
  virtual bool IsAccompanyPlayEnd();
  virtual int PauseAccompany();
  virtual int ResumeAccompany();
  virtual int SetAccompanyVolume(int volume);
  virtual int GetAccompanyVolume();
  virtual uint32_t GetAccompanyFileTotalTimeByMs();
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs();
  virtual uint32_t GetAccompanyFileTotalTimeByMs(const char* path);
  virtual uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* path);
  virtual int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t timeMs);
  virtual int SetAccompanyKey(int key);
  virtual int SetVoiceType(int type);
  virtual int SetKaraokeType(int type);
  virtual int SetKaraokeType(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer, _tag_IZKW_VOICE_TYPE_REVERB* reverb);
  virtual int GetEffectsVolume();
  virtual int SetEffectsVolume(int volume);
  virtual int GetEffectVolume(int soundId);
  virtual int SetEffectVolume(int soundId, int volume);
  virtual int PlayEffect(int soundId, const char* path, bool loop, double pitch, double pan, int volume);
  virtual int PauseEffect(int soundId);
  virtual int PauseAllEffects();
  virtual int ResumeEffect(int soundId);
  virtual int ResumeAllEffects();
  virtual int StopEffect(int soundId);
  virtual int StopAllEffects();
  virtual int EnableEffectSend(int soundId, bool enable);
  virtual int SetEffectFileCurrentPlayedTimeByMs(int soundId, uint32_t timeMs);
  virtual int GetEffectFileCurrentPlayedTimeByMs(int soundId);
  virtual int StartRecord(const char* path, int sampleRate, int channels, bool recordLocalMic,
                          bool recordRemote, bool recordAccompany);
  virtual int StopRecord();
  virtual int PauseRecord();
  virtual int ResumeRecord();
  virtual int EnableRecordLocalMic(bool enable);
  virtual int EnableRecordAccompany(bool enable);
  virtual int EnableRecordRemote(bool enable);
  virtual int StartRecordForHardwareDelayTest(AVAccompanyCompleteCallbackSafe* completion);
  virtual int StopRecordForHardwareDelayTest();
  virtual int StartPreviewDelayTest(AVAccompanyCompleteCallbackSafe* completion);
  virtual int StopPreviewDelayTest();
  // The engine's end flags of the two delay tests; true and false outside a room.
  virtual bool IsPreviewDelayTestEnd();
  virtual bool IsHardWareDelayRecordOverFlow();
  virtual int SetHardWareDelay(int delayMs);
  virtual int GetHardWareDelay();
  // No outside voice changer is bound: AV_ERR_PLUGIN_NOT_AVAILABLE (the name is still kept).
  virtual int InitVoiceChanger(const char* dataPath);
  virtual int SetVoiceChangerName(const char* name);
  virtual int FetchVoiceChangerList(AVFetchVoiceChangerListCallbackSafe* completion);
  virtual int GetVoiceChangerParams(std::string& text);
  virtual float GetVoiceChangerParamValue(const char* name);
  virtual int SetVoiceChangerParamValue(const char* name, float value);
  virtual int SetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback, void* userData);

  // ---- What only the C bridge reaches (av_audio_ctrl_host_proxy_bridge.cpp) ----
  // The context's device manager: the counts are 0 without one or off the main thread; the lists
  // fill at most count records, stopping at the number of devices (the rest are left as they are),
  // and answer 0, AV_ERR_NOT_ON_MAIN_THREAD off the main thread, -1 without a device manager; the selections
  // AV_ERR_CONTEXT_NOT_START without one.
  virtual int GetMicListCount();
  virtual int GetSpeakerListCount();
  virtual int GetMicList(IZKWAudioCtrl::ZKWAudioDeviceInfo* records, int count);
  virtual int GetSpeakerList(IZKWAudioCtrl::ZKWAudioDeviceInfo* records, int count);
  virtual int SelectMic(const char* deviceId);
  virtual int SelectSpeaker(const char* deviceId);
  virtual int SetMicDeviceVolume(unsigned volume);
  virtual int GetMicDeviceVolume();
  virtual int SetSpeakerDeviceVolume(unsigned volume);
  virtual int GetSpeakerDeviceVolume();
  virtual int EnableAudioDispatcher(bool enable);
  virtual int SetAudioDataFormat(AUDIO_DATA_TYPE type, AudioFrameDesc desc);
  // The local accompaniment recording with its preview and mixing. This build has no recording
  // task: AV_ERR_NOT_ON_MAIN_THREAD off the main thread; the operations that need a recording answer
  // AV_ERR_EXCLUSIVE_OPERATION, the queries 0.
  using RecordingCallback = void (*)(int code, const char* text, int duration);
  using PreviewCallback = void (*)(int code);
  using MixCallback = void (*)(int code, const char* first, const char* second, int duration);
  virtual int StartRecording(int type, const char* dst, const char* accMix, const char* accPlay,
                             RecordingCallback callback);
  virtual int StopRecording();
  virtual int PauseRecording();
  virtual int ResumeRecording();
  virtual int SetAccompanyFile(const char* accPlay);
  virtual int GetAccompanyTotalTimeByMs();
  virtual int GetRecordTimeByMs();
  virtual int SetRecordingTimeByMs(int timePlay, int timeRecord);
  virtual int SetRecordingKaraokeType(int type);
  virtual int GetRecordingFileDurationByMs();
  virtual int StartPreview(PreviewCallback callback);
  virtual int StopPreview();
  virtual int PausePreview();
  virtual int ResumePreview();
  virtual int SetPreviewTimeByMs(int timeMs);
  virtual int GetPreviewTimeByMs();
  virtual int SetMixWeights(float mic, float acc);
  virtual int AdjustAudioTimeByMs(int timeMs);
  virtual int MixRecordingFile(bool needMicData, MixCallback callback);
  virtual int CancelMixRecordingFile();
  virtual int CleanTask();
  // ---- end of the C bridge's part ----

  // Where the audio control reports an ended accompaniment or delay test (main thread): to the
  // completion of the request that started it.
  void OnAccompanyComplete(int result, bool isFinished, const std::string& filePath);
  void OnRecordDelayTestComplete(int result, bool isFinished, const std::string& filePath);
  void OnPreviewDelayTestComplete(int result, bool isFinished, const std::string& filePath);

 private:
  AVScopePtr<AVAccompanyCompleteCallbackSafe> m_accompanyCompletion;
  AVScopePtr<AVAccompanyCompleteCallbackSafe> m_recordDelayCompletion;
  AVScopePtr<AVAccompanyCompleteCallbackSafe> m_previewDelayCompletion;
};

}  // namespace av
}  // namespace nskyz
