// two_second_report.h: a local trace of the room statistics exchanged with the room server. Each
// record (a serialised message handed over by the room signalling codecs) is appended, base64
// encoded and followed by "\r\n", to the file of its kind in the log folder: 1 "DIRUDE2SReq.dat"
// (hello statistics sent), 2 "DIRUDE2SRes.dat" (hello statistics replied), 3 "DIRUDE2SAbility.dat"
// (ability push), 4 "DIRUDE2SSpec.dat" (ability option parameters). The writer is inert until the
// level is 2 or more, a folder is set and the encoding buffer exists (SetSelfTinyID or
// AllocResource).
// Threads:
// - any thread, several at once: WritePBDate; the level is an atomic read before the lock;
// - any thread: SetDir, AllocResource and the other setters.
// Locks:
// - m_lock: the folder, the paths and the encoding buffer; serialises WritePBDate with SetDir,
//   AllocResource and the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/obj/av_object.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class TwoSecondReport : public AVObject {
 public:
  static constexpr int kFirstKind = 1;
  static constexpr int kLastKind = 4;
  static constexpr int kInitialCapacity = 65536;

  // The process-wide writer (registry slot 7) with one reference; false once the registry is gone.
  static bool GetInstance(TwoSecondReport** out);
  // A separate writer; always true.
  static bool CreateInstance(TwoSecondReport** out);

  void SetReportLevel(int level);
  // Sets the folder, computes the four paths and deletes the four files there.
  void SetDir(std::string folder);
  // Stores the id and allocates a fresh encoding buffer.
  void SetSelfTinyID(uint64_t tinyId);
  void AllocResource();
  // Appends one record to the file of `kind`; true when the file could be opened and written. The
  // name is not used.
  bool WritePBDate(const char* name, int kind, const char* data, int length);

  // Path of a kind's file under `folder`: empty for an empty folder, else the folder, "/" unless it
  // ends with one, and `fileName` (the kind's default name when empty).
  static std::string GenLogFilePath(const std::string& folder, int kind, const std::string& fileName);
  static std::string GenDefaultLogFileName(int kind);

  int ReportLevel() const { return m_level.load(std::memory_order_relaxed); }
  std::string Dir();
  std::string PathOf(int kind);
  int Capacity();

 private:
  TwoSecondReport() = default;
  ~TwoSecondReport() override;

  std::atomic<int> m_level{1};
  std::atomic<uint64_t> m_selfTinyId{0};
  CXPLock m_lock;
  std::string m_dir KYZ_GUARDED_BY(m_lock);
  std::string m_paths[kLastKind] KYZ_GUARDED_BY(m_lock);
  std::unique_ptr<char[]> m_buffer KYZ_GUARDED_BY(m_lock);
  int m_capacity KYZ_GUARDED_BY(m_lock) = 0;
};

}  // namespace av
}  // namespace nskyz
