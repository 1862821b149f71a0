// av_context_room_record.h: how the context writes the room description of the node report: the
// application's room id as a number and the room servers as one text.
// Threads: reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "room/info/av_room_multi_info.h"

namespace nskyz {
namespace av {

// The relation id read as a decimal 32-bit number; any other text (empty, signed, too large, not
// digits) gives its string hash.
uint32_t AppRoomIdOf(const std::string& relationId);
// One "address,port,tcp,second flag;" group per server, in list order.
std::string ServerConnInfoText(const std::vector<RoomServerInfo>& servers);

}  // namespace av
}  // namespace nskyz
