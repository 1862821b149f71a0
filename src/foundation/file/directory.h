// directory.h: directory creation, tests and listing.
// Threads: the static members may be called from any thread; an object is used by one thread at a time.
#pragma once

#include <cstdio>

#include "foundation/stl/xpstl_vector.h"
#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {
namespace xp {
namespace io {

class CDirectory {
 public:
  // Flags of List.
  static constexpr int kListFiles = 1;
  static constexpr int kListDirectories = 2;
  static constexpr int kListHidden = 4;  // names that begin with "."

  CDirectory() = default;
  ~CDirectory();
  CDirectory(const CDirectory&) = delete;
  CDirectory& operator=(const CDirectory&) = delete;

  static bool IsExisted(const char* path);
  // Creates the directory (mode 0755 less the umask) and any missing parents; true only when this
  // call created it, false when it already existed or a creation failed.
  static bool Create(const char* path);
  static bool IsDir(const char* path);
  // Appends the full paths of the matching entries below `path` (descending until maxDepth levels,
  // 0 for no limit) and sorts `out` by byte order. False for a null or empty path or when the
  // directory cannot be opened.
  static bool List(const char* path, xpstl::vector<strutf8>& out, int maxDepth, int flags);
  static strutf8 ExpandDir(const char* path);

  // Opens the path as a stream, as CFile::Open does.
  bool Open(const char* path, const char* mode);
  const strutf16& GetFolderName() const { return m_name; }

 private:
  FILE* m_stream = nullptr;
  strutf16 m_name;
};

}  // namespace io
}  // namespace xp
}  // namespace av
}  // namespace nskyz
