// face_renderer_wrapper.h: the face-rendering kit's entry points. Each operation calls its entry
// point when bound and otherwise logs the load failure and answers 740020 ("unKnown" for the
// version; nothing for the two operations without a result). Creating a handle first hands the
// kit the library's log callback.
// Threads: any thread; see CVisionKitWrapper for the table.
#pragma once

#include "vision/vision_kit_records.h"
#include "vision/vision_kit_wrapper.h"

namespace nskyz {
namespace av {

class CFaceRendererWrapper : public CVisionKitWrapper<FaceRendererEntryPoints> {
 public:
  static constexpr int kLoadFail = 740020;
  static constexpr const char* kLoadFailText = "ERROR. AV_ERR_FACE_RENDERER_LOAD_FAIL.";
  static constexpr int kKitLogLevel = 4;

  CFaceRendererWrapper() = default;
  virtual ~CFaceRendererWrapper();

  // The kit is outside the library and nothing is bound: always kLoadFail.
  virtual int LoadFaceRendererSDK();
  virtual void UnInit();
  int Init() { return LoadFaceRendererSDK(); }

  void SetLogCallback(FaceRendererLogCallback callback, int level);
  const char* GetVersion();
  int CreateHandle(void** handle, const _tag_FaceRendererConfig* config);
  int LoadAsset(void* handle, const char* a, const char* b);
  int Render(void* handle, void* out, void* in, int type, int width, int height, int orientation,
             _tag_FaceRendererFaceInfo* faces, int count);
  void DestroyHandle(void* handle);

  // The kit's log lines, written as "FACE # <text>".
  static void logCallback(const char* text);
};

}  // namespace av
}  // namespace nskyz
