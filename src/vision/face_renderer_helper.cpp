/*
 * Builds the face renderer's helper on first use and maps host formats through the table shared by
 * the kits.
 */
#include "vision/face_renderer_helper.h"

#include "vision/vision_image_types.h"

namespace nskyz {
namespace av {

CFaceRendererHelper* CFaceRendererHelper::GetInstance() {
  // Not deleted at exit, so late callers still find it.
  static CFaceRendererHelper* helper = new CFaceRendererHelper();
  return helper;
}

CFaceRendererHelper::CFaceRendererHelper() { m_wrapper.Init(); }

int32_t CFaceRendererHelper::ImgFormatToType(int32_t format) {
  return VisionImgFormatToType(VisionKit::kFaceRenderer, format);
}

}  // namespace av
}  // namespace nskyz
