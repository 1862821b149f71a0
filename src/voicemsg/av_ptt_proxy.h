// av_ptt_proxy.h: the voice-message proxy: started and stopped with the context, holding the app
// info, auth buffer and settings. No recording, playback or request can run yet, so the requests
// answer AV_ERR_CONTEXT_NOT_START ("ptt is Uninitialize") while stopped and their "nothing running" codes
// while started. Threads: the host's main thread for the settings, any thread for the reads; m_lock guards
// the fields.
#pragma once

#include <string>

#include "foundation/result/av_result_codes.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVPTTProxy {
 public:
  static constexpr int kMinMessageLengthMs = 1000;
  static constexpr int kMaxMessageLengthMs = 180000;
  static constexpr int kFullGain = 100;
  static constexpr int kMaxAuthBufferBytes = 511;

  static AVPTTProxy* GetInstance();

  void start();
  void stop();
  bool IsStarted();

  int SetAppInfo(const char* appId, const char* openId);
  // AV_ERR_INVALID_ARGUMENT for a null buffer or a length outside 1 to 511 bytes.
  int ApplyAuthBuffer(const char* buffer, int length);
  int SetMaxMessageLength(int ms);
  int SetPTTSourceLanguage(const char* language);
  int SetPTTHotWorldList(const char* list);
  void SetStreamingRecTimeOut(int seconds);
  void SetMinRecordTime(int ms);
  void SetPlayVoiceMessageDeviceType(int type);
  int GetPlayVoiceMessageDeviceType();
  int SetRecordingGain(int gain);
  int SetPlayingGain(int gain);
  int GetRecordingGain();
  int GetPlayingGain();
  int GetRecordingLevel();
  int GetPlayingLevel();

  int StopPlayFile();
  int StopRecording();
  int CancelRecording();

  std::string AppId();
  std::string OpenId();
  size_t AuthBufferLength();
  int MaxMessageLengthMs();
  std::string SourceLanguage();

 private:
  AVPTTProxy() = default;

  // AV_ERR_CONTEXT_NOT_START (logged with the operation's name) while stopped, else 0.
  int CheckStartedLocked(const char* operation) const KYZ_REQUIRES(m_lock);

  nskyz::av::CXPLock m_lock;  // guards the fields below
  bool m_started KYZ_GUARDED_BY(m_lock) = false;
  std::string m_appId KYZ_GUARDED_BY(m_lock);
  std::string m_openId KYZ_GUARDED_BY(m_lock);
  std::string m_authBuffer KYZ_GUARDED_BY(m_lock);
  std::string m_language KYZ_GUARDED_BY(m_lock);
  std::string m_hotWords KYZ_GUARDED_BY(m_lock);
  int m_maxMessageMs KYZ_GUARDED_BY(m_lock) = 60000;
  int m_streamingTimeoutS KYZ_GUARDED_BY(m_lock) = 0;
  int m_minRecordMs KYZ_GUARDED_BY(m_lock) = 0;
  int m_playDeviceType KYZ_GUARDED_BY(m_lock) = 0;
  int m_recordingGain KYZ_GUARDED_BY(m_lock) = kFullGain;
  int m_playingGain KYZ_GUARDED_BY(m_lock) = kFullGain;
};

}  // namespace av
}  // namespace nskyz
