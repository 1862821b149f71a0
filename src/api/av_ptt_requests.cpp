/*
 * Passes voice-message requests to the AVPTTProxy singleton with their arguments unchanged and
 * returns its answer as it is. GetInstance picks the object that takes the request: the one put in
 * by Install, or else a built-in one whose methods do the forwarding. The installed pointer is the
 * only state kept here, so argument checks, thread rules and callback timing are not decided at
 * this level.
 */
#include "api/av_ptt_requests.h"

#include <atomic>

#include "voicemsg/av_ptt_proxy.h"

namespace nskyz {
namespace av {

namespace {

// Not owned: nothing here deletes the object, so whoever installs one must put null back before
// destroying it. The atomic covers the pointer swap alone, not the lifetime of what it points to.
std::atomic<AVPTTRequests*> s_installed{nullptr};

// Looked up again for each request instead of being cached.
AVPTTProxy* Proxy() { return AVPTTProxy::GetInstance(); }

}  // namespace

// The pointer is loaded once, so the test and the returned value can't differ if Install runs in
// between.
AVPTTRequests* AVPTTRequests::GetInstance() {
  static AVPTTRequests s_own;
  AVPTTRequests* installed = s_installed.load();
  return installed ? installed : &s_own;
}

// Null brings the built-in instance back. A caller that kept an earlier pointer goes on using it;
// the change shows at the next GetInstance.
void AVPTTRequests::Install(AVPTTRequests* requests) { s_installed.store(requests); }

int AVPTTRequests::ApplyAuthBuffer(const char* buffer, int length) {
  return Proxy()->ApplyAuthBuffer(buffer, length);
}
int AVPTTRequests::SetMaxMessageLength(int ms) { return Proxy()->SetMaxMessageLength(ms); }
// The callback goes straight on and is not remembered, so a later Install neither drops nor
// redirects it.
int AVPTTRequests::StartRecording(const char* path, RecordCallback callback) {
  return Proxy()->StartRecording(path, callback);
}
int AVPTTRequests::StopRecording() { return Proxy()->StopRecording(); }
int AVPTTRequests::CancelRecording() { return Proxy()->CancelRecording(); }
int AVPTTRequests::PauseRecording() { return Proxy()->PauseRecording(); }
int AVPTTRequests::ResumeRecording() { return Proxy()->ResumeRecording(); }
int AVPTTRequests::UploadRecordedFile(const char* path, UploadCallback callback) {
  return Proxy()->UploadRecordedFile(path, callback);
}
int AVPTTRequests::DownloadRecordedFile(const char* fileId, const char* path, DownloadCallback callback) {
  return Proxy()->DownloadRecordedFile(fileId, path, callback);
}
int AVPTTRequests::PlayRecordedFile(const char* path, int voiceType, PlayCallback callback) {
  return Proxy()->PlayRecordedFile(path, voiceType, callback);
}
int AVPTTRequests::StopPlayFile() { return Proxy()->StopPlayFile(); }
int AVPTTRequests::GetRecordingLevel() { return Proxy()->GetRecordingLevel(); }
int AVPTTRequests::SetRecordingGain(int gain) { return Proxy()->SetRecordingGain(gain); }
int AVPTTRequests::GetRecordingGain() { return Proxy()->GetRecordingGain(); }
int AVPTTRequests::GetPlayingLevel() { return Proxy()->GetPlayingLevel(); }
int AVPTTRequests::SetPlayingGain(int gain) { return Proxy()->SetPlayingGain(gain); }
int AVPTTRequests::GetPlayingGain() { return Proxy()->GetPlayingGain(); }
int AVPTTRequests::SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                                SpeechToTextCallback callback) {
  return Proxy()->SpeechToText(fileId, language, translateLanguage, callback);
}
// Source language comes before target language. The neighbouring parameters share one type, so
// swapped arguments would still compile.
int AVPTTRequests::TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguage,
                                 TranslateCallback callback) {
  return Proxy()->TranslateText(text, sourceLanguage, targetLanguage, callback);
}
int AVPTTRequests::GetFileSize(const char* path) { return Proxy()->GetFileSize(path); }
int AVPTTRequests::GetVoiceFileDuration(const char* path) { return Proxy()->GetVoiceFileDuration(path); }
int AVPTTRequests::StartRecordingWithStreamingRecognition(const char* path, const char* language,
                                                          const char* translateLanguage,
                                                          StreamingCallback callback) {
  return Proxy()->StartRecordingWithStreamingRecognition(path, language, translateLanguage, callback);
}
int AVPTTRequests::SetPTTSourceLanguage(const char* language) {
  return Proxy()->SetPTTSourceLanguage(language);
}
// Here the voice name precedes the language code, again two strings the compiler can't tell apart.
int AVPTTRequests::TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                                float speakingRate, TextToSpeechCallback callback) {
  return Proxy()->TextToSpeech(text, voiceName, languageCode, speakingRate, callback);
}
int AVPTTRequests::SetAppInfo(const char* appId, const char* openId) {
  return Proxy()->SetAppInfo(appId, openId);
}

}  // namespace av
}  // namespace nskyz
