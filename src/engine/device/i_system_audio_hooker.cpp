#include "engine/device/i_system_audio_hooker.h"

#include <atomic>

namespace PX {

namespace {
std::atomic<ISystemAudioHooker::Factory> g_hookerFactory{nullptr};
}  // namespace

ISystemAudioHooker* ISystemAudioHooker::Instance() {
  const Factory factory = g_hookerFactory.load(std::memory_order_acquire);
  return factory ? factory() : nullptr;
}

void ISystemAudioHooker::RegisterInstance(Factory factory) {
  g_hookerFactory.store(factory, std::memory_order_release);
}

}  // namespace PX
