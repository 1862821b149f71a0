#include "foundation/file/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nskyz {
namespace av {
namespace util {

FILE* kyz_fopen(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  return std::fopen(path, mode);
}

FILE* OpenPrivateFile(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  int flags = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') {
    flags |= O_TRUNC;
  } else if (mode[0] == 'a') {
    flags |= O_APPEND;
  } else {
    return std::fopen(path, mode);  // "r": nothing is created
  }
  const bool exclusive = std::strchr(mode, 'x') != nullptr;
  flags |= O_CLOEXEC;
  int fd = -1;
  // Creating exclusively tells a file made here, whose mode is then set, from one that was there.
  // Two tries: the file may vanish between them.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = open(path, flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      fchmod(fd, 0600);  // the umask may have taken the owner's bits
      break;
    }
    if (errno != EEXIST || exclusive) return nullptr;
    fd = open(path, flags);
    if (fd < 0 && errno != ENOENT) return nullptr;
  }
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) close(fd);
  return stream;
}

namespace {

bool IsRegularEntry(const std::string& directory, const struct dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  // Some file systems do not fill the type; ask for it (without following links, like d_type).
  std::string full = directory;
  if (!full.empty() && full.back() != '/') full += '/';
  full += entry->d_name;
  struct stat st;
  return lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void FindFiles(std::vector<std::string>& out, const std::string& directory, const std::string& pattern) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) {
    if (!IsRegularEntry(directory, entry)) continue;
    const std::string name = entry->d_name;
    if (SafeFNMatch(pattern.data(), pattern.size(), name.data(), name.size())) out.push_back(name);
  }
  closedir(dir);
}

bool SafeFNMatch(const char* p, size_t pn, const char* s, size_t sn) {
  if (pn == 0) return sn == 0;
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    if (j == sn) return pn - i == 1 && p[i] == '*';
    if (p[i] != '?' && p[i] != s[j]) break;
    ++i;
    ++j;
    if (i == pn) return j == sn;
  }
  if (p[i] != '*') return false;
  if (i == pn - 1) return true;
  bool matched = false;
  for (size_t k = j; k < sn && !matched; ++k) matched = SafeFNMatch(p + i + 1, pn - i - 1, s + k, sn - k);
  return matched;
}

}  // namespace util
}  // namespace av
}  // namespace nskyz
