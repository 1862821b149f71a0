#include "vision/zkw_pose_tracker_impl.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

ZKWPoseTracker::ZKWPoseTracker(IAVVisionOperations* operations, const char* p1, const char* p2,
                               const char* p3, const char* p4, const char* p5, const char* p6)
    : m_operations(operations) {
  const int ret = m_operations->PoseTrackerCreateHandle(p1, p2, p3, p4, p5, p6, &m_handle);
  KYZ_LOGI("ZKWPoseTracker::PoseTrackerCreateHandle ret = %d", ret);
}

ZKWPoseTracker::~ZKWPoseTracker() {
  m_operations->PoseTrackerDestroyHandle(m_handle);
  m_handle = nullptr;
}

int ZKWPoseTracker::Destroy() {
  m_operations->PoseTrackerDestroyHandle(m_handle);
  m_handle = nullptr;
  delete this;
  return 0;
}

int ZKWPoseTracker::SetRenderEngine(const char* name) {
  return m_operations->PoseTrackerSetRenderEngine(name);
}

int ZKWPoseTracker::TrackPose(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                              IZKW_IMG_ORIENTATION orientation, _tag_ZKWPoseTrackerPoseInfo* pose) {
  return m_operations->PoseTrackerTrackPose(m_handle, data, format, width, height, size3, orientation, pose);
}

}  // namespace av
}  // namespace nskyz
