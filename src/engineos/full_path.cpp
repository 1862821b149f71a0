/*
 * Builds file paths under the resource, debug dump or documents folder and holds the developer
 * dump switch. The named helpers all go through GetFullPath, which picks the base folder by kind,
 * creates the dump folder on demand and refuses a result that does not fit. The resource folder
 * string is shared under a lock, while the switch is an independent atomic.
 */
#include "engineos/full_path.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"
#include "foundation/file/directory.h"
#include "foundation/file/xpio.h"

namespace {

PX::CSysLock g_resourceLock;
std::string g_resourceFolder KYZ_GUARDED_BY(g_resourceLock);
std::atomic<bool> g_developerDump{false};

std::string ResourceFolder() {
  {
    // The inner block ends the lock before the install folder is looked up; the string is returned
    // by value, so a later SetResourceFolder cannot change it under the caller.
    PX::CSysAutoLock hold(&g_resourceLock);
    if (!g_resourceFolder.empty()) return g_resourceFolder;
  }
  const char* dir = xpio_getinstalldir();
  std::string s = dir ? dir : "";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // The trimming stops at one character, so a root folder stays "/" instead of becoming empty,
  // which GetFullPath would treat as no folder.
  return s;
}

// The dump folder holds recorded audio: only its owner may enter it, also when it existed before.
bool MakeOwnerOnlyFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A slash at position 0 means the parent is the root, which needs no creating.
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    if (!nskyz::av::xp::io::CDirectory::IsDir(parent.c_str()))
      nskyz::av::xp::io::CDirectory::Create(parent.c_str());
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // EEXIST is also reported when a plain file has this name, so the type is checked before the
  // folder is accepted.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The process umask can remove bits from the mode given to mkdir, and an existing folder may
  // have any mode; chmod brings both to exactly 0700.
  return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace

namespace PX {

char* GetFullPath(int kind, const char* name, char* dst, int size) {
  if (name == nullptr || dst == nullptr || size <= 0) return nullptr;
  dst[0] = '\0';
  std::string base;
  switch (kind) {
    case kPathResource:
      base = ResourceFolder();
      break;
    case kPathDebugDump: {
      const std::string docs = nskyz::av::util::GetUserDocumentsDir();
      base = docs + "/" + kDebugDumpFolder;
      // With docs empty, base would be "/PYXO_DBG_DUMP" at the root, so the empty test comes first
      // and keeps the folder from being made there.
      if (docs.empty() || !MakeOwnerOnlyFolder(base)) {
        PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][GetFullPath] cannot make %s, using the documents folder\n",
                 base.c_str());
        base = docs;
      }
      break;
    }
    case kPathDocuments:
      base = nskyz::av::util::GetUserDocumentsDir();
      break;
    default:
      return nullptr;
  }
  if (base.empty()) return nullptr;
  // The separator counts too: a path cut to fit would name another file.
  if (base.size() + 1 + strlen(name) >= static_cast<size_t>(size)) return nullptr;
  // A base of "/a/b" and the name "c.txt" make 10 characters, so 11 is the smallest size that gets
  // here, leaving room for the terminator.
  snprintf(dst, static_cast<size_t>(size), "%s/%s", base.c_str(), name);
  return dst;
}

char* GetResourcePath(const char* name, char* dst, int size) {
  return GetFullPath(kPathResource, name, dst, size);
}
char* GetDebugDumpPath(const char* name, char* dst, int size) {
  return GetFullPath(kPathDebugDump, name, dst, size);
}
char* GetConfigPath(const char* name, char* dst, int size) {
  return GetFullPath(kPathDocuments, name, dst, size);
}
// Despite its name this uses the documents folder itself, so it neither creates nor points into
// the dump folder.
char* GetDebugDumpPathCheck(const char* name, char* dst, int size) {
  return GetFullPath(kPathDocuments, name, dst, size);
}

void SetResourceFolder(const char* path) {
  PX::CSysAutoLock hold(&g_resourceLock);
  g_resourceFolder = path ? path : "";
  while (g_resourceFolder.size() > 1 && g_resourceFolder.back() == '/') g_resourceFolder.pop_back();
}

void SetDeveloperDumpEnabled(bool on) {
  g_developerDump.store(on, std::memory_order_relaxed);
  PYXO_LOG(PYXO_LOG_INFO, "[INFO][DeveloperDump] %s\n", on ? "on" : "off");
}

bool IsDeveloperDumpEnabled() { return g_developerDump.load(std::memory_order_relaxed); }

}  // namespace PX
