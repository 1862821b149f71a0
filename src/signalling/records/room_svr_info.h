// room_svr_info.h: tagRoomSvrInfo, one room server of a room's server list; the room logic gives
// it to the network processor, which keeps a copy.
// Threads: a plain value.
#pragma once

#include <cstdint>

struct tagRoomSvrInfo {
  uint32_t dwIp = 0;   // IPv4 in network order, as the request channels take it; 0 is invalid
  uint16_t wPort = 0;  // 0 is invalid
  uint8_t bTcp = 0;    // non-zero: the TCP request channel; zero: the UDP request channel
};
