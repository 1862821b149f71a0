#include "voicemsgmanager/ptt_speech_requests.h"

#include <json/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>

#include "foundation/log/log_writer.h"
#include "json/json_reader.h"
#include "voicemsgmanager/ptt_request_dispatch.h"

namespace nskyz {
namespace av {

namespace {

std::string Compact(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

// True with the object in `root` when the reply parses and is a JSON object; logs otherwise.
bool ParseObject(const std::string& reply, Json::Value* root) {
  if (!ReadJsonObject(reply, root)) {
    KYZ_LOGE("SetDefaultParam invalid json content");
    return false;
  }
  return true;
}

// "ErrorCode": a missing or null member is 0. The service sends an integer; a member of another
// type, or a number that is not a 32-bit integer, makes the reply unreadable (false).
bool ReadErrorCode(const Json::Value& root, int* code) {
  const Json::Value& v = root["ErrorCode"];
  if (v.isNull()) {
    *code = 0;
    return true;
  }
  if (v.isInt()) {
    *code = v.asInt();
    return true;
  }
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
        d <= std::numeric_limits<int>::max()) {
      *code = static_cast<int>(d);
      return true;
    }
  }
  KYZ_LOGE("ErrorCode is not an integer: the reply is not read");
  return false;
}

// A text member: missing, null or not a string gives "".
std::string TextMember(const Json::Value& root, const char* key) {
  const Json::Value& v = root[key];
  return v.isString() ? v.asString() : std::string();
}

// "is_blb": missing or null is false; a number counts when not 0.
bool FlagMember(const Json::Value& root, const char* key) {
  const Json::Value& v = root[key];
  if (v.isBool()) return v.asBool();
  // Any number counts when it is not 0; asDouble reads every one without the range errors the
  // integer readers throw.
  if (v.isNumeric()) return v.asDouble() != 0.0;
  return false;
}

void LogServiceError(int code, const std::string& reply) {
  KYZ_LOGE("read json context failed, nErrorCode=%d, strResponse=%s", code, reply.c_str());
}

// What every reply starts with: the transfer's outcome, the JSON object and its error code (a
// service error is logged here). False where `code` already holds the request's outcome and nothing
// more is to be read.
bool ReadReplyHead(int transferCode, const std::string& reply, Json::Value* root, int* code) {
  if (transferCode != 0 || reply.empty()) {
    *code = kSpeechErrNetwork;
    return false;
  }
  int given = 0;
  if (!ParseObject(reply, root) || !ReadErrorCode(*root, &given)) {
    *code = kSpeechErrReplyDecode;
    return false;
  }
  *code = given;
  if (given != 0) LogServiceError(given, reply);
  return true;
}

}  // namespace

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + separator.size();
  }
  return pieces;
}

int32_t RequestCost(uint64_t startTick, uint64_t nowTick) {
  const uint32_t diff = static_cast<uint32_t>(nowTick) - static_cast<uint32_t>(startTick);
  return static_cast<int32_t>(diff);
}

std::string SpeakingRateText(float rate) {
  std::ostringstream out;
  out << rate;
  return out.str();
}

std::string SpeechToTextBody(const std::string& fileId, const std::string& speechLanguage,
                             const std::string& translateLanguage, const std::string& hotWords) {
  Json::Value body(Json::objectValue);
  body["voice_url"] = fileId;
  body["samples_per_sec"] = 16000;
  body["compress_type"] = "silk";
  body["file_type"] = "raw";
  body["srclanguage"] = speechLanguage;
  body["dstlanguage"] = translateLanguage;
  if (!hotWords.empty()) body["hotword_list"] = hotWords;
  return Compact(body);
}

std::string TranslateTextBody(const std::string& text, const char* sourceLanguage,
                              const std::string& targetLanguages, uint64_t tick, const std::string& uuid) {
  Json::Value body(Json::objectValue);
  body["source_text"] = text;
  if (sourceLanguage && *sourceLanguage) body["source_language_code"] = sourceLanguage;
  const std::vector<std::string> targets = SplitText(targetLanguages, ",");
  if (!targets.empty()) {
    Json::Value list(Json::arrayValue);
    for (const std::string& t : targets) list.append(t);
    body["target_language_codes"] = list;
  }
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRIu64, tick);
  body["ts"] = digits;
  body["file_id"] = uuid;
  return Compact(body);
}

std::string TextToSpeechBody(const std::string& text, const char* voiceName, const char* languageCode,
                             float rate, const std::string& fileId) {
  Json::Value body(Json::objectValue);
  body["text"] = text;
  if (voiceName && *voiceName) body["voice_name"] = voiceName;
  if (languageCode && *languageCode) body["language_code"] = languageCode;
  body["speaking_rate"] = SpeakingRateText(rate);
  body["file_id"] = fileId;
  return Compact(body);
}

std::string SpeechUserData(const char* command, const std::string& fileId, uint64_t startTick) {
  PTTRequestFields record;
  record.fileId = fileId;
  record.start = startTick;
  return WritePTTUserData(command, kRecordFileId | kRecordStart, record);
}

SpeechToTextResult ReadSpeechToTextReply(int transferCode, const std::string& reply) {
  SpeechToTextResult result;
  Json::Value root;
  if (!ReadReplyHead(transferCode, reply, &root, &result.code)) return result;
  result.translated = TextMember(root, "target_text");
  result.text = TextMember(root, "text");
  if (result.code == 0) result.audit = TextMember(root, "audit_result");
  return result;
}

TranslateTextResult ReadTranslateTextReply(int transferCode, const std::string& reply) {
  TranslateTextResult result;
  Json::Value root;
  if (!ReadReplyHead(transferCode, reply, &root, &result.code) || result.code != 0) return result;
  Json::Value out(Json::objectValue);
  // Copied as the service gave them, whatever their type; a missing member is null.
  const Json::Value& given = root;
  out["source_language_code"] = given["source_language_code"];
  out["target_text"] = given["target_text"];
  std::string text = Compact(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  result.hasText = true;
  result.text = std::move(text);
  return result;
}

TextToSpeechResult ReadTextToSpeechReply(int transferCode, const std::string& reply) {
  TextToSpeechResult result;
  Json::Value root;
  if (!ReadReplyHead(transferCode, reply, &root, &result.code) || result.code != 0) return result;
  result.isBlb = FlagMember(root, "is_blb");
  result.fileId = TextMember(root, "voice_url");
  return result;
}

}  // namespace av
}  // namespace nskyz
