#include "voicemsg/av_ptt_requests.h"

#include <atomic>

#include "foundation/result/av_result_codes.h"
#include "voicemsg/av_ptt_proxy.h"

namespace nskyz {
namespace av {

namespace {

std::atomic<AVPTTRequests*> s_installed{nullptr};

}  // namespace

AVPTTRequests* AVPTTRequests::GetInstance() {
  AVPTTRequests* installed = s_installed.load();
  return installed ? installed : AVPTTProxy::GetInstance();
}

void AVPTTRequests::Install(AVPTTRequests* requests) { s_installed.store(requests); }

// A test's stand-in answers what it does not override with this.
int AVPTTRequests::ApplyAuthBuffer(const char*, int) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::SetMaxMessageLength(int) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::StartRecording(const char*, RecordCallback) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::StopRecording() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::CancelRecording() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::PauseRecording() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::ResumeRecording() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::UploadRecordedFile(const char*, UploadCallback) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::DownloadRecordedFile(const char*, const char*, DownloadCallback) {
  return AV_ERR_NOT_IMPLEMENTED;
}
int AVPTTRequests::PlayRecordedFile(const char*, int, PlayCallback) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::StopPlayFile() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::GetRecordingLevel() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::SetRecordingGain(int) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::GetRecordingGain() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::GetPlayingLevel() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::SetPlayingGain(int) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::GetPlayingGain() { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::SpeechToText(const char*, const char*, const char*, SpeechToTextCallback) {
  return AV_ERR_NOT_IMPLEMENTED;
}
int AVPTTRequests::TranslateText(const char*, const char*, const char*, TranslateCallback) {
  return AV_ERR_NOT_IMPLEMENTED;
}
int AVPTTRequests::GetFileSize(const char*) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::GetVoiceFileDuration(const char*) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::StartRecordingWithStreamingRecognition(const char*, const char*, const char*,
                                                          StreamingCallback) {
  return AV_ERR_NOT_IMPLEMENTED;
}
int AVPTTRequests::SetPTTSourceLanguage(const char*) { return AV_ERR_NOT_IMPLEMENTED; }
int AVPTTRequests::TextToSpeech(const char*, const char*, const char*, float, TextToSpeechCallback) {
  return AV_ERR_NOT_IMPLEMENTED;
}
int AVPTTRequests::SetAppInfo(const char*, const char*) { return AV_ERR_NOT_IMPLEMENTED; }

}  // namespace av
}  // namespace nskyz
