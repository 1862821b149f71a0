/*
 * Keeps a process-wide list of plug-in classes and answers library loads and symbol lookups from
 * it. LoadLib turns a library name into a class name and returns the registered record's address
 * as the handle; GetFuncPtr then searches that record's table. The list holds the callers'
 * pointers without owning them, and one lock covers both the list and the library path used in the
 * miss log.
 */
#include "engineos/load_lib.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"

namespace {

struct Registry {
  PX::CSysLock lock;
  std::vector<const PX::PluginClass*> classes KYZ_GUARDED_BY(lock);
  std::string libraryPath KYZ_GUARDED_BY(lock);
};

Registry& TheRegistry() {
  // Allocated once and never deleted, so calls made while static objects are being destroyed still
  // find a live registry.
  static Registry* registry = new Registry();
  return *registry;
}

bool IsAsciiLetterOrDigit(char c) {
  // Plain ranges keep the result independent of the locale, and bytes outside ASCII fall through
  // to '_'.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string ClassNameOf(const char* name) {
  std::string out;
  for (const char* p = name; *p && out.size() < static_cast<size_t>(PX::kPluginClassNameChars); ++p) {
    // "libfoo-1.so" becomes "libfoo_1_so". Different names can meet in one class name: "a-b" and
    // "a.b" both give "a_b".
    out += IsAsciiLetterOrDigit(*p) ? *p : '_';
  }
  return out;
}

const PX::PluginClass* FindLocked(Registry& r, const char* className) KYZ_REQUIRES(r.lock) {
  for (const PX::PluginClass* c : r.classes) {
    if (strcmp(c->className, className) == 0) return c;
  }
  return nullptr;
}

}  // namespace

namespace PX {

int RegisterPluginClass(const PluginClass* pluginClass) {
  if (pluginClass == nullptr || pluginClass->className == nullptr) return -1;
  Registry& r = TheRegistry();
  CSysAutoLock hold(&r.lock);
  // The search and the insertion share one lock hold, so two threads cannot both register the same
  // name. The name is compared as given, without ClassNameOf, so LoadLib can only find classes
  // whose names already have the converted form.
  if (FindLocked(r, pluginClass->className)) return -1;
  r.classes.push_back(pluginClass);
  return 0;
}

int UnregisterPluginClass(const PluginClass* pluginClass) {
  Registry& r = TheRegistry();
  CSysAutoLock hold(&r.lock);
  for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
    // Matches the record's address, not its name: an equal copy of a registered record is not
    // removed.
    if (*it == pluginClass) {
      r.classes.erase(it);
      return 0;
    }
  }
  return -1;
}

void* LoadLib(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string className = ClassNameOf(name);
  Registry& r = TheRegistry();
  CSysAutoLock hold(&r.lock);
  return const_cast<PluginClass*>(FindLocked(r, className.c_str()));
}

namespace {

// True the first time a library name is found missing in a folder.
bool FirstMissOf(const std::string& path, const std::string& name) {
  static PX::CSysLock s_lock;
  static std::set<std::string>* s_missed = new std::set<std::string>();  // never destroyed
  PX::CSysAutoLock hold(&s_lock);
  // The newline keeps folder and name apart in the key, and insert reports true only for a key not
  // yet in the set.
  return s_missed->insert(path + '\n' + name).second;
}

}  // namespace

void* LoadCodecLibrary(const char* name) {
  void* handle = LoadLib(name);
  if (handle == nullptr) {
    std::string path;
    {
      Registry& r = TheRegistry();
      CSysAutoLock hold(&r.lock);
      // Copied under the lock so that the logging below runs without holding it.
      path = r.libraryPath;
    }
    // Plug-ins are optional: an absent one is news, once per folder and name, not an error.
    if (FirstMissOf(path, name ? name : "(null)"))
      PYXO_LOG(PYXO_LOG_INFO, "load library failed. path=%s, libName=%s", path.c_str(),
               name ? name : "(null)");
  }
  return handle;
}

void* GetFuncPtr(void* handle, const char* symbol) {
  if (handle == nullptr || symbol == nullptr) return nullptr;
  Registry& r = TheRegistry();
  CSysAutoLock hold(&r.lock);
  // Only a class still registered answers; a stale handle gets nothing.
  for (const PluginClass* c : r.classes) {
    if (c != handle) continue;
    // A null table counts as empty, and entries without a name are skipped.
    for (int i = 0; c->symbols && i < c->symbolCount; ++i) {
      if (c->symbols[i].name && strcmp(c->symbols[i].name, symbol) == 0) return c->symbols[i].address;
    }
    return nullptr;
  }
  return nullptr;
}

// A handle is only the address of a record the host owns, so there is nothing to release here;
// UnregisterPluginClass is what ends its use.
void FreeCodecLibrary(void* /*handle*/) {}

void SetCodecLibraryPath(const char* path) {
  PYXO_LOG(PYXO_LOG_INFO, "SetCodecLibraryPath| szLibPath=%s", path ? path : "(null)");
  if (path == nullptr) return;
  Registry& r = TheRegistry();
  CSysAutoLock hold(&r.lock);
  r.libraryPath = path;
}

}  // namespace PX
