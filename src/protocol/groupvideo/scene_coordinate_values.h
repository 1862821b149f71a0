// scene_coordinate_values.h: the "no position" form of SceneCoordinate.
// Threads: plain functions over messages owned by the caller.
#pragma once

#include <cstdint>

#include "protocol/groupvideo/groupvideo_messages.h"

namespace nskyz {
namespace im {
namespace groupvideo {

// All three coordinates at this value: the sender has no position.
constexpr int32_t kSceneCoordinateNone = 2147483647;

inline bool IsNoScenePosition(const SceneCoordinate& c) {
  return c.x() == kSceneCoordinateNone && c.y() == kSceneCoordinateNone && c.z() == kSceneCoordinateNone;
}

}  // namespace groupvideo
}  // namespace im
}  // namespace nskyz
