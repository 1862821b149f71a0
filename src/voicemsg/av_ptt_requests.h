// av_ptt_requests.h: the voice-message operations the host's voice-message object reaches, with the
// completion each request calls once, on the main thread. The voice-message proxy implements them:
// GetInstance gives the proxy itself, so a request goes straight to it. A test may install its own
// instance to complete requests itself; what it does not override answers AV_ERR_NOT_IMPLEMENTED.
// Threads: the host's main thread.
#pragma once

#include "voicemsg/av_ptt_poll_callback.h"

namespace nskyz {
namespace av {

class AVPTTRequests {
 public:
  using RecordCallback = PTTRecordCallback;
  using UploadCallback = PTTUploadCallback;
  using DownloadCallback = PTTDownloadCallback;
  using PlayCallback = PTTPlayCallback;
  using SpeechToTextCallback = PTTSpeechToTextCallback;
  using TranslateCallback = PTTTranslateCallback;
  using StreamingCallback = PTTStreamingCallback;
  using TextToSpeechCallback = PTTTextToSpeechCallback;

  // The installed instance, else the process's proxy.
  static AVPTTRequests* GetInstance();
  // Null puts the proxy back.
  static void Install(AVPTTRequests* requests);

  virtual ~AVPTTRequests() = default;

  virtual int ApplyAuthBuffer(const char* buffer, int length);
  virtual int SetMaxMessageLength(int ms);
  virtual int StartRecording(const char* path, RecordCallback callback);
  virtual int StopRecording();
  virtual int CancelRecording();
  virtual int PauseRecording();
  virtual int ResumeRecording();
  virtual int UploadRecordedFile(const char* path, UploadCallback callback);
  virtual int DownloadRecordedFile(const char* fileId, const char* path, DownloadCallback callback);
  virtual int PlayRecordedFile(const char* path, int voiceType, PlayCallback callback);
  virtual int StopPlayFile();
  virtual int GetRecordingLevel();
  virtual int SetRecordingGain(int gain);
  virtual int GetRecordingGain();
  virtual int GetPlayingLevel();
  virtual int SetPlayingGain(int gain);
  virtual int GetPlayingGain();
  virtual int SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                           SpeechToTextCallback callback);
  virtual int TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguage,
                            TranslateCallback callback);
  virtual int GetFileSize(const char* path);
  virtual int GetVoiceFileDuration(const char* path);
  virtual int StartRecordingWithStreamingRecognition(const char* path, const char* language,
                                                     const char* translateLanguage,
                                                     StreamingCallback callback);
  virtual int SetPTTSourceLanguage(const char* language);
  virtual int TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                           float speakingRate, TextToSpeechCallback callback);
  virtual int SetAppInfo(const char* appId, const char* openId);
};

}  // namespace av
}  // namespace nskyz
