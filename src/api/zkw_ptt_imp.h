// zkw_ptt_imp.h: the voice-message interface object: each call handed to the voice-message
// operations with the defaults of the short forms; each request's completion becomes one of the
// events 5001 to 5009.
// Threads: the host's main thread; the completions run there.
#pragma once

#include "kyz/izkw_context.h"

class ZKWPTTImp : public IZKWPTT {
 public:
  static constexpr const char* kDefaultLanguage = "cmn-Hans-CN";

  int ApplyPTTAuthbuffer(const char* authBuffer, int authBufferLen) override;
  int SetMaxMessageLength(int msTime) override;
  int StartRecording(const char* filePath) override;
  int StopRecording() override;
  int CancelRecording() override;
  int UploadRecordedFile(const char* filePath) override;
  int DownloadRecordedFile(const char* fileId, const char* filePath) override;
  int PlayRecordedFile(const char* filePath) override;
  int PlayRecordedFile(const char* filePath, IZKW_VOICE_TYPE voiceType) override;
  int StopPlayFile() override;
  int GetMicLevel() override;
  int SetMicVolume(int volume) override;
  int GetMicVolume() override;
  int GetSpeakerLevel() override;
  int SetSpeakerVolume(int volume) override;
  int GetSpeakerVolume() override;
  int SpeechToText(const char* fileId) override;
  int SpeechToText(const char* fileId, const char* language) override;
  int SpeechToText(const char* fileId, const char* speechLanguage, const char* translateLanguage) override;
  int TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguage) override;
  int GetFileSize(const char* filePath) override;
  int GetVoiceFileDuration(const char* filePath) override;
  int StartRecordingWithStreamingRecognition(const char* filePath) override;
  int StartRecordingWithStreamingRecognition(const char* filePath, const char* language) override;
  int StartRecordingWithStreamingRecognition(const char* filePath, const char* speechLanguage,
                                             const char* translateLanguage) override;
  int PauseRecording() override;
  int ResumeRecording() override;
  int SetPTTSourceLanguage(const char* sourceLanguage) override;
  int TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                   float speakingRate) override;
  int SetAppInfo(const char* appId, const char* openId) override;
};
