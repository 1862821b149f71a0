// dwk_room_state.h: EDWKROOM_STATE, the state of a room logic: idle, requesting (entering), in the
// room or quitting. The value 2 is never used. It lives beside the processor interface, which takes
// it (SetUDTRoomState); the room-state handlers above use the same enumeration.
// Threads: a plain value.
#pragma once

enum EDWKROOM_STATE : unsigned {
  EDWKROOM_NONE = 0,
  EDWKROOM_REQUESTING = 1,
  EDWKROOM_IN_ROOM = 3,
  EDWKROOM_QUITTING = 4,
};
