#include "foundation/file/xpio.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/file/file.h"
#include "foundation/file/file_log.h"

namespace {

constexpr size_t kDirBufferBytes = 1024;
constexpr int64_t kCopyChunkBytes = 512000;

struct CachedDir {
  std::once_flag once;
  char path[kDirBufferBytes] = {};
  bool valid = false;
};

bool StoreDir(CachedDir* dir, const std::string& text) {
  if (text.empty() || text.size() >= kDirBufferBytes) return false;
  std::memcpy(dir->path, text.data(), text.size());
  dir->path[text.size()] = '\0';
  dir->valid = true;
  return true;
}

CachedDir g_installDir;
CachedDir g_docDir;

}  // namespace

const char* xpio_getinstalldir() {
  std::call_once(g_installDir.once, [] {
    char exe[kDirBufferBytes];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) return;
    std::string path(exe, static_cast<size_t>(n));
    size_t sep = path.rfind('/');
    if (sep == std::string::npos) return;
    StoreDir(&g_installDir, path.substr(0, sep + 1));
  });
  return g_installDir.valid ? g_installDir.path : nullptr;
}

const char* xpio_getappdir() { return xpio_getinstalldir(); }

const char* xpio_getdocdir() {
  std::call_once(g_docDir.once, [] {
    const char* install = xpio_getinstalldir();
    if (!install) return;
    std::string dir(install);
    dir.pop_back();  // the trailing "/"
    const size_t sep = dir.rfind('/');
    if (sep == std::string::npos) return;
    StoreDir(&g_docDir, dir.substr(0, sep + 1) + "Documents/");
  });
  return g_docDir.valid ? g_docDir.path : nullptr;
}

uint64_t xpio_fsinfo(const char* path, uint64_t* total) {
  if (!path) {
    KYZ_XPFILE_LOG(1, "fsinfo illegal argument!");
    return 0;
  }
  struct statvfs vfs;
  if (statvfs(path, &vfs) != 0) return 0;
  if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

uint64_t xpio_fsize(const char* path) {
  nskyz::av::xp::io::CFile file;
  if (!file.Open(path, "rb")) return 0;
  int64_t size = file.GetSize();
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool xpio_copyfile(const char* src, const char* dst) {
  nskyz::av::xp::io::CFile in;
  nskyz::av::xp::io::CFile out;
  if (!in.Open(src, "rb") || !out.Open(dst, "wb")) return false;
  int64_t size = in.GetSize();
  if (size < 0) return false;
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunkBytes]);
  if (!chunk) return false;
  int64_t written = 0;
  while (written < size) {
    int64_t want = std::min(kCopyChunkBytes, size - written);
    int64_t got = in.Read(chunk.get(), want);
    // A source that shrank while being copied must end the loop, not spin on it.
    if (got <= 0) return false;
    int64_t put = out.Write(chunk.get(), got);
    if (put != got) return false;
    written += put;
  }
  return out.Flush();
}

namespace nskyz {
namespace av {
namespace util {

namespace {

std::string HomeDir() {
  if (const char* env = std::getenv("HOME"); env && *env) return env;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return std::string();
}

// "<base>/kyz" for an XDG base directory variable, with its fallback under the home.
std::string LibraryDirUnder(const char* variable, const char* underHome) {
  std::string base;
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = HomeDir();
    if (home.empty()) return std::string();
    base = home + underHome;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/kyz";
}

}  // namespace

std::string GetLibraryStateDir() { return LibraryDirUnder("XDG_STATE_HOME", "/.local/state"); }

std::string GetLibraryConfigDir() { return LibraryDirUnder("XDG_CONFIG_HOME", "/.config"); }

std::string GetUserDocumentsDir() {
  const std::string home = HomeDir();
  std::string dir;
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg) {
    dir = xdg;
    if (dir[0] == '~') {
      if (home.empty()) return std::string();
      dir = home + dir.substr(1);
    }
  } else {
    if (home.empty()) return std::string();
    dir = home + "/Documents";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace util
}  // namespace av
}  // namespace nskyz
