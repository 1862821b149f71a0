#include "voicemsgmanager/ptt_request_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/log_file_capture.h"

namespace {

using nskyz::av::DispatchPTTRequest;

// Writes each call as one line: the handler's name and its arguments.
class Calls : public nskyz::av::PTTRequestHandlers {
 public:
  void HandleGetUploadSig(const std::string& a, int c, const std::string& p, const std::string& r,
                          uint64_t s) override {
    Add("GetUploadSig", {a, C(c), p, r, U(s)});
  }
  void HandleGetS3UploadSig(const std::string& a, int c, const std::string& p, const std::string& r,
                            uint64_t s) override {
    Add("GetS3UploadSig", {a, C(c), p, r, U(s)});
  }
  void HandleUploadBlb(const std::string& a, int c, const std::string& p, const std::string& r, uint64_t s,
                       uint64_t b) override {
    Add("UploadBlb", {a, C(c), p, r, U(s), U(b)});
  }
  void HandleUploadS3(const std::string& a, int c, const std::string& p, const std::string& u, uint64_t s,
                      uint64_t b) override {
    Add("UploadS3", {a, C(c), p, u, U(s), U(b)});
  }
  void HandleGetDownloadSig(const std::string& f, int c, const std::string& p, const std::string& r,
                            uint64_t s) override {
    Add("GetDownloadSig", {f, C(c), p, r, U(s)});
  }
  void HandleGetS3DownloadSig(const std::string& f, int c, const std::string& p, const std::string& r,
                              uint64_t s) override {
    Add("GetS3DownloadSig", {f, C(c), p, r, U(s)});
  }
  void HandleDownloadBlb(const std::string& a, int c, const std::string& r, const std::string& f,
                         const std::string& audit, uint64_t s, uint64_t b) override {
    Add("DownloadBlb", {a, C(c), r, f, audit, U(s), U(b)});
  }
  void HandleTranslateSpeech(const std::string& a, int c, const std::string& f, const std::string& r,
                             uint64_t s) override {
    Add("TranslateSpeech", {a, C(c), f, r, U(s)});
  }
  void HandleTranslateText(const std::string& a, int c, const std::string& r, uint64_t s) override {
    Add("TranslateText", {a, C(c), r, U(s)});
  }
  void HandleTextToSpeech(const std::string& a, int c, const std::string& r, uint64_t s) override {
    Add("TextToSpeech", {a, C(c), r, U(s)});
  }
  void HandleStreamTotext(const std::string& a, int c, const std::string& p, const std::string& r,
                          bool final) override {
    Add("StreamTotext", {a, C(c), p, r, final ? "final" : "partial"});
  }
  void EndStreamingBeforeFinalResult() override { Add("EndStreaming", {}); }

