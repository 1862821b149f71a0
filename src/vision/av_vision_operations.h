// av_vision_operations.h: the vision operations as the public vision objects call them. The
// context facade implements them by forwarding to the context, whose vision part is
// AVVisionContext; the order is the facade's.
// Threads: see AVVisionContext.
#pragma once

#include "kyz/izkw_vision.h"

namespace nskyz {
namespace av {

class IAVVisionOperations {
 public:
  virtual int FaceTrackerCreateHandle(void** handle, const char* modelDirPath,
                                      const char* configFileName) = 0;
  virtual void FaceTrackerDestroyHandle(void* handle) = 0;
  virtual int FaceTrackerResetHandle(void* handle) = 0;
  virtual int FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) = 0;
  virtual int FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) = 0;
  virtual int FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height, int size3,
                                   int orientation, _tag_ZKWFaceTrackerFaceInfo** faces, int* count) = 0;
  virtual void FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) = 0;
  virtual const char* FaceTrackerGetVersion() = 0;
  virtual int FaceRendererCreateHandle(void** handle) = 0;
  virtual int FaceRendererLoadAsset(void* handle, const char* a, const char* b) = 0;
  virtual int FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                                 int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) = 0;
  virtual void FaceRendererDestroyHandle(void* handle) = 0;
  virtual const char* FaceRendererGetVersion() = 0;
  virtual int PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,
                                      const char* p5, const char* p6, void** handle) = 0;
  virtual int PoseTrackerSetRenderEngine(const char* name) = 0;
  virtual int PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height, int size3,
                                   int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) = 0;
  virtual int PoseTrackerDestroyHandle(void* handle) = 0;

 protected:
  virtual ~IAVVisionOperations() = default;
};

}  // namespace av
}  // namespace nskyz
