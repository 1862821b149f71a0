// room_state.h: EDWKROOM_STATE, the state of a room logic (defined beside the network processor's
// interface, which takes it as well).
// Threads: a plain value.
#pragma once

#include "signalling/network/dwk_room_state.h"