  static std::string C(int c) { return std::to_string(c); }
  static std::string U(uint64_t v) { return std::to_string(v); }
  void Add(const char* name, std::vector<std::string> args) {
    std::string line = name;
    for (const std::string& a : args) line += "|" + a;
    log.push_back(line);
  }
  std::vector<std::string> log;
};

const char* const kUrl = "https://h/v4/group_open_http_svc/x?sdkappid=1&authbuffer=SECRET";
const char* const kMembers =
    R"("voice_path":"/p.silk","voice_fileID":"F1","start_time":5000000000,"blb_start_time":7)";

std::string Data(const std::string& command, const std::string& more = kMembers) {
  return "{\"request_cmd\":\"" + command + "\"," + more + "}";
}

TEST(PTTRequestDispatchTest, EachKindReachesItsHandlerWithItsArguments) {
  struct Row {
    const char* command;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"get_voice_upload_url", {"GetUploadSig||3|/p.silk|R|5000000000"}},
      {"get_S3_voice_upload_url", {"GetS3UploadSig||3|/p.silk|R|5000000000"}},
      {"cmd_upload_blb", {"UploadBlb|cmd_upload_blb|3|/p.silk|R|5000000000|7"}},
      {"cmd_upload_blb_audiocheck", {"UploadBlb|cmd_upload_blb_audiocheck|3|/p.silk|R|5000000000|7"}},
      {"cmd_upload_to_S3", {std::string("UploadS3||3|/p.silk|") + kUrl + "|5000000000|7"}},
      {"get_voice_download_token", {"GetDownloadSig|F1|3|/p.silk|R|5000000000"}},
      {"get_S3_voice_download_token", {"GetS3DownloadSig|F1|3|/p.silk|R|5000000000"}},
      {"cmd_download_blb", {"DownloadBlb||3|R|F1||5000000000|7"}},
      {"convert_voice_to_text", {"TranslateSpeech||3|F1|R|5000000000"}},
      {"translate_text", {"TranslateText||3|R|5000000000"}},
      {"text_to_speech", {"TextToSpeech||3|R|5000000000"}},
      {"convert_voice_to_text_stream_is_runnign", {"StreamTotext||3|/p.silk|R|partial"}},
      {"convert_voice_to_text_stream", {"EndStreaming", "StreamTotext||3|/p.silk|R|final"}},
      {"report_event", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Calls calls;
    DispatchPTTRequest(Data(row.command), 3, kUrl, "R", &calls);
    EXPECT_EQ(row.calls, calls.log);
  }
}

TEST(PTTRequestDispatchTest, OnlyAnExactKindMatches) {
  for (const char* near : {"GET_VOICE_UPLOAD_URL", "get_voice_upload_url ", "get_voice_upload",
                           "cmd_upload_blb_", "convert_voice_to_text_streams", ""}) {
    SCOPED_TRACE(near);
    Calls calls;
    DispatchPTTRequest(Data(near), 0, kUrl, "R", &calls);
    EXPECT_TRUE(calls.log.empty());
  }
}

TEST(PTTRequestDispatchTest, MissingMembersAndOddUserDataAreHandled) {
  Calls calls;
  DispatchPTTRequest(R"({"request_cmd":"cmd_download_blb","AUDIT_KEY":"ok"})", 0, "", "R", &calls);
  DispatchPTTRequest(R"({"request_cmd":"cmd_download_blb","AUDIT_KEY":null})", 0, "", "R", &calls);
  DispatchPTTRequest(R"({"request_cmd":"translate_text","start_time":"12"})", 0, "", "R", &calls);
  DispatchPTTRequest(R"({"request_cmd":"translate_text","start_time":-4})", 0, "", "R", &calls);
  EXPECT_EQ((std::vector<std::string>{"DownloadBlb||0|R||ok|0|0", "DownloadBlb||0|R|||0|0",
                                      "TranslateText||0|R|0", "TranslateText||0|R|0"}),
            calls.log);

  kyz_test::LogFileCapture capture("ptt_dispatch");
  Calls none;
  for (const char* odd :
       {"not json", "[]", "{}", R"({"request_cmd":5})", R"({"request_cmd":{}})", "\"text\"", ""})
    DispatchPTTRequest(odd, 0, kUrl, "R", &none);
  EXPECT_TRUE(none.log.empty());
  EXPECT_NE(std::string::npos, capture.Text().find("strRequestuserData invalid json content"));
}

TEST(PTTRequestDispatchTest, LogsHoldNoQueryAndNoSignatureReply) {
  kyz_test::LogFileCapture capture("ptt_dispatch_log");
  Calls calls;
  for (const char* sig : {"get_voice_upload_url", "get_S3_voice_upload_url", "get_voice_download_token",
                          "get_S3_voice_download_token"})
    DispatchPTTRequest(Data(sig), 0, kUrl, R"({"token":"STORAGE-TOKEN"})", &calls);
  DispatchPTTRequest(Data("translate_text"), 0, kUrl, R"({"text":"hello"})", &calls);
  const std::string text = capture.Text();
  EXPECT_EQ(std::string::npos, text.find("SECRET")) << text;
  EXPECT_EQ(std::string::npos, text.find("STORAGE-TOKEN")) << text;
  EXPECT_NE(std::string::npos, text.find("strRequestID=get_voice_download_token, nErrCode=0, strResponse=  "
                                         "strOriginalRequest:https://h/v4/group_open_http_svc/x"))
      << text;
  EXPECT_NE(std::string::npos,
            text.find(R"(strRequestID=translate_text, nErrCode=0, strResponse={"text":"hello"})"))
      << text;
}

// Only the four signature replies are kept out of the log; every other kind's reply is logged.
TEST(PTTRequestDispatchTest, EveryKindIsFoundByItsExactTextAndOnlySignatureRepliesAreHidden) {
  const std::vector<std::pair<const char*, bool>> kinds = {
      {"get_voice_upload_url", true},
      {"get_S3_voice_upload_url", true},
      {"get_voice_download_token", true},
      {"get_S3_voice_download_token", true},
      {"cmd_upload_to_S3", false},
      {"cmd_upload_blb", false},
      {"cmd_upload_blb_audiocheck", false},
      {"cmd_download_blb", false},
      {"convert_voice_to_text", false},
      {"translate_text", false},
      {"convert_voice_to_text_stream", false},
      {"convert_voice_to_text_stream_is_runnign", false},
      {"report_event", false},
      {"text_to_speech", false},
  };
  kyz_test::LogFileCapture capture("ptt_dispatch_kinds");
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.first);
    const nskyz::av::PTTRequestKind* found = nskyz::av::FindPTTRequestKind(kind.first);
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ(kind.first, found->command);
    EXPECT_EQ(kind.second, found->signatureReply);
    Calls calls;
    DispatchPTTRequest(Data(kind.first), 0, kUrl, "REPLY-" + std::string(kind.first), &calls);
    EXPECT_EQ(!kind.second,
              capture.Text().find("REPLY-" + std::string(kind.first) + " ") != std::string::npos);
  }
  EXPECT_EQ(nullptr, nskyz::av::FindPTTRequestKind(""));
  EXPECT_EQ(nullptr, nskyz::av::FindPTTRequestKind("translate_text "));
}

}  // namespace

