#include "vision/zkw_face_renderer_impl.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

ZKWFaceRenderer::ZKWFaceRenderer(IAVVisionOperations* operations, const char* a, const char* b)
    : m_operations(operations) {
  int ret = m_operations->FaceRendererCreateHandle(&m_handle);
  KYZ_LOGI("ZKWFaceRenderer::FaceRendererCreateHandle ret = %d", ret);
  ret = m_operations->FaceRendererLoadAsset(m_handle, a, b);
  KYZ_LOGI("ZKWFaceRenderer::FaceRendererLoadAsset ret = %d", ret);
  KYZ_LOGI("ZKWFaceRenderer::FaceRendererGetVersion version = %s", m_operations->FaceRendererGetVersion());
}

ZKWFaceRenderer::~ZKWFaceRenderer() {
  m_operations->FaceRendererDestroyHandle(m_handle);
  m_handle = nullptr;
}

int ZKWFaceRenderer::Destroy() {
  m_operations->FaceRendererDestroyHandle(m_handle);
  m_handle = nullptr;
  delete this;
  return 0;
}

int ZKWFaceRenderer::RenderFace(void* out, void* in, IZKW_IMG_FORMAT format, int width, int height,
                                IZKW_IMG_ORIENTATION orientation, _tag_ZKWFaceTrackerFaceInfo* faces,
                                int count) {
  return m_operations->FaceRendererRender(m_handle, out, in, format, width, height, orientation, faces,
                                          count);
}

}  // namespace av
}  // namespace nskyz
