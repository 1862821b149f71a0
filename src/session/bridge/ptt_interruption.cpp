#include "session/bridge/ptt_interruption.h"

#include <mutex>

#include "session/bridge/multi_media_engine.h"
#include "voicemsgmanager/ptt_interruption_handler.h"

namespace nskyz {
namespace av {

namespace {
std::mutex& ObserverLock() {
  static std::mutex lock;
  return lock;
}
CMultiMediaEngine* gObserver = nullptr;  // under ObserverLock; no reference held

// Held across a voice message's call into the registered bridge, and by a removal, so a bridge
// going away waits for the call and is never called after. The registration itself (made while
// the bridge holds its engine's lock, which the call takes) only takes ObserverLock.
std::mutex& CallLock() {
  static std::mutex lock;
  return lock;
}

CMultiMediaEngine* Registered() {
  std::lock_guard<std::mutex> hold(ObserverLock());
  return gObserver;
}

// What the voice messages' interruption handler pauses: whichever bridge is registered.
class RegisteredBridge final : public PTTInterruptibleEngine {
 public:
  int InterruptPauseForPtt() override {
    std::lock_guard<std::mutex> call(CallLock());
    CMultiMediaEngine* engine = Registered();
    return engine ? engine->InterruptPauseForPtt() : -1;
  }
  int InterruptResumeForPtt() override {
    std::lock_guard<std::mutex> call(CallLock());
    CMultiMediaEngine* engine = Registered();
    return engine ? engine->InterruptResumeForPtt() : -1;
  }
};
}  // namespace

void addPTTInterruptionObserver(CMultiMediaEngine* engine) {
  {
    std::lock_guard<std::mutex> hold(ObserverLock());
    gObserver = engine;
  }
  static RegisteredBridge* bridge = new RegisteredBridge();  // lives until unload
  PTTInterruptionHandler::getInstance()->SetMediaEngine(bridge);
}

void removePTTInterruptionObserver() {
  std::lock_guard<std::mutex> call(CallLock());
  std::lock_guard<std::mutex> hold(ObserverLock());
  gObserver = nullptr;
}

void removePTTInterruptionObserverIf(CMultiMediaEngine* engine) {
  std::lock_guard<std::mutex> call(CallLock());
  std::lock_guard<std::mutex> hold(ObserverLock());
  if (gObserver == engine) gObserver = nullptr;
}

CMultiMediaEngine* GetPTTInterruptionObserver() {
  std::lock_guard<std::mutex> hold(ObserverLock());
  return gObserver;
}

}  // namespace av
}  // namespace nskyz