// What a kind's row sends and where its result goes: its record survives the user data's trip,
// members the row does not name are left out, and the result kind keys the floors above.
TEST(PTTRequestDispatchTest, EachRowsRecordMakesTheTripAndNamesItsResult) {
  using nskyz::av::FindPTTRequestKind;
  using nskyz::av::PTTRequestFields;
  using nskyz::av::PTTResultKind;
  PTTRequestFields given;
  given.path = "/p.silk";
  given.fileId = "F1";
  given.audit = "ok";
  given.start = 5000000000ull;
  given.blbStart = 7;
  const std::vector<std::tuple<const char*, std::string, PTTResultKind>> rows = {
      {"get_voice_upload_url",
       R"({"request_cmd":"get_voice_upload_url","start_time":5000000000,"voice_path":"/p.silk"})",
       PTTResultKind::kUpload},
      {"cmd_upload_blb",
       R"({"blb_start_time":7,"request_cmd":"cmd_upload_blb","start_time":5000000000,"voice_path":"/p.silk"})",
       PTTResultKind::kUpload},
      {"get_voice_download_token",
       R"({"request_cmd":"get_voice_download_token","start_time":5000000000,"voice_fileID":"F1","voice_path":"/p.silk"})",
       PTTResultKind::kDownload},
      {"cmd_download_blb",
       R"({"AUDIT_KEY":"ok","blb_start_time":7,"request_cmd":"cmd_download_blb","start_time":5000000000,"voice_fileID":"F1"})",
       PTTResultKind::kDownload},
      {"translate_text", R"({"request_cmd":"translate_text","start_time":5000000000,"voice_fileID":"F1"})",
       PTTResultKind::kTranslate},
      {"convert_voice_to_text_stream",
       R"({"request_cmd":"convert_voice_to_text_stream","voice_path":"/p.silk"})", PTTResultKind::kStreaming},
      {"report_event", R"({"request_cmd":"report_event"})", PTTResultKind::kNone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::get<0>(row));
    const nskyz::av::PTTRequestKind* kind = FindPTTRequestKind(std::get<0>(row));
    ASSERT_NE(kind, nullptr);
    const std::string data = nskyz::av::WritePTTUserData(*kind, given);
    EXPECT_EQ(data, std::get<1>(row) + "\n");
    EXPECT_EQ(kind->result, std::get<2>(row));
    PTTRequestFields read;
    ASSERT_TRUE(nskyz::av::ReadPTTUserData(data, &read));
    EXPECT_EQ(read.command, std::get<0>(row));
    EXPECT_EQ(nskyz::av::WritePTTUserData(*kind, read), data) << "what was written reads back the same";
  }
}
