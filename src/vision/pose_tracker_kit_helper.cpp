/*
 * Joins the pose kit's wrapper to CPoseTrackerHelper: the wrapper finds the pose, and the helper
 * then converts its angles in the kit's own array.
 */
#include "vision/pose_tracker_kit_helper.h"

#include "pose/pose_tracker_helper.h"
#include "vision/vision_image_types.h"

namespace nskyz {
namespace av {

CPoseTrackerKitHelper* CPoseTrackerKitHelper::GetInstance() {
  static CPoseTrackerKitHelper* helper = new CPoseTrackerKitHelper();
  return helper;
}

CPoseTrackerKitHelper::CPoseTrackerKitHelper() { m_wrapper.Init(); }

int32_t CPoseTrackerKitHelper::ImgFormatToType(int32_t format) {
  return VisionImgFormatToType(VisionKit::kPoseTracker, format);
}

int CPoseTrackerKitHelper::TrackPose(void* handle, void* data, int width, int height, int type,
                                     _tag_PoseTrackerPoseInfo* pose) {
  const int ret = m_wrapper.TrackPose(handle, data, width, height, type, pose);
  // A successful call may find no pose, and its angles are then left as they are.
  if (ret == 0 && pose && pose->bFound && pose->euler) {
    CPoseTrackerHelper::GetInstance()->ConvertFoundPose(pose->euler);
  }
  return ret;
}

int CPoseTrackerKitHelper::SetRenderEngine(const char* name) {
  // Bypasses the wrapper, so an engine can be chosen even when the kit is not bound.
  return CPoseTrackerHelper::GetInstance()->SetRenderEngine(name);
}

}  // namespace av
}  // namespace nskyz
