// log_reporter.h: the log-upload check at start, for the service's own regions (LogReporter) and for
// the region served through the outside object-storage service (LogReporterForS3). Each keeps the app
// info and counts the checks it was asked for; nothing is uploaded from here.
// Threads:
// - any thread: every member.
// Locks:
// - m_lock: the fields.
#pragma once

#include <string>

#include "foundation/sys/xp_lock.h"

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
  nskyz::av::CXPLock m_lock;
  std::string m_appId KYZ_GUARDED_BY(m_lock);
  std::string m_tinyId KYZ_GUARDED_BY(m_lock);
  std::string m_version KYZ_GUARDED_BY(m_lock);
  int m_reports KYZ_GUARDED_BY(m_lock) = 0;
  int m_pathChanges KYZ_GUARDED_BY(m_lock) = 0;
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
