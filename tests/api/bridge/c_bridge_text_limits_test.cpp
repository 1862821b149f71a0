// Every text argument of the host interfaces has a maximum length by its kind: a text one byte
// longer is refused with 1004 and one log line before anything below the interface sees it; a text
// of exactly the limit passes on. Over the C bridge's exported functions and the C++ objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/host_text.h"
#include "api/support/host_test_env.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/izkw_context.h"
#include "kyz/kyz_c_bridge.h"
#include "kyz/kyz_limits.h"
#include "voicemsg/av_ptt_requests.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AVPTTRequests;

// The part of the refusal's log line that the test counts. The test compares differences of this
// count, so refusals logged earlier do no harm.
constexpr const char* kRefusal = "is longer than";

// Counts the voice-message requests that got past the interface.
class CountingPtt : public AVPTTRequests {
 public:
  // Goes up by one for each request that arrives here, whichever method it is, so one number per
  // row is enough to tell passed on from stopped.
  int calls = 0;
  // The comma operator counts first and then answers 0. The callbacks handed to these methods are
  // not run, so a call that gets here is over when it returns.
  int SetAppInfo(const char*, const char*) override { return ++calls, 0; }
  int StartRecording(const char*, RecordCallback) override { return ++calls, 0; }
  int UploadRecordedFile(const char*, UploadCallback) override { return ++calls, 0; }
  int DownloadRecordedFile(const char*, const char*, DownloadCallback) override { return ++calls, 0; }
  int PlayRecordedFile(const char*, int, PlayCallback) override { return ++calls, 0; }
  int SpeechToText(const char*, const char*, const char*, SpeechToTextCallback) override {
    return ++calls, 0;
  }
  int TranslateText(const char*, const char*, const char*, TranslateCallback) override { return ++calls, 0; }
  int GetFileSize(const char*) override { return ++calls, 0; }
  int GetVoiceFileDuration(const char*) override { return ++calls, 0; }
  int StartRecordingWithStreamingRecognition(const char*, const char*, const char*,
                                             StreamingCallback) override {
    return ++calls, 0;
  }
  int SetPTTSourceLanguage(const char*) override { return ++calls, 0; }
  int TextToSpeech(const char*, const char*, const char*, float, TextToSpeechCallback) override {
    return ++calls, 0;
  }
};

struct Row {
  const char* name;
  // The longest text in bytes that must pass, without its terminating NUL.
  size_t limit;
  // One call with a single free text argument; the others hold short fixed values, so a refusal
  // for length can only be about the text under test.
  std::function<int(const char*)> call;
  bool ptt = false;         // reaches the counting voice-message requests when it passes
  bool callAtLimit = true;  // false where a text of the limit would move the test's own setup
};

