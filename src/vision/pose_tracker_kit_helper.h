// pose_tracker_kit_helper.h: the pose tracker's helper singleton on the kit's side: it holds the
// kit wrapper and maps image formats, and hands every found pose to CPoseTrackerHelper, which
// turns its angles into the render engine's convention.
// Threads: any thread. GetInstance builds the helper (and runs the wrapper's loader) once.
#pragma once

#include "foundation/obj/av_object.h"
#include "vision/pose_tracker_wrapper.h"

namespace nskyz {
namespace av {

class CPoseTrackerKitHelper : public AVObject {
 public:
  static CPoseTrackerKitHelper* GetInstance();

  static int32_t ImgFormatToType(int32_t format);

  int CreatePoseTracker(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        const char* p6, void** handle) {
    return m_wrapper.CreatePoseTracker(p1, p2, p3, p4, p5, p6, handle);
  }
  // The kit's call; after a success that found a pose, the 72 angles are in the engine's degrees.
  int TrackPose(void* handle, void* data, int width, int height, int type, _tag_PoseTrackerPoseInfo* pose);
  int DestroyPoseTracker(void* handle) { return m_wrapper.DestroyPoseTracker(handle); }
  int SetRenderEngine(const char* name);

  CPoseTrackerWrapper* GetWrapper() { return &m_wrapper; }

 private:
  CPoseTrackerKitHelper();
  ~CPoseTrackerKitHelper() override = default;

  CPoseTrackerWrapper m_wrapper;
};

}  // namespace av
}  // namespace nskyz
