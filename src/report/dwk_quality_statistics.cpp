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
  m_sums = Sums();
}

void DWKQualityStatistics::AddCpuSample(uint64_t appCpu, uint64_t systemCpu) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sums.appCpu += appCpu;
  m_sums.systemCpu += systemCpu;
  m_sums.cpuSamples++;
}

void DWKQualityStatistics::AddAudioSample(int send, int recv) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (send > 0) {
    m_sums.audioSend += send;
    m_sums.audioSendCount++;
  }
  if (recv > 0) {
    m_sums.audioRecv += recv;
    m_sums.audioRecvCount++;
  }
}

DWKQualityStatistics::Sums DWKQualityStatistics::GetSums() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_sums;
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
