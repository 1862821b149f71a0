// face_renderer_helper.h: the face renderer's helper singleton over its kit wrapper.
// Threads: any thread. GetInstance builds the helper (and runs the wrapper's loader) once.
#pragma once

#include "foundation/obj/av_object.h"
#include "vision/face_renderer_wrapper.h"

namespace nskyz {
namespace av {

class CFaceRendererHelper : public AVObject {
 public:
  static CFaceRendererHelper* GetInstance();

  static int32_t ImgFormatToType(int32_t format);

  int CreateHandle(void** handle, const _tag_FaceRendererConfig* config) {
    return m_wrapper.CreateHandle(handle, config);
  }
  int LoadAsset(void* handle, const char* a, const char* b) { return m_wrapper.LoadAsset(handle, a, b); }
  int Render(void* handle, void* out, void* in, int type, int width, int height, int orientation,
             _tag_FaceRendererFaceInfo* faces, int count) {
    return m_wrapper.Render(handle, out, in, type, width, height, orientation, faces, count);
  }
  void DestroyHandle(void* handle) { m_wrapper.DestroyHandle(handle); }
  const char* GetVersion() { return m_wrapper.GetVersion(); }

  CFaceRendererWrapper* GetWrapper() { return &m_wrapper; }

 private:
  CFaceRendererHelper();
  ~CFaceRendererHelper() override = default;

  CFaceRendererWrapper m_wrapper;
};

}  // namespace av
}  // namespace nskyz
