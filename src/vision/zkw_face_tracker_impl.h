// zkw_face_tracker_impl.h: the face tracker the context interface hands to the host. It holds one
// kit handle from its construction to Destroy or its destructor and forwards every call, with the
// handle, to the vision operations of the context facade.
// Threads: construction creates the handle and makes the calling thread the face tracker's
// thread; TrackFace must run there. The operations object must outlive this one.
#pragma once

#include "kyz/izkw_vision.h"
#include "vision/av_vision_operations.h"

namespace nskyz {
namespace av {

class ZKWFaceTracker : public IZKWFaceTracker {
 public:
  ZKWFaceTracker(IAVVisionOperations* operations, const char* modelDirPath, const char* configFileName);

  int Destroy() override;
  int Reset() override;
  int GetParam(_tag_ZKWFaceTrackerParam* param) override;
  int SetParam(_tag_ZKWFaceTrackerParam* param) override;
  int TrackFace(void* data, IZKW_IMG_FORMAT format, int width, int height, int size3,
                IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo** faces, int* count) override;
  void ReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) override;

  void* GetHandle() const { return m_handle; }

 protected:
  ~ZKWFaceTracker() override;

 private:
  IAVVisionOperations* const m_operations;
  void* m_handle = nullptr;
};

}  // namespace av
}  // namespace nskyz
