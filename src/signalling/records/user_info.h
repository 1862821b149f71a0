// user_info.h: tagUserInfo, one entry of the member lists that pushes and the member fetch carry.
// Threads: a plain value owned by the record that holds the list.
#pragma once

#include <cstdint>

struct tagUserInfo {
  uint64_t u64Uin = 0;       // the member's tiny id
  uint8_t cFlag = 0;         // media state, as tagDWKUserInfo::cFlag
  uint8_t cFlag2 = 0;        // second state byte
  uint16_t wUpdateKind = 0;  // kind of change (EDWKUSER_UPDATE_*) of a member push; 0 elsewhere
  uint32_t uConnUser = 0;    // linked room; 0 for this room's members
};
