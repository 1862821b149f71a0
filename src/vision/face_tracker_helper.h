// face_tracker_helper.h: the face tracker's helper singleton over its kit wrapper: maps image
// formats and turns the kit's head angles into the host's degrees.
// Threads: any thread. GetInstance builds the helper (and runs the wrapper's loader) once.
#pragma once

#include "foundation/obj/av_object.h"
#include "vision/face_tracker_wrapper.h"

namespace nskyz {
namespace av {

class CFaceTrackerHelper : public AVObject {
 public:
  static CFaceTrackerHelper* GetInstance();

  static int32_t ImgFormatToType(int32_t format);
  // The kit's angles of one face to degrees, the in-plane one corrected by (4 - orientation) x 90
  // and brought into -180..180 once.
  static void ConvertFaceAngles(tagFaceTrackerTrackedFace* face, int orientation);

  int CreateHandle(void** handle, const char* modelDirPath, const char* configFileName) {
    return m_wrapper.CreateHandle(handle, modelDirPath, configFileName);
  }
  void DestroyHandle(void* handle) { m_wrapper.DestroyHandle(handle); }
  int ResetHandle(void* handle) { return m_wrapper.ResetHandle(handle); }
  int GetParam(void* handle, tagFaceTrackerParam* param) { return m_wrapper.GetParam(handle, param); }
  int SetParam(void* handle, const tagFaceTrackerParam* param) { return m_wrapper.SetParam(handle, param); }
  // The kit's call; on success every returned face has its angles converted.
  int TrackFace(void* handle, tagFaceTrackerImage image, int orientation, tagFaceTrackerTrackedFace** faces,
                int* count);
  void ReleaseTrackedFace(tagFaceTrackerTrackedFace* faces) { m_wrapper.ReleaseTrackedFace(faces); }
  const char* GetVersion() { return m_wrapper.GetVersion(); }

  CFaceTrackerWrapper* GetWrapper() { return &m_wrapper; }

 private:
  CFaceTrackerHelper();
  ~CFaceTrackerHelper() override = default;

  CFaceTrackerWrapper m_wrapper;
};

}  // namespace av
}  // namespace nskyz
