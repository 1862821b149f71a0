// ptt_speech_requests.h: the bodies, user data and reply readings of the three speech requests of
// the voice messages: speech-to-text of an uploaded file, translation of a text, and text-to-speech.
// Bodies and user data are JSON objects in the compact writer's form (members in ascending byte
// order of their names, one line feed at the end).
// Every reply is outside input: any bytes give one of the results below, never more.
// Threads: reentrant; nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

// Result codes of the speech requests.
constexpr int kSpeechErrNetwork = 32770;       // 0x8002: no reply, or the transfer failed
constexpr int kSpeechErrReplyDecode = 32772;   // 0x8004: the reply is not a JSON object
constexpr int kSpeechErrNoAuthBuffer = 32774;  // 0x8006: no auth buffer when the call is made

// The request file id of a text-to-speech request: "tts-" and a UUID text.
constexpr const char* kTextToSpeechFileIdPrefix = "tts-";

// Cuts `text` at every `separator`; empty pieces are dropped, blanks kept.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);

// The cost of a request in milliseconds: the low 32 bits of the two ticks, as a signed difference.
int32_t RequestCost(uint64_t startTick, uint64_t nowTick);

// The speaking rate as text, as a text stream writes a float with its default settings.
std::string SpeakingRateText(float rate);

// Request bodies.
std::string SpeechToTextBody(const std::string& fileId, const std::string& speechLanguage,
                             const std::string& translateLanguage, const std::string& hotWords);
// `sourceLanguage` may be null; `uuid` is the body's "file_id" (empty when none could be made).
std::string TranslateTextBody(const std::string& text, const char* sourceLanguage,
                              const std::string& targetLanguages, uint64_t tick, const std::string& uuid);
// `voiceName` and `languageCode` may be null.
std::string TextToSpeechBody(const std::string& text, const char* voiceName, const char* languageCode,
                             float rate, const std::string& fileId);

// The user data handed back with the reply: "request_cmd", "voice_fileID" and "start_time".
std::string SpeechUserData(const char* command, const std::string& fileId, uint64_t startTick);

// What a speech-to-text reply gives the completion.
struct SpeechToTextResult {
  int code = 0;
  std::string text;
  std::string audit;
  std::string translated;
};
// The transfer code and reply of a speech-to-text request read as the completion's arguments.
SpeechToTextResult ReadSpeechToTextReply(int transferCode, const std::string& reply);

struct TranslateTextResult {
  int code = 0;
  bool hasText = false;  // the result text is null on every failure
  std::string text;      // {"source_language_code":...,"target_text":...} without a final line feed
};
TranslateTextResult ReadTranslateTextReply(int transferCode, const std::string& reply);

struct TextToSpeechResult {
  int code = 0;
  bool isBlb = true;  // true on every failure
  std::string fileId;
};
TextToSpeechResult ReadTextToSpeechReply(int transferCode, const std::string& reply);

}  // namespace av
}  // namespace nskyz
