// av_context_session.h: what the context asks of the room session beyond its interface: its room
// logic and its 3D spatializer. Kept apart because the session's own header and the room's headers
// do not build in one translation unit.
// Threads: the host's main thread, as the context's queries.
#pragma once

#include <cstdint>
#include <string>

#include "roomlogic/sdk/dwk_sdk.h"
#include "signalling/commands/cs0x387_0x388.h"
#include "signalling/roomstate/i_core_room_logic.h"

namespace nskyz {
namespace av {

// The session's room logic with a reference; false for a null session or one without a room logic.
bool GetSessionRoomLogic(IDWKSession* session, IDWKRoomLogic** out);
// The session's InitSpatializer(enable, path); `noSession` for a null session.
int InitSessionSpatializer(IDWKSession* session, bool enable, const std::string& path, int noSession);

}  // namespace av
}  // namespace nskyz

// ---- The room road's calls into the session (av_context_session.cpp) ----
namespace nskyz {
namespace av {

// A new room session from the room SDK with `sink`; false when none could be made.
bool CreateContextSession(IDWKSessionSink* sink, IDWKSession** out);
// Ends what the session still runs for its room (the room left, the audio closed) before release.
void CloseContextSession(IDWKSession* session);
// The room logic's range settings: the mode (when `setMode`) and the stored team id.
void SetSessionRangeAudio(IDWKSession* session, bool setMode, int mode, int teamId);
// A team change: -1 without a room logic, 0 refused, 1 sent.
int ChangeSessionTeamID(IDWKSession* session, int teamId, IDWKChangeTeamIDCallBack* callback);
// The room logic's state (-1 without one).
int SessionRoomLogicState(IDWKSession* session);
// What the session's room logic tells of the room for the node report.
struct SessionRoomFigures {
  uint64_t exSdkRoomId = 0;  // the room's 64-bit id in the service
  uint32_t accType = 0;
  bool udtEnabled = false;  // reliable UDP runs in either direction
  bool inRoom = false;
};
// False (and `out` untouched) without a room logic.
bool GetSessionRoomFigures(IDWKSession* session, SessionRoomFigures* out);

}  // namespace av
}  // namespace nskyz
