// pose_tracker_wrapper.h: the pose-tracking kit's entry points. Each operation calls its entry
// point when bound and otherwise logs the load failure and answers 740030.
// Threads: any thread; see CVisionKitWrapper for the table.
#pragma once

#include "vision/vision_kit_records.h"
#include "vision/vision_kit_wrapper.h"

namespace nskyz {
namespace av {

class CPoseTrackerWrapper : public CVisionKitWrapper<PoseTrackerEntryPoints> {
 public:
  static constexpr int kLoadFail = 740030;
  static constexpr const char* kLoadFailText = "ERROR. AV_ERR_POSE_DETECTOR_LOAD_FAIL.";

  CPoseTrackerWrapper() = default;
  virtual ~CPoseTrackerWrapper();

  // The kit is outside the library and nothing is bound: always kLoadFail.
  virtual int LoadPoseTrackerSDK();
  virtual void UnInit();
  int Init() { return LoadPoseTrackerSDK(); }

  int CreatePoseTracker(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        const char* p6, void** handle);
  int TrackPose(void* handle, void* data, int width, int height, int type, _tag_PoseTrackerPoseInfo* pose);
  int DestroyPoseTracker(void* handle);
};

}  // namespace av
}  // namespace nskyz
