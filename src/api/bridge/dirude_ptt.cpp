// The C bridge's voice-message functions: each hands its arguments, the host's C callback included,
// to the voice-message requests unchanged (no default language is filled in) and returns the result;
// a missing language is refused here.
#include "api/host_text.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
#include "voicemsg/av_ptt_requests.h"

using nskyz::av::AVPTTRequests;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;

namespace {

AVPTTRequests* Ptt() { return AVPTTRequests::GetInstance(); }

}  // namespace

extern "C" {

int DIRUDE_PTT_ApplyPTTAuthbuffer(const char* authBuffer, int length) {
  return Ptt()->ApplyAuthBuffer(authBuffer, length);
}
int DIRUDE_PTT_SetAppInfo(const char* appId, const char* openId) {
  if (const int ret =
          CheckHostTexts("SetAppInfo", {{"appId", appId, HostText::kId}, {"openId", openId, HostText::kId}}))
    return ret;
  return Ptt()->SetAppInfo(appId, openId);
}
int DIRUDE_PTT_StartRecording(const char* filePath, DIRUDE_PTTRecordCallback callback) {
  if (const int ret = CheckHostTexts("StartRecording", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Ptt()->StartRecording(filePath, callback);
}
int DIRUDE_PTT_StopRecording(void) { return Ptt()->StopRecording(); }
int DIRUDE_PTT_CancelRecording(void) { return Ptt()->CancelRecording(); }
int DIRUDE_PTT_PauseRecording(void) { return Ptt()->PauseRecording(); }
int DIRUDE_PTT_ResumeRecording(void) { return Ptt()->ResumeRecording(); }
int DIRUDE_PTT_UploadRecordedFile(const char* filePath, DIRUDE_PTTUploadCallback callback) {
  if (const int ret = CheckHostTexts("UploadRecordedFile", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->UploadRecordedFile(filePath, callback);
}
int DIRUDE_PTT_DownloadRecordedFile(const char* fileId, const char* filePath,
                                    DIRUDE_PTTDownloadCallback callback) {
  if (const int ret = CheckHostTexts("DownloadRecordedFile", {{"fileId", fileId, HostText::kId},
                                                              {"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->DownloadRecordedFile(fileId, filePath, callback);
}
int DIRUDE_PTT_StartPlayFile(const char* filePath, DIRUDE_PTTPlayCallback callback) {
  return DIRUDE_PTT_StartPlayFileWithVoiceType(filePath, 0, callback);
}
int DIRUDE_PTT_StartPlayFileWithVoiceType(const char* filePath, int voiceType,
                                          DIRUDE_PTTPlayCallback callback) {
  if (const int ret = CheckHostTexts("StartPlayFile", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Ptt()->PlayRecordedFile(filePath, voiceType, callback);
}
int DIRUDE_PTT_StopPlayFile(void) { return Ptt()->StopPlayFile(); }
int DIRUDE_PTT_GetMicLevel(void) { return Ptt()->GetRecordingLevel(); }
int DIRUDE_PTT_GetMicVolume(void) { return Ptt()->GetRecordingGain(); }
int DIRUDE_PTT_SetMicVolume(int volume) { return Ptt()->SetRecordingGain(volume); }
int DIRUDE_PTT_GetSpeakerLevel(void) { return Ptt()->GetPlayingLevel(); }
int DIRUDE_PTT_GetSpeakerVolume(void) { return Ptt()->GetPlayingGain(); }
int DIRUDE_PTT_SetSpeakerVolume(int volume) { return Ptt()->SetPlayingGain(volume); }
int DIRUDE_PTT_SetMaxMessageLength(int timeMs) { return Ptt()->SetMaxMessageLength(timeMs); }
int DIRUDE_PTT_SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                            DIRUDE_PTTSpeechToTextCallback callback) {
  if (const int ret =
          CheckHostTexts("SpeechToText", {{"fileId", fileId, HostText::kId},
                                          {"language", language, HostText::kLanguage},
                                          {"translateLanguage", translateLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->SpeechToText(fileId, language, translateLanguage, callback);
}
int DIRUDE_PTT_SetPTTSourceLanguage(const char* language) {
  if (!language) {
    KYZ_LOGE("SetPTTSourceLanguage: no language");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret = CheckHostTexts("SetPTTSourceLanguage", {{"language", language, HostText::kLanguage}}))
    return ret;
  return Ptt()->SetPTTSourceLanguage(language);
}
int DIRUDE_PTT_StartRecordingWithStreamingRecognition(const char* filePath, const char* language,
                                                      const char* translateLanguage,
                                                      DIRUDE_PTTStreamingCallback callback) {
  if (const int ret = CheckHostTexts("StartRecordingWithStreamingRecognition",
                                     {{"filePath", filePath, HostText::kPath},
                                      {"language", language, HostText::kLanguage},
                                      {"translateLanguage", translateLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->StartRecordingWithStreamingRecognition(filePath, language, translateLanguage, callback);
}
int DIRUDE_PTT_TranslateText(const char* text, const char* sourceLanguage, const char* translateLanguage,
                             DIRUDE_PTTTranslateCallback callback) {
  if (const int ret =
          CheckHostTexts("TranslateText", {{"text", text, HostText::kJson},
                                           {"sourceLanguage", sourceLanguage, HostText::kLanguage},
                                           {"translateLanguage", translateLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->TranslateText(text, sourceLanguage, translateLanguage, callback);
}
int DIRUDE_PTT_GetFileSize(const char* filePath) {
  if (const int ret = CheckHostTexts("GetFileSize", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Ptt()->GetFileSize(filePath);
}
int DIRUDE_PTT_GetVoiceFileDuration(const char* filePath) {
  if (const int ret = CheckHostTexts("GetVoiceFileDuration", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->GetVoiceFileDuration(filePath);
}
int DIRUDE_PTT_TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                            float speakingRate, DIRUDE_PTTTextToSpeechCallback callback) {
  if (const int ret = CheckHostTexts("TextToSpeech", {{"text", text, HostText::kJson},
                                                      {"voiceName", voiceName, HostText::kId},
                                                      {"languageCode", languageCode, HostText::kLanguage}}))
    return ret;
  return Ptt()->TextToSpeech(text, voiceName, languageCode, speakingRate, callback);
}

}  // extern "C"
