// speech_replies: any bytes as the speech host's answer to a speech-to-text, translation or
// text-to-speech request. The first byte picks the kind and whether the transfer failed; every
// reading ends in one result whose failure form carries no text.
#include <json/json.h>

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/log/log_writer.h"
#include "voicemsgmanager/ptt_speech_requests.h"

namespace av = nskyz::av;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const int kind = data[0] % 3;
  const int transfer = (data[0] & 0x80) ? 65536 : 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool transportFailed = transfer != 0 || reply.empty();
  if (kind == 0) {
    const av::SpeechToTextResult r = av::ReadSpeechToTextReply(transfer, reply);
    if (transportFailed && r.code != av::kSpeechErrNetwork) __builtin_trap();
    if ((r.code == av::kSpeechErrNetwork && transportFailed) || r.code == av::kSpeechErrReplyDecode) {
      if (!r.text.empty() || !r.audit.empty() || !r.translated.empty()) __builtin_trap();
    }
    if (r.code != 0 && !r.audit.empty()) __builtin_trap();
  } else if (kind == 1) {
    const av::TranslateTextResult r = av::ReadTranslateTextReply(transfer, reply);
    if (transportFailed && r.code != av::kSpeechErrNetwork) __builtin_trap();
    if (r.hasText != (r.code == 0)) __builtin_trap();
    if (r.hasText) {
      // The result is itself one JSON object of exactly the two members.
      Json::Value back;
      Json::Reader reader;
      bool parsed = false;
      try {
        parsed = reader.parse(r.text, back, false);
      } catch (const std::exception&) {
        // One level deeper than the reply, which may have sat at the reader's nesting limit.
        return 0;
      }
      if (!parsed || !back.isObject() || back.size() != 2 || !back.isMember("source_language_code") ||
          !back.isMember("target_text") || (!r.text.empty() && r.text.back() == '\n'))
        __builtin_trap();
    } else if (!r.text.empty()) {
      __builtin_trap();
    }
  } else {
    const av::TextToSpeechResult r = av::ReadTextToSpeechReply(transfer, reply);
    if (transportFailed && r.code != av::kSpeechErrNetwork) __builtin_trap();
    if (r.code != 0 && (!r.isBlb || !r.fileId.empty())) __builtin_trap();
  }
  return 0;
}
