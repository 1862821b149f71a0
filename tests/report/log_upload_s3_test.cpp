// The S3 regions' log uploader against the loopback log service: the signed GET, the flat reply
// of one window, the archive sent by PUT with the signature and date headers and read back by
// Python's zipfile, colouring entries written with their ten keys, and replies that upload nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "report/log_reporter.h"
#include "report/support/log_upload_support.h"
#include "support/command_output.h"

namespace {

using nskyz::testservice::kLogReportPath;
using nskyz::testservice::kS3UploadPath;
using nskyz::testservice::LogService;
using nskyz::testservice::ZipEntry;
using reporttest::kAppId;
using reporttest::kJan31;
using reporttest::kOpenId;

class LogUploadS3Test : public reporttest::LogUploadTest {
 protected:
  void SetUp() override {
    reporttest::LogUploadTest::SetUp();
    nskyz::av::UserConfigManager::GetInstance()->SetValue("Host.AWS.App", service->HostPort());
    nskyz::av::HostManager::GetInstance()->loadHostSettings();
    ASSERT_EQ(0, nskyz::av::HostManager::GetInstance()->setRegion("AWS"));
    reporter_ = std::make_unique<LogReporterForS3>();
    reporter_->SetClock(&Now);
    reporter_->SetAppInfo(kAppId, kOpenId, "1.2.3");
  }
  void TearDown() override {
    if (reporter_) kyz_test::FlushTask(reporter_->Task());
    reporter_.reset();
    reporttest::LogUploadTest::TearDown();
  }
  // The flat reply; members with an empty value are left out.
  std::string Flat(const std::string& seq, const std::string& level, bool withDate = true) const {
    std::string r = "{\"code\":0,\"interval\":60,\"region\":\"us-east-1\",\"url\":\"" + service->BaseUrl() +
                    kS3UploadPath + "?X-Amz-Credential=cred-secret\",\"host\":\"bucket.example\"," +
                    "\"signature\":\"s3-sig-secret\",\"startTime\":\"" + std::to_string(kJan31) +
                    "\",\"endTime\":" + std::to_string(kJan31 + 3600);
    if (withDate) r += ",\"date\":\"20240131T000000Z\"";
    if (!seq.empty()) r += ",\"seq\":\"" + seq + "\"";
    if (!level.empty()) r += ",\"logLevel\":\"" + level + "\"";
    return r + "}";
  }
  void Start() {
    reporter_->ReportLog();
    ASSERT_TRUE(WaitIdle(reporter_.get()));
  }

  std::unique_ptr<LogReporterForS3> reporter_;
};

TEST_F(LogUploadS3Test, WindowIsFetchedByGetAndUploadedByPut) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueReply(kLogReportPath, Flat("s1", "LOG_LEVEL_NON-STANING"));
  Start();
  ASSERT_EQ(1u, service->ReportRequests().size());
  const auto r = service->ReportRequests()[0];
  EXPECT_EQ("GET", r.method);
  EXPECT_EQ("", r.body);
  EXPECT_TRUE(r.signatureOk);
  EXPECT_EQ(0u, r.query.find("kyzVersion=1.2.3&localTime="));
  ASSERT_EQ(1u, service->Uploads().size());
  const auto u = service->Uploads()[0];
  EXPECT_EQ("PUT", u.method);
  EXPECT_EQ(kS3UploadPath, u.path);
  EXPECT_EQ("s3-sig-secret", u.headers.at("authorization"));
  EXPECT_EQ("20240131T000000Z", u.headers.at("x-amz-date"));
  EXPECT_EQ("UNSIGNED-PAYLOAD", u.headers.at("x-amz-content-sha256"));
  EXPECT_EQ(0u, u.headers.count("region"));
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(LogService::Unpack(u.archive, &entries, &error)) << error;
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("DIRUDE_20240131.log", entries[0].name);
  EXPECT_FALSE(Exists("1400_1234567_s1.zip"));
  EXPECT_EQ(60000u, reporter_->FetchIntervalMs());
  EXPECT_EQ(LogReporterForS3::kIdle, reporter_->ReporterState());
  const std::string log = LogText();
  EXPECT_NE(std::string::npos, log.find("onFetchLogReportInfo"));
  EXPECT_NE(std::string::npos, log.find("Ondownload Complete date=20240131T000000Z"));
  for (const char* secret : {"s3-sig-secret", "cred-secret"})
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}

