// zkw_face_renderer_impl.h: the face renderer the context interface hands to the host. Its
// construction creates the kit handle and loads the asset; every call forwards, with the handle,
// to the vision operations of the context facade.
// Threads: construction makes the calling thread the face renderer's thread; RenderFace must run
// there. The operations object must outlive this one.
#pragma once

#include "kyz/izkw_vision.h"
#include "vision/av_vision_operations.h"

namespace nskyz {
namespace av {

class ZKWFaceRenderer : public IZKWFaceRenderer {
 public:
  ZKWFaceRenderer(IAVVisionOperations* operations, const char* a, const char* b);

  int Destroy() override;
  int RenderFace(void* out, void* in, IZKW_IMG_FORMAT format, int width, int height,
                 IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) override;

  void* GetHandle() const { return m_handle; }

 protected:
  ~ZKWFaceRenderer() override;

 private:
  IAVVisionOperations* const m_operations;
  void* m_handle = nullptr;
};

}  // namespace av
}  // namespace nskyz
