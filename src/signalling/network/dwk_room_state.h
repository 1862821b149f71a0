// dwk_room_state.h: EDWKROOM_STATE, where a room logic stands with its room: what the room logic
// keeps and what it tells its network processor (SetUDTRoomState).
// Threads: a plain value.
#pragma once

enum EDWKROOM_STATE : int {
  EDWKROOM_STATE_IDLE = 0,
  EDWKROOM_STATE_REQUESTING = 1,
  // 2 is never used.
  EDWKROOM_STATE_IN_ROOM = 3,
  EDWKROOM_STATE_QUITTING = 4,
};
