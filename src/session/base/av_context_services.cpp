/*
 * Holds one process-wide pointer to the installed context services and forwards parameter reads
 * and room events through it. Each helper loads the pointer once, then tests and uses that same
 * copy, so a concurrent removal cannot turn it null between test and call.
 */
#include "session/base/av_context_services.h"

#include <atomic>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {
std::atomic<IAVContextServices*> g_services{nullptr};
}  // namespace

void SetAVContextServices(IAVContextServices* services) {
  g_services.store(services, std::memory_order_release);
}

IAVContextServices* GetAVContextServices() { return g_services.load(std::memory_order_acquire); }

std::string GetContextParameter(const std::string& key) {
  IAVContextServices* s = GetAVContextServices();
  return s ? s->GetParameter(key) : std::string();
}

std::string GetContextParameterStorage(const std::string& key) {
  IAVContextServices* s = GetAVContextServices();
  return s ? s->GetParameterStorage(key) : std::string();
}

void PostContextRoomEvent(int eventId, int code) {
  IAVContextServices* s = GetAVContextServices();
  if (!s) {
    KYZ_LOGE("room event %d code %d dropped: no context", eventId, code);
    return;
  }
  s->OnRoomEvent(eventId, code, nullptr);
}

}  // namespace av
}  // namespace nskyz
