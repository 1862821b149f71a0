#include "report/log_reporter.h"

void LogReporterState::SetAppInfo(const std::string& appId, const std::string& tinyId,
                                  const std::string& version) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_appId = appId;
  m_tinyId = tinyId;
  m_version = version;
}

void LogReporterState::ReportLog() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_reports++;
}

void LogReporterState::LogReportInitiativeForLogPathChange() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pathChanges++;
}

std::string LogReporterState::AppId() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_appId;
}

std::string LogReporterState::TinyId() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_tinyId;
}

std::string LogReporterState::Version() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_version;
}

int LogReporterState::ReportCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_reports;
}

int LogReporterState::PathChangeCount() {
  std::lock_guard<std::mutex> guard(m_lock);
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
