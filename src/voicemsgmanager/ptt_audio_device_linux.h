// ptt_audio_device_linux.h: PTTAudioDeviceLinux, the voice-message device over the recorder and
// player of the audio side, which run on the voice thread over the platform's audio queues.
// Threads: the engine calls it from its thread; starts and stops are posted to the voice thread
// and never waited for. Records and the end of a recording reach the sink on the voice thread; a
// failed start (which the recorder reports through the main thread) is posted back to the voice
// thread, so that the engine's record file is only ever touched there; the end of a playback
// reaches the sink on the main thread. Events before Init, or after destruction, are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "voicemsgaudio/silk_player_mac.h"
#include "voicemsgaudio/silk_recorder_4mac.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_audio_device.h"

namespace nskyz {
namespace av {

class PTTAudioDeviceLinux final : public IPTTAudioDevice,
                                  public silk4MacRecorderDelegate,
                                  public KYZSilkPlayerMacDelegate {
 public:
  using MainPoster = SilkRecorder4Mac::MainPoster;

  // Events meant for the main thread go through `toMain` (null: the host's Poll queue); a null
  // thread is the process's voice thread.
  static PTTAudioDeviceLinux* Create(MainPoster toMain = nullptr,
                                     std::shared_ptr<VoiceThread> thread = nullptr);
  ~PTTAudioDeviceLinux() override;

  int Init(EStremMode mode, AudioPTTInfo* info) override;
  void UnInit() override;
  int StartPlayback(const std::string& path, int audioCategory, int voiceType) override;
  int StopPlayback() override;
  int StartRecording() override;
  int StopRecording() override;
  using IPTTAudioDevice::StopRecording;
  int GetDynamicInVol(int* level) override;
  int SetInGain(int gain) override;
  int GetDynamicOutVol(int* level) override;
  int SetOutGain(int gain) override;

  // silk4MacRecorderDelegate
  void onRecordError(int code) override;
  void onRecorderFinishi(bool timedOut) override;
  void onRecordTimeUpdate(float seconds) override;
  void onReceiveRecordData(const void* record, int length) override;
  // KYZSilkPlayerMacDelegate
  void onPlayBegin(std::string& path) override;
  void onPlayEnd(std::string& path, KYZSilkPlayerMacError error) override;

 private:
  PTTAudioDeviceLinux(MainPoster toMain, std::shared_ptr<VoiceThread> thread);

  std::shared_ptr<VoiceThread> m_thread;
  std::unique_ptr<SilkRecorder4Mac> m_recorder;
  std::atomic<CAudioDataChannel*> m_sink{nullptr};  // written by Init, read by every event
  // Shared with the tasks posted to the voice thread, which may outlive the device.
  std::shared_ptr<KYZSilkPlayerMac> m_player;
};

}  // namespace av
}  // namespace nskyz
