// av_audio_ctrl_host_proxy.h: the audio-control operations the game host's audio and effect objects
// reach: device and stream switches, volumes, 3D audio, accompaniment, effects, recording, presets,
// the voice changer and the delay tests. The switches and states are the audio-control facade's; every
// other operation answers 1201 while no room is entered and 1101 while the context has no audio
// control, and otherwise acts on the room's audio logic (which hands accompaniment, effects and
// recording to the engine) and returns its result. Queries answer 0 in those cases.
// One process-wide instance; a test may install its own to see what the interface objects pass.
// Threads: the host's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "api/av_audio_ctrl_callbacks.h"
#include "foundation/obj/av_scope_ptr.h"
#include "kyz/kyz_types.h"

namespace nskyz {
namespace av {

class AVAudioCtrlHostProxy {
 public:
  static constexpr int kMaxVoiceType = 12;
  static constexpr int kMaxKaraokeType = 8;

  // The installed instance, else the process's own.
  static AVAudioCtrlHostProxy* GetInstance();
  // Null puts the process's own back.
  static void Install(AVAudioCtrlHostProxy* proxy);

  virtual ~AVAudioCtrlHostProxy() = default;

  // 1007, 1201, 1101, 6999 while forbidden, 1004 when the audience would open the microphone.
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
  virtual int StartRecord(const char* path, int sampleRate, int channels, bool recordLocalMic, bool recordRemote,
                          bool recordAccompany);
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
  // No outside voice changer is bound: 7014 (the name is still kept).
  virtual int InitVoiceChanger(const char* dataPath);
  virtual int SetVoiceChangerName(const char* name);
  virtual int FetchVoiceChangerList(AVFetchVoiceChangerListCallbackSafe* completion);
  virtual int GetVoiceChangerParams(std::string& text);
  virtual float GetVoiceChangerParamValue(const char* name);
  virtual int SetVoiceChangerParamValue(const char* name, float value);
  virtual int SetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback, void* userData);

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
