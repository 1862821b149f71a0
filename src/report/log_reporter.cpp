#include "report/log_reporter.h"

void LogReporterState::SetAppInfo(const std::string& appId, const std::string& tinyId,
                                  const std::string& version) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_appId = appId;
  m_tinyId = tinyId;
  m_version = version;
}

void LogReporterState::ReportLog() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_reports++;
}

void LogReporterState::LogReportInitiativeForLogPathChange() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_pathChanges++;
}

std::string LogReporterState::AppId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_appId;
}

std::string LogReporterState::TinyId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_tinyId;
}

std::string LogReporterState::Version() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_version;
}

int LogReporterState::ReportCount() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_reports;
}

int LogReporterState::PathChangeCount() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_pathChanges;
}

LogReporter* LogReporter::GetInstance() {
  static LogReporter* instance = new LogReporter();  // lives until unload
  return instance;
}

LogReporterForS3* LogReporterForS3::GetInstance() {
  static LogReporterForS3* instance = new LogReporterForS3();  // lives until unload
  return instance;
}
