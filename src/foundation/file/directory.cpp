/*
 * Creates, tests and lists directories with POSIX calls. Create recurses upward until it meets an
 * existing parent and makes the levels on the way back. List lets ListLevel gather paths through
 * the tree and sorts once at the end. An object only holds a stream and its name, opened through
 * the function CFile uses too; the static members touch neither.
 */
#include "foundation/file/directory.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/file/file.h"
#include "foundation/file/file_log.h"

namespace nskyz {
namespace av {
namespace xp {
namespace io {

namespace {

constexpr mode_t kDirectoryMode = 0755;  // the umask still applies

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void ListLevel(const std::string& dirPath, xpstl::vector<strutf8>& out, int depth, int maxDepth, int flags,
               bool* ok) {
  DIR* dir = opendir(dirPath.c_str());
  if (!dir) {
    // Only the starting directory can fail the listing; a subdirectory that cannot be opened is
    // skipped.
    if (depth == 0) *ok = false;
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const bool hidden = name[0] == '.';
    std::string full = dirPath + "/" + name;
    unsigned char type = entry->d_type;
    // Some file systems leave the type unset. lstat does not follow links, so a link is neither
    // listed nor descended into; if lstat fails, the entry is ignored as well.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(full.c_str(), &st) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
    }
    if (type == DT_DIR) {
      // Skipping a hidden directory skips everything below it too.
      if (hidden && !(flags & CDirectory::kListHidden)) continue;
      if (flags & CDirectory::kListDirectories) out.push_back(strutf8(full.c_str()));
      // A maxDepth of 1 stops here at depth 0, listing the top level only; 0 never equals depth +
      // 1, hence no limit.
      if (depth + 1 != maxDepth) ListLevel(full, out, depth + 1, maxDepth, flags, ok);
    } else if (type == DT_REG) {
      if (hidden && !(flags & CDirectory::kListHidden)) continue;
      if (flags & CDirectory::kListFiles) out.push_back(strutf8(full.c_str()));
    } else {
      KYZ_XPFILE_LOG(2, "ignore file:%s, type:%d", full.c_str(), static_cast<int>(type));
    }
  }
  closedir(dir);
}

}  // namespace

// No other member closes the stream, so one object can be opened successfully only once.
CDirectory::~CDirectory() {
  if (m_stream) std::fclose(m_stream);
}

bool CDirectory::IsExisted(const char* path) { return CFile::IsExisted(path); }

bool CDirectory::Create(const char* path) {
  if (!path) {
    KYZ_XPFILE_LOG(1, "illegal agurment!");
    return false;
  }
  std::string p = path;
  // Keeps one character, so "/" stays the root instead of becoming empty.
  size_t end = p.size();
  while (end > 1 && IsSeparator(p[end - 1])) --end;
  p.resize(end);
  if (p.empty()) return false;
  size_t sep = std::string::npos;
  for (size_t i = p.size(); i-- > 0;) {
    if (IsSeparator(p[i])) {
      sep = i;
      break;
    }
  }
  // A separator at index 0 means the parent is the root, which needs no creating.
  if (sep != std::string::npos && sep > 0) {
    std::string parent = p.substr(0, sep);
    // The test must come first, because Create returns false for a path that exists. For "a/b/c"
    // with nothing there, the calls make "a", then "a/b", then "a/b/c".
    if (!IsExisted(parent.c_str()) && !Create(parent.c_str())) {
      KYZ_XPFILE_LOG(2, "failed to create path [%s]!", parent.c_str());
      return false;
    }
  }
  // Any kind of entry counts, so a regular file of this name also ends in false.
  if (IsExisted(p.c_str())) {
    KYZ_XPFILE_LOG(2, "path [%s] is aready existed!", p.c_str());
    return false;
  }
  return mkdir(p.c_str(), kDirectoryMode) == 0;
}

bool CDirectory::IsDir(const char* path) {
  DIR* dir = path ? opendir(path) : nullptr;
  if (!dir) {
    KYZ_XPFILE_LOG(1, "opendir fail. sPath:%s, errno:%d", path ? path : "", errno);
    return false;
  }
  closedir(dir);
  return true;
}

bool CDirectory::List(const char* path, xpstl::vector<strutf8>& out, int maxDepth, int flags) {
  if (!path || !*path) return false;
  bool ok = true;
  ListLevel(path, out, 0, maxDepth, flags, &ok);
  if (!ok) return false;
  // The sort covers paths the vector held before the call as well.
  std::sort(out.data(), out.data() + out.size(),
            [](const strutf8& a, const strutf8& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
  return true;
}

strutf8 CDirectory::ExpandDir(const char* path) { return path ? strutf8(path) : strutf8(); }

bool CDirectory::Open(const char* path, const char* mode) {
  return OpenNamedStream(path, mode, "folder ", m_stream, m_name);
}

}  // namespace io
}  // namespace xp
}  // namespace av
}  // namespace nskyz
