// zkw_pose_tracker_impl.h: the pose tracker the context interface hands to the host. Its
// construction creates the kit handle from the six model paths; every call forwards, with the
// handle, to the vision operations of the context facade.
// Threads: any thread. The operations object must outlive this one.
#pragma once

#include "kyz/izkw_vision.h"
#include "vision/av_vision_operations.h"

namespace nskyz {
namespace av {

class ZKWPoseTracker : public IZKWPoseTracker {
 public:
  ZKWPoseTracker(IAVVisionOperations* operations, const char* p1, const char* p2, const char* p3,
                 const char* p4, const char* p5, const char* p6);

  int Destroy() override;
  int SetRenderEngine(const char* name) override;
  int TrackPose(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                IZKW_IMG_ORIENTATION orientation, _tag_ZKWPoseTrackerPoseInfo* pose) override;

  void* GetHandle() const { return m_handle; }

 protected:
  ~ZKWPoseTracker() override;

 private:
  IAVVisionOperations* const m_operations;
  void* m_handle = nullptr;
};

}  // namespace av
}  // namespace nskyz
