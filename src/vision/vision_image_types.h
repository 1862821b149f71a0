// vision_image_types.h: the kits' image types for the host's image formats. The tables are
// constant; a format missing from them maps to 0.
// Threads: any thread.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

enum class VisionKit { kFaceTracker, kFaceRenderer, kPoseTracker };

int32_t VisionImgFormatToType(VisionKit kit, int32_t format);

}  // namespace av
}  // namespace nskyz
