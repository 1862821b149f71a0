/*
 * Keeps report and save requests in call order, together with the directory, app version, level
 * and initialised mark, all guarded by m_lock. Requests are accepted whether or not Init has run,
 * and stay listed until Clear.
 */
#include "report/av_node_report.h"

namespace nskyz {
namespace av {

bool AVNodeReport::GetInstance(AVNodeReport** out) {
  static AVNodeReport* instance = new AVNodeReport();  // lives until unload
  if (!out) return false;
  // Adds a reference for the caller; the static pointer is never released here.
  instance->AddRef();
  *out = instance;
  return true;
}

void AVNodeReport::Init(AVObject* reporter, std::string dir) {
  (void)reporter;  // the sender comes with the report service
  std::lock_guard<std::mutex> guard(m_lock);
  m_dir = std::move(dir);
  m_inited = true;
}

// Clears only the mark; directory, version, level and requests survive.
void AVNodeReport::Uninit() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_inited = false;
}

void AVNodeReport::Report(int part) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The first field tells the kinds apart: false for a report, true for a save.
  m_requests.push_back({false, part});
}

void AVNodeReport::Save(int part, bool flag) {
  (void)flag;
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.push_back({true, part});
}

void AVNodeReport::SetAppVersion(std::string version) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_appVersion = std::move(version);
}

void AVNodeReport::SetReportLevel(int level) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_level = level;
}

std::vector<AVNodeReport::Request> AVNodeReport::Requests() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The copy is made before the guard unlocks, so callers can walk it while others add requests.
  return m_requests;
}

std::string AVNodeReport::Dir() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dir;
}

std::string AVNodeReport::AppVersion() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_appVersion;
}

int AVNodeReport::ReportLevel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level;
}

bool AVNodeReport::Inited() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_inited;
}

void AVNodeReport::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.clear();
}

}  // namespace av
}  // namespace nskyz
