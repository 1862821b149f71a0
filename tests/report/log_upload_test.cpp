// The default log uploader against the loopback log service: the signed report-info POST (checked
// by the service and by Python's hashlib), upload windows zipped, sent as the multipart form and
// read back by Python's zipfile, the fetch interval, the initiative request after a log-folder
// change, the removal of old archives, unusable replies, and replies logged without their secrets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "platform/http/url_settings.h"
#include "report/log_reporter.h"
#include "report/support/log_upload_support.h"
#include "support/command_output.h"
#include "support/disk_faults.h"

namespace {

using nskyz::platform::UrlSettings;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::kBlbUploadPath;
using nskyz::testservice::kLogInitiativePath;
using nskyz::testservice::kLogReportPath;
using nskyz::testservice::LogService;
using nskyz::testservice::ZipEntry;
using reporttest::kAppId;
using reporttest::kJan31;
using reporttest::kOpenId;

class LogUploadTest : public reporttest::LogUploadTest {
 protected:
  void SetUp() override {
    reporttest::LogUploadTest::SetUp();
    reporter_ = std::make_unique<LogReporter>();
    reporter_->SetClock(&Now);
  }
  void TearDown() override {
    if (reporter_) kyz_test::FlushTask(reporter_->Task());
    reporter_.reset();
    reporttest::LogUploadTest::TearDown();
  }
  // Starts the uploader and waits for the first exchange to end.
  void Start(const std::string& version = "1.2.3") {
    reporter_->SetAppInfo(kAppId, kOpenId, version);
    reporter_->ReportLog();
    ASSERT_TRUE(WaitIdle(reporter_.get())) << LogText();
  }
  // One more report-info exchange: the fetch interval passes and the timer ticks.
  void NextFetch() {
    Advance(reporter_->FetchIntervalMs() / 1000);
    reporter_->OnTimer(0);
    ASSERT_TRUE(WaitIdle(reporter_.get()));
  }
  static std::vector<std::string> Names(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const ZipEntry& e : entries) names.push_back(e.name);
    return names;
  }

  std::unique_ptr<LogReporter> reporter_;
};

TEST_F(LogUploadTest, ReportInfoRequestIsASignedPostOfTheTrimmedQuery) {
  Start("1.2.3 beta");
  ASSERT_EQ(1u, service->ReportRequests().size());
  const auto r = service->ReportRequests()[0];
  EXPECT_EQ("POST", r.method);
  EXPECT_EQ(kLogReportPath, r.path);
  EXPECT_EQ("{}", r.body);
  EXPECT_TRUE(r.signatureOk);
  const std::string t = std::to_string(Now());
  const std::string query = "kyzVersion=1.2.3beta&localTime=" + t +
                            "&localTimeZone=UTC0&openId=1234567&sdkAppId=1400" +
                            "&systemType=mac&systemVersion=";
  ASSERT_EQ(0u, r.query.find(query)) << r.query;
  const size_t sign = r.query.find("&sign=");
  ASSERT_NE(std::string::npos, sign);
  EXPECT_EQ("&time=" + t, r.query.substr(sign - t.size() - 6, t.size() + 6));
  // The signature once more, by Python.
  const std::string py = std::string(KYZ_PYTHON3) +
                         " -c 'import hashlib,sys; m=lambda s: hashlib.md5(s.encode()).hexdigest(); "
                         "print(m(m(sys.argv[1]+sys.argv[2])), end=\"\")' '" +
                         r.query.substr(0, sign) + "' '" + reporttest::kTestSigningKey + "'";
  EXPECT_EQ(r.query.substr(sign + 6), kyz_test::RunCommand(py).out);
  EXPECT_EQ(LogReporter::kIdle, reporter_->ReporterState());
}

