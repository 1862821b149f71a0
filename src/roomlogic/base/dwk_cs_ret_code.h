// dwk_cs_ret_code.h: EDWKCSRET_CODE, the result codes of the room server that the room logic acts
// on, and the codes the room logic makes itself when it reports a refusal upward.
// Threads: a plain value.
#pragma once

#include <cstdint>

enum EDWKCSRET_CODE : int32_t {
  EDWKCSRET_SUCCESS = 0,
  EDWKCSRET_REFUSED_8 = -8,
  EDWKCSRET_ROOM_DELETED = -10,  // also: a member push says this client's room was deleted
  EDWKCSRET_USER_DELETED = -11,  // also: a member push says this client was removed
  EDWKCSRET_REFUSED_12 = -12,
  EDWKCSRET_NO_CHANGE = -15,           // the member list did not change since the sequence asked about
  EDWKCSRET_SELF_ROOM_DELETED = 1000,  // a refusal after a push had deleted this client's room
};
