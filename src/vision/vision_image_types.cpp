/*
 * Looks a host format up in one table that serves the three kits, the two face kits sharing a
 * column.
 */
#include "vision/vision_image_types.h"

namespace nskyz {
namespace av {

namespace {

struct FormatRow {
  int32_t format;
  int32_t faceType;  // FaceTrackerImgType and FaceRendererImgType alike
  int32_t poseType;  // PoseTrackerImageType
};

constexpr FormatRow kFormats[] = {
    {0, 8, 0}, {1, 4, 0},  {2, 8, 0},  {3, 5, 0},  {4, 1, 0},
    {5, 0, 0}, {23, 8, 1}, {24, 8, 1}, {25, 7, 1}, {26, 6, 1},
};

}  // namespace

int32_t VisionImgFormatToType(VisionKit kit, int32_t format) {
  for (const FormatRow& row : kFormats) {
    // Format 25 gives 7 for the face kits and 1 for the pose tracker.
    if (row.format == format) return kit == VisionKit::kPoseTracker ? row.poseType : row.faceType;
  }
  // Format 5 also gives 0, so 0 alone does not mark an unknown format.
  return 0;
}

}  // namespace av
}  // namespace nskyz