TEST_F(LogUploadTest, UploadWindowIsZippedSentAsTheFormAndRemoved) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  WriteLogFile("DIRUDE_20240131.log.1", "rotated once");
  WriteLogFile("rovkt_20240131.trelk", "side file");
  WriteLogFile("DIRUDE_20240201.log", "next day");
  service->CueReply(
      kLogReportPath,
      Reply("\"userInfo\":{\"sdkAppId\":\"1400\",\"openId\":\"1234567\"},\"interval\":60,\"blbInfo\":[" +
            UploadWindow("abc", kJan31 + 10 * 3600, kJan31 + 14 * 3600) + "]"));
  Start();
  ASSERT_EQ(1u, service->Uploads().size());
  const auto u = service->Uploads()[0];
  EXPECT_EQ("POST", u.method);
  EXPECT_EQ(kBlbUploadPath, u.path);
  EXPECT_EQ("blb-auth-secret", u.headers.at("authorization"));
  EXPECT_EQ(0u, u.contentType.find("multipart/form-data;  boundary=")) << u.contentType;
  EXPECT_EQ("upload", u.fields.at("op"));
  EXPECT_EQ("customAttribute", u.fields.at("biz_attr"));
  EXPECT_EQ("1", u.fields.at("insertOnly"));
  EXPECT_TRUE(u.shaMatches);
  EXPECT_EQ("filecontent", u.fileField);
  EXPECT_EQ("ceshi", u.fileName);
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(LogService::Unpack(u.archive, &entries, &error)) << error;
  ASSERT_EQ(
      (std::vector<std::string>{"DIRUDE_20240131.log", "DIRUDE_20240131.log.1", "rovkt_20240131.trelk"}),
      Names(entries));
  EXPECT_EQ("day log", entries[0].content);
  EXPECT_EQ("side file", entries[2].content);
  EXPECT_FALSE(Exists("1400_1234567_abc.zip")) << "removed after the upload";
  EXPECT_TRUE(Exists("DIRUDE_20240131.log")) << "an upload window keeps its logs";
  EXPECT_EQ(60000u, reporter_->FetchIntervalMs());
  EXPECT_EQ(1, Count("FetchTimeInterval=60000"));
  EXPECT_EQ(std::string::npos, LogText().find("blb-auth-secret"));
}

TEST_F(LogUploadTest, FetchIntervalRulesTheTimer) {
  service->CueReply(kLogReportPath, Reply("\"interval\":0"));
  Start();
  EXPECT_EQ(1800000u, reporter_->FetchIntervalMs()) << "0 keeps the interval";
  EXPECT_EQ(1, Count("FetchTimeInterval=1800000"));
  Advance(30);
  reporter_->OnTimer(0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->ReportRequests().size()) << "a tick inside the interval sends nothing";
  Advance(1800 - 30);
  reporter_->OnTimer(0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(2u, service->ReportRequests().size());
  SetNow(Now() - 5000);  // the clock set back: the unsigned difference is huge
  reporter_->OnTimer(0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(3u, service->ReportRequests().size());
}

TEST_F(LogUploadTest, ThePollTimerTicksEveryThirtySeconds) {
  reporter_->SetAppInfo(kAppId, kOpenId, "1.2.3");
  reporter_->ReportLog();
  reporter_->ReportLog();  // while the first request is out: only the timer is armed again
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->ReportRequests().size());
  // The fetch interval has passed on the wall clock; the tick comes 30 s later on the task's clock.
  Advance(1800);
  kyz_test::SharedTaskClock().Advance(29999);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->ReportRequests().size());
  kyz_test::SharedTaskClock().Advance(1);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(2u, service->ReportRequests().size());
}

TEST_F(LogUploadTest, UnusableRepliesReturnToIdle) {
  struct Case {
    std::string body;
    const char* logPart;
  };
  const std::string exactly(102400 - std::string("{\"code\":0}").size(), ' ');
  const Case cases[] = {
      {"{\"code\":0}" + exactly + " ", "return data empty."},
      {"{\"code\":0}" + exactly, "onFetchLogReportInfo \n{\"code\":0}"},
      {"{\"code\":\"0\",\"data\":{}}", "Ondownload Complete code is not int"},
      {"{\"data\":{}}", "Ondownload Complete have no sec code"},
      {"{\"code\":5,\"message\":\"busy\"}", "Ondownload Complete code is not 0, nCode=5, strError=busy"},
      {"{\"code\":5,\"message\":7}", "Ondownload Complete code is not 0, nCode=5, strError=Unknown"},
      {"{\"code\":0,\"data\":[1]}", "there is no data sec, return"},
      {"{\"authorization\":\"leaked-secret\"", "Ondownload Complete invalid json string, 32 bytes"},
  };
  Start();
  for (const Case& c : cases) {
    service->CueReply(kLogReportPath, c.body);
    NextFetch();
    EXPECT_EQ(LogReporter::kIdle, reporter_->ReporterState());
    EXPECT_NE(std::string::npos, LogText().find(c.logPart)) << c.logPart;
  }
  EXPECT_EQ(std::string::npos, LogText().find("leaked-secret"));
}

