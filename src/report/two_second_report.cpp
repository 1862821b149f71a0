#include "report/two_second_report.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kFirstKind = 1;
constexpr int kLastKind = 4;
constexpr size_t kMaxBodiesKept = 256;  // the writer comes later; keep memory bounded meanwhile
}  // namespace

bool TwoSecondReport::GetInstance(TwoSecondReport** out) {
  static TwoSecondReport* instance = new TwoSecondReport();  // lives until unload
  if (!out) return false;
  instance->AddRef();
  *out = instance;
  return true;
}

void TwoSecondReport::SetReportLevel(int level) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_level = level;
}

void TwoSecondReport::SetDir(std::string dir) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_dir = std::move(dir);
}

bool TwoSecondReport::WritePBDate(const char* name, int kind, const char* data, int length) {
  (void)name;
  if (kind < kFirstKind || kind > kLastKind || !data || length < 0) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bodies.size() >= kMaxBodiesKept) m_bodies.erase(m_bodies.begin());
  m_bodies.emplace_back(data, static_cast<size_t>(length));
  return true;
}

int TwoSecondReport::ReportLevel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level;
}

std::string TwoSecondReport::Dir() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dir;
}

size_t TwoSecondReport::BodyCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bodies.size();
}

}  // namespace av
}  // namespace nskyz
