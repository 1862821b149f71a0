// face_tracker_wrapper.h: the face-tracking kit's entry points. Each operation calls its entry
// point when bound and otherwise logs the load failure and answers 740010 ("unKnown" for the
// version; nothing for the two operations without a result).
// Threads: any thread; see CVisionKitWrapper for the table.
#pragma once

#include "vision/vision_kit_records.h"
#include "vision/vision_kit_wrapper.h"

namespace nskyz {
namespace av {

class CFaceTrackerWrapper : public CVisionKitWrapper<FaceTrackerEntryPoints> {
 public:
  static constexpr int kLoadFail = 740010;
  static constexpr const char* kLoadFailText = "ERROR. AV_ERR_FACE_TRACKER_LOAD_FAIL.";

  CFaceTrackerWrapper() = default;
  virtual ~CFaceTrackerWrapper();

  // The kit is outside the library and nothing is bound: always kLoadFail.
  virtual int LoadWOFaceTrackerSDK();
  // Clears every entry point.
  virtual void UnInit();
  int Init() { return LoadWOFaceTrackerSDK(); }

  int CreateHandle(void** handle, const char* modelDirPath, const char* configFileName);
  void DestroyHandle(void* handle);
  int ResetHandle(void* handle);
  int GetParam(void* handle, tagFaceTrackerParam* param);
  int SetParam(void* handle, const tagFaceTrackerParam* param);
  int TrackFace(void* handle, tagFaceTrackerImage image, int orientation, tagFaceTrackerTrackedFace** faces,
                int* count);
  void ReleaseTrackedFace(tagFaceTrackerTrackedFace* faces);
  const char* GetVersion();
};

}  // namespace av
}  // namespace nskyz
