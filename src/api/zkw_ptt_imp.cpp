/*
 * Gives the host its voice-message interface as a thin layer over the AVPTTRequests singleton.
 * Apart from ApplyPTTAuthbuffer, calls that carry texts have them checked first; requests with a
 * result to report also hand over a callback defined here. The callbacks are plain functions
 * without a context argument, so they reach the host through the process-wide delegate, with a
 * JSON payload built around the result code. The host thus hears of such a request twice: through
 * the code the call returns and through an event.
 */
#include "api/zkw_ptt_imp.h"

#include "api/host_text.h"
#include "api/zkw_host_events.h"
#include "voicemsg/av_ptt_requests.h"
#include "voicemsgmanager/ptt_request_dispatch.h"

using nskyz::av::AVPTTRequests;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;
namespace avjson = nskyz::av::Json;

namespace {

AVPTTRequests* Ptt() { return AVPTTRequests::GetInstance(); }

// Keeps null pointers out of the payloads, where JsonCpp could not make a string of them; the host
// still finds the key, with an empty text.
const char* TextOf(const char* text) { return text ? text : ""; }

// The single way out for this file's events, so they all use the compact form.
void Deliver(int eventId, const avjson::Value& payload) {
  nskyz::av::DeliverHostEvent(eventId, nskyz::av::WriteHostJsonCompact(payload));
}

// This floor's column of the voice-message request rows (voicemsgmanager/ptt_request_dispatch.h),
// keyed by their result kind (in nskyz::av::PTTResultKind's order): the host event of a result (streaming: of
// its final one; a partial one is IZKW_EVENTID_PTT_STREAMINGRECOGNITION_IS_RUNNING).
constexpr int kEvents[] = {0,
                           IZKW_EVENTID_PTT_UPLOAD_COMPLETE,
                           IZKW_EVENTID_PTT_DOWNLOAD_COMPLETE,
                           IZKW_EVENTID_PTT_SPEECH2TEXT_COMPLETE,
                           IZKW_EVENTID_PTT_TRANSLATE_TEXT_COMPLETE,
                           IZKW_EVENTID_PTT_STREAMINGRECOGNITION_COMPLETE,
                           IZKW_EVENTID_PTT_TEXT2SPEECH_COMPLETE};
// Only the count is compared: seven entries against the value of kTextToSpeech plus one, so that
// kind must have the value 6. Two swapped rows would still compile, so the order has to be kept by
// hand, and a kind added behind kTextToSpeech needs a new row and a change to this check.
static_assert(sizeof kEvents / sizeof kEvents[0] ==
                  static_cast<size_t>(nskyz::av::PTTResultKind::kTextToSpeech) + 1,
              "one event per result kind, in the kinds' order");

// The kind is used directly as the index, without a range check; the leading 0 of the table only
// fills index 0, so that the first real kind lands on index 1.
int EventOf(nskyz::av::PTTResultKind result) { return kEvents[static_cast<size_t>(result)]; }

// Creates the object with the key that all callbacks share. JsonCpp keeps keys sorted, so the
// order in which the callbacks add theirs does not affect the text.
avjson::Value Result(int code) {
  avjson::Value payload(::Json::objectValue);
  payload["result"] = code;
  return payload;
}

void OnRecordComplete(int code, const char* filePath) {
  // The delegate is looked up when the result arrives, not when the request is made: one
  // registered in between gets the event, and with one removed in between nothing is sent.
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_path"] = TextOf(filePath);
  Deliver(IZKW_EVENTID_PTT_RECORD_COMPLETE, payload);
}

void OnUploadComplete(int code, const char* filePath, const char* fileId) {
  if (!nskyz::av::HasHostDelegate()) return;
  // The code is not examined, so a failure is delivered in the same form as a success; a text that
  // is null then arrives as "".
  avjson::Value payload = Result(code);
  payload["file_path"] = TextOf(filePath);
  payload["file_id"] = TextOf(fileId);
  Deliver(EventOf(nskyz::av::PTTResultKind::kUpload), payload);
}

void OnDownloadComplete(int code, const char* filePath, const char* fileId, const char* auditResult) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_path"] = TextOf(filePath);
  payload["file_id"] = TextOf(fileId);
  payload["audit_result"] = TextOf(auditResult);
  Deliver(EventOf(nskyz::av::PTTResultKind::kDownload), payload);
}

// Serves both PlayRecordedFile overloads. As with recording, the event is named directly because
// the table of result kinds has no row for it.
void OnPlayComplete(int code, const char* filePath) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_path"] = TextOf(filePath);
  Deliver(IZKW_EVENTID_PTT_PLAY_COMPLETE, payload);
}

