/*
 * Runs face tracking through the wrapper and rewrites the angles of each returned face in place,
 * in the kit's own array, so a result must be converted only once.
 */
#include "vision/face_tracker_helper.h"

#include "vision/vision_image_types.h"

namespace nskyz {
namespace av {

namespace {
// As the kit's angles have always been read: x 180, then / pi in single precision.
float ToDegrees(float radians) { return radians * 180.0f / 3.1415927f; }
}  // namespace

CFaceTrackerHelper* CFaceTrackerHelper::GetInstance() {
  static CFaceTrackerHelper* helper = new CFaceTrackerHelper();
  return helper;
}

CFaceTrackerHelper::CFaceTrackerHelper() { m_wrapper.Init(); }

int32_t CFaceTrackerHelper::ImgFormatToType(int32_t format) {
  return VisionImgFormatToType(VisionKit::kFaceTracker, format);
}

void CFaceTrackerHelper::ConvertFaceAngles(tagFaceTrackerTrackedFace* face, int orientation) {
  float* v = face->values;
  v[kFaceTrackerPitchIndex] = ToDegrees(v[kFaceTrackerPitchIndex]);
  v[kFaceTrackerYawIndex] = ToDegrees(v[kFaceTrackerYawIndex]);
  // With orientation 2, a roll of -30 degrees becomes -30 - 180 = -210, and the step below brings
  // it to 150.
  float roll = ToDegrees(v[kFaceTrackerRollIndex]) - static_cast<float>((4 - orientation) * 90);
  // One turn is enough while the kit's roll is within -180..180 and orientation within 0..4: the
  // lowest value, -540, becomes -180.
  if (roll > 180.0f) {
    roll -= 360.0f;
  } else if (roll < -180.0f) {
    roll += 360.0f;
  }
  v[kFaceTrackerRollIndex] = roll;
}

int CFaceTrackerHelper::TrackFace(void* handle, tagFaceTrackerImage image, int orientation,
                                  tagFaceTrackerTrackedFace** faces, int* count) {
  const int ret = m_wrapper.TrackFace(handle, image, orientation, faces, count);
  // After a failure the array and count may not be set, so neither is read.
  if (ret == 0 && faces && *faces && count) {
    for (int i = 0; i < *count; ++i) ConvertFaceAngles(&(*faces)[i], orientation);
  }
  return ret;
}

}  // namespace av
}  // namespace nskyz
