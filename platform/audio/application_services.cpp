/*
 * Keeps one process-wide list of callback and context pairs behind a lock; adding and removing
 * search it linearly, and posting works on a copy.
 */
#include "platform/audio/application_services.h"

#include <algorithm>
#include <utility>

#include "foundation/sys/xp_lock.h"

namespace vad {

namespace {

struct Registry {
  nskyz::av::CXPLock lock;
  std::vector<std::pair<ApplicationObserverProc, void*>> observers KYZ_GUARDED_BY(lock);
};

Registry& TheRegistry() {
  // Never deleted, so observers can still be added, removed or posted to while static destructors
  // run at exit.
  static Registry* registry = new Registry();  // lives as long as the process
  return *registry;
}

}  // namespace

int AddApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context) {
  if (proc == nullptr) return -1;
  Registry& r = TheRegistry();
  nskyz::av::CXPLockGuard hold(r.lock);
  const auto entry = std::make_pair(proc, context);
  // Both halves must match: one proc with two contexts makes two entries and is called twice.
  if (std::find(r.observers.begin(), r.observers.end(), entry) == r.observers.end())
    r.observers.push_back(entry);
  return 0;
}

int RemoveApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context) {
  Registry& r = TheRegistry();
  nskyz::av::CXPLockGuard hold(r.lock);
  const auto it = std::find(r.observers.begin(), r.observers.end(), std::make_pair(proc, context));
  if (it == r.observers.end()) return -1;
  r.observers.erase(it);
  return 0;
}

void PostApplicationWillTerminate() {
  std::vector<std::pair<ApplicationObserverProc, void*>> now;
  {
    Registry& r = TheRegistry();
    nskyz::av::CXPLockGuard hold(r.lock);
    // A pair removed after this copy is still called, so its context must outlive a post in
    // progress.
    now = r.observers;
  }
  for (const auto& o : now) o.first(o.second);
}

std::vector<std::string> BundleInfoList(const char* /*key*/) { return {}; }

}  // namespace vad
