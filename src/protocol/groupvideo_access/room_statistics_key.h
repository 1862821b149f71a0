// room_statistics_key.h: the 64-bit room key of the quality statistics, made from the enter-room
// reply's room_id and room_instance.
// Threads: a plain function.
#pragma once

#include <cstdint>

namespace nskyz {
namespace im {
namespace groupvideo {
namespace access {

// The decimal text of roomId directly followed by that of roomInstance, read as one unsigned
// number (1234 and 56 give 123456); the statistics and their report carry this form, so pairs
// such as (12, 3) and (1, 23) share a key. A text beyond 64 bits gives UINT64_MAX, as the
// decimal reading of it would, instead of a wrapped value.
uint64_t CombinedRoomKey(uint32_t roomId, uint32_t roomInstance);

}  // namespace access
}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