// Replies that never end leave the uploader busy no longer: an endless report-info reply is cut off
// just past the reply bound, a trickled upload reply ends at its deadline (shortened here by the
// process-wide setting), and the next report-info fetch follows.
TEST_F(LogUploadTest, EndlessAndTrickledRepliesReturnToIdleAndTheNextFetchFollows) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->Server().QueueAnswer(kLogReportPath, HttpAnswer::Stream(200, std::string(65536, 'e'), 0));
  Start();
  EXPECT_EQ(LogReporter::kIdle, reporter_->ReporterState());
  EXPECT_EQ(1, Count("get log info failed. dwErrorCode 2 , dwStatusCode 600. state=1")) << LogText();
  EXPECT_EQ(1, Count("reply too large (cut off past its limit of 102401 bytes")) << LogText();
  EXPECT_LE(service->Server().StreamedBytes(), 102401u + (16u << 20)) << "the client stopped reading";

  UrlSettings::SetLongestDeadline(1.5);
  service->Server().QueueAnswer(kBlbUploadPath, HttpAnswer::Stream(200, "t", 1000));
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[" + UploadWindow("t1", kJan31, kJan31 + 60) + "]"));
  NextFetch();
  UrlSettings::SetLongestDeadline(0);
  EXPECT_EQ(LogReporter::kIdle, reporter_->ReporterState());
  EXPECT_EQ(1, Count("timed out (the whole request took longer than 1.5 s")) << LogText();
  EXPECT_EQ(1, Count("get log info failed. dwErrorCode 2 , dwStatusCode 200. state=4")) << LogText();
  const size_t fetched = service->ReportRequests().size();
  NextFetch();
  EXPECT_EQ(fetched + 1, service->ReportRequests().size());
}

TEST_F(LogUploadTest, BadWindowsAreDroppedOneByOne) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  const std::string good = UploadWindow("good", kJan31, kJan31 + 3600);
  const std::string numericSeq =
      "{\"host\":\"" + service->BaseUrl() +
      "\",\"authorization\":\"a\",\"path\":\"/blb/upload\",\"logStartTime\":" + std::to_string(kJan31) +
      ",\"logEndTime\":" + std::to_string(kJan31 + 60) + ",\"seq\":5}";
  const std::string textTime = "{\"host\":\"" + service->BaseUrl() +
                               "\",\"authorization\":\"a\",\"path\":\"/blb/upload\",\"logStartTime\":\"1\"," +
                               "\"logEndTime\":2,\"seq\":\"t\"}";
  const std::string plainHttp =
      "{\"host\":\"http://" + service->HostPort() +
      "\",\"authorization\":\"a\",\"path\":\"/blb/upload\",\"logStartTime\":" + std::to_string(kJan31) +
      ",\"logEndTime\":" + std::to_string(kJan31 + 60) + ",\"seq\":\"plain\"}";
  const std::string escaping = UploadWindow("../x", kJan31, kJan31 + 3600);
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[null," + numericSeq + "," + textTime + "," +
                                          plainHttp + "," + escaping + "," + good + "]"));
  Start();
  ASSERT_EQ(1u, service->Uploads().size()) << "only the good window";
  EXPECT_NE(std::string::npos,
            LogText().find("log upload window plain refused: its upload URL is not https"));
  EXPECT_NE(std::string::npos, LogText().find("log archive name refused"));
  EXPECT_FALSE(Exists("1400_1234567_plain.zip"));
  EXPECT_FALSE(Exists("1400_1234567_good.zip"));
}

TEST_F(LogUploadTest, WindowsWithoutLogsSendNothing) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[" + UploadWindow("none", kJan31 - 86400, kJan31 - 1) +
                                          "," + UploadWindow("two", kJan31, kJan31 + 1) + "]"));
  Start();
  ASSERT_EQ(1u, service->Uploads().size());
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(LogService::Unpack(service->Uploads()[0].archive, &entries, nullptr));
  EXPECT_EQ(std::vector<std::string>{"DIRUDE_20240131.log"}, Names(entries));
}

TEST_F(LogUploadTest, FailedUploadKeepsTheArchiveUntilTheNextAppInfo) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueUploadStatus(500);
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[" + UploadWindow("f1", kJan31, kJan31 + 60) + "]"));
  Start();
  EXPECT_EQ(1u, service->Uploads().size());
  EXPECT_NE(std::string::npos,
            LogText().find("get log info failed. dwErrorCode 2 , dwStatusCode 500. state=4"));
  EXPECT_TRUE(Exists("1400_1234567_f1.zip"));
  reporter_->SetAppInfo(kAppId, kOpenId, "1.2.3");
  EXPECT_FALSE(Exists("1400_1234567_f1.zip"));
}

// An archive that a full disk cuts short is no "no logs": the window ends as a failed upload (the
// windows after it wait for the next reply) rather than being passed over.
TEST_F(LogUploadTest, AnArchiveTheDiskCannotHoldEndsAsAFailedUpload) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[" + UploadWindow("f1", kJan31, kJan31 + 60) + "," +
                                          UploadWindow("f2", kJan31, kJan31 + 60) + "]"));
  {
    kyz_test::ScopedWriteFault full(Path("1400_1234567_f1.zip"), 0);
    Start();
  }
  EXPECT_TRUE(service->Uploads().empty());
  EXPECT_EQ(1, Count("could not be written whole"));
  EXPECT_EQ(1, Count("log archive not made: upload window not sent"));
  EXPECT_EQ(1, Count("get log info failed. dwErrorCode 2 , dwStatusCode 200. state=4"));
  EXPECT_FALSE(Exists("1400_1234567_f1.zip"));
  EXPECT_TRUE(Exists("DIRUDE_20240131.log"));
  // Room again: the next reply's windows go up.
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[" + UploadWindow("f1", kJan31, kJan31 + 60) + "]"));
  NextFetch();
  ASSERT_EQ(1u, service->Uploads().size());
}

