// ptt_audio_device.h: IPTTAudioDevice, how the voice-message audio engine reaches the microphone
// and speaker, and CAudioDataChannel, the engine's side that hears the device's events.
// Threads: the engine calls a device from its own thread; the device's events arrive on the voice
// thread (records, a normal end of recording, a failed start) and on the main thread (the end of a
// playback), as the implementation says.
#pragma once

#include <string>

namespace nskyz {
namespace av {

// The open mode the engine gives Init.
enum EStremMode : int { kStremModePlay = 0, kStremModeRecord = 1 };
// What OnCaptureData carries.
enum EAudioDataType : int { kAudioDataSilkRecord = 1 };

class CAudioDataChannel {
 public:
  virtual ~CAudioDataChannel() = default;
  // One voice-file record (2-byte little-endian length, then the packet).
  virtual int OnCaptureData(EAudioDataType type, const void* data, int length) = 0;
  // The recording ended: 0, or the device's error.
  virtual void OnCaptureDataOK(int error, bool flag) = 0;
  virtual void OnPlayDataOK(std::string path, bool flag1, bool flag2, int error) = 0;
};

// The engine's set-up record: its first field is the event sink.
struct AudioPTTInfo {
  CAudioDataChannel* sink = nullptr;
  int reserved1 = -1;
  int reserved2 = 1;
};

// Each operation a device leaves out answers AV_ERR_NOT_IMPLEMENTED (UnInit only logs), logged
// with its name.
class IPTTAudioDevice {
 public:
  // A new device of this platform; never null. Destroy deletes it (nothing for null).
  static IPTTAudioDevice* Create();
  static void Destroy(IPTTAudioDevice* device);

  virtual ~IPTTAudioDevice() = default;
  virtual int Init(EStremMode mode, AudioPTTInfo* info);
  virtual void UnInit();
  virtual int StartPlayback(const std::string& path, int audioCategory, int voiceType);
  virtual int StopPlayback();
  virtual int StartRecording();
  virtual int StopRecording();
  virtual int PauseRecording();
  virtual int ResumeRecording();
  virtual int StopRecording(bool flag);
  // Levels are peaks 0 to 32768; `level` is left as it is when there is none.
  virtual int GetDynamicInVol(int* level);
  virtual int SetInGain(int gain);
  virtual int GetDynamicOutVol(int* level);
  virtual int SetOutGain(int gain);
};

}  // namespace av
}  // namespace nskyz
