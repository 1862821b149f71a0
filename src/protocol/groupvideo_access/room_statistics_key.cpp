#include "protocol/groupvideo_access/room_statistics_key.h"

#include <limits>

namespace nskyz {
namespace im {
namespace groupvideo {
namespace access {

uint64_t CombinedRoomKey(uint32_t roomId, uint32_t roomInstance) {
  uint64_t scale = 10;  // 10 to the number of digits of roomInstance ("0" has one)
  for (uint32_t rest = roomInstance / 10; rest != 0; rest /= 10) scale *= 10;
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // roomId * scale + roomInstance, saturating where the decimal text no longer fits.
  if (roomId != 0 && static_cast<uint64_t>(roomId) > (kMax - roomInstance) / scale) return kMax;
  return static_cast<uint64_t>(roomId) * scale + roomInstance;
}

}  // namespace access
}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
