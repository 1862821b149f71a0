// The C bridge's voice-message functions over recording voice-message requests: arguments and the
// host's own C functions go through unchanged, playing without a voice type is voice type 0, and
// no default language is filled in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
#include "voicemsg/av_ptt_requests.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AVPTTRequests;

// Logs each play, speech-to-text and streaming request as one line of text and keeps the callback
// it came with. It doesn't call the callbacks, so a test can only compare their addresses.
class RecordingPtt : public AVPTTRequests {
 public:
  int PlayRecordedFile(const char* path, int voiceType, PlayCallback callback) override {
    // The path must not be null, because a std::string is built from it.
    calls.push_back("play " + std::string(path) + " " + std::to_string(voiceType));
    play = callback;
    // A nonzero result shows that the bridge returns this value and not a plain 0 for success.
    return 17;
  }
  int SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                   SpeechToTextCallback callback) override {
    // A null language is logged as "(null)", so a default filled in on the way here would change
    // the line.
    calls.push_back(std::string("stt ") + fileId + " " + (language ? language : "(null)") + " " +
                    (translateLanguage ? translateLanguage : "(null)"));
    stt = callback;
    return 0;
  }
  int StartRecordingWithStreamingRecognition(const char* path, const char* language,
                                             const char* translateLanguage,
                                             StreamingCallback callback) override {
    calls.push_back(std::string("stream ") + path + " " + (language ? language : "(null)") + " " +
                    (translateLanguage ? translateLanguage : "(null)"));
    streaming = callback;
    return 0;
  }
  // 999 gives 1004 and 1000 gives 0. The call isn't logged, so it has no entry in the list
  // compared at the end.
  int SetMaxMessageLength(int ms) override { return ms < 1000 ? 1004 : 0; }

  std::vector<std::string> calls;
  // Each callback field holds only the latest one received.
  PlayCallback play = nullptr;
  SpeechToTextCallback stt = nullptr;
  StreamingCallback streaming = nullptr;
};

// These do nothing; the test needs only their addresses, with signatures that fit the callback
// types.
void OnPlay(int, const char*) {}
void OnStt(int, const char*, const char*, const char*, const char*) {}
void OnStream(int, const char*, const char*, const char*, bool) {}

TEST(CBridgePtt, ArgumentsAndTheHostsFunctionsPassUnchanged) {
  RecordingPtt ptt;
  AVPTTRequests::Install(&ptt);
  EXPECT_EQ(DIRUDE_PTT_StartPlayFile("/tmp/m.ogg", &OnPlay), 17);
  EXPECT_EQ(DIRUDE_PTT_StartPlayFileWithVoiceType("/tmp/m.ogg", 0, &OnPlay), 17);
  EXPECT_EQ(DIRUDE_PTT_StartPlayFileWithVoiceType("/tmp/m.ogg", 6, &OnPlay), 17);
  EXPECT_EQ(ptt.play, &OnPlay);
  EXPECT_EQ(DIRUDE_PTT_SpeechToText("file-1", nullptr, nullptr, &OnStt), 0);
  EXPECT_EQ(DIRUDE_PTT_SpeechToText("file-1", "en-US", "fr-FR", &OnStt), 0);
  EXPECT_EQ(ptt.stt, &OnStt);
  EXPECT_EQ(DIRUDE_PTT_StartRecordingWithStreamingRecognition("/tmp/r.ogg", nullptr, nullptr, &OnStream), 0);
  EXPECT_EQ(ptt.streaming, &OnStream);
  EXPECT_EQ(DIRUDE_PTT_SetMaxMessageLength(999), AV_ERR_INVALID_ARGUMENT) << "the facade's code";
  // Uninstalls the local recorder before it goes out of scope. The checks above are EXPECTs, so a
  // failed one still lets the test get here.
  AVPTTRequests::Install(nullptr);
  // Compares the whole list, so a missing, repeated or reordered request fails too.
  EXPECT_EQ(ptt.calls,
            (std::vector<std::string>{"play /tmp/m.ogg 0", "play /tmp/m.ogg 0", "play /tmp/m.ogg 6",
                                      "stt file-1 (null) (null)", "stt file-1 en-US fr-FR",
                                      "stream /tmp/r.ogg (null) (null)"}));
}

}  // namespace
