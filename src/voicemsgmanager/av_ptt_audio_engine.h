// av_ptt_audio_engine.h: AVPTTAudioEngine turns the voice-message device into voice files and
// back: it opens the file and writes the magic, starts the device, writes every 20 ms record,
// counts the time against the minimum and maximum, and keeps or deletes the file at the end; it
// hands a file to a second device to play it; it reads a file's duration and size.
// Threads: recording and playback starts and the normal stop come from the worker task, cancel,
// pause, resume, gains, levels and file queries from the host's main thread; records and the end of
// a recording arrive on the voice thread, the end of a playback on the main thread. The record file
// is written and closed only on the voice thread after the start; m_fileLock guards it and its
// path, m_deviceLock the two devices (taken before m_fileLock when both are); flags and counters
// are atomic. Neither lock is held while the sink runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "foundation/sys/xp_lock.h"
#include "voicemsgmanager/ptt_audio_device.h"

namespace nskyz {
namespace av {

class PTTInterruptionHandler;

// The engine's events; the manager hears them.
class SilkAudioManagerEvent {
 public:
  // A recording ended (not raised for a cancelled one); 4103 when it was too short.
  virtual void OnRecordComplete(int code, bool flag, const std::string& filePath) = 0;
  virtual void OnPlayComplete(bool flag1, bool flag2, const std::string& filePath) = 0;
  // The recording has reached its maximum time; raised again with every further record.
  virtual void OnCaptureMaxTime(bool flag, const std::string& filePath, int elapsedMs) = 0;
  // One record of a recording of model 1.
  virtual void OnCaptureData(const void* data, int length) = 0;

 protected:
  ~SilkAudioManagerEvent() = default;
};

enum RecordModel : int32_t { kRecordModelFile = 0, kRecordModelFileAndStream = 1 };

class AVPTTAudioEngine : public CAudioDataChannel {
 public:
  static constexpr int kFullGain = 100;
  static constexpr int kDefaultMinRecordMs = 1000;
  static constexpr int kRecordMs = 20;
  // A voice file larger than this is not read for its duration (180 s of speech is far below).
  static constexpr long kMaxDurationFileBytes = 64L << 20;

  using DeviceFactory = std::function<IPTTAudioDevice*()>;

  AVPTTAudioEngine();
  ~AVPTTAudioEngine() override;
  AVPTTAudioEngine(const AVPTTAudioEngine&) = delete;
  AVPTTAudioEngine& operator=(const AVPTTAudioEngine&) = delete;

  // How devices are made (default IPTTAudioDevice::Create) and whose room engine is resumed at the
  // end of a recording (default the process's handler). A new factory drops the devices of the
  // old one; set it while nothing records or plays.
  void SetDeviceFactory(DeviceFactory factory);
  void SetInterruptionHandler(PTTInterruptionHandler* handler);

  int Init(SilkAudioManagerEvent* sink);
  int Destroy();

  int RecordToFile(const std::string& filePath, int nMaxRecordTimeInMS);
  // 0, 4097 empty path, 4098 no device or it failed to start, 4099 already recording, 4101 the
  // file cannot be made.
  int RecordToFile(const std::string& filePath, int nMaxRecordTimeInMS, RecordModel model);
  bool IsRecording();
  // 0, or 4104 when nothing records. The file stays open until the device reports the end.
  int StopRecord(bool cancel);
  // 0, 1003 already paused (not paused), 4104 nothing records.
  int PauseRecording();
  int ResumeRecording();
  int SetMinRecordTime(int ms);

  // 0, 4098, 20481, 20483 empty path, 20484 no such non-empty file, or the device's failure.
  int StartPlayback(const std::string& filePath, int audioCategory, int voiceType);
  int StopPlayback();
  bool IsPlaying() const { return m_playing; }
  int PlayCount() const { return m_playCount; }

  int SetRecordingGain(int gain);
  int SetPlayingGain(int gain);
  int GetRecordingGain() const { return m_recordingGain; }
  int GetPlayingGain() const { return m_playingGain; }
  // 0 to 100 of the device's peak; 0 without a device.
  int GetRecordingLevel();
  int GetPlayingLevel();

  // Milliseconds; 0 when the file cannot be read.
  int GetVoiceFileDuration(const std::string& filePath);
  static int CalculateFileTimeByMs(const unsigned char* data, int length);
  // Bytes; 0 when the file cannot be opened.
  int GetVoiceFileSize(const std::string& filePath);

  // CAudioDataChannel
  int OnCaptureData(EAudioDataType type, const void* data, int length) override;
  void OnCaptureDataOK(int code, bool flag) override;
  void OnPlayDataOK(std::string filePath, bool flag1, bool flag2, int code) override;

 private:
  IPTTAudioDevice* MakeDevice(EStremMode mode) KYZ_REQUIRES(m_deviceLock);
  PTTInterruptionHandler* Handler();

  std::atomic<SilkAudioManagerEvent*> m_sink{nullptr};
  std::atomic<PTTInterruptionHandler*> m_handler{nullptr};
  AudioPTTInfo m_info;

  CXPLock m_fileLock;  // guards the record file and path
  FILE* m_recordFile KYZ_GUARDED_BY(m_fileLock) = nullptr;
  std::string m_recordPath KYZ_GUARDED_BY(m_fileLock);
  // A write of the record file failed (a full disk): the recording ends as one whose file could
  // not be made, and its partial file goes.
  bool m_writeFailed KYZ_GUARDED_BY(m_fileLock) = false;

  std::atomic<int> m_maxRecordSec{0};
  std::atomic<int> m_elapsedMs{0};
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_tooShort{true};
  std::atomic<bool> m_paused{false};
  std::atomic<int> m_model{kRecordModelFile};
  std::atomic<int> m_minRecordMs{kDefaultMinRecordMs};
  std::atomic<int> m_recordingGain{kFullGain};
  std::atomic<int> m_playingGain{kFullGain};

  CXPLock m_deviceLock;  // guards the devices and the factory
  DeviceFactory m_factory KYZ_GUARDED_BY(m_deviceLock);
  IPTTAudioDevice* m_capDevice KYZ_GUARDED_BY(m_deviceLock) = nullptr;
  IPTTAudioDevice* m_playDevice KYZ_GUARDED_BY(m_deviceLock) = nullptr;
  std::string m_playPath KYZ_GUARDED_BY(m_deviceLock);
  std::atomic<bool> m_playing{false};
  std::atomic<int> m_playCount{0};
};

// Whether the folder of a file path exists (true when the path has no folder part).
bool isDirExist(const std::string& filePath);
// Makes the missing folders of a file path; true (a failure shows when the file is opened).
bool mkDir(const std::string& filePath);

}  // namespace av
}  // namespace nskyz
