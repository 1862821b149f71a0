// av_ptt_proxy.h: the voice-message proxy: started and stopped with the context, holding the app
// info, auth buffer and settings and handing them to the voice-message manager. Recording and
// playback reach the manager (their starts and stops on the worker task "sdk_task_default"). While
// stopped the requests answer AV_ERR_CONTEXT_NOT_START ("ptt is Uninitialize"). Each request's
// completion is kept with it in the result queue (av_ptt_poll_callback.h), which calls it at once
// when the result arises on the main thread, otherwise in a later Poll. The start arms the usage
// report and the function-usage report; the stop sends the stored usage records.
// Threads: any; the two gain setters refuse any thread but the main one. m_lock guards the fields
// and is never held while the manager or a host function runs.
#pragma once

#include <atomic>

#include <functional>
#include <memory>
#include <string>

#include "foundation/result/av_result_codes.h"
#include "foundation/sys/xp_lock.h"
#include "voicemsg/av_ptt_poll_callback.h"
#include "voicemsg/av_ptt_requests.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_url.h"

namespace nskyz {
namespace av {

class CXPTaskShared;

// The host-facing requests (AVPTTRequests) are the proxy's own: the host's objects reach it directly.
class AVPTTProxy : public AVPTTRequests {
 public:
  // The host's completions of a recording and a playback: code and file path.
  using RecordCallback = PTTRecordCallback;
  using PlayCallback = PTTPlayCallback;
  static constexpr int kMaxRecordMinTimeMs = 180000;
  static constexpr int kMinStreamTimeoutS = 2;
  static constexpr int kMaxStreamTimeoutS = 30;
  static constexpr int kMaxGain = 200;
  static constexpr int kMaxVoiceType = 12;
  static constexpr int kPlayCategoryDeviceType1 = 200;

  static constexpr int kMinMessageLengthMs = 1000;
  static constexpr int kMaxMessageLengthMs = 180000;
  static constexpr int kFullGain = 100;
  static constexpr int kMaxAuthBufferBytes = kMaxEncodedAuthBufferBytes;  // 765
  static constexpr size_t kMaxTranslateBytes = 5120;
  static constexpr size_t kMaxSpeechTextBytes = 5000;
  static constexpr float kMinSpeakingRate = 0.6f;
  static constexpr float kMaxSpeakingRate = 1.5f;
  static constexpr const char* kDefaultLanguage = "cmn-Hans-CN";

  static AVPTTProxy* GetInstance();
  ~AVPTTProxy() override = default;

  void start();
  void stop();
  bool IsStarted();

  int SetAppInfo(const char* appId, const char* openId) override;
  // AV_ERR_INVALID_ARGUMENT for a null buffer or a length outside 0 to 765 bytes; 0 bytes clear the
  // ticket.
  int ApplyAuthBuffer(const char* buffer, int length) override;
  int SetMaxMessageLength(int ms) override;
  int SetPTTSourceLanguage(const char* language) override;
  int SetPTTHotWorldList(const char* list);
  // 1101 while stopped; otherwise clamped to 2..30 s, respectively 0..180000 ms, and 0.
  int SetStreamingRecTimeOut(int seconds);
  int SetMinRecordTime(int ms);
  // 0 or 1; anything else is AV_ERR_INVALID_ARGUMENT.
  int SetAudioCategory(int category);
  int GetAudioCategory();
  void SetPlayVoiceMessageDeviceType(int type);
  int GetPlayVoiceMessageDeviceType();
  int SetRecordingGain(int gain) override;
  int SetPlayingGain(int gain) override;
  int GetRecordingGain() override;
  int GetPlayingGain() override;
  int GetRecordingLevel() override;
  int GetPlayingLevel() override;

