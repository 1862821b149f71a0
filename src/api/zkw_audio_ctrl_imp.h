// zkw_audio_ctrl_imp.h: the audio control interface object: microphone and speaker switches and
// volumes, device lists and selection, member volumes and black list, 3D audio, speaking-volume
// tracking and the device-detection events (1008 to 1013) and speaking volumes (1020).
// Threads: the host's main thread; the detection callback and the converters run there too.
#pragma once

#include "audioctrl/av_audio_device_mgr.h"
#include "kyz/izkw_context.h"

class ZKWAudioCtrlImp : public IZKWAudioCtrl {
 public:
  ZKWAudioCtrlImp() = default;
  ~ZKWAudioCtrlImp() override;

  int EnableMic(bool enable) override;
  int GetMicState() override;
  int EnableSpeaker(bool enable) override;
  int GetSpeakerState() override;
  int EnableAudioCaptureDevice(bool enable) override;
  int EnableAudioPlayDevice(bool enable) override;
  bool IsAudioCaptureDeviceEnabled() override;
  bool IsAudioPlayDeviceEnabled() override;
  int EnableAudioSend(bool enable) override;
  int EnableAudioRecv(bool enable) override;
  bool IsAudioSendEnabled() override;
  bool IsAudioRecvEnabled() override;
  int GetMicLevel() override;
  int SetMicVolume(int volume) override;
  int GetMicVolume() override;
  int GetSpeakerLevel() override;
  int SetSpeakerVolume(int volume) override;
  int GetSpeakerVolume() override;
  int SetSpeakerVolumeByOpenID(const char* openId, int volume) override;
  int GetSpeakerVolumeByOpenID(const char* openId) override;
  int GetMicListCount() override;
  int GetMicList(ZKWAudioDeviceInfo* devices, int count) override;
  int GetCurrentMic(ZKWAudioDeviceInfo& device) override;
  int SelectMic(const char* deviceId) override;
  int GetSpeakerListCount() override;
  int GetSpeakerList(ZKWAudioDeviceInfo* devices, int count) override;
  int GetCurrentSpeaker(ZKWAudioDeviceInfo& device) override;
  int SelectSpeaker(const char* deviceId) override;
  int EnableLoopBack(bool enable) override;
  int EnableMixSystemAudioToSend(bool enable) override;
  int AddAudioBlackList(const char* openId) override;
  int RemoveAudioBlackList(const char* openId) override;
  bool IsOpenIdInAudioBlackList(const char* openId) override;
  int GetSendStreamLevel() override;
  int GetRecvStreamLevel(const char* openId) override;
  int InitSpatializer(const char* modelPath) override;
  int EnableSpatializer(bool enable, bool applyTeam) override;
  bool IsEnableSpatializer() override;
  int SetAudioMixCount(int count) override;
  int AddSameTeamSpatializer(const char* openId) override;
  int RemoveSameTeamSpatializer(const char* openId) override;
  int AddSpatializerBlacklist(const char* openId) override;
  int RemoveSpatializerBlacklist(const char* openId) override;
  int ClearSpatializerBlacklist() override;
  int CheckDeviceMuteState() override;
  int TrackingVolume(float interval) override;
  int StopTrackingVolume() override;
  int EnableAccompanyPlay(bool enable) override;
  int EnableAccompanyLoopBack(bool enable) override;

  // Called by the context object around the context's start and stop.
  void OnInit();
  void OnUinit();

  // The device manager's detection callback, and the event it becomes.
  static void OnDeviveDetectNotify(const nskyz::av::DetectedDeviceInfo& info, void* userData);
  void OnDeviceDetected(const nskyz::av::DetectedDeviceInfo& info);

 private:
  int GetDeviceList(int direction, ZKWAudioDeviceInfo* devices, int count);
  int GetCurrentDevice(int direction, ZKWAudioDeviceInfo& device);

  nskyz::av::AVDeviceInfo m_speakerCache;
  nskyz::av::AVDeviceInfo m_micCache;
};
