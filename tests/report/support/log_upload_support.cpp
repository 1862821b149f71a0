/*
 * Builds and takes down the surroundings of a log-upload test, and makes the JSON texts its
 * service answers with. SetUp fixes the zone, log capture and clock before it starts the service
 * and points the client at it; TearDown clears the client's settings before the service goes away.
 * The clock is static and so shared between tests, which is why SetUp sets it again.
 */
#include "report/support/log_upload_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "config/host_manager.h"
#include "foundation/context/user_config_manager.h"
#include "report/log_report_util.h"
#include "tools/testservice/app/client_setup.h"

namespace reporttest {

std::atomic<uint64_t> LogUploadTest::s_now{kJan31 + 12 * 3600};

void LogUploadTest::SetUp() {
  kyz_test::InitSchedTestProcess();
  // The old zone is copied into a string because SetZone overwrites the variable that getenv's
  // pointer refers to.
  const char* tz = getenv("TZ");
  m_hadTz = tz != nullptr;
  if (tz) m_oldTz = tz;
  SetZone("UTC0");
  m_log = std::make_unique<kyz_test::LogFileCapture>("logup");
  SetNow(kJan31 + 12 * 3600);
  service = std::make_unique<nskyz::testservice::LogService>(kTestSigningKey);
  ASSERT_TRUE(service->Start());
  nskyz::testservice::PointClientAt(service->Server());
  nskyz::av::UserConfigManager::GetInstance()->SetValue(logreport::kSigningKeySetting, kTestSigningKey);
}

void LogUploadTest::TearDown() {
  nskyz::av::UserConfigManager::GetInstance()->ClearValue(logreport::kSigningKeySetting);
  nskyz::av::UserConfigManager::GetInstance()->ClearValue("Host.AWS.App");
  nskyz::av::HostManager::GetInstance()->setRegion("DEFAULT");
  nskyz::testservice::ResetClientSettings();
  service.reset();
  m_log.reset();
  if (m_hadTz)
    setenv("TZ", m_oldTz.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library keeps the zone it last read, so a changed TZ is applied here explicitly.
  tzset();
}

void LogUploadTest::SetZone(const std::string& tz) {
  setenv("TZ", tz.c_str(), 1);
  tzset();
}

void LogUploadTest::WriteLogFile(const std::string& name, const std::string& content) const {
  // The temporary stream closes at the end of the statement, so the content is flushed before the
  // caller goes on.
  std::ofstream(Path(name), std::ios::binary) << content;
}

bool LogUploadTest::Exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(Path(name).c_str(), &st) == 0;
}

std::string LogUploadTest::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int LogUploadTest::Count(const std::string& part) const {
  const std::string text = LogText();
  int n = 0;
  // Matches do not overlap, as the search resumes after the whole match: "aa" is counted twice in
  // "aaaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string LogUploadTest::UploadWindow(const std::string& seq, uint64_t start, uint64_t end,
                                        const std::string& authorization) const {
  // Texts are inserted without JSON escaping, so arguments must not hold quotes or backslashes;
  // the two times go in as bare numbers.
  return "{\"host\":\"" + service->BaseUrl() + "\",\"authorization\":\"" + authorization + "\",\"path\":\"" +
         nskyz::testservice::kBlbUploadPath + "\",\"logStartTime\":" + std::to_string(start) +
         ",\"logEndTime\":" + std::to_string(end) + ",\"seq\":\"" + seq + "\"}";
}

std::string LogUploadTest::ColourWindow(const std::string& seq, uint64_t start, uint64_t end,
                                        const std::string& level) const {
  return "{\"seq\":\"" + seq + "\",\"host\":\"" + service->BaseUrl() +
         "\",\"authorization\":\"colour-auth-secret\"," + "\"path\":\"" + nskyz::testservice::kBlbUploadPath +
         "\",\"logStartTime\":" + std::to_string(start) + ",\"logEndTime\":" + std::to_string(end) +
         ",\"logLevel\":\"" + level + "\"}";
}

std::string LogUploadTest::Reply(const std::string& dataMembers) {
  return "{\"code\":0,\"message\":\"ok\",\"data\":{" + dataMembers + "}}";
}

}  // namespace reporttest
