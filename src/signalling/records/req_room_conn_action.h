// req_room_conn_action.h: tagReqRoomConnAction, the request to link this room with another room
// (room sharing, command 0x209).
// Threads: a plain value; the room logic fills it and the command copies it.
#pragma once

#include <cstdint>
#include <string>

struct tagReqRoomConnAction {
  int32_t nRoomId = 0;     // the other room
  uint64_t u64UserId = 0;  // the member of the other room to link with
  std::string strBuffer;   // the other room's credential: never log it
};
