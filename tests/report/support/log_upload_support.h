// log_upload_support.h: the fixture of the log-upload tests: the log captured in plain text in a
// private folder, local time set by a POSIX zone text (UTC unless a test sets another), the loopback
// log service with the library's HTTPS client pointed at it and the signing key set on both sides,
// and the uploaders' wall clock in the test's hand.
// Threads: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/log/log_service.h"

namespace reporttest {

// A key of the setting's form, for the tests only.
constexpr const char* kTestSigningKey = "T3stK3yT3stK3yT3stK3yT3stK3yAbCd";
constexpr const char* kAppId = "1400";
constexpr const char* kOpenId = "1234567";

// 2024-01-31 00:00:00 UTC.
constexpr uint64_t kJan31 = 1706659200;

class LogUploadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void SetNow(uint64_t seconds) { s_now.store(seconds); }
  static void Advance(uint64_t seconds) { s_now.fetch_add(seconds); }
  static uint64_t Now() { return s_now.load(); }
  // Local time from a POSIX zone text ("UTC0", "CST-8", "IST-5:30", ...), until the test ends.
  static void SetZone(const std::string& tz);

  const std::string& LogDir() const { return m_log->LogDir(); }
  std::string Path(const std::string& name) const { return LogDir() + "/" + name; }
  void WriteLogFile(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;
  // The log written since the fixture started.
  std::string LogText() const { return m_log->Text(); }
  int Count(const std::string& part) const;

  // A "blbInfo" element pointing at the service's multipart receiver.
  std::string UploadWindow(const std::string& seq, uint64_t start, uint64_t end,
                           const std::string& authorization = "blb-auth-secret") const;
  // A "logLevel" element, the same destination.
  std::string ColourWindow(const std::string& seq, uint64_t start, uint64_t end,
                           const std::string& level) const;
  // {"code":0,"message":"ok","data":{...}} with the members given (JSON text without braces).
  static std::string Reply(const std::string& dataMembers);

  // Runs the task's queue, then waits until the uploader is idle with the service's answers handled.
  // The HTTPS client ends an object-storage upload on the main thread, which the test thread is.
  template <class Reporter>
  bool WaitIdle(Reporter* reporter) {
    const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
    while (true) {
      if (!kyz_test::FlushTask(reporter->Task(), 2)) return false;
      nskyz::av::MainThreadHelp::GetInstance()->Poll();
      if (!kyz_test::FlushTask(reporter->Task(), 2)) return false;
      if (reporter->ReporterState() == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<nskyz::testservice::LogService> service;

 private:
  static std::atomic<uint64_t> s_now;
  std::unique_ptr<kyz_test::LogFileCapture> m_log;
  std::string m_oldTz;
  bool m_hadTz = false;
};

}  // namespace reporttest
