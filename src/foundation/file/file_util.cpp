#include "foundation/file/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace nskyz {
namespace av {
namespace util {

namespace {

// The injected write fault. `armed` is read first, so that writes without a fault cost one load.
struct WriteFault {
  std::atomic<bool> armed{false};
  std::mutex lock;  // guards the members below
  std::string prefix;
  long long budget = 0;
  int error = 0;
  std::vector<std::pair<dev_t, ino_t>> files;  // opened under the prefix while armed
};

WriteFault& Fault() {
  static WriteFault* fault = new WriteFault();  // lives until unload: writers may run at exit
  return *fault;
}

void NoteOpened(const char* path, int fd) {
  WriteFault& f = Fault();
  if (!f.armed.load(std::memory_order_acquire)) return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  std::lock_guard<std::mutex> hold(f.lock);
  if (std::strncmp(path, f.prefix.c_str(), f.prefix.size()) == 0) f.files.emplace_back(st.st_dev, st.st_ino);
}

// Whether the fault covers the stream's file; the caller holds the fault's lock.
bool Covers(WriteFault& f, FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return false;
  return std::find(f.files.begin(), f.files.end(), std::make_pair(st.st_dev, st.st_ino)) != f.files.end();
}

// Bytes of an n-byte write that the injected fault lets through (n when none covers the stream);
// the budget is taken. Like a disk that fills, the bytes that still fit are written.
size_t WriteFaultAllows(FILE* stream, size_t n) {
  WriteFault& f = Fault();
  if (!f.armed.load(std::memory_order_acquire)) return n;
  std::lock_guard<std::mutex> hold(f.lock);
  if (!Covers(f, stream)) return n;
  const size_t take = static_cast<size_t>(std::min<long long>(f.budget, static_cast<long long>(n)));
  f.budget -= static_cast<long long>(take);
  return take;
}

// True, with errno set, when the fault covers the stream and its budget is spent.
bool WriteFaultStruck(FILE* stream) {
  WriteFault& f = Fault();
  if (!f.armed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(f.lock);
  if (f.budget > 0 || !Covers(f, stream)) return false;
  errno = f.error;
  return true;
}

// Flags of a stdio mode, as fopen gives them.
bool ModeFlags(const char* mode, int* flags) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      *flags = update ? O_RDWR : O_RDONLY;
      return true;
    case 'w':
      *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      return true;
    case 'a':
      *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      return true;
    default:
      return false;
  }
}

}  // namespace

int OpenRegularFile(const char* path, int flags, mode_t mode) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  // O_NOCTTY: a terminal at the path must not become the process's controlling one.
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) st.st_mode = 0;
  if (!S_ISREG(st.st_mode)) {
    const bool directory = S_ISDIR(st.st_mode);
    close(fd);
    errno = directory ? EISDIR : EINVAL;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  NoteOpened(path, fd);
  return fd;
}

FILE* kyz_fopen(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  int flags = 0;
  if (!ModeFlags(mode, &flags)) {
    errno = EINVAL;
    return nullptr;
  }
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  const int fd = OpenRegularFile(path, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) close(fd);
  return stream;
}

FILE* OpenPrivateFile(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  int flags = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') {
    flags |= O_TRUNC;
  } else if (mode[0] == 'a') {
    flags |= O_APPEND;
  } else {
    return kyz_fopen(path, mode);  // "r": nothing is created
  }
  const bool exclusive = std::strchr(mode, 'x') != nullptr;
  flags |= O_CLOEXEC;
  int fd = -1;
  // Creating exclusively tells a file made here, whose mode is then set, from one that was there.
  // Two tries: the file may vanish between them.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = OpenRegularFile(path, flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      fchmod(fd, 0600);  // the umask may have taken the owner's bits
      break;
    }
    if (errno != EEXIST || exclusive) return nullptr;
    fd = OpenRegularFile(path, flags);
    if (fd < 0 && errno != ENOENT) return nullptr;
  }
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) close(fd);
  return stream;
}

bool WriteFully(FILE* stream, const void* data, size_t n) {
  if (!stream) return false;
  if (n == 0) return true;
  if (!data) return false;
  const size_t allowed = WriteFaultAllows(stream, n);
  if (allowed > 0 && std::fwrite(data, 1, allowed, stream) != allowed) return false;
  return allowed == n || !WriteFaultStruck(stream);
}

bool FlushWritten(FILE* stream) {
  if (!stream) return false;
  return std::fflush(stream) == 0 && !WriteFaultStruck(stream);
}

bool AppendWhole(FILE* stream, const void* data, size_t n) {
  if (!stream) return false;
  const int fd = fileno(stream);
  const off_t start = lseek(fd, 0, SEEK_END);
  if (WriteFully(stream, data, n) && FlushWritten(stream)) return true;
  const int error = errno;
  __fpurge(stream);
  clearerr(stream);
  if (start >= 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
  errno = error;
  return false;
}

bool FinishWrittenFile(FILE* stream) {
  if (!stream) return false;
  bool ok = FlushWritten(stream);
  int error = errno;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) errno = error;
  return ok;
}

void SetWriteFaultForTest(const char* pathPrefix, long long budgetBytes, int error) {
  WriteFault& f = Fault();
  std::lock_guard<std::mutex> hold(f.lock);
  f.prefix = pathPrefix && budgetBytes >= 0 ? pathPrefix : "";
  f.budget = budgetBytes;
  f.error = error;
  f.files.clear();
  f.armed.store(pathPrefix && budgetBytes >= 0, std::memory_order_release);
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
