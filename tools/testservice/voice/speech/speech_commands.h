// speech_commands.h: the speech commands of the loopback voice service, added to its frame:
// - "convert_voice_to_text": the stored voice file named by "voice_url" decoded with the library's
//   SILK decoder and recognised by pocketsphinx; "target_text" from the word table when one is set
//   for "dstlanguage";
// - "translate_text": "source_text" word by word through the table of each target language (a
//   word without an entry stays as it is); one target gives a text, several an object by language;
// - "text_to_speech": "text" spoken by festival's HTS voice at "speaking_rate", coded into a voice
//   file with the library's SILK encoder and stored on the service's road; "voice_url" is its id.
// Each body is checked as the client must send it (members, types, the fixed values, the rate as a
// text within 0.6 to 1.5, "tts-" and a UUID); a refused body gets "ErrorCode" kVoiceErrorBadBody and
// the reason in the request's log entry. FailNext scripts a service error on cue; the frame's
// QueueAnswer scripts time-outs, 5xx pages and the like.
// Threads: handlers run on the service's connection threads; recognition takes one recogniser at a
// time. Every member may be called from any thread. Stop the service before this object goes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testservice/voice/voice_service.h"

namespace nskyz {
namespace testservice {

class SpeechRecognizer;

constexpr const char* kCmdConvertVoiceToText = "convert_voice_to_text";
constexpr const char* kCmdTranslateText = "translate_text";
constexpr const char* kCmdTextToSpeech = "text_to_speech";
// The "ErrorCode" of a recognition that cannot run (a file that is not a voice file, no model).
constexpr int kVoiceErrorRecognition = 90010;
// Speech synthesis failed.
constexpr int kVoiceErrorSynthesis = 90011;

class SpeechCommands {
 public:
  // One word table per target language: lower-case word to its translation.
  using WordTable = std::map<std::string, std::string>;

  // Adds the three commands to `service`, which must outlive this object's use.
  explicit SpeechCommands(VoiceService& service);
  ~SpeechCommands();
  SpeechCommands(const SpeechCommands&) = delete;
  SpeechCommands& operator=(const SpeechCommands&) = delete;

  void SetWordTable(const std::string& language, WordTable table);
  // The language "translate_text" reports when the request names none.
  void SetDetectedLanguage(const std::string& language);
  // Where synthesised files are stored ("is_blb" tells the client); the BLB road at first.
  void SetRoad(VoiceService::Road road);
  // "audit_result" of successful conversions.
  void SetAuditResult(const std::string& audit);
  // The next request of `command` is answered {"ErrorCode": code, ...} with `extra` members merged
  // in (for replies that carry texts beside an error).
  void FailNext(const std::string& command, int code, const Json::Value& extra = Json::Value());

  // What the service recognised, one text per conversion, in order.
  std::vector<std::string> Recognised() const;
  // The file ids of the voice files it synthesised, in order.
  std::vector<std::string> Synthesised() const;

  // The text translated word by word through `table` (lower case; punctuation is dropped).
  static std::string TranslateWords(const std::string& text, const WordTable& table);

 private:
  HttpAnswer Convert(VoiceCommand& command);
  HttpAnswer Translate(VoiceCommand& command);
  HttpAnswer Speak(VoiceCommand& command);
  // The scripted failure of `command`, when one is queued.
  bool TakeFailure(const std::string& command, Json::Value* reply);
  HttpAnswer Refuse(VoiceCommand& command, const std::string& why);

  VoiceService& m_service;
  mutable std::mutex m_mu;  // guards the fields below
  std::map<std::string, WordTable> m_tables;
  std::string m_detected = "en";
  std::string m_audit = "normal";
  VoiceService::Road m_road = VoiceService::kBlb;
  std::map<std::string, std::vector<Json::Value>> m_failures;
  std::vector<std::string> m_recognised;
  std::vector<std::string> m_synthesised;

  std::mutex m_asrMu;  // one recognition at a time
  std::unique_ptr<SpeechRecognizer> m_recognizer;
};

}  // namespace testservice
}  // namespace nskyz
