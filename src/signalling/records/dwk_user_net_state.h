// dwk_user_net_state.h: tagDWKUserNetState, one member's network state as push 0x2D carries it; the
// media engine averages the two figures over the members as the uplink loss and delay.
// Threads: a counted record (count 1 at creation), handed on by reference in an array.
#pragma once

#include <cstdint>

#include "transport/binary/bi_object.h"

struct tagDWKUserNetState : nskyz::av::bi_object {
  uint64_t u64Uin = 0;  // the member's tiny id
  uint16_t wUpLoss = 0;
  uint32_t dwUpDelay = 0;

 protected:
  ~tagDWKUserNetState() override = default;
};