TEST_F(LogUploadTest, OldArchivesOfOtherFormsStay) {
  for (const char* name :
       {"1400_1234567_a.zip", "1400_1234567_.zip", "x1400.zip", "1400_999_a.zip", "789_1234567_a.zip",
        "notes.txt", "1400_1234567_a b.zip", "1400_1234567_a.zip.txt"})
    WriteLogFile(name, "x");
  reporter_->SetAppInfo(kAppId, kOpenId, "1.2.3");
  EXPECT_FALSE(Exists("1400_1234567_a.zip"));
  EXPECT_FALSE(Exists("1400_1234567_.zip"));
  for (const char* kept : {"x1400.zip", "1400_999_a.zip", "789_1234567_a.zip", "notes.txt",
                           "1400_1234567_a b.zip", "1400_1234567_a.zip.txt"})
    EXPECT_TRUE(Exists(kept)) << kept;
  reporter_->SetAppInfo("", kOpenId, "1.2.3");  // an empty app id deletes nothing
  EXPECT_TRUE(Exists("x1400.zip"));
}

TEST_F(LogUploadTest, FolderChangeAsksTheInitiativeEndpointOnceInTenMinutes) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  // Listed, although no window is taken; fetches a minute apart from here on.
  service->CueReply(kLogReportPath, Reply("\"interval\":60,\"blbInfo\":[{}]"));
  Start();
  EXPECT_TRUE(service->Uploads().empty());
  service->CueReply(kLogInitiativePath, "{\"code\":0,\"data\":{\"seq\":\"i1\",\"host\":\"" +
                                            service->BaseUrl() +
                                            "\",\"authorization\":\"init-auth\",\"path\":\"/blb/upload\"}}");
  reporter_->LogReportInitiativeForLogPathChange();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  ASSERT_EQ(2u, service->ReportRequests().size());
  EXPECT_EQ(kLogInitiativePath, service->ReportRequests()[1].path);
  EXPECT_TRUE(service->ReportRequests()[1].signatureOk);
  ASSERT_EQ(1u, service->Uploads().size()) << "the last seven days hold the day's log";
  EXPECT_EQ("init-auth", service->Uploads()[0].headers.at("authorization"));

  // Listed again, but within ten minutes of the last initiative request: dropped.
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[{}]"));
  NextFetch();
  Advance(60);
  reporter_->LogReportInitiativeForLogPathChange();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(3u, service->ReportRequests().size());

  // An empty list clears the flag: a later change asks nothing.
  service->CueReply(kLogReportPath, Reply("\"blbInfo\":[]"));
  NextFetch();
  Advance(700);
  reporter_->LogReportInitiativeForLogPathChange();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(4u, service->ReportRequests().size());
  EXPECT_EQ(kLogReportPath, service->ReportRequests()[3].path);
}

TEST_F(LogUploadTest, InitiativeAndSuccessInAnOddStateChangeNothing) {
  Start();
  reporter_->LogReportInitiative(2, Now() * 1000);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->ReportRequests().size());
  reporter_->OnDownloadComplete(nullptr, 0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1, Count("http request success, but state is invalid. state=0"));
}

TEST_F(LogUploadTest, WithoutASigningKeyNothingIsSent) {
  nskyz::av::UserConfigManager::GetInstance()->ClearValue(logreport::kSigningKeySetting);
  Start();
  EXPECT_TRUE(service->ReportRequests().empty());
  EXPECT_EQ(1, Count("the log report signing key is not set"));
  EXPECT_EQ(LogReporter::kIdle, reporter_->ReporterState()) << "the refused request does not leave it busy";
}

TEST_F(LogUploadTest, LoggedRepliesHoldNoSecrets) {
  service->CueReply(
      kLogReportPath,
      "{\"code\":0,\"data\":{\"blbInfo\":[{\"host\":\"h\",\"authorization\":\"auth-secret-1\"}],"
      "\"token\":\"tok-secret-2\",\"nested\":{\"Signature\":\"sig-secret-3\",\"sessionToken\":"
      "\"tok-secret-4\"}}}");
  Start();
  const std::string text = LogText();
  EXPECT_NE(std::string::npos, text.find("onFetchLogReportInfo"));
  for (const char* secret : {"auth-secret-1", "tok-secret-2", "sig-secret-3", "tok-secret-4"})
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

}  // namespace