// Four neighbouring parameters share one type, so a swapped pair would still compile. Their order
// has to follow the callback type that the singleton's SpeechToText expects.
void OnSpeechToTextComplete(int code, const char* fileId, const char* text, const char* auditResult,
                            const char* targetText) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_id"] = TextOf(fileId);
  payload["text"] = TextOf(text);
  payload["audit_result"] = TextOf(auditResult);
  payload["target_text"] = TextOf(targetText);
  Deliver(EventOf(nskyz::av::PTTResultKind::kSpeechToText), payload);
}

void OnStreamingComplete(int code, const char* filePath, const char* fileId, const char* text, bool final) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_path"] = TextOf(filePath);
  payload["text"] = TextOf(text);
  payload["file_id"] = TextOf(fileId);
  // Partial and final results carry the same keys, so the host can tell them apart only by the
  // event id.
  Deliver(final ? EventOf(nskyz::av::PTTResultKind::kStreaming)
                : IZKW_EVENTID_PTT_STREAMINGRECOGNITION_IS_RUNNING,
          payload);
}

void OnTextToSpeechComplete(int code, bool storedFlag, const char* fileId) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  payload["file_id"] = TextOf(fileId);
  // Written as JSON true or false, not as 1 or 0.
  payload["is_blb"] = storedFlag;
  Deliver(EventOf(nskyz::av::PTTResultKind::kTextToSpeech), payload);
}

void OnTranslateComplete(int code, const char* translatedText) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload = Result(code);
  // Unlike the other callbacks, a null text leaves the key out. The host can tell a missing
  // translation from an empty one, but must not expect the key in every event.
  if (translatedText) payload["translateText"] = translatedText;
  Deliver(EventOf(nskyz::av::PTTResultKind::kTranslate), payload);
}

}  // namespace

