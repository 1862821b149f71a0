// The C bridge's voice-message functions: each hands its arguments, the host's C callback included,
// to the voice-message requests unchanged (no default language is filled in) and returns the result;
// a missing language is refused here.
#include "api/av_ptt_requests.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"

using nskyz::av::AVPTTRequests;

namespace {

AVPTTRequests* Ptt() { return AVPTTRequests::GetInstance(); }

}  // namespace

extern "C" {

int DIRUDE_PTT_ApplyPTTAuthbuffer(const char* authBuffer, int length) {
  return Ptt()->ApplyAuthBuffer(authBuffer, length);
}
int DIRUDE_PTT_SetAppInfo(const char* appId, const char* openId) { return Ptt()->SetAppInfo(appId, openId); }
int DIRUDE_PTT_StartRecording(const char* filePath, DIRUDE_PTTRecordCallback callback) {
  return Ptt()->StartRecording(filePath, callback);
}
int DIRUDE_PTT_StopRecording(void) { return Ptt()->StopRecording(); }
int DIRUDE_PTT_CancelRecording(void) { return Ptt()->CancelRecording(); }
int DIRUDE_PTT_PauseRecording(void) { return Ptt()->PauseRecording(); }
int DIRUDE_PTT_ResumeRecording(void) { return Ptt()->ResumeRecording(); }
int DIRUDE_PTT_UploadRecordedFile(const char* filePath, DIRUDE_PTTUploadCallback callback) {
  return Ptt()->UploadRecordedFile(filePath, callback);
}
int DIRUDE_PTT_DownloadRecordedFile(const char* fileId, const char* filePath,
                                    DIRUDE_PTTDownloadCallback callback) {
  return Ptt()->DownloadRecordedFile(fileId, filePath, callback);
}
int DIRUDE_PTT_StartPlayFile(const char* filePath, DIRUDE_PTTPlayCallback callback) {
  return DIRUDE_PTT_StartPlayFileWithVoiceType(filePath, 0, callback);
}
int DIRUDE_PTT_StartPlayFileWithVoiceType(const char* filePath, int voiceType,
                                          DIRUDE_PTTPlayCallback callback) {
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
  return Ptt()->SpeechToText(fileId, language, translateLanguage, callback);
}
int DIRUDE_PTT_SetPTTSourceLanguage(const char* language) {
  if (!language) {
    KYZ_LOGE("SetPTTSourceLanguage: no language");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  return Ptt()->SetPTTSourceLanguage(language);
}
int DIRUDE_PTT_StartRecordingWithStreamingRecognition(const char* filePath, const char* language,
                                                      const char* translateLanguage,
                                                      DIRUDE_PTTStreamingCallback callback) {
  return Ptt()->StartRecordingWithStreamingRecognition(filePath, language, translateLanguage, callback);
}
int DIRUDE_PTT_TranslateText(const char* text, const char* sourceLanguage, const char* translateLanguage,
                             DIRUDE_PTTTranslateCallback callback) {
  return Ptt()->TranslateText(text, sourceLanguage, translateLanguage, callback);
}
int DIRUDE_PTT_GetFileSize(const char* filePath) { return Ptt()->GetFileSize(filePath); }
int DIRUDE_PTT_GetVoiceFileDuration(const char* filePath) { return Ptt()->GetVoiceFileDuration(filePath); }
int DIRUDE_PTT_TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                            float speakingRate, DIRUDE_PTTTextToSpeechCallback callback) {
  return Ptt()->TextToSpeech(text, voiceName, languageCode, speakingRate, callback);
}

}  // extern "C"