  int StopPlayFile() override;
  int StopRecording() override;
  int CancelRecording() override;
  // 0 once the start is posted; the result comes through the completion.
  int StartRecording(const char* filePath, RecordCallback completion) override;
  int PauseRecording() override;
  int ResumeRecording() override;
  // 0 once the start is posted; partial texts and the final one come through the completion. A
  // missing language or translation language is "cmn-Hans-CN".
  int StartRecordingWithStreamingRecognition(const char* filePath, const char* language,
                                             const char* translateLanguage,
                                             PTTStreamingCallback completion) override;
  // 1004 for a voice type outside 0 to 12, 7014 for one other than 0 without the voice changer.
  int PlayRecordedFile(const char* filePath, int voiceType, PlayCallback completion) override;
  // Bytes and milliseconds; 0 while stopped.
  int GetFileSize(const char* filePath) override;
  // The service requests: 0 once handed to the manager, the result through the completion (a
  // refusal there too). A download with an empty file id or path completes at once with 1004, a
  // speech-to-text with an empty file id with 32784.
  int UploadRecordedFile(const char* filePath, PTTUploadCallback completion) override;
  int DownloadRecordedFile(const char* fileId, const char* filePath, PTTDownloadCallback completion) override;
  int SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                   PTTSpeechToTextCallback completion) override;
  // 1004 for no text, a text over 5120 bytes or no translation language.
  int TranslateText(const char* text, const char* sourceLanguage, const char* translateLanguage,
                    PTTTranslateCallback completion) override;
  // 1004 for no text, a text over 5000 bytes, no language or a rate outside 0.6 to 1.5.
  int TextToSpeech(const char* text, const char* voiceName, const char* languageCode, float speakingRate,
                   PTTTextToSpeechCallback completion) override;
  int GetVoiceFileDuration(const char* filePath) override;
  bool IsRecordingState();
  bool IsPlayingState();
  // The counters of started recordings and playbacks: true counts one more, false one less (the
  // flag clears at 0). The starts set them, the completions and the cancel clear them.
  void SetRecordingState(bool on);
  void SetPlayState(bool on);

  std::string AppId();
  std::string OpenId();
  size_t AuthBufferLength();
  int MaxMessageLengthMs();
  std::string SourceLanguage();

 private:
  AVPTTProxy() = default;

  // AV_ERR_CONTEXT_NOT_START (logged with the operation's name) while stopped, else 0.
  int CheckStartedLocked(const char* operation) const KYZ_REQUIRES(m_lock);
  int CheckStarted(const char* operation);
  // Runs on the worker task: at once when already there, else queued (at once without a task).
  void RunOnWorker(std::function<void()> work);
  // A recording's start queued for the worker; a cancel that comes before it ran drops it there.
  void QueueRecordStart(std::function<void()> start);

  // Written under m_lock; read without it, because completions ask for it while the transfer
  // client holds its sink lock, and the proxy's lock is held while the manager is first made.
  std::atomic<bool> m_started{false};
  nskyz::av::CXPLock m_lock;  // guards the fields below
  std::string m_appId KYZ_GUARDED_BY(m_lock);
  std::string m_openId KYZ_GUARDED_BY(m_lock);
  std::string m_authBuffer KYZ_GUARDED_BY(m_lock);
  std::string m_language KYZ_GUARDED_BY(m_lock);
  std::string m_hotWords KYZ_GUARDED_BY(m_lock);
  int m_maxMessageMs KYZ_GUARDED_BY(m_lock) = 58000;  // the manager's default
  int m_streamingTimeoutS KYZ_GUARDED_BY(m_lock) = 0;
  int m_minRecordMs KYZ_GUARDED_BY(m_lock) = 0;
  int m_playDeviceType KYZ_GUARDED_BY(m_lock) = 0;
  int m_audioCategory KYZ_GUARDED_BY(m_lock) = 0;
  int m_recordingGain KYZ_GUARDED_BY(m_lock) = kFullGain;
  int m_playingGain KYZ_GUARDED_BY(m_lock) = kFullGain;
  bool m_recording KYZ_GUARDED_BY(m_lock) = false;
  int m_recordCount KYZ_GUARDED_BY(m_lock) = 0;
  bool m_playing KYZ_GUARDED_BY(m_lock) = false;
  int m_playCount KYZ_GUARDED_BY(m_lock) = 0;
  // The worker task while started.
  std::shared_ptr<CXPTaskShared> m_worker KYZ_GUARDED_BY(m_lock);
  // Held while a queued start runs and while a cancel looks at the queued ones, so that a start
  // cannot slip in between the cancel's look and its call.
  nskyz::av::CXPLock m_startLock;
  uint64_t m_startTicket KYZ_GUARDED_BY(m_startLock) = 0;  // the last start queued
  uint64_t m_droppedUpTo KYZ_GUARDED_BY(m_startLock) = 0;  // queued starts up to it are cancelled
  int m_queuedStarts KYZ_GUARDED_BY(m_startLock) = 0;
};

}  // namespace av
}  // namespace nskyz
