/*
 * Passes pose-tracking calls to the kit when the matching function pointer is bound and reports
 * 740030 when it is not. The loader binds nothing, so after Init alone that is the result of all
 * three operations.
 */
#include "vision/pose_tracker_wrapper.h"

namespace nskyz {
namespace av {

// Calls this class's own UnInit, since a derived part is already gone by now.
CPoseTrackerWrapper::~CPoseTrackerWrapper() { CPoseTrackerWrapper::UnInit(); }

int CPoseTrackerWrapper::LoadPoseTrackerSDK() { return kLoadFail; }

void CPoseTrackerWrapper::UnInit() {
  KYZ_LOG(LOG_LEVEL_DEBUG, "CPoseTrackerWrapper::UnInit");
  ClearEntries();
}

int CPoseTrackerWrapper::CreatePoseTracker(const char* p1, const char* p2, const char* p3, const char* p4,
                                           const char* p5, const char* p6, void** handle) {
  if (!m_entries.CreatePoseTracker) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.CreatePoseTracker(p1, p2, p3, p4, p5, p6, handle);
}

int CPoseTrackerWrapper::TrackPose(void* handle, void* data, int width, int height, int type,
                                   _tag_PoseTrackerPoseInfo* pose) {
  if (!m_entries.TrackPose) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.TrackPose(handle, data, width, height, type, pose);
}

// Unlike the face kits' destroy calls this one has a result, so the caller can see the failure.
int CPoseTrackerWrapper::DestroyPoseTracker(void* handle) {
  if (!m_entries.DestroyPoseTracker) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.DestroyPoseTracker(handle);
}

}  // namespace av
}  // namespace nskyz
