#include "session/bridge/ptt_interruption.h"

#include <mutex>

namespace nskyz {
namespace av {

namespace {
std::mutex& ObserverLock() {
  static std::mutex lock;
  return lock;
}
CMultiMediaEngine* gObserver = nullptr;  // under ObserverLock; no reference held
}  // namespace

void addPTTInterruptionObserver(CMultiMediaEngine* engine) {
  std::lock_guard<std::mutex> hold(ObserverLock());
  gObserver = engine;
}

void removePTTInterruptionObserver() {
  std::lock_guard<std::mutex> hold(ObserverLock());
  gObserver = nullptr;
}

void removePTTInterruptionObserverIf(CMultiMediaEngine* engine) {
  std::lock_guard<std::mutex> hold(ObserverLock());
  if (gObserver == engine) gObserver = nullptr;
}

CMultiMediaEngine* GetPTTInterruptionObserver() {
  std::lock_guard<std::mutex> hold(ObserverLock());
  return gObserver;
}

}  // namespace av
}  // namespace nskyz
