#include "report/av_func_report_proxy.h"

namespace nskyz {
namespace av {

AVFuncReportProxy* AVFuncReportProxy::GetInstance() {
  static AVFuncReportProxy* instance = new AVFuncReportProxy();  // lives until unload
  return instance;
}

void AVFuncReportProxy::updateKYZFuncReportMap(std::string name, bool success) {
  std::lock_guard<std::mutex> guard(m_lock);
  Counts& counts = m_counts[name];
  if (success) {
    counts.succeeded++;
  } else {
    counts.failed++;
  }
}

void AVFuncReportProxy::AsyUnInit() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_counts.clear();
  m_unInits++;
}

AVFuncReportProxy::Counts AVFuncReportProxy::CountsOf(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_counts.find(name);
  return it == m_counts.end() ? Counts() : it->second;
}

int AVFuncReportProxy::UnInitCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_unInits;
}

}  // namespace av
}  // namespace nskyz
