#include "engine/device/audio_unit_generic.h"

#include <atomic>

namespace PX {

namespace {
std::atomic<AudioUnitGeneric::Factory> g_unitFactory{nullptr};
}  // namespace

AudioUnitGeneric* AudioUnitGeneric::SharedInstance() {
  const Factory factory = g_unitFactory.load(std::memory_order_acquire);
  return factory ? factory() : nullptr;
}

void AudioUnitGeneric::RegisterSharedInstance(Factory factory) {
  g_unitFactory.store(factory, std::memory_order_release);
}

}  // namespace PX
