#include "report/dwk_quality_statistics.h"

namespace nskyz {
namespace av {

bool DWKQualityStatistics::GetInstance(DWKQualityStatistics** out) {
  static DWKQualityStatistics* instance = new DWKQualityStatistics();  // lives until unload
  if (!out) return false;
  instance->AddRef();
  *out = instance;
  return true;
}

void DWKQualityStatistics::SetReportLevel(int level) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_level = level;
}

void DWKQualityStatistics::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_resets++;
  m_appInfo = AppInfo();
}

void DWKQualityStatistics::SetAppInfo(const AppInfo& info) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_appInfo = info;
}

int DWKQualityStatistics::ReportLevel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level;
}

int DWKQualityStatistics::ResetCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_resets;
}

DWKQualityStatistics::AppInfo DWKQualityStatistics::GetAppInfo() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_appInfo;
}

}  // namespace av
}  // namespace nskyz