// The lambdas keep cpp and the IZKWPTT it hands out as plain pointers, so the rows may be run only
// while that context lives. One function can have several rows, one for each text: the key of
// DIRUDE_AVContext_SetAdvanceParams is held to the id limit and its value to the JSON limit.
std::vector<Row> Rows(IZKWContext* cpp) {
  const size_t id = KYZ_MAX_ID_LENGTH, host = KYZ_MAX_HOST_LENGTH, lang = KYZ_MAX_LANGUAGE_LENGTH;
  const size_t path = KYZ_MAX_PATH_LENGTH, json = KYZ_MAX_JSON_LENGTH;
  IZKWPTT* ptt = cpp->GetPTT();
  return {
      {"DIRUDE_SetAppVersion", id, [](const char* t) { return DIRUDE_SetAppVersion(t); }},
      {"DIRUDE_AVContext_Start appId", id,
       [](const char* t) { return DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, t, "161"); }},
      {"DIRUDE_AVContext_Start openId", id,
       [](const char* t) { return DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", t); }},
      {"DIRUDE_AVContext_SetLogPath", path, [](const char* t) { return DIRUDE_AVContext_SetLogPath(t); },
       false, false},
      {"DIRUDE_AVContext_SetRegion", id, [](const char* t) { return DIRUDE_AVContext_SetRegion(t); }},
      {"DIRUDE_AVContext_SetHost chat", host,
       [](const char* t) { return DIRUDE_AVContext_SetHost(t, "h:1"); }},
      {"DIRUDE_AVContext_SetHost ptt", host,
       [](const char* t) { return DIRUDE_AVContext_SetHost("h:1", t); }},
      {"DIRUDE_AVContext_StartRealTimeASR", lang,
       [](const char* t) { return DIRUDE_AVContext_StartRealTimeASR(t); }},
      {"DIRUDE_AVContext_InitAgeDectection", path,
       [](const char* t) { return DIRUDE_AVContext_InitAgeDectection(t, "/m2"); }},
      {"DIRUDE_AVContext_SetAdvanceParams key", id,
       [](const char* t) { return DIRUDE_AVContext_SetAdvanceParams(t, "1"); }},
      {"DIRUDE_AVContext_SetAdvanceParams value", json,
       [](const char* t) { return DIRUDE_AVContext_SetAdvanceParams("NoSuchKey", t); }},
      {"DIRUDE_AVRoom_UpdateOtherPosition", id,
       [](const char* t) {
         int position[3] = {1, 2, 3};
         return DIRUDE_AVRoom_UpdateOtherPosition(t, position);
       }},
      {"DIRUDE_AVRoomManager_EnableMic", id,
       [](const char* t) { return DIRUDE_AVRoomManager_EnableMic(true, t); }},
      {"DIRUDE_AVAudioCtrl_SelectMic", id, [](const char* t) { return DIRUDE_AVAudioCtrl_SelectMic(t); }},
      {"DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID", id,
       [](const char* t) { return DIRUDE_AVAudioCtrl_SetSpeakerVolumeByOpenID(t, 50); }},
      {"DIRUDE_AVAudioCtrl_AddAudioBlackList", id,
       [](const char* t) { return DIRUDE_AVAudioCtrl_AddAudioBlackList(t); }},
      {"DIRUDE_AVAudioCtrl_StartAccompany", path,
       [](const char* t) { return DIRUDE_AVAudioCtrl_StartAccompany(t, false, 1, 0, nullptr); }},
      {"DIRUDE_AVAudioCtrl_PlayEffect", path,
       [](const char* t) { return DIRUDE_AVAudioCtrl_PlayEffect(1, t, false, 1.0, 0.0, 100); }},
      {"DIRUDE_AVAudioCtrl_StartRecord", path,
       [](const char* t) { return DIRUDE_AVAudioCtrl_StartRecord(t, 48000, 2, true, false, false); }},
      {"DIRUDE_PTT_SetAppInfo", id, [](const char* t) { return DIRUDE_PTT_SetAppInfo("1400", t); }, true},
      {"DIRUDE_PTT_StartRecording", path, [](const char* t) { return DIRUDE_PTT_StartRecording(t, nullptr); },
       true},
      {"DIRUDE_PTT_UploadRecordedFile", path,
       [](const char* t) { return DIRUDE_PTT_UploadRecordedFile(t, nullptr); }, true},
      {"DIRUDE_PTT_DownloadRecordedFile fileId", id,
       [](const char* t) { return DIRUDE_PTT_DownloadRecordedFile(t, "/tmp/x", nullptr); }, true},
      {"DIRUDE_PTT_DownloadRecordedFile filePath", path,
       [](const char* t) { return DIRUDE_PTT_DownloadRecordedFile("id", t, nullptr); }, true},
      {"DIRUDE_PTT_StartPlayFile", path, [](const char* t) { return DIRUDE_PTT_StartPlayFile(t, nullptr); },
       true},
      {"DIRUDE_PTT_SpeechToText language", lang,
       [](const char* t) { return DIRUDE_PTT_SpeechToText("id", t, "en-US", nullptr); }, true},
      {"DIRUDE_PTT_SetPTTSourceLanguage", lang,
       [](const char* t) { return DIRUDE_PTT_SetPTTSourceLanguage(t); }, true},
      {"DIRUDE_PTT_StartRecordingWithStreamingRecognition", path,
       [](const char* t) {
         return DIRUDE_PTT_StartRecordingWithStreamingRecognition(t, "en-US", "en-US", nullptr);
       },
       true},
      {"DIRUDE_PTT_TranslateText", json,
       [](const char* t) { return DIRUDE_PTT_TranslateText(t, "en-US", "de-DE", nullptr); }, true},
      {"DIRUDE_PTT_GetFileSize", path, [](const char* t) { return DIRUDE_PTT_GetFileSize(t); }, true},
      {"DIRUDE_PTT_TextToSpeech voiceName", id,
       [](const char* t) { return DIRUDE_PTT_TextToSpeech("hello", t, "en-US", 1.0f, nullptr); }, true},
      {"IZKWContext::Init", id, [cpp](const char* t) { return cpp->Init("1400", t); }},
      {"IZKWContext::SetAdvanceParams", json,
       [cpp](const char* t) { return cpp->SetAdvanceParams("NoSuchKey", t); }},
      {"IZKWPTT::DownloadRecordedFile", path,
       [ptt](const char* t) { return ptt->DownloadRecordedFile("id", t); }, true},
      {"IZKWPTT::StartRecordingWithStreamingRecognition", lang,
       [ptt](const char* t) { return ptt->StartRecordingWithStreamingRecognition("/tmp/x", t); }, true},
      {"IZKWPTT::SetAppInfo", id, [ptt](const char* t) { return ptt->SetAppInfo(t, "161"); }, true},
      {"IZKWPTT::SetPTTSourceLanguage", lang, [ptt](const char* t) { return ptt->SetPTTSourceLanguage(t); },
       true},
  };
}

TEST(HostTextLimits, ATextOneByteOverItsLimitIsRefusedBeforeItGoesOnAndOneOfTheLimitPasses) {
  hosttest::HostTestEnv env;
  CountingPtt ptt;
  // Installed before the rows run, so that the voice-message calls of both interfaces end in the
  // counter. The test owns the object, so Install(nullptr) below must come before it goes out of
  // scope.
  AVPTTRequests::Install(&ptt);
  for (const Row& row : Rows(env.Context())) {
    SCOPED_TRACE(row.name);
    // One byte more than the limit has to give exactly one log line: with 3 refusals counted
    // before, 4 must be counted after, while the call count stands still.
    const std::string over(row.limit + 1, 'a');
    const int refusalsBefore = env.CountContaining(kRefusal);
    const int callsBefore = ptt.calls;
    EXPECT_EQ(row.call(over.c_str()), AV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(env.CountContaining(kRefusal), refusalsBefore + 1) << "one log line";
    EXPECT_EQ(ptt.calls, callsBefore) << "nothing below the interface saw it";
    // An accepted text would take effect for such a row: a log path as long as the limit would be
    // set for the rest of the run.
    if (!row.callAtLimit) continue;
    const std::string at(row.limit, 'a');
    // The answer is not checked, because a text made of the letter a can still be turned down for
    // what it says; what counts is that the refusal line does not appear a second time.
    row.call(at.c_str());
    EXPECT_EQ(env.CountContaining(kRefusal), refusalsBefore + 1) << "a text of the limit is no refusal";
    if (row.ptt) {
      // Exactly one more call, so the text is passed on once and not repeated.
      EXPECT_EQ(ptt.calls, callsBefore + 1) << "and it goes on";
    }
  }
  AVPTTRequests::Install(nullptr);
  // The rows for DIRUDE_AVContext_Start made real calls with texts that passed, so the context is
  // stopped before the environment goes away.
  DIRUDE_AVContext_Stop();
}

TEST(HostTextLimits, TheLengthIsMeasuredNoFurtherThanOneBytePastTheLimit) {
  // A text without its NUL right after limit + 1 bytes: a read past them is a sanitizer report.
  for (nskyz::av::HostText kind : {nskyz::av::HostText::kId, nskyz::av::HostText::kPath}) {
    const size_t limit = nskyz::av::HostTextLimit(kind);
    // limit + 1 bytes and none of them a NUL. The check may look at indexes 0 to limit, which is
    // enough to know the text is too long; index limit + 1 lies outside the heap block.
    std::vector<char> over(limit + 1, 'a');
    EXPECT_FALSE(nskyz::av::HostTextFits(over.data(), kind));
    std::vector<char> at(limit + 1, 'a');
    // The last byte that may be read, at index limit, is the NUL: the text has exactly limit bytes
    // and fits. An off-by-one in the comparison would fail here or above.
    at[limit] = '\0';
    EXPECT_TRUE(nskyz::av::HostTextFits(at.data(), kind));
  }
  EXPECT_TRUE(nskyz::av::HostTextFits(nullptr, nskyz::av::HostText::kId)) << "null is the caller's rule";
}

}  // namespace
