// av_context_session.h: what the context asks of the room session beyond its interface: its room
// logic and its 3D spatializer. Kept apart because the session's own header and the room's headers
// do not build in one translation unit.
// Threads: the host's main thread, as the context's queries.
#pragma once

#include <string>

#include "roomlogic/sdk/dwk_sdk.h"
#include "signalling/roomstate/i_core_room_logic.h"

namespace nskyz {
namespace av {

// The session's room logic with a reference; false for a null session or one without a room logic.
bool GetSessionRoomLogic(IDWKSession* session, IDWKRoomLogic** out);
// The session's InitSpatializer(enable, path); `noSession` for a null session.
int InitSessionSpatializer(IDWKSession* session, bool enable, const std::string& path, int noSession);

}  // namespace av
}  // namespace nskyz