TEST_F(LogUploadS3Test, OtherLevelsBecomeColourEntries) {
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE);
  service->CueReply(kLogReportPath, Flat("c1", "LOG_LEVEL_NONE"));
  Start();
  EXPECT_TRUE(service->Uploads().empty()) << "no logs yet";
  const std::string py = std::string(KYZ_PYTHON3) +
                         " -c 'import json,sys; w=json.load(open(sys.argv[1]))[0]; "
                         "print(len(w), w[\"seq\"], w[\"logLevel\"], w[\"defaultLogLevel\"], w[\"date\"], "
                         "w[\"startTime\"], w[\"region\"])' " +
                         Path("divuva_push.config");
  EXPECT_EQ("10 c1 LOG_LEVEL_NONE LOG_LEVEL_INFO 20240131T000000Z " + std::to_string(kJan31) + " us-east-1\n",
            kyz_test::RunCommand(py).out);
  // The entry ended long ago: the next check uploads its logs by PUT with the date stored in the
  // file, then deletes them and the entry.
  WriteLogFile("DIRUDE_20240131.log", "day log");
  reporter_->OnTimer(0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  ASSERT_EQ(1u, service->Uploads().size());
  const auto u = service->Uploads()[0];
  EXPECT_EQ("PUT", u.method);
  EXPECT_EQ("s3-sig-secret", u.headers.at("authorization"));
  EXPECT_EQ("20240131T000000Z", u.headers.at("x-amz-date"));
  EXPECT_EQ(1, Count("onUploadLogColourFile :sucess"));
  EXPECT_FALSE(Exists("DIRUDE_20240131.log"));
  EXPECT_FALSE(Exists("1400_1234567_c1.zip"));
  EXPECT_EQ("", ReadFile("divuva_push.config"));
  int file = 0, console = 0;
  LogWriter::GetInstance()->GetLogLevel(&file, &console);
  EXPECT_EQ(LOG_LEVEL_INFO, file) << "restored to the entry's default";
}

TEST_F(LogUploadS3Test, RepliesThatUploadNothing) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  struct Case {
    std::string reply;
    const char* why;
  };
  std::string reversed = Flat("s4", "LOG_LEVEL_NON-STANING");
  const std::string end = "\"endTime\":" + std::to_string(kJan31 + 3600);
  reversed.replace(reversed.find(end), end.size(), "\"endTime\":" + std::to_string(kJan31 - 60));
  const Case cases[] = {
      {reversed, "ends before it starts"},
      {Flat("s2", "LOG_LEVEL_NON-STANING", false), "no date"},
      {Flat("s3", ""), "no level"},
      {"{\"code\":1,\"message\":\"no\"}", "code"},
      {"[1,2]", "no object"},
  };
  Start();
  for (const Case& c : cases) {
    service->CueReply(kLogReportPath, c.reply);
    Advance(reporter_->FetchIntervalMs() / 1000);
    reporter_->OnTimer(0);
    ASSERT_TRUE(WaitIdle(reporter_.get())) << c.why;
    EXPECT_TRUE(service->Uploads().empty()) << c.why;
  }
  // Without "seq" the archive name has nothing between the second "_" and ".zip".
  service->CueReply(kLogReportPath, Flat("", "LOG_LEVEL_NON-STANING"));
  service->CueUploadStatus(403);
  Advance(reporter_->FetchIntervalMs() / 1000);
  reporter_->OnTimer(0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->Uploads().size());
  EXPECT_TRUE(Exists("1400_1234567_.zip")) << "a failed upload leaves its archive";
  EXPECT_NE(std::string::npos,
            LogText().find("get log info failed. dwErrorCode 2 , dwStatusCode 403. state=3"));
}

TEST_F(LogUploadS3Test, InitiativeChangesNothing) {
  Start();
  reporter_->LogReportInitiative(0, Now() * 1000);
  reporter_->LogReportInitiative(3, 0);
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(1u, service->ReportRequests().size());
}

}  // namespace
