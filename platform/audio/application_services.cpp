#include "platform/audio/application_services.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vad {

namespace {

struct Registry {
  std::mutex lock;  // guards observers
  std::vector<std::pair<ApplicationObserverProc, void*>> observers;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // lives as long as the process
  return *registry;
}

}  // namespace

int AddApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context) {
  if (proc == nullptr) return -1;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  const auto entry = std::make_pair(proc, context);
  if (std::find(r.observers.begin(), r.observers.end(), entry) == r.observers.end())
    r.observers.push_back(entry);
  return 0;
}

int RemoveApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  const auto it = std::find(r.observers.begin(), r.observers.end(), std::make_pair(proc, context));
  if (it == r.observers.end()) return -1;
  r.observers.erase(it);
  return 0;
}

void PostApplicationWillTerminate() {
  std::vector<std::pair<ApplicationObserverProc, void*>> now;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    now = r.observers;
  }
  for (const auto& o : now) o.first(o.second);
}

std::vector<std::string> BundleInfoList(const char* /*key*/) { return {}; }

}  // namespace vad
