// log_reporter.h: the log-upload check at start, for the service's own regions (LogReporter) and for
// the region served through the outside object-storage service (LogReporterForS3). Each keeps the app
// info and counts the checks it was asked for; nothing is uploaded from here.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <mutex>
#include <string>

class LogReporterState {
 public:
  void SetAppInfo(const std::string& appId, const std::string& tinyId, const std::string& version);
  void ReportLog();
  void LogReportInitiativeForLogPathChange();

  std::string AppId();
  std::string TinyId();
  std::string Version();
  int ReportCount();
  int PathChangeCount();

 private:
  std::mutex m_lock;  // guards the fields below
  std::string m_appId;
  std::string m_tinyId;
  std::string m_version;
  int m_reports = 0;
  int m_pathChanges = 0;
};

class LogReporter : public LogReporterState {
 public:
  static LogReporter* GetInstance();

 private:
  LogReporter() = default;
};

class LogReporterForS3 : public LogReporterState {
 public:
  static LogReporterForS3* GetInstance();

 private:
  LogReporterForS3() = default;
};
