// base_request_handler.h: CBaseRequestHandler, the room-state handler an enter request runs in:
// the room logic creates one per request, attaches its processor, installs it as its state
// handler and calls Request.
// Threads: Request runs on the room logic's worker task.
#pragma once

#include "signalling/ability/dwk_ability_option.h"
#include "signalling/records/room_info.h"
#include "signalling/roomstate/i_dwk_room_request_callback.h"
#include "signalling/roomstate/room_state_handler.h"

class CBaseRequestHandler : public CRoomStateHandler {
 public:
  // Starts the enter request: true when it is under way (sent, or waiting for the connection);
  // false when it could not start, and then nothing is sent and no completion follows.
  virtual bool Request(tagRoomInfo* room, tagDWKAbilityOption* ability, IDWKRoomRequestCallback* callback,
                       int scene, long teamId, int gameAudioMode, int roomType) = 0;

 protected:
  ~CBaseRequestHandler() override = default;
};
