/*
 * Checks the HTTP transfer client on its own, against a loopback service that verifies accounts,
 * signatures and upload forms. A test usually gets a signature through the client, starts a
 * transfer with it, and waits for the outcome in a recording sink, which also notes the thread it
 * came on. Scripted replies stand in for failing servers, so each kind of request is held to its
 * own result code. Other tests cover deadlines, concurrent streams, redirects, what the log may
 * show and what happens when the sink or the client goes away. The last test turns to the
 * service's checks, on which many of the others rely.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/object_storage_form.h"
#include "platform/http/url_settings.h"
#include "support/command_output.h"
#include "support/log_file_capture.h"
#include "voicemsgtransfer/hbn_blb_file_transfer.h"
#include "voicemsgtransfer/ptt_http_client.h"
#include "voicemsgtransfer/ptt_transfer_codes.h"
#include "voicemsgtransfer/support/transfer_rig.h"

namespace {

using kyz_test::Outcome;
using kyz_test::ReadFile;
using kyz_test::RecordingSink;
using nskyz::av::IPTTHttpClient;
using nskyz::av::PTTHeaderMap;
using nskyz::platform::UrlRequest;
using nskyz::platform::UrlSettings;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::VoiceService;

constexpr const char* kAuthBase64 = "QUJDREVGRw%3D%3D";  // the account's auth buffer in the query

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, v)) << text;
  return v;
}

// FastWriter puts no spaces in the text and ends it with a newline. The service accepts this form
// and refuses the same object written with spaces.
std::string FastJson(const Json::Value& v) {
  Json::FastWriter writer;
  return writer.write(v);
}

// The object-storage form: checked byte for byte against the layout the storage reads, with the
// SHA-1 of FIPS 180's "abc" vector.
TEST(ObjectStorageForm, PartsInOrderWithTheDigestAndNoClosingDelimiter) {
  EXPECT_EQ(nskyz::av::Sha1Hex(reinterpret_cast<const uint8_t*>("abc"), 3),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  const std::string content = "abc";
  // The flag chooses whether the body ends with a closing delimiter; the storage road is used
  // without one.
  const nskyz::av::ObjectStorageForm form =
      nskyz::av::MakeObjectStorageForm(std::vector<uint8_t>(content.begin(), content.end()), false);
  // 24 dashes and 16 upper-case hex digits, 40 characters in all.
  EXPECT_TRUE(std::regex_match(form.boundary, std::regex("^-{24}[0-9A-F]{16}$"))) << form.boundary;
  // The two spaces before "boundary" are part of the expected text.
  EXPECT_EQ(form.contentType, "multipart/form-data;  boundary=" + form.boundary);
  const std::string b = form.boundary;
  // Builds a part without a line end after its value; the joins below add it, so the last part can
  // end with the bare file bytes.
  auto text = [&](const std::string& name, const std::string& value) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
  };
  // The sha field holds the digest of the file content alone, not of the form, and comes before
  // the file part.
  const std::string expected =
      text("op", "upload") + "\r\n" + text("biz_attr", "customAttribute") + "\r\n" + text("insertOnly", "1") +
      "\r\n" + text("sha", "a9993e364706816aba3e25717850c26c9cd0d89d") + "\r\n--" + b +
      "\r\nContent-Disposition: form-data; name=\"filecontent\"; filename=\"ceshi\"\r\n"
      "Content-Type:\r\n\r\nabc";
  EXPECT_EQ(Bytes(form.body), expected);
  const nskyz::av::ObjectStorageForm closed =
      nskyz::av::MakeObjectStorageForm(std::vector<uint8_t>(content.begin(), content.end()), true);
  const std::string closedBody = Bytes(closed.body);
  // The tail is the boundary plus six characters: four for the line break and two dashes before
  // it, two dashes after it.
  EXPECT_EQ(closedBody.substr(closedBody.size() - closed.boundary.size() - 6),
            "\r\n--" + closed.boundary + "--");
  // Two forms of the same content get different boundaries.
  EXPECT_NE(form.boundary, closed.boundary);
}

// The base class answers each request with a code at once and reports nothing to the sink. A
// caller that waits for an outcome after such a code would wait in vain.
TEST(PTTHttpClient, TheBaseClassImplementsNothingAndDestroyTakesNull) {
  IPTTHttpClient base;
  RecordingSink sink;
  base.SetCallback(&sink);
  base.SetStreamRecTimeOutInSec(5);
  const uint8_t chunk[2] = {1, 2};
  EXPECT_EQ(base.PostTextToURL("https://127.0.0.1:1/x", "{}", "", "u"), nskyz::av::kPTTHttpNotImplemented);
  EXPECT_EQ(base.UploadFileToBlb("https://127.0.0.1:1/x", "/nonexistent", "t", "u"), 1006);
  EXPECT_EQ(base.DownloadFileFromBlb("https://127.0.0.1:1/x", "/nonexistent", "t", "u"), 1006);
  EXPECT_EQ(base.PostStreamAudioData("https://127.0.0.1:1/x", chunk, 2, true, "u"), 1006);
  EXPECT_EQ(base.DownloadFileFromS3("https://127.0.0.1:1/x", "/nonexistent", PTTHeaderMap(), "u"), 1006);
  EXPECT_EQ(base.UploadFileToS3("https://127.0.0.1:1/x", "/nonexistent", PTTHeaderMap(), "u"), 1006);
  EXPECT_EQ(base.PostStreamAudioData("https://127.0.0.1:1/x", std::string("ab"), "u"), 1006);
  IPTTHttpClient::Destroy(nullptr);
  EXPECT_EQ(sink.Count(), 0u);
}

TEST(PTTHttpClient, TheSignEncodingLeavesOnlyTheUnreservedMarks) {
  EXPECT_EQ(nskyz::av::HBNBLBFileTransfer::URLEncodedString("a+b/c=d"), "a%2Bb%2Fc%3Dd");
  // The byte 0xE9 must come out as %E9: it has to be handled as unsigned, since a negative char
  // would not give two hex digits.
  EXPECT_EQ(nskyz::av::HBNBLBFileTransfer::URLEncodedString("-._~!*'();:@&$,?%#[] \xE9"),
            "-._~%21%2A%27%28%29%3B%3A%40%26%24%2C%3F%25%23%5B%5D%20%E9");
}

// Each test gets a new client and sink. The client is a raw pointer that TearDown destroys while
// the sink and the rig, both members, still exist.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.Ok());
    client_ = IPTTHttpClient::Create();
    client_->SetCallback(&sink_);
  }
  void TearDown() override { IPTTHttpClient::Destroy(client_); }

  // A command URL with the account query the frame checks.
  std::string CommandUrl(const std::string& name) {
    // The auth buffer is put in already percent-encoded, and accounttype is left empty. The
    // service compares this query with the account it knows.
    return rig_.Url(VoiceService::CommandPath(name)) +
           "?sdkappid=1400000001&accounttype=&authbuffer=" + kAuthBase64 +
           "&identifier=user-1&appidat3rd=1400000001&apn=1&contenttype=json&platform=MAC&version=1.0.0&"
           "usehttps=1";
  }
  // Asks the service for a signature through the client and returns its reply.
  Json::Value Signature(const std::string& command, const Json::Value& body) {
    // The count is taken before the post, so index n is this request's outcome, provided no other
    // request is still under way.
    const size_t n = sink_.Count();
    client_->PostTextToURL(CommandUrl(command), FastJson(body), "", "{\"request_cmd\":\"sig\"}\n");
    EXPECT_TRUE(sink_.WaitFor(n + 1));
    const Outcome o = sink_.At(n);
    // Only the transfer must succeed here; an ErrorCode in the reply is left for the caller to
    // look at.
    EXPECT_EQ(o.code, 0) << o.response;
    return ParseJson(o.response);
  }
  Json::Value UploadSignature() {
    Json::Value body(Json::objectValue);
    // Has the form of a UUID because the service refuses other names.
    body["voice_filename"] = "0F0E0D0C-0B0A-4908-8706-050403020100";
    return Signature("get_voice_upload_url", body);
  }
  Json::Value DownloadSignature(const std::string& fileId) {
    Json::Value body(Json::objectValue);
    body["voice_url"] = fileId;
    return Signature("get_voice_download_token", body);
  }
  Outcome Next() {
    const size_t n = sink_.Count();
    EXPECT_TRUE(sink_.WaitFor(n + 1));
    return sink_.At(n);
  }
  // The outcome after starting a request with `start`.
  template <class F>
  Outcome Run(F start) {
    // Like Signature, this relies on one request at a time: the next outcome to arrive is taken
    // for this one's.
    const size_t n = sink_.Count();
    start();
    EXPECT_TRUE(sink_.WaitFor(n + 1));
    return sink_.At(n);
  }
  // Searches from the newest request back. The pointer leads into m_requests, which the next call
  // replaces, so a result must be used before LastOn is called again.
  const HttpRequestRecord* LastOn(const std::string& path) {
    m_requests = rig_.service.Server().Requests();
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
      if (it->path == path) return &*it;
    return nullptr;
  }

  kyz_test::VoiceServiceRig rig_;
  RecordingSink sink_;
  IPTTHttpClient* client_ = nullptr;
  std::vector<HttpRequestRecord> m_requests;
};

// The reply of a text post decides on its status and body: a 5xx page or a JSON error without
// "ErrorCode" fails, so the caller never reads an error for the service's answer.
TEST_F(TransferTest, TextPostOutcomesByStatusBodyAndSize) {
  struct Case {
    const char* path;
    HttpAnswer answer;
    int code;
    const char* response;  // exact, or null to check below
  };
  const std::string okBody = "{\"ErrorCode\":0,\"text\":\"hi\"}";
  // The bound is inclusive: a reply of exactly kPTTMaxReplyBytes passes and one byte more fails. A
  // 403 fails even with "ErrorCode":0 in its body, and an empty 200 fails too.
  const std::vector<Case> cases = {
      {"/t/ok", HttpAnswer::Respond(200, okBody), 0, nullptr},
      {"/t/created", HttpAnswer::Respond(201, "{}"), 0, "{}"},
      {"/t/page", VoiceService::ErrorPage(500), 0x10000, "HTTP status 500"},
      {"/t/json-without-code", VoiceService::JsonWithoutErrorCode(503), 0x10000, "HTTP status 503"},
      {"/t/refused-json", HttpAnswer::Respond(403, "{\"ErrorCode\":0}"), 0x10000, "HTTP status 403"},
      {"/t/empty", HttpAnswer::Respond(200, ""), 0x10000, ""},
      {"/t/at-the-bound", VoiceService::Oversized(nskyz::av::kPTTMaxReplyBytes), 0, nullptr},
      {"/t/past-the-bound", VoiceService::Oversized(nskyz::av::kPTTMaxReplyBytes + 1), 0x10000, nullptr},
      {"/t/cut-short", VoiceService::CutShort(HttpAnswer::Respond(200, okBody), 9), 0x10000, nullptr},
      {"/t/closed", HttpAnswer::Close(), 0x10000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    rig_.service.Server().SetAnswer(c.path, c.answer);
    const std::string url = rig_.Url(c.path) + "?authbuffer=abc";
    const std::string userData = std::string("{\"request_cmd\":\"") + c.path + "\"}\n";
    // The third argument has no effect on the request; the body check at the end finds only the
    // second.
    const Outcome o = Run([&] { client_->PostTextToURL(url, "{\"a\":1}\n", "ignored", userData); });
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.userData, userData);
    // The outcome gives back the URL with its query, just as it was passed in.
    EXPECT_EQ(o.url, url);
    // Text posts report on a thread of their own, unlike uploads, which report on the main thread.
    EXPECT_FALSE(o.onMain);
    if (c.response) {
      EXPECT_EQ(o.response, c.response);
    }
  }
  // These indexes follow the order of the table: 0 is /t/ok, 6 the reply at the bound, 7 the one
  // past it and 8 the one cut short. A case inserted before them shifts them.
  EXPECT_EQ(sink_.At(0).response, okBody);
  EXPECT_EQ(sink_.At(6).response.size(), nskyz::av::kPTTMaxReplyBytes);
  EXPECT_NE(sink_.At(7).response.find("larger than 1048576 bytes"), std::string::npos);
  EXPECT_FALSE(sink_.At(8).response.empty());
  const HttpRequestRecord* r = LastOn("/t/ok");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->method, "POST");
  EXPECT_EQ(r->body, "{\"a\":1}\n");
}

TEST_F(TransferTest, StreamedPostsCarryKeepAliveAndEndAfterTheirTimeOut) {
  rig_.service.Server().SetAnswer("/s/chunk", HttpAnswer::Respond(200, "{\"ErrorCode\":0}"));
  // A server that accepts the request and does not answer, so only the client's own time-out can
  // end it.
  rig_.service.Server().SetAnswer("/s/silent", HttpAnswer::Silence());
  const uint8_t chunk[4] = {'#', '!', 'S', 'I'};
  Outcome first = Run([&] { client_->PostStreamAudioData(rig_.Url("/s/chunk"), chunk, 4, false, "c0"); });
  EXPECT_EQ(first.code, 0);
  // The fourth argument marks the final chunk of a recognition.
  Outcome last = Run([&] { client_->PostStreamAudioData(rig_.Url("/s/chunk"), chunk, 4, true, "c1"); });
  EXPECT_EQ(last.code, 0);
  // After the final chunk the next recognition starts on a session of its own.
  Outcome again = Run([&] { client_->PostStreamAudioData(rig_.Url("/s/chunk"), chunk, 2, false, "c2"); });
  EXPECT_EQ(again.code, 0);
  const HttpRequestRecord* r = LastOn("/s/chunk");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->Header("Connection"), nullptr);
  EXPECT_EQ(*r->Header("Connection"), "keep-alive");
  // The last post sent two of the four bytes, so the record is known to be the third request's.
  EXPECT_EQ(r->body, "#!");

  // One second keeps the test short; it applies to streamed posts started from now on.
  client_->SetStreamRecTimeOutInSec(1);
  Outcome timedOut = Run([&] { client_->PostStreamAudioData(rig_.Url("/s/silent"), chunk, 4, false, "c3"); });
  EXPECT_EQ(timedOut.code, 0x10000);
  EXPECT_EQ(timedOut.userData, "c3");
  EXPECT_FALSE(timedOut.response.empty());
}

// A reply trickled a byte a second ends every kind of request with its failure code at its
// whole-request deadline (shortened here by the process-wide setting; each request carries its own),
// and a download leaves no file behind.
TEST_F(TransferTest, TrickledRepliesEndEachKindAtItsDeadline) {
  rig_.service.Server().SetAnswer("/slow", HttpAnswer::Stream(200, "x", 1000));
  const std::string file = rig_.Write("up.silk", kyz_test::SmallVoiceFile());
  const std::string target = rig_.dir + "/down.silk";
  const std::string url = rig_.Url("/slow");
  // Guards seen, since the observer may be called on another thread than the test's.
  std::mutex mu;
  std::vector<UrlRequest> seen;
  // The observer refers to locals of this test, so it has to be removed before they go out of
  // scope.
  UrlSettings::SetRequestObserver([&](const UrlRequest& r) {
    std::lock_guard<std::mutex> g(mu);
    seen.push_back(r);
  });
  // Cuts every request off after 1.5 seconds while the request still carries its own, longer
  // deadline. That is how a 120-second limit can be checked without waiting for it.
  UrlSettings::SetLongestDeadline(1.5);
  // The stream's deadline comes from this setting, hence the 30 in its row below; the other rows
  // have fixed values.
  client_->SetStreamRecTimeOutInSec(30);
  const uint8_t chunk[2] = {1, 2};
  struct Case {
    const char* name;
    std::function<void()> start;
    int code;
    double deadline;
  };
  // The code depends on the kind of request: text, stream and BLB upload end in 0x10000, an S3
  // upload in 0x2003 and both downloads in 0x3003.
  const Case cases[] = {
      {"text", [&] { client_->PostTextToURL(url, "{}", "", "t"); }, 0x10000, 60},
      {"stream", [&] { client_->PostStreamAudioData(url, chunk, 2, true, "s"); }, 0x10000, 30},
      {"blb upload", [&] { client_->UploadFileToBlb(url, file, "token", "b"); }, 0x10000, 120},
      {"s3 upload", [&] { client_->UploadFileToS3(url, file, PTTHeaderMap(), "u"); }, 0x2003, 120},
      {"blb download", [&] { client_->DownloadFileFromBlb(url, target, "token", "d"); }, 0x3003, 120},
      {"s3 download", [&] { client_->DownloadFileFromS3(url, target, PTTHeaderMap(), "e"); }, 0x3003, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run(c.start);
    EXPECT_EQ(o.code, c.code) << o.response;
    std::lock_guard<std::mutex> g(mu);
    ASSERT_FALSE(seen.empty());
    // Requests run one after another, so the newest one observed belongs to this case.
    EXPECT_EQ(seen.back().deadlineSeconds, c.deadline);
  }
  // Both settings are process-wide and would otherwise reach the tests that follow.
  UrlSettings::SetLongestDeadline(0);
  UrlSettings::SetRequestObserver(nullptr);
  EXPECT_FALSE(kyz_test::FileExists(target));
}

// Recognitions end and start again while chunks of two threads are under way: every chunk is
// answered, none is lost to a session closing under it.
TEST_F(TransferTest, StreamedPostsFromTwoThreadsAcrossFinalChunksAllComplete) {
  rig_.service.Server().SetAnswer("/s/chunk", HttpAnswer::Respond(200, "{\"ErrorCode\":0}"));
  const uint8_t chunk[3] = {1, 2, 3};
  constexpr int kPerThread = 12;
  // Every fourth chunk is a final one: i of 3, 7 and 11, so three recognitions end on each thread.
  // The user data runs from 100 to 111 for the first thread and from 200 to 211 for the second,
  // with no value used twice.
  auto post = [&](int who) {
    for (int i = 0; i < kPerThread; ++i)
      client_->PostStreamAudioData(rig_.Url("/s/chunk"), chunk, 3, i % 4 == 3, std::to_string(who * 100 + i));
  };
  std::thread a(post, 1), b(post, 2);
  a.join();
  b.join();
  // Both threads have only posted by now; the 24 outcomes may still be on their way.
  ASSERT_TRUE(sink_.WaitFor(2 * kPerThread));
  // Outcomes may come in any order, so they are gathered in a set. A chunk answered twice while
  // another was lost would leave fewer than 24 entries.
  std::set<std::string> seen;
  for (size_t i = 0; i < sink_.Count(); ++i) {
    EXPECT_EQ(sink_.At(i).code, 0) << sink_.At(i).response;
    seen.insert(sink_.At(i).userData);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kPerThread));
}

TEST_F(TransferTest, BlbUploadSendsTheFormTheStorageChecksAndReportsOnTheMainThread) {
  const std::string file = kyz_test::SmallVoiceFile(5);
  const std::string path = rig_.Write("up.silk", file);
  // The address and token come from a real signature request, so the service can check the upload
  // against what it issued.
  const Json::Value sig = UploadSignature();
  ASSERT_TRUE(sig["upload_url"].isString());
  const std::string url = sig["upload_url"].asString();
  const std::string token = sig["upload_token"].asString();

  Outcome o =
      Run([&] { client_->UploadFileToBlb(url, path, token, "{\"request_cmd\":\"cmd_upload_blb\"}\n"); });
  ASSERT_EQ(o.code, 0) << o.response;
  EXPECT_TRUE(o.onMain);
  // It is not enough to be on the main thread: the outcome has to arrive while the queue is
  // polled, not from inside the upload call.
  EXPECT_TRUE(o.inPoll);
  EXPECT_EQ(o.url, url);
  const Json::Value reply = ParseJson(o.response);
  // The storage's reply is passed on as text; its own code and the file id have to be read from
  // it.
  EXPECT_EQ(reply["code"].asInt(), 0);
  std::string stored;
  ASSERT_TRUE(rig_.service.FileById(reply["data"]["source_url"].asString(), &stored));
  EXPECT_EQ(stored, file);
  // The digest the storage compared, against Python's.
  const HttpRequestRecord* r = LastOn(url.substr(url.find("/blb/")));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error, "");
  const std::string python =
      kyz_test::RunCommand(std::string(KYZ_PYTHON3) +
                           " -c \"import hashlib,sys; print(hashlib.sha1(open(sys.argv[1],'rb')"
                           ".read()).hexdigest())\" '" +
                           path + "'")
          .out;
  // Python's print ends its line with a newline, so one is added to the field before comparing.
  EXPECT_EQ(r->fields.at("sha") + "\n", python);

  // The storage refuses another token with its JSON and 403: a failure, whatever the body says.
  Outcome refused = Run([&] { client_->UploadFileToBlb(url, path, "another+token", "u2"); });
  EXPECT_EQ(refused.code, 0x10000);
  EXPECT_TRUE(refused.onMain);
  // A file that cannot be read, or is too long to be a voice message, sends nothing.
  const size_t before = rig_.service.Server().RequestCount();
  // The local failure is still reported through the sink, so a caller waits for it as for any
  // other.
  Outcome unreadable = Run([&] { client_->UploadFileToBlb(url, rig_.dir + "/missing", token, "u3"); });
  EXPECT_EQ(unreadable.code, 0x10000);
  const std::string huge = rig_.dir + "/huge.silk";
  // Extends the 9-byte file to one byte past the bound. The added part reads as zeros and need not
  // be written out.
  ASSERT_EQ(truncate(rig_.Write("huge.silk", "#!SILK_V3").c_str(),
                     static_cast<off_t>(nskyz::av::kPTTMaxUploadBytes + 1)),
            0);
  Outcome tooLong = Run([&] { client_->UploadFileToBlb(url, huge, token, "u4"); });
  EXPECT_EQ(tooLong.code, 0x10000);
  EXPECT_NE(tooLong.response.find("larger than"), std::string::npos);
  // The same refusal carries the S3 road's own code, 0x2003.
  Outcome tooLongS3 = Run([&] { client_->UploadFileToS3(url, huge, PTTHeaderMap(), "u5"); });
  EXPECT_EQ(tooLongS3.code, 0x2003);
  // None of the three refused uploads reached the server.
  EXPECT_EQ(rig_.service.Server().RequestCount(), before);
}

TEST_F(TransferTest, S3UploadPutsTheFileWithItsHeadersAndFailsOnAnyOtherStatus) {
  // Chosen before the signature is asked for, because the service signs for the road that is set
  // at that time.
  rig_.service.SetRoad(VoiceService::kS3);
  const std::string file = kyz_test::SmallVoiceFile(2);
  const std::string path = rig_.Write("s3.silk", file);
  const Json::Value sig = UploadSignature();
  const std::string url = sig["upload_url"].asString();
  // All four values come from the signature reply; the refusal below changes only the signature.
  PTTHeaderMap headers = {{"signature", sig["upload_token"].asString()},
                          {"date", sig["date"].asString()},
                          {"region", sig["region"].asString()},
                          {"host", sig["host"].asString()}};
  // Covers both uploads, so the log can be searched for the refused one's details.
  kyz_test::LogFileCapture log("transfer_s3");
  Outcome o = Run([&] { client_->UploadFileToS3(url, path, headers, "s3-up"); });
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.response, "");
  EXPECT_TRUE(o.onMain);
  std::string stored;
  // On the S3 road the upload address is also the id under which the file is found.
  ASSERT_TRUE(rig_.service.FileById(url, &stored));
  EXPECT_EQ(stored, file);

  headers["signature"] = "AWS4-HMAC-SHA256 Signature=wrong";
  Outcome refused = Run([&] { client_->UploadFileToS3(url, path, headers, "s3-refused"); });
  EXPECT_EQ(refused.code, 0x2003);
  EXPECT_EQ(refused.response, "");  // the storage's body is only logged
  // Only the error's code: S3 errors may echo the signature sent.
  EXPECT_NE(log.Text().find("upload errorInfo : AccessDenied"), std::string::npos);
  EXPECT_EQ(log.Text().find("Signature=wrong"), std::string::npos);
}

// Starts each test with a file already stored and signed for, so the tests deal only with the
// download itself.
class DownloadTest : public TransferTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first, since it creates the client that the signature request below
    // goes through.
    TransferTest::SetUp();
    file_ = kyz_test::SmallVoiceFile(4);
    fileId_ = rig_.service.StoreFile(file_, VoiceService::kBlb);
    const Json::Value sig = DownloadSignature(fileId_);
    url_ = sig["voice_url"].asString();
    token_ = sig["download_token"].asString();
    ASSERT_FALSE(url_.empty());
    // The token must hold a character that needs encoding, or the checks of the encoded signature
    // would have nothing to show.
    ASSERT_NE(token_.find_first_of("+/="), std::string::npos);
  }
  std::string file_, fileId_, url_, token_;
};

TEST_F(DownloadTest, BlbDownloadSignsWithTheEncodedTokenAndWritesTheFile) {
  const std::string path = rig_.dir + "/down.silk";
  Outcome o = Run([&] { client_->DownloadFileFromBlb(url_, path, token_, "dl"); });
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.url, url_);  // without "?sign="
  // For a download the response field holds the target path, not the body.
  EXPECT_EQ(o.response, path);
  EXPECT_FALSE(o.onMain);
  EXPECT_EQ(ReadFile(path), file_);
  const HttpRequestRecord* r = LastOn(url_.substr(url_.find("/blb/")));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error, "");
  // An unencoded "+" in a query may be read as a space, which would change the token. The three
  // checks that follow show that the characters were encoded and not dropped.
  EXPECT_EQ(r->query.find_first_of("+/"), std::string::npos);
  EXPECT_NE(r->query.find("%2B"), std::string::npos);
  EXPECT_NE(r->query.find("%2F"), std::string::npos);
  EXPECT_NE(r->query.find("%3D%3D"), std::string::npos);
}

// Every failed download leaves the target as it was: written through a temporary file, renamed only
// once the whole body is known to be a voice file.
TEST_F(DownloadTest, FailedDownloadsEndInTheirCodesAndLeaveTheTargetAlone) {
  // Answers and request records are kept by path, so the scheme and host are cut off.
  const std::string downloadPath = url_.substr(url_.find("/blb/"));
  struct Case {
    const char* name;
    HttpAnswer answer;  // queued on the download path; kind kClose with status 0: none queued
    bool queue;
    std::string token;
    int code;
  };
  // The voice file magic plus kPTTMaxDownloadBytes more makes it 9 bytes too long. It begins like
  // a valid file, so only its size can have it refused.
  std::string big = "#!SILK_V3";
  big.append(nskyz::av::kPTTMaxDownloadBytes, 'a');
  // The first case queues nothing: the wrong token makes the storage itself answer with its JSON
  // error. A 404 gets 0x3004, while every other row, even a 200 with the wrong content, ends in
  // 0x3003.
  const std::vector<Case> cases = {
      {"storage JSON error", HttpAnswer(), false, "wrong+token", 0x3003},
      {"JSON array", HttpAnswer::Respond(200, "[1,2]"), true, token_, 0x3003},
      {"not a voice file", HttpAnswer::Respond(200, "<html>portal</html>"), true, token_, 0x3003},
      {"server error", VoiceService::ErrorPage(502), true, token_, 0x3003},
      {"not found", HttpAnswer::Respond(404, "gone"), true, token_, 0x3004},
      {"past the bound", HttpAnswer::Respond(200, big), true, token_, 0x3003},
      {"cut short", VoiceService::CutShort(HttpAnswer::Respond(200, file_), 20), true, token_, 0x3003},
      {"closed", HttpAnswer::Close(), true, token_, 0x3003},
  };
  // The target exists beforehand with known content, so both a deletion and a partial overwrite
  // would show.
  const std::string path = rig_.Write("kept.silk", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queue) rig_.service.Server().QueueAnswer(downloadPath, c.answer);
    Outcome o = Run([&] { client_->DownloadFileFromBlb(url_, path, c.token, "dl"); });
    EXPECT_EQ(o.code, c.code);
    // The target path is reported on failure too, so a host can match the outcome to its request.
    EXPECT_EQ(o.response, path);
    EXPECT_EQ(o.url, url_);
    EXPECT_EQ(ReadFile(path), "kept");
  }
  // No temporary file is left beside the target.
  EXPECT_EQ(kyz_test::RunCommand("ls '" + rig_.dir + "'").out, "kept.silk\n");

  // The folder does not exist, so the file cannot be created, which has a code of its own.
  const std::string unwritable = rig_.dir + "/no-such-folder/x.silk";
  Outcome o = Run([&] { client_->DownloadFileFromBlb(url_, unwritable, token_, "dl"); });
  EXPECT_EQ(o.code, 0x3001);
  EXPECT_EQ(o.response, unwritable);

  // An empty body is no JSON: it is written as an empty file.
  rig_.service.Server().QueueAnswer(downloadPath, HttpAnswer::Respond(200, ""));
  Outcome empty = Run([&] { client_->DownloadFileFromBlb(url_, path, token_, "dl"); });
  EXPECT_EQ(empty.code, 0);
  EXPECT_TRUE(kyz_test::FileExists(path));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(DownloadTest, S3DownloadSendsItsHeadersAndTellsNotFoundApart) {
  // Set before both storing and signing, so the address and token that come back are for S3.
  rig_.service.SetRoad(VoiceService::kS3);
  const std::string s3File = kyz_test::SmallVoiceFile(6);
  const std::string s3Id = rig_.service.StoreFile(s3File, VoiceService::kS3);
  const Json::Value sig = DownloadSignature(s3Id);
  const std::string url = sig["voice_url"].asString();
  const PTTHeaderMap headers = {{"signature", sig["download_token"].asString()},
                                {"date", sig["date"].asString()}};
  const std::string path = rig_.dir + "/s3.silk";
  Outcome o = Run([&] { client_->DownloadFileFromS3(url, path, headers, "s3"); });
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.response, path);
  EXPECT_EQ(ReadFile(path), s3File);

  // S3 has no error objects of its own: a JSON body is just no voice file; an empty one is written.
  const std::string objectPath = url.substr(url.find("/s3/"));
  rig_.service.Server().QueueAnswer(objectPath, HttpAnswer::Respond(200, "{\"errorcode\":1}"));
  // Each case from here on has its own target name, so the file checks are not misled by an
  // earlier download.
  EXPECT_EQ(Run([&] { client_->DownloadFileFromS3(url, rig_.dir + "/j.silk", headers, "s3"); }).code, 0x3003);
  EXPECT_FALSE(kyz_test::FileExists(rig_.dir + "/j.silk"));
  rig_.service.Server().QueueAnswer(objectPath, HttpAnswer::Respond(200, ""));
  EXPECT_EQ(Run([&] { client_->DownloadFileFromS3(url, rig_.dir + "/e.silk", headers, "s3"); }).code, 0);
  EXPECT_TRUE(kyz_test::FileExists(rig_.dir + "/e.silk"));
  EXPECT_EQ(ReadFile(rig_.dir + "/e.silk"), "");

  // Without a signature the storage refuses, and that ends in the general 0x3003.
  Outcome refused =
      Run([&] { client_->DownloadFileFromS3(url, rig_.dir + "/r.silk", PTTHeaderMap(), "s3"); });
  EXPECT_EQ(refused.code, 0x3003);
  EXPECT_FALSE(kyz_test::FileExists(rig_.dir + "/r.silk"));
  // The same address and headers worked above, so the 0x3004 that follows comes from the missing
  // object alone.
  rig_.service.DeleteFile(s3Id);
  Outcome missing = Run([&] { client_->DownloadFileFromS3(url, rig_.dir + "/m.silk", headers, "s3"); });
  EXPECT_EQ(missing.code, 0x3004);
  EXPECT_FALSE(kyz_test::FileExists(rig_.dir + "/m.silk"));
}

// A redirect to another host is followed, but the authorisation stays with the host it was meant for.
TEST_F(DownloadTest, ARedirectToAnotherHostCarriesNoAuthorization) {
  // The target is the same server and port under the name localhost. By name it is another host,
  // which is what decides about the authorisation.
  HttpAnswer hop = HttpAnswer::Respond(302, "");
  hop.headers.emplace_back("Location",
                           "https://localhost:" + std::to_string(rig_.service.Server().Port()) + "/landing");
  rig_.service.Server().SetAnswer("/hop", hop);
  rig_.service.Server().SetAnswer("/landing", HttpAnswer::Respond(200, file_));
  // The client sends the "signature" entry as the Authorization header, as the checks below show.
  const PTTHeaderMap headers = {{"signature", "AWS4-HMAC-SHA256 Signature=secret"},
                                {"date", "20261229T000000Z"}};
  Outcome o =
      Run([&] { client_->DownloadFileFromS3(rig_.Url("/hop"), rig_.dir + "/hop.silk", headers, "hop"); });
  EXPECT_EQ(o.code, 0);
  // Used up before the next LastOn call, which replaces the records this pointer leads into.
  const HttpRequestRecord* first = LastOn("/hop");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Header("Authorization"), nullptr);
  const HttpRequestRecord* landing = LastOn("/landing");
  ASSERT_NE(landing, nullptr);
  // The file arrived although the header was dropped, because /landing answers without checking
  // it.
  EXPECT_EQ(landing->Header("Authorization"), nullptr);

  // On the same host it stays, so the landing above would have shown it.
  HttpAnswer stay = HttpAnswer::Respond(302, "");
  stay.headers.emplace_back("Location", rig_.Url("/landing-here"));
  rig_.service.Server().SetAnswer("/stay", stay);
  rig_.service.Server().SetAnswer("/landing-here", HttpAnswer::Respond(200, file_));
  // Repeats the hop with a target on the same host, where the header has to survive unchanged.
  EXPECT_EQ(Run([&] {
              client_->DownloadFileFromS3(rig_.Url("/stay"), rig_.dir + "/stay.silk", headers, "s");
            }).code,
            0);
  const HttpRequestRecord* here = LastOn("/landing-here");
  ASSERT_NE(here, nullptr);
  ASSERT_NE(here->Header("Authorization"), nullptr);
  EXPECT_EQ(*here->Header("Authorization"), "AWS4-HMAC-SHA256 Signature=secret");
}

TEST_F(DownloadTest, LogsShowNeitherTokensNorTheQuery) {
  // Started after SetUp, so the signature request made there is outside this capture; the one for
  // the upload below is inside.
  kyz_test::LogFileCapture log("transfer_log");
  const std::string path = rig_.dir + "/logged.silk";
  EXPECT_EQ(Run([&] { client_->DownloadFileFromBlb(url_, path, token_, "dl"); }).code, 0);
  // Makes the storage answer with its JSON error, so the logging on the failure path is exercised
  // as well.
  EXPECT_EQ(Run([&] { client_->DownloadFileFromBlb(url_, path, "wrong+token", "dl"); }).code, 0x3003);
  const Json::Value sig = UploadSignature();
  const std::string up = rig_.Write("logged-up.silk", file_);
  EXPECT_EQ(Run([&] {
              client_->UploadFileToBlb(sig["upload_url"].asString(), up, sig["upload_token"].asString(), "u");
            }).code,
            0);
  const std::string text = log.Text();
  EXPECT_NE(text.find("DownloadFileFromBlb"), std::string::npos);
  // The -70 is the storage's own error code, logged next to the address without its query; the
  // outcome itself carries 0x3003.
  EXPECT_NE(text.find("download file:" + url_ + " code:-70"), std::string::npos);
  EXPECT_EQ(text.find("sign="), std::string::npos);
  EXPECT_EQ(text.find("authbuffer"), std::string::npos);
  EXPECT_EQ(text.find(kAuthBase64), std::string::npos);
  EXPECT_EQ(text.find("wrong+token"), std::string::npos);
  // Looks for each secret both as issued and percent-encoded, since a token with "+" or "/" looks
  // different in a query.
  for (const std::string& secret : rig_.service.IssuedSecrets()) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(text.find(nskyz::av::HBNBLBFileTransfer::URLEncodedString(secret)), std::string::npos)
        << secret;
  }
}

TEST_F(TransferTest, AClearedSinkOrADestroyedClientHearsNothing) {
  kyz_test::LogFileCapture log("transfer_sink");
  HttpAnswer slow = HttpAnswer::Respond(200, "{\"ErrorCode\":0}");
  // The delay leaves time to clear the sink between the request's arrival and its reply.
  slow.delayMs = 300;
  rig_.service.Server().SetAnswer("/slow", slow);
  client_->PostTextToURL(rig_.Url("/slow"), "{}", "", "cleared");
  // Waits until the server has the request, so the sink is cleared with the request under way and
  // not before it was sent.
  ASSERT_TRUE(rig_.service.Server().WaitForRequests(1, 20000));
  client_->SetCallback(nullptr);
  // The log line is the only sign that the reply came in and was dropped, as the sink hears
  // nothing.
  EXPECT_TRUE(kyz_test::PollUntil(
      [&] { return log.Text().find("OnFinishiWithUserData callBack is NULL") != std::string::npos; }));

  // A client destroyed with a download under way: the transfer object lives on until it ends.
  IPTTHttpClient* other = IPTTHttpClient::Create();
  other->SetCallback(&sink_);
  other->DownloadFileFromS3(rig_.Url("/slow"), rig_.dir + "/late.silk", PTTHeaderMap(), "late");
  // Counts from the start of the test: the cleared post was the first request and this download is
  // the second.
  ASSERT_TRUE(rig_.service.Server().WaitForRequests(2, 20000));
  IPTTHttpClient::Destroy(other);
  client_->SetCallback(&sink_);
  // Sent after the abandoned download and delayed just as long, so an outcome of that one would be
  // expected ahead of this. The count of 1 then shows that neither "cleared" nor "late" arrived.
  Outcome after = Run([&] { client_->PostTextToURL(rig_.Url("/slow"), "{}", "", "after"); });
  EXPECT_EQ(after.userData, "after");
  EXPECT_EQ(sink_.Count(), 1u);
}

}  // namespace

namespace {

// The service's own checks catch what a faulty client would send, so the tests above that pass
// through them mean something.
TEST_F(TransferTest, TheServiceRefusesBodiesQueriesAndFormsAClientMustNotSend) {
  struct Case {
    const char* name;
    std::string url;
    std::string body;
    int errorCode;
  };
  const std::string uuid = "0F0E0D0C-0B0A-4908-8706-050403020100";
  const std::string good = "{\"voice_filename\":\"" + uuid + "\"}\n";
  // Empties the value but keeps the authbuffer parameter, which differs from the case without any
  // query.
  std::string noAuth = CommandUrl("get_voice_upload_url");
  noAuth.replace(noAuth.find(kAuthBase64), std::string(kAuthBase64).size(), "");
  // The accepted row comes first to show that the address and body are right as they stand; the
  // refused rows each depart from a valid request in one respect.
  const std::vector<Case> cases = {
      {"accepted", CommandUrl("get_voice_upload_url"), good, 0},
      {"not the fast writer's text", CommandUrl("get_voice_upload_url"),
       "{ \"voice_filename\": \"" + uuid + "\" }", nskyz::testservice::kVoiceErrorBadBody},
      {"no UUID", CommandUrl("get_voice_upload_url"), "{\"voice_filename\":\"x\"}\n",
       nskyz::testservice::kVoiceErrorBadBody},
      {"empty auth buffer", noAuth, good, nskyz::testservice::kVoiceErrorBadAccount},
      {"no account", rig_.Url(VoiceService::CommandPath("get_voice_upload_url")), good,
       nskyz::testservice::kVoiceErrorBadAccount},
      {"unknown file", CommandUrl("get_voice_download_token"), "{\"voice_url\":\"nothing\"}\n",
       nskyz::testservice::kVoiceErrorNoSuchFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run([&] { client_->PostTextToURL(c.url, c.body, "", "u"); });
    // The service refuses inside a normal reply, so the transfer itself succeeds and the refusal
    // is found only in ErrorCode.
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(ParseJson(o.response)["ErrorCode"].asInt(), c.errorCode);
  }

  // Has the same shape as the boundaries the client makes: 24 dashes and 16 hex digits.
  const std::string b = "------------------------0123456789ABCDEF";
  const std::string part = "--" + b + "\r\nContent-Disposition: form-data; name=\"op\"\r\n\r\nupload";
  std::vector<nskyz::testservice::FormPart> parts;
  std::string why;
  // A single part that ends right after its value is accepted, without a line break or closing
  // delimiter.
  EXPECT_TRUE(nskyz::testservice::ReadVoiceForm(part, b, &parts, &why)) << why;
  parts.clear();
  EXPECT_FALSE(nskyz::testservice::ReadVoiceForm(part + "\r\n--" + b + "--", b, &parts, &why));
  EXPECT_EQ(why, "the body ends with a closing delimiter");
  // The body must begin with the delimiter itself; a line break in front of it is enough for a
  // refusal.
  EXPECT_FALSE(nskyz::testservice::ReadVoiceForm("\r\n" + part, b, &parts, &why));
}

}  // namespace
