// file_mode.h: what the tests of the file writers need to check who may read what they create: a
// process umask set for a scope, and the permission bits of a path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kyz_test {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of path, or -1 when it cannot be read.
inline int PermissionsOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace kyz_test
