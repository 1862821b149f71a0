/*
 * Publishes one context-services pointer through an atomic, so any thread can read it without a
 * lock; ownership stays outside.
 */
#include "room/multi/av_room_context_services.h"

#include <atomic>

namespace nskyz {
namespace av {

namespace {
std::atomic<IAVRoomContextServices*> g_services{nullptr};
}

void SetAVRoomContextServices(IAVRoomContextServices* services) { g_services.store(services); }
IAVRoomContextServices* GetAVRoomContextServices() { return g_services.load(); }

}  // namespace av
}  // namespace nskyz
