#include "session/qos/qos_clock.h"

#include <atomic>

namespace nskyz {
namespace av {

namespace {
std::atomic<TickSource::Fn> g_fn{nullptr};
std::atomic<void*> g_context{nullptr};
}  // namespace

uint32_t VJV_GetTickCount() {
  TickSource clock{g_fn.load(std::memory_order_acquire), g_context.load(std::memory_order_acquire)};
  return static_cast<uint32_t>(clock.Now());
}

void SetQosTickSource(TickSource clock) {
  g_context.store(clock.context, std::memory_order_release);
  g_fn.store(clock.fn, std::memory_order_release);
}

}  // namespace av
}  // namespace nskyz
