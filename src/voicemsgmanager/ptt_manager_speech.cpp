// The manager's speech requests: speech-to-text of an uploaded voice file, translation of a text and
// text-to-speech, each one JSON post to the speech host through a client of its own, and their
// replies.
#include <cstdint>
#include <string>

#include "config/host_manager.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "pttutil/ptt_util.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_request_dispatch.h"
#include "voicemsgmanager/ptt_speech_requests.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kUuidBufferBytes = 256;

uint64_t SystemTick() { return xp_gettickcount(); }

// A fresh request id; empty where none could be made (the request still goes).
std::string NewRequestUuid() {
  char uuid[kUuidBufferBytes] = {};
  if (!PTTUtil::GenerateUUID(uuid, sizeof uuid)) {
    KYZ_LOGE("GenerateUUID error");
    uuid[0] = '\0';
  }
  return uuid;
}

// The log line of a reply that failed; `namesDecodeFault` where a reply that is no object has its own.
void LogReplyFault(int resultCode, int transferCode, const std::string& reply, bool namesDecodeFault) {
  if (resultCode == kSpeechErrNetwork && (transferCode != 0 || reply.empty()))
    KYZ_LOGE("VOICE_ERR_VOICE_S2T_NETWORK_FAIL");
  else if (resultCode == kSpeechErrReplyDecode && namesDecodeFault)
    KYZ_LOGE("VOICE_ERR_VOICE_S2T_RSP_DATA_DECODE_FAIL");
  else if (resultCode != 0 && resultCode != kSpeechErrReplyDecode)
    KYZ_LOGE("nErrorCode = %d", resultCode);
}

}  // namespace

uint64_t PTTManager::SpeechTick() {
  uint64_t (*clock)() = m_speechClock;
  return clock ? clock() : SystemTick();
}

void PTTManager::SetSpeechClock(uint64_t (*clock)()) { m_speechClock = clock; }

void PTTManager::SpeechToText(const char* fileId, const char* speechLanguage, const char* translateLanguage,
                              SpeechToTextCompletion completion) {
  const std::string id = fileId ? fileId : "";
  if (AppInfo().authBuffer.empty()) {
    if (completion) completion(kSpeechErrNoAuthBuffer, id.c_str(), "", "", "", 0);
    return;
  }
  m_speechToTextCompletion = completion;
  SpeechToText(id, speechLanguage ? speechLanguage : "", translateLanguage ? translateLanguage : "");
}

void PTTManager::SpeechToText(const std::string& fileId, const std::string& speechLanguage,
                              const std::string& translateLanguage) {
  KYZ_LOGI("fileID = %s speechLanguage = %s translateLanguage = %s", fileId.c_str(), speechLanguage.c_str(),
           translateLanguage.c_str());
  PTTRequestArgs args;
  args.fileId = fileId;
  args.language = speechLanguage;
  args.targetLanguage = translateLanguage;
  args.hotWords = HotWorldList();
  PTTRequestFields record;
  record.fileId = fileId;
  record.start = SpeechTick();
  if (!Send(kCmdVoiceToText, args, record))
    HandleTranslateSpeech(std::string(), kSpeechErrNetwork, fileId, std::string(), record.start);
}

void PTTManager::HandleTranslateSpeech(const std::string&, int code, const std::string& fileId,
                                       const std::string& reply, uint64_t startTime) {
  const int32_t cost = RequestCost(startTime, SpeechTick());
  const SpeechToTextResult r = ReadSpeechToTextReply(code, reply);
  SpeechToTextCompletion done = m_speechToTextCompletion;
  if (!done) return;
  LogReplyFault(r.code, code, reply, true);
  done(r.code, fileId.c_str(), r.text.c_str(), r.audit.c_str(), r.translated.c_str(), cost);
}

void PTTManager::TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguages,
                               TranslateTextCompletion completion) {
  if (AppInfo().authBuffer.empty()) {
    if (completion) completion(kSpeechErrNoAuthBuffer, nullptr, 0);
    return;
  }
  m_translateCompletion = completion;
  TranslateText(text ? text : "", sourceLanguage, targetLanguages ? targetLanguages : "");
}

void PTTManager::TranslateText(const std::string& text, const char* sourceLanguage,
                               const std::string& targetLanguages) {
  KYZ_LOGI("text = %s sourceLanguage = %s translateLanguage = %s", text.c_str(),
           sourceLanguage ? sourceLanguage : "", targetLanguages.c_str());
  PTTRequestArgs args;
  args.uuid = NewRequestUuid();
  args.text = text;
  args.language = sourceLanguage ? sourceLanguage : "";
  args.targetLanguage = targetLanguages;
  args.tick = SpeechTick();
  KYZ_LOGI("TranslateText json = %s", FindPTTRequestKind(kCmdTranslateText)->body(args).c_str());
  PTTRequestFields record;
  record.fileId = text;
  record.start = SpeechTick();
  if (!Send(kCmdTranslateText, args, record))
    HandleTranslateText(std::string(), kSpeechErrNetwork, std::string(), record.start);
}

void PTTManager::HandleTranslateText(const std::string&, int code, const std::string& reply,
                                     uint64_t startTime) {
  const int32_t cost = RequestCost(startTime, SpeechTick());
  const TranslateTextResult r = ReadTranslateTextReply(code, reply);
  TranslateTextCompletion done = m_translateCompletion;
  if (!done) return;
  LogReplyFault(r.code, code, reply, true);
  done(r.code, r.hasText ? r.text.c_str() : nullptr, cost);
}

void PTTManager::TextToSpeech(const char* text, const char* voiceName, const char* languageCode, float rate,
                              TextToSpeechCompletion completion) {
  if (AppInfo().authBuffer.empty()) {
    if (completion) completion(kSpeechErrNoAuthBuffer, true, "", 0);
    return;
  }
  m_textToSpeechCompletion = completion;
  TextToSpeech(text ? text : "", voiceName, languageCode, rate);
}

void PTTManager::TextToSpeech(const std::string& text, const char* voiceName, const char* languageCode,
                              float rate) {
  PTTRequestArgs args;
  args.fileId = std::string(kTextToSpeechFileIdPrefix) + NewRequestUuid();
  args.text = text;
  args.voiceName = voiceName ? voiceName : "";
  args.language = languageCode ? languageCode : "";
  args.rate = rate;
  KYZ_LOGI("TextToSpeech json = %s", FindPTTRequestKind(kCmdTextToSpeech)->body(args).c_str());
  PTTRequestFields record;
  record.fileId = args.fileId;
  record.start = SpeechTick();
  if (!Send(kCmdTextToSpeech, args, record))
    HandleTextToSpeech(std::string(), kSpeechErrNetwork, std::string(), record.start);
}

void PTTManager::HandleTextToSpeech(const std::string&, int code, const std::string& reply,
                                    uint64_t startTime) {
  const int32_t cost = RequestCost(startTime, SpeechTick());
  const TextToSpeechResult r = ReadTextToSpeechReply(code, reply);
  TextToSpeechCompletion done = m_textToSpeechCompletion;
  if (!done) return;
  LogReplyFault(r.code, code, reply, false);
  done(r.code, r.isBlb, r.fileId.c_str(), cost);
}

}  // namespace av
}  // namespace nskyz
