// av_vision_operations.h: the vision operations as the public vision objects call them. The
// context facade implements them by forwarding to the context, whose vision part is
// AVVisionContext; the order is the facade's.
// Threads: see AVVisionContext.
#pragma once

#include "kyz/izkw_vision.h"

namespace nskyz {
namespace av {

// The operations are pure virtual, so adding one means adding it to
// KYZ_AV_VISION_OPERATIONS_OVERRIDE as well: without that the classes using the macro stay
// abstract, and a signature that no longer matches fails to compile on its override. Handles are
// plain void pointers, so the compiler cannot catch a handle of one kind passed to an operation of
// another.
class IAVVisionOperations {
 public:
  // The calling thread matters: a later create moves face tracking to its own thread, even for
  // handles made earlier.
  virtual int FaceTrackerCreateHandle(void** handle, const char* modelDirPath,
                                      const char* configFileName) = 0;
  virtual void FaceTrackerDestroyHandle(void* handle) = 0;
  virtual int FaceTrackerResetHandle(void* handle) = 0;
  virtual int FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) = 0;
  // The wrapper takes the same record as const, so the values go one way, from the caller to the
  // kit.
  virtual int FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) = 0;
  // Orientation also corrects the in-plane angle: the helper subtracts (4 - orientation) x 90
  // degrees, which is 90 for orientation 3 and nothing for 4.
  virtual int FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height, int size3,
                                   int orientation, _tag_ZKWFaceTrackerFaceInfo** faces, int* count) = 0;
  // Frees an array handed out by FaceTrackerTrackFace; nothing for null.
  virtual void FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) = 0;
  virtual const char* FaceTrackerGetVersion() = 0;
  virtual int FaceRendererCreateHandle(void** handle) = 0;
  virtual int FaceRendererLoadAsset(void* handle, const char* a, const char* b) = 0;
  // Takes face records of the type that tracking hands out. The kit's own record is 408 bytes, 192
  // lead bytes before the 216 of the host's face, so this array has to be rebuilt for the kit, not
  // passed through.
  virtual int FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                                 int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) = 0;
  virtual void FaceRendererDestroyHandle(void* handle) = 0;
  virtual const char* FaceRendererGetVersion() = 0;
  virtual int PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,
                                      const char* p5, const char* p6, void** handle) = 0;
  // Takes no handle: the name goes to CPoseTrackerHelper, which converts the angles, and not to
  // the kit.
  virtual int PoseTrackerSetRenderEngine(const char* name) = 0;
  // A zero result from the kit does not mean a pose was found: its record says so separately in
  // bFound, and only a found pose has its angles converted. The kit's call has no parameter for
  // size3 or orientation.
  virtual int PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height, int size3,
                                   int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) = 0;
  virtual int PoseTrackerDestroyHandle(void* handle) = 0;

 protected:
  // Protected, so code that holds only this interface cannot delete the object through it;
  // AVVisionContext makes its own destructor public for its owner.
  virtual ~IAVVisionOperations() = default;
};

}  // namespace av
}  // namespace nskyz

// The overriders of every operation, declared at once by the classes that implement them all (the
// context, its facade and the vision context), so that the list is written once beside the
// interface.
#define KYZ_AV_VISION_OPERATIONS_OVERRIDE                                                                    \
  int FaceTrackerCreateHandle(void** handle, const char* modelDirPath, const char* configFileName) override; \
  void FaceTrackerDestroyHandle(void* handle) override;                                                      \
  int FaceTrackerResetHandle(void* handle) override;                                                         \
  int FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) override;                           \
  int FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) override;                           \
  int FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height, int size3,           \
                           int orientation, _tag_ZKWFaceTrackerFaceInfo** faces, int* count) override;       \
  void FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) override;                           \
  const char* FaceTrackerGetVersion() override;                                                              \
  int FaceRendererCreateHandle(void** handle) override;                                                      \
  int FaceRendererLoadAsset(void* handle, const char* a, const char* b) override;                            \
  int FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,               \
                         int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) override;           \
  void FaceRendererDestroyHandle(void* handle) override;                                                     \
  const char* FaceRendererGetVersion() override;                                                             \
  int PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4,                \
                              const char* p5, const char* p6, void** handle) override;                       \
  int PoseTrackerSetRenderEngine(const char* name) override;                                                 \
  int PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height, int size3,           \
                           int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) override;                     \
  int PoseTrackerDestroyHandle(void* handle) override;
