// speech_rig.h: what the speech tests share: the loopback voice service with its speech commands,
// trusted by the HTTPS client and named as the region's hosts, a manager with an account, and the
// speech completions written down where a test can wait for them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "tools/testservice/voice/speech/speech_commands.h"
#include "tools/testservice/voice/voice_service.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_manager.h"

namespace speech_test {

constexpr const char* kAppId = "1400089";
constexpr const char* kOpenId = "player7";
constexpr const char* kAuthBuffer = "auth+buffer/secret=";

// One completion as a test reads it; `kind` is "stt", "translate" or "tts", or a tag of the test's
// own completion functions ("stt-b").
struct Done {
  std::string kind;
  int code = 0;
  std::string fileId;
  std::string text;
  std::string audit;
  std::string translated;
  bool textIsNull = false;
  bool isBlb = false;
  int cost = 0;
  bool immediate = false;  // called on the thread of the call under way (BeginCall), inside it
};

// Completions of the process; every function below writes into one queue.
void SpeechDone(int32_t code, const char* fileId, const char* text, const char* audit, const char* translated,
                int32_t cost);
void SpeechDoneB(int32_t code, const char* fileId, const char* text, const char* audit,
                 const char* translated, int32_t cost);
void TranslateDone(int32_t code, const char* result, int32_t cost);
void TextToSpeechDone(int32_t code, bool isBlb, const char* fileId, int32_t cost);
// The next completion, waiting at most `seconds`; false when none came.
bool NextDone(Done* done, int seconds = 120);
// True when no completion is waiting (none arrived that was not read).
bool NoneWaiting();
// Completions called on this thread from now on until EndCall are immediate: called inside the call.
void BeginCall();
void EndCall();

class SpeechRig {
 public:
  SpeechRig();
  ~SpeechRig();

  nskyz::testservice::VoiceService service;
  nskyz::testservice::SpeechCommands speech{service};
  nskyz::av::PTTInterruptionHandler handler;
  nskyz::av::PTTManager manager{&handler};

  // The last logged request to a speech command.
  nskyz::testservice::HttpRequestRecord LastRequest(const std::string& command) const;
};

}  // namespace speech_test