int ZKWPTTImp::ApplyPTTAuthbuffer(const char* authBuffer, int authBufferLen) {
  // The buffer comes with its own length and is passed on as it is, without the text check used
  // elsewhere; judging it is left to the singleton.
  return Ptt()->ApplyAuthBuffer(authBuffer, authBufferLen);
}
int ZKWPTTImp::SetMaxMessageLength(int msTime) { return Ptt()->SetMaxMessageLength(msTime); }
int ZKWPTTImp::StartRecording(const char* filePath) {
  // A refused path ends the call before the callback is handed over, so the host learns of it from
  // the return code and gets no event. The same holds for the other checked requests that take a
  // callback.
  if (const int ret = CheckHostTexts("StartRecording", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Ptt()->StartRecording(filePath, &OnRecordComplete);
}
int ZKWPTTImp::StopRecording() { return Ptt()->StopRecording(); }
int ZKWPTTImp::CancelRecording() { return Ptt()->CancelRecording(); }
int ZKWPTTImp::UploadRecordedFile(const char* filePath) {
  if (const int ret = CheckHostTexts("UploadRecordedFile", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->UploadRecordedFile(filePath, &OnUploadComplete);
}
int ZKWPTTImp::DownloadRecordedFile(const char* fileId, const char* filePath) {
  if (const int ret = CheckHostTexts("DownloadRecordedFile", {{"fileId", fileId, HostText::kId},
                                                              {"filePath", filePath, HostText::kPath}}))
    return ret;
  // The callback receives the file path before the file id, the reverse of the order here, so take
  // care when changing either list.
  return Ptt()->DownloadRecordedFile(fileId, filePath, &OnDownloadComplete);
}
int ZKWPTTImp::PlayRecordedFile(const char* filePath) {
  if (const int ret = CheckHostTexts("PlayRecordedFile", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  // The short form passes voice type 0 straight to the singleton and not through the other
  // overload, so overriding the two-argument form leaves this one unchanged.
  return Ptt()->PlayRecordedFile(filePath, 0, &OnPlayComplete);
}
int ZKWPTTImp::PlayRecordedFile(const char* filePath, IZKW_VOICE_TYPE voiceType) {
  if (const int ret = CheckHostTexts("PlayRecordedFile", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->PlayRecordedFile(filePath, voiceType, &OnPlayComplete);
}
int ZKWPTTImp::StopPlayFile() { return Ptt()->StopPlayFile(); }
// In this group the host's microphone names stand for the singleton's recording side and the
// speaker names for its playing side. A volume here is a gain there, passed on without a range
// check in this layer.
int ZKWPTTImp::GetMicLevel() { return Ptt()->GetRecordingLevel(); }
int ZKWPTTImp::SetMicVolume(int volume) { return Ptt()->SetRecordingGain(volume); }
int ZKWPTTImp::GetMicVolume() { return Ptt()->GetRecordingGain(); }
int ZKWPTTImp::GetSpeakerLevel() { return Ptt()->GetPlayingLevel(); }
int ZKWPTTImp::SetSpeakerVolume(int volume) { return Ptt()->SetPlayingGain(volume); }
int ZKWPTTImp::GetSpeakerVolume() { return Ptt()->GetPlayingGain(); }

// The short forms go through the virtual three-text form, so an override of it changes all three.
int ZKWPTTImp::SpeechToText(const char* fileId) {
  return SpeechToText(fileId, kDefaultLanguage, kDefaultLanguage);
}
int ZKWPTTImp::SpeechToText(const char* fileId, const char* language) {
  // One language serves as both speech and translation language: "en-US" goes on as the pair
  // "en-US", "en-US".
  return SpeechToText(fileId, language, language);
}
int ZKWPTTImp::SpeechToText(const char* fileId, const char* speechLanguage, const char* translateLanguage) {
  if (const int ret =
          CheckHostTexts("SpeechToText", {{"fileId", fileId, HostText::kId},
                                          {"speechLanguage", speechLanguage, HostText::kLanguage},
                                          {"translateLanguage", translateLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->SpeechToText(fileId, speechLanguage, translateLanguage, &OnSpeechToTextComplete);
}

int ZKWPTTImp::TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguage) {
  if (const int ret =
          CheckHostTexts("TranslateText", {{"text", text, HostText::kJson},
                                           {"sourceLanguage", sourceLanguage, HostText::kLanguage},
                                           {"targetLanguage", targetLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->TranslateText(text, sourceLanguage, targetLanguage, &OnTranslateComplete);
}
int ZKWPTTImp::GetFileSize(const char* filePath) {
  // The returned int is either the singleton's answer or the nonzero check code, so a caller has
  // to rule out error codes before using it as a size. GetVoiceFileDuration works the same way.
  if (const int ret = CheckHostTexts("GetFileSize", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Ptt()->GetFileSize(filePath);
}
int ZKWPTTImp::GetVoiceFileDuration(const char* filePath) {
  if (const int ret = CheckHostTexts("GetVoiceFileDuration", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->GetVoiceFileDuration(filePath);
}

// Unlike the SpeechToText forms, the three overloads of this method each call the singleton
// themselves, so a new check or another callback has to be added to all three. The default
// language is a constant and is not checked here.
int ZKWPTTImp::StartRecordingWithStreamingRecognition(const char* filePath) {
  if (const int ret =
          CheckHostTexts("StartRecordingWithStreamingRecognition", {{"filePath", filePath, HostText::kPath}}))
    return ret;
  return Ptt()->StartRecordingWithStreamingRecognition(filePath, kDefaultLanguage, kDefaultLanguage,
                                                       &OnStreamingComplete);
}
int ZKWPTTImp::StartRecordingWithStreamingRecognition(const char* filePath, const char* language) {
  if (const int ret = CheckHostTexts(
          "StartRecordingWithStreamingRecognition",
          {{"filePath", filePath, HostText::kPath}, {"language", language, HostText::kLanguage}}))
    return ret;
  // The one language is passed twice, for speech and for translation, after a single check.
  return Ptt()->StartRecordingWithStreamingRecognition(filePath, language, language, &OnStreamingComplete);
}
int ZKWPTTImp::StartRecordingWithStreamingRecognition(const char* filePath, const char* speechLanguage,
                                                      const char* translateLanguage) {
  if (const int ret = CheckHostTexts("StartRecordingWithStreamingRecognition",
                                     {{"filePath", filePath, HostText::kPath},
                                      {"speechLanguage", speechLanguage, HostText::kLanguage},
                                      {"translateLanguage", translateLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->StartRecordingWithStreamingRecognition(filePath, speechLanguage, translateLanguage,
                                                       &OnStreamingComplete);
}
int ZKWPTTImp::PauseRecording() { return Ptt()->PauseRecording(); }
int ZKWPTTImp::ResumeRecording() { return Ptt()->ResumeRecording(); }
int ZKWPTTImp::SetPTTSourceLanguage(const char* sourceLanguage) {
  if (const int ret =
          CheckHostTexts("SetPTTSourceLanguage", {{"sourceLanguage", sourceLanguage, HostText::kLanguage}}))
    return ret;
  return Ptt()->SetPTTSourceLanguage(sourceLanguage);
}
int ZKWPTTImp::TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                            float speakingRate) {
  if (const int ret = CheckHostTexts("TextToSpeech", {{"text", text, HostText::kJson},
                                                      {"voiceName", voiceName, HostText::kId},
                                                      {"languageCode", languageCode, HostText::kLanguage}}))
    return ret;
  // The speaking rate is not part of the check above and goes on exactly as the host gave it.
  return Ptt()->TextToSpeech(text, voiceName, languageCode, speakingRate, &OnTextToSpeechComplete);
}
int ZKWPTTImp::SetAppInfo(const char* appId, const char* openId) {
  // ZKWContextImp::Init has already checked the same two texts when it calls this method and does
  // not use the returned code; the check here covers calls made directly on this object.
  if (const int ret =
          CheckHostTexts("SetAppInfo", {{"appId", appId, HostText::kId}, {"openId", openId, HostText::kId}}))
    return ret;
  return Ptt()->SetAppInfo(appId, openId);
}
