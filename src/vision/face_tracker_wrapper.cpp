/*
 * Forwards face-tracking calls to the kit through a table of function pointers inherited from the
 * wrapper template. The loader fills in nothing, so after Init alone the operations report 740010.
 * Each method tests just its own pointer, so a table bound in part would still serve the
 * operations it has.
 */
#include "vision/face_tracker_wrapper.h"

namespace nskyz {
namespace av {

// Named with its class because virtual dispatch in a destructor stops at this class; an override
// of UnInit in a derived class is not reached from here.
CFaceTrackerWrapper::~CFaceTrackerWrapper() { CFaceTrackerWrapper::UnInit(); }

int CFaceTrackerWrapper::LoadWOFaceTrackerSDK() { return kLoadFail; }

void CFaceTrackerWrapper::UnInit() {
  KYZ_LOG(LOG_LEVEL_DEBUG, " CFaceTrackerWrapper::UnInit");
  // Once the pointers are cleared, later calls fail the null tests and do not jump through old
  // addresses.
  ClearEntries();
}

int CFaceTrackerWrapper::CreateHandle(void** handle, const char* modelDirPath, const char* configFileName) {
  if (!m_entries.CreateHandle) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.CreateHandle(handle, modelDirPath, configFileName);
}

void CFaceTrackerWrapper::DestroyHandle(void* handle) {
  if (!m_entries.DestroyHandle) {
    NotLoaded(kLoadFailText, kLoadFail);
    return;
  }
  m_entries.DestroyHandle(handle);
}

int CFaceTrackerWrapper::ResetHandle(void* handle) {
  if (!m_entries.ResetHandle) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.ResetHandle(handle);
}

int CFaceTrackerWrapper::GetParam(void* handle, tagFaceTrackerParam* param) {
  if (!m_entries.GetParam) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.GetParam(handle, param);
}

int CFaceTrackerWrapper::SetParam(void* handle, const tagFaceTrackerParam* param) {
  if (!m_entries.SetParam) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.SetParam(handle, param);
}

int CFaceTrackerWrapper::TrackFace(void* handle, tagFaceTrackerImage image, int orientation,
                                   tagFaceTrackerTrackedFace** faces, int* count) {
  if (!m_entries.TrackFace) return NotLoaded(kLoadFailText, kLoadFail);
  return m_entries.TrackFace(handle, image, orientation, faces, count);
}

// The array came from the kit's TrackFace, so it goes back to the kit's own release function and
// must not be freed with delete or free.
void CFaceTrackerWrapper::ReleaseTrackedFace(tagFaceTrackerTrackedFace* faces) {
  if (!m_entries.ReleaseTrackedFace) {
    NotLoaded(kLoadFailText, kLoadFail);
    return;
  }
  m_entries.ReleaseTrackedFace(faces);
}

const char* CFaceTrackerWrapper::GetVersion() {
  return Version(m_entries.GetVersion, kLoadFailText, kLoadFail);
}

}  // namespace av
}  // namespace nskyz
