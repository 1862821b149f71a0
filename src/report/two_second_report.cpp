#include "report/two_second_report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/file/file_util.h"
#include "foundation/hash/base64.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

namespace {
constexpr char kLineEnd[] = "\r\n";
constexpr int kLineEndBytes = 2;

// Characters of the base64 text of `length` bytes, with the zero the encoder writes behind it.
int64_t EncodedRoom(int length) { return (static_cast<int64_t>(length) + 2) / 3 * 4 + 1; }
}  // namespace

bool TwoSecondReport::GetInstance(TwoSecondReport** out) {
  if (!out) return false;
  return SingletonObjectManager::instance()->GetObject<TwoSecondReport>(
      SingletonObjectManager::kTwoSecondReport, out);
}

bool TwoSecondReport::CreateInstance(TwoSecondReport** out) {
  if (!out) return false;
  *out = new TwoSecondReport();
  return true;
}

TwoSecondReport::~TwoSecondReport() {
  CXPLockGuard guard(m_lock);
  m_buffer.reset();
  m_capacity = 0;
}

void TwoSecondReport::SetReportLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

std::string TwoSecondReport::GenDefaultLogFileName(int kind) {
  switch (kind) {
    case 2:
      return "DIRUDE2SRes.dat";
    case 3:
      return "DIRUDE2SAbility.dat";
    case 4:
      return "DIRUDE2SSpec.dat";
    default:
      return "DIRUDE2SReq.dat";
  }
}

std::string TwoSecondReport::GenLogFilePath(const std::string& folder, int kind,
                                            const std::string& fileName) {
  if (folder.empty()) return std::string();
  const std::string name = fileName.empty() ? GenDefaultLogFileName(kind) : fileName;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void TwoSecondReport::SetDir(std::string folder) {
  CXPLockGuard guard(m_lock);
  m_dir = std::move(folder);
  for (int kind = kFirstKind; kind <= kLastKind; ++kind) {
    std::string& path = m_paths[kind - 1];
    path = GenLogFilePath(m_dir, kind, "");
    if (!path.empty()) std::remove(path.c_str());  // a missing file is no error
  }
}

void TwoSecondReport::SetSelfTinyID(uint64_t tinyId) {
  m_selfTinyId.store(tinyId, std::memory_order_relaxed);
  AllocResource();
}

void TwoSecondReport::AllocResource() {
  CXPLockGuard guard(m_lock);
  m_buffer.reset(new (std::nothrow) char[kInitialCapacity]);
  m_capacity = m_buffer ? kInitialCapacity : 0;
}

bool TwoSecondReport::WritePBDate(const char* /*name*/, int kind, const char* data, int length) {
  if (ReportLevel() < 2) return false;
  CXPLockGuard guard(m_lock);
  if (length < 1 || !data || !m_buffer) return false;
  // Doubled until the whole line fits; the buffer is kept for the records that follow.
  const int64_t needed = EncodedRoom(length) + kLineEndBytes;
  if (length > m_capacity / 2 || needed > m_capacity) {
    int64_t capacity = m_capacity;
    while (length > capacity / 2 || needed > capacity) capacity *= 2;
    m_buffer.reset();
    m_capacity = 0;
    if (capacity > INT32_MAX) return false;
    m_buffer.reset(new (std::nothrow) char[static_cast<size_t>(capacity)]);
    if (!m_buffer) return false;
    m_capacity = static_cast<int>(capacity);
  }
  int textLength = m_capacity - kLineEndBytes;
  if (YB_base64_encode(reinterpret_cast<const unsigned char*>(data), length, m_buffer.get(), &textLength) !=
      0)
    return false;
  std::copy(kLineEnd, kLineEnd + kLineEndBytes, m_buffer.get() + textLength);
  if (kind < kFirstKind || kind > kLastKind) return false;
  FILE* file = util::kyz_fopen(m_paths[kind - 1].c_str(), "a+");
  if (!file) return false;
  // A line that does not fit (a full disk) is taken back whole, so the file stays one line a report.
  const bool ok = util::AppendWhole(file, m_buffer.get(), static_cast<size_t>(textLength + kLineEndBytes));
  if (!ok)
    KYZ_LOGE("two-second report %s: write failed (%s)", m_paths[kind - 1].c_str(), std::strerror(errno));
  std::fclose(file);
  return ok;
}

std::string TwoSecondReport::Dir() {
  CXPLockGuard guard(m_lock);
  return m_dir;
}

std::string TwoSecondReport::PathOf(int kind) {
  CXPLockGuard guard(m_lock);
  return kind >= kFirstKind && kind <= kLastKind ? m_paths[kind - 1] : std::string();
}

int TwoSecondReport::Capacity() {
  CXPLockGuard guard(m_lock);
  return m_capacity;
}

}  // namespace av
}  // namespace nskyz
