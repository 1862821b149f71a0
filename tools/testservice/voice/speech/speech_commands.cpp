/*
 * Answers three speech commands of a loopback voice service: speech to text, translation by word
 * table, and text to speech. The constructor registers one handler per command. Each handler
 * checks the body, takes a scripted failure if one is queued, and only then does its work and
 * builds the JSON reply. Refuse answers a body that breaks a rule. Handlers and the setters that
 * script them share the tables, failures and result lists under m_mu, while the recogniser has its
 * own m_asrMu.
 */
#include "tools/testservice/voice/speech/speech_commands.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/voice_file_audio.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"

namespace nskyz {
namespace testservice {

namespace {

// The range of "speaking_rate" that Speak takes; both ends are allowed.
constexpr float kMinRate = 0.6f;
constexpr float kMaxRate = 1.5f;
constexpr size_t kUuidChars = 36;

// The body is const, so body[key] on an absent member yields a null value and adds nothing. The
// handlers lean on this when they test a member's type without asking first whether it is there.
bool IsString(const Json::Value& body, const char* key) { return body.isMember(key) && body[key].isString(); }

// The canonical 8-4-4-4-12 form of hexadecimal digits.
bool IsUuid(const std::string& text) {
  // Five groups and four dashes: 8 + 4 + 4 + 4 + 12 + 4 = 36. Checking the length first leaves the
  // loop to check only which character stands where.
  if (text.size() != kUuidChars) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Members outside `allowed` make the body one the client never sends.
bool OnlyMembers(const Json::Value& body, const std::set<std::string>& allowed, std::string* why) {
  // Stops at the first name outside the set, so the reason names one member even when several are
  // unexpected. Missing members are not noticed here; the handlers test for those.
  for (const std::string& name : body.getMemberNames()) {
    if (!allowed.count(name)) {
      *why = "unexpected member \"" + name + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

// The lambdas hold `this`, so the service must stop calling them before this object is destroyed.
// Nothing here removes the commands again.
SpeechCommands::SpeechCommands(VoiceService& service) : m_service(service) {
  m_service.AddCommand(kCmdConvertVoiceToText, [this](VoiceCommand& c) { return Convert(c); });
  m_service.AddCommand(kCmdTranslateText, [this](VoiceCommand& c) { return Translate(c); });
  m_service.AddCommand(kCmdTextToSpeech, [this](VoiceCommand& c) { return Speak(c); });
}

// Defined here because the header only forward-declares SpeechRecognizer, and destroying the
// unique_ptr needs the complete type.
SpeechCommands::~SpeechCommands() = default;

// Replaces the whole table of that language. Keys must be lower case, since TranslateWords looks
// up lower-cased words and would never find "Hello".
void SpeechCommands::SetWordTable(const std::string& language, WordTable table) {
  std::lock_guard<std::mutex> hold(m_mu);
  m_tables[language] = std::move(table);
}

void SpeechCommands::SetDetectedLanguage(const std::string& language) {
  std::lock_guard<std::mutex> hold(m_mu);
  m_detected = language;
}

void SpeechCommands::SetRoad(VoiceService::Road road) {
  std::lock_guard<std::mutex> hold(m_mu);
  m_road = road;
}

void SpeechCommands::SetAuditResult(const std::string& audit) {
  std::lock_guard<std::mutex> hold(m_mu);
  m_audit = audit;
}

// Calls queue up per command: two calls fail the next two requests that pass their checks. `code`
// is written after the copy of `extra`, so it replaces an "ErrorCode" given there; an `extra` that
// is not an object is ignored.
void SpeechCommands::FailNext(const std::string& command, int code, const Json::Value& extra) {
  Json::Value reply = extra.isObject() ? extra : Json::Value(Json::objectValue);
  reply["ErrorCode"] = code;
  std::lock_guard<std::mutex> hold(m_mu);
  m_failures[command].push_back(reply);
}

// Returns a copy, so the caller can read it while handlers go on appending.
std::vector<std::string> SpeechCommands::Recognised() const {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_recognised;
}

std::vector<std::string> SpeechCommands::Synthesised() const {
  std::lock_guard<std::mutex> hold(m_mu);
  return m_synthesised;
}

// WerWords does the splitting, so case and punctuation are lost even for words without an entry:
// "Hello, World" with hello -> hola gives "hola world". It takes no lock; Convert and Translate
// call it with m_mu held because the table belongs to m_tables.
std::string SpeechCommands::TranslateWords(const std::string& text, const WordTable& table) {
  std::string out;
  for (const std::string& word : WerWords(text)) {
    const auto it = table.find(word);
    if (!out.empty()) out += ' ';
    out += it == table.end() ? word : it->second;
  }
  return out;
}

// Hands out the oldest queued reply and removes it, so each one is used once. Handlers call it
// after their checks, so a refused body leaves the queue as it was.
bool SpeechCommands::TakeFailure(const std::string& command, Json::Value* reply) {
  std::lock_guard<std::mutex> hold(m_mu);
  auto it = m_failures.find(command);
  if (it == m_failures.end() || it->second.empty()) return false;
  *reply = it->second.front();
  it->second.erase(it->second.begin());
  return true;
}

// Puts the reason both in the request's log entry, when there is one, and in "ErrorInfo" of the
// reply.
HttpAnswer SpeechCommands::Refuse(VoiceCommand& command, const std::string& why) {
  if (command.request) command.request->error = why;
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = kVoiceErrorBadBody;
  reply["ErrorInfo"] = why;
  return VoiceService::Reply(reply);
}

// Order: checks, log fields, scripted failure, file lookup, recognition, translation. The
// recognised text is recorded only when recognition ran, so a failed request adds nothing to
// Recognised().
HttpAnswer SpeechCommands::Convert(VoiceCommand& command) {
  const Json::Value& body = command.body;
  std::string why;
  if (!OnlyMembers(body,
                   {"voice_url", "samples_per_sec", "compress_type", "file_type", "srclanguage",
                    "dstlanguage", "hotword_list"},
                   &why))
    return Refuse(command, why);
  if (!IsString(body, "voice_url") || !IsString(body, "srclanguage") || !IsString(body, "dstlanguage"))
    return Refuse(command, "voice_url, srclanguage and dstlanguage must be texts");
  // An absent member reads as null and fails isInt, as does the text "16000".
  if (!body["samples_per_sec"].isInt() || body["samples_per_sec"].asInt() != 16000)
    return Refuse(command, "samples_per_sec must be the integer 16000");
  if (!IsString(body, "compress_type") || body["compress_type"].asString() != "silk")
    return Refuse(command, "compress_type must be \"silk\"");
  if (!IsString(body, "file_type") || body["file_type"].asString() != "raw")
    return Refuse(command, "file_type must be \"raw\"");
  if (body.isMember("hotword_list") &&
      (!body["hotword_list"].isString() || body["hotword_list"].asString().empty()))
    return Refuse(command, "hotword_list, when sent, is a text that is not empty");
  // Logged before the scripted failure is taken, so a request answered with one still shows what
  // it asked for.
  if (command.request) {
    command.request->fields["voice_url"] = body["voice_url"].asString();
    if (body.isMember("hotword_list"))
      command.request->fields["hotword_list"] = body["hotword_list"].asString();
  }
  Json::Value failure;
  if (TakeFailure(kCmdConvertVoiceToText, &failure)) return VoiceService::Reply(failure);

  std::string bytes;
  if (!m_service.FileById(body["voice_url"].asString(), &bytes)) {
    Json::Value reply(Json::objectValue);
    reply["ErrorCode"] = kVoiceErrorNoSuchFile;
    reply["ErrorInfo"] = "no such file";
    return VoiceService::Reply(reply);
  }
  std::string text, error;
  bool ok = false;
  {
    // A mutex of its own, so that setters and the result getters need not wait for a recognition.
    // It is released before m_mu is taken below; the two are never held together.
    std::lock_guard<std::mutex> hold(m_asrMu);
    // Created by the first conversion that gets this far and kept for later ones. When creation
    // fails the pointer stays null, `error` holds the reason, and the next conversion tries again.
    if (!m_recognizer) m_recognizer = SpeechRecognizer::Create({}, &error);
    if (m_recognizer) {
      std::vector<int16_t> pcm;
      int rate = 0;
      ok = DecodeVoiceData(bytes, &pcm, &rate, &error);
      if (ok) {
        // The recogniser is fed at kRecognizerRateHz, so audio decoded at another rate is
        // converted first.
        if (rate != kRecognizerRateHz) pcm = ResamplePcm(pcm, rate, kRecognizerRateHz);
        text = m_recognizer->Recognize(pcm);
      }
    }
  }
  if (!ok) {
    if (command.request) command.request->error = error;
    Json::Value reply(Json::objectValue);
    reply["ErrorCode"] = kVoiceErrorRecognition;
    reply["ErrorInfo"] = error;
    return VoiceService::Reply(reply);
  }
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = 0;
  reply["text"] = text;
  std::string target;
  {
    std::lock_guard<std::mutex> hold(m_mu);
    m_recognised.push_back(text);
    const std::string dst = body["dstlanguage"].asString();
    const auto table = m_tables.find(dst);
    // "target_text" stays empty when both languages are the same or no table is set for the
    // target. Translate differs: without a table it returns the source text.
    if (dst != body["srclanguage"].asString() && table != m_tables.end())
      target = TranslateWords(text, table->second);
    reply["audit_result"] = m_audit;
  }
  reply["target_text"] = target;
  return VoiceService::Reply(reply);
}

HttpAnswer SpeechCommands::Translate(VoiceCommand& command) {
  const Json::Value& body = command.body;
  std::string why;
  if (!OnlyMembers(body, {"source_text", "source_language_code", "target_language_codes", "ts", "file_id"},
                   &why))
    return Refuse(command, why);
  if (!IsString(body, "source_text") || body["source_text"].asString().empty())
    return Refuse(command, "source_text must be a text that is not empty");
  if (body.isMember("source_language_code") &&
      (!body["source_language_code"].isString() || body["source_language_code"].asString().empty()))
    return Refuse(command, "source_language_code, when sent, is a text that is not empty");
  // When the member is absent this refers to a null value, which is not an array; the test further
  // down then picks the reply without translation. An empty array that was sent is refused.
  const Json::Value& targets = body["target_language_codes"];
  if (body.isMember("target_language_codes")) {
    if (!targets.isArray() || targets.empty())
      return Refuse(command, "target_language_codes must be an array");
    for (const Json::Value& t : targets)
      if (!t.isString() || t.asString().empty()) return Refuse(command, "each target language is a text");
  }
  // Digits only, so "-5", "1.5" and "12 " are refused.
  if (!IsString(body, "ts") || body["ts"].asString().empty() ||
      body["ts"].asString().find_first_not_of("0123456789") != std::string::npos)
    return Refuse(command, "ts must be a text of decimal digits");
  // The member must be there but may be empty; any other text must be a UUID.
  if (!IsString(body, "file_id") ||
      (!body["file_id"].asString().empty() && !IsUuid(body["file_id"].asString())))
    return Refuse(command, "file_id must be a UUID text");
  Json::Value failure;
  if (TakeFailure(kCmdTranslateText, &failure)) return VoiceService::Reply(failure);

  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = 0;
  // Held to the end of the handler, because the lambda below reads m_tables and m_detected is read
  // here.
  std::lock_guard<std::mutex> hold(m_mu);
  reply["source_language_code"] =
      body.isMember("source_language_code") ? body["source_language_code"].asString() : m_detected;
  const std::string text = body["source_text"].asString();
  // Without a table the text comes back untouched; with one, even an empty one, it is lower-cased
  // and loses punctuation. "Hi, Bob" stays "Hi, Bob" in the first case and becomes "hi bob" in the
  // second.
  auto translated = [&](const std::string& language) {
    const auto table = m_tables.find(language);
    return table == m_tables.end() ? text : TranslateWords(text, table->second);
  };
  if (!targets.isArray() || targets.empty()) {
    reply["target_text"] = text;
  } else if (targets.size() == 1) {
    reply["target_text"] = translated(targets[0].asString());
  } else {
    Json::Value all(Json::objectValue);
    // Keyed by language, so a language named twice gives one member.
    for (const Json::Value& t : targets) all[t.asString()] = translated(t.asString());
    reply["target_text"] = all;
  }
  return VoiceService::Reply(reply);
}

HttpAnswer SpeechCommands::Speak(VoiceCommand& command) {
  const Json::Value& body = command.body;
  std::string why;
  if (!OnlyMembers(body, {"text", "voice_name", "language_code", "speaking_rate", "file_id"}, &why))
    return Refuse(command, why);
  if (!IsString(body, "text") || body["text"].asString().empty())
    return Refuse(command, "text must be a text that is not empty");
  for (const char* key : {"voice_name", "language_code"}) {
    if (body.isMember(key) && (!body[key].isString() || body[key].asString().empty()))
      return Refuse(command, std::string(key) + ", when sent, is a text that is not empty");
  }
  if (!IsString(body, "speaking_rate")) return Refuse(command, "speaking_rate must be a text");
  const std::string rateText = body["speaking_rate"].asString();
  char* end = nullptr;
  const float rate = std::strtof(rateText.c_str(), &end);
  // `end` must reach the terminator, so "1.2x" is refused. The range test is negated so that
  // "nan", for which every comparison is false, is refused too. The small tolerance keeps rounding
  // from shutting out the two limits.
  if (rateText.empty() || *end != '\0' || !(rate >= kMinRate - 1e-6f && rate <= kMaxRate + 1e-6f))
    return Refuse(command, "speaking_rate must be a number from 0.6 to 1.5");
  const std::string fileId = IsString(body, "file_id") ? body["file_id"].asString() : std::string();
  // rfind from position 0 can match only at the start, which makes it a prefix test. An absent or
  // non-text "file_id" became "" above and fails here, before substr(4) is reached.
  if (fileId.rfind("tts-", 0) != 0 || !IsUuid(fileId.substr(4)))
    return Refuse(command, "file_id must be \"tts-\" and a UUID text");
  if (command.request) {
    command.request->fields["speaking_rate"] = rateText;
    command.request->fields["file_id"] = fileId;
  }
  Json::Value failure;
  if (TakeFailure(kCmdTextToSpeech, &failure)) return VoiceService::Reply(failure);

  std::vector<int16_t> pcm;
  std::string voiceFile, error;
  SpeechOptions options;
  options.rate = rate;
  // Encoding runs only if synthesis succeeded, so `error` comes from the step that failed.
  if (!SynthesizeSpeech(body["text"].asString(), &pcm, &error, options) ||
      !EncodeVoiceData(pcm, &voiceFile, &error)) {
    if (command.request) command.request->error = error;
    Json::Value reply(Json::objectValue);
    reply["ErrorCode"] = kVoiceErrorSynthesis;
    reply["ErrorInfo"] = error;
    return VoiceService::Reply(reply);
  }
  // Copied once, so the file is stored without holding m_mu, and "is_blb" names the road actually
  // used even if SetRoad is called meanwhile.
  VoiceService::Road road;
  {
    std::lock_guard<std::mutex> hold(m_mu);
    road = m_road;
  }
  const std::string stored = m_service.StoreFile(voiceFile, road);
  {
    std::lock_guard<std::mutex> hold(m_mu);
    m_synthesised.push_back(stored);
  }
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = 0;
  reply["is_blb"] = road == VoiceService::kBlb;
  reply["voice_url"] = stored;
  return VoiceService::Reply(reply);
}

}  // namespace testservice
}  // namespace nskyz
