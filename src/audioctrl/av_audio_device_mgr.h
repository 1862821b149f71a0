// av_audio_device_mgr.h: the context's audio device manager: the speakers and microphones the
// engine's device enumeration lists, the device chosen per direction, and one detection callback
// told on the main thread when devices come or go and when the system's default device changes.
// Direction (IOType) 1 is the microphone side, 0 the speaker side.
// Threads: the host's main thread; device-list changes arrive on the platform's notification thread
// and are moved to the main thread before anything reads or changes the lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "foundation/sched/av_main_thread_object.h"
#include "platform/audio/audio_platform.h"

namespace nskyz {
namespace av {

struct AVDeviceInfo {
  std::string id;  // the platform's device id in decimal
  std::string name;
};

struct DetectedDeviceInfo {
  uint32_t type = 0;  // the direction
  std::string id;
  std::string name;
  bool inUse = false;
  uint32_t change = 0;  // 0 added, 1 removed, 2 system default changed
};

class AVAudioDeviceMgr : public AVMainThreadObjectRefCount {
 public:
  enum IOType { kSpeaker = 0, kMic = 1 };
  using DetectNotify = void (*)(const DetectedDeviceInfo& info, void* userData);
  static constexpr const char* kFirstDeviceId = "0";

  // Enumerates the speakers, then the microphones, and starts listening for changes.
  AVAudioDeviceMgr();

  // 0 off the main thread.
  int GetDeviceCount(int ioType);
  // Up to n record pointers (owned by the manager, valid until the list changes); 0,
  // AV_ERR_NOT_ON_MAIN_THREAD off the main thread, AV_ERR_UNKNOWN for a null list.
  int GetDevicesList(int ioType, AVDeviceInfo** list, int n);
  // The device the engine's streams use (the selected one once selected, else the system default;
  // the first when neither is listed); AV_ERR_NOT_ON_MAIN_THREAD off the main thread,
  // AV_ERR_ROOM_NOT_EXIST without an entered room.
  int GetCurrentDevice(int ioType, AVDeviceInfo& out);
  // Remembers the device and moves the engine's running streams to it ("0": the system default);
  // AV_ERR_NOT_ON_MAIN_THREAD off the main thread, AV_ERR_DEVICE_NOT_EXIST for "0" without devices
  // or a device the streams could not open, AV_ERR_INVALID_ARGUMENT for an id the list does not hold.
  int SelectDevice(int ioType, const std::string& id);
  // The selected id, empty while the first device is used.
  std::string SelectedId(int ioType);
  void SetDeviceDetectNotify(DetectNotify callback, void* userData);

  // Re-reads the lists and the system defaults and tells the callback what came and went and which
  // device became the default; on the main thread.
  void OnDeviceListChanged();

 protected:
  ~AVAudioDeviceMgr() override;

 private:
  static OSStatus OnPlatformChange(AudioObjectID object, uint32_t count,
                                   const AudioObjectPropertyAddress* addresses, void* context);
  static std::vector<AVDeviceInfo> Enumerate(int ioType);
  std::vector<AVDeviceInfo>& ListOf(int ioType) { return ioType == kMic ? m_mics : m_speakers; }
  std::string& SelectionOf(int ioType) { return ioType == kMic ? m_selectedMic : m_selectedSpeaker; }
  static AudioObjectID DefaultDevice(int ioType);
  static AudioObjectID InUse(int ioType);
  static int Apply(int ioType, AudioObjectID device);
  AudioObjectID& DefaultOf(int ioType) { return ioType == kMic ? m_defaultMic : m_defaultSpeaker; }

  std::vector<AVDeviceInfo> m_speakers;
  std::vector<AVDeviceInfo> m_mics;
  std::string m_selectedSpeaker;
  std::string m_selectedMic;
  AudioObjectID m_defaultSpeaker = kAudioObjectUnknown;
  AudioObjectID m_defaultMic = kAudioObjectUnknown;
  DetectNotify m_notify = nullptr;
  void* m_notifyUser = nullptr;
  bool m_listening = false;
};

using AVDeviceMgr = AVAudioDeviceMgr;

KYZ_AC_CLASS(AVAudioDeviceMgr);
KYZ_AC_RECORD(AVAudioDeviceMgr, OnDeviceListChanged);

}  // namespace av
}  // namespace nskyz
