#include "vision/zkw_face_tracker_impl.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

ZKWFaceTracker::ZKWFaceTracker(IAVVisionOperations* operations, const char* modelDirPath,
                               const char* configFileName)
    : m_operations(operations) {
  const int ret = m_operations->FaceTrackerCreateHandle(&m_handle, modelDirPath, configFileName);
  KYZ_LOGI("ZKWFaceTracker::FaceTrackerCreateHandle ret = %d", ret);
  KYZ_LOGI("ZKWFaceTracker::FaceTrackerGetVersion version = %s", m_operations->FaceTrackerGetVersion());
}

ZKWFaceTracker::~ZKWFaceTracker() {
  m_operations->FaceTrackerDestroyHandle(m_handle);
  m_handle = nullptr;
}

int ZKWFaceTracker::Destroy() {
  m_operations->FaceTrackerDestroyHandle(m_handle);
  m_handle = nullptr;
  delete this;
  return 0;
}

int ZKWFaceTracker::Reset() { return m_operations->FaceTrackerResetHandle(m_handle); }

int ZKWFaceTracker::GetParam(_tag_ZKWFaceTrackerParam* param) {
  return m_operations->FaceTrackerGetParam(m_handle, param);
}

int ZKWFaceTracker::SetParam(_tag_ZKWFaceTrackerParam* param) {
  return m_operations->FaceTrackerSetParam(m_handle, param);
}

int ZKWFaceTracker::TrackFace(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                              IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo** faces,
                              int* count) {
  return m_operations->FaceTrackerTrackFace(m_handle, data, format, width, height, size3, orientation, faces,
                                            count);
}

void ZKWFaceTracker::ReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) {
  m_operations->FaceTrackerReleaseTrackedFace(faces);
}

}  // namespace av
}  // namespace nskyz
