// av_vision_context.h: the context's vision operations: argument and thread checks, conversion
// between the host's records and the kits' records, and the calls into the three helpers. The
// context object owns one and its vision slots call it; the facade forwards to those slots.
// Threads: any thread. Face tracking and face rendering are refused off the thread that created
// the most recent handle of their kind; no lock is taken (the creating threads are atomics).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/result/av_result_codes.h"
#include "vision/av_vision_operations.h"

namespace nskyz {
namespace av {

class AVVisionContext : public IAVVisionOperations {
 public:
  static constexpr int kErrFaceTrackerNoHandle = 740012;
  static constexpr int kErrFaceTrackNotOnCreateThread = 740013;
  static constexpr int kErrFaceRendererNoHandle = 740021;
  static constexpr int kErrFaceRendererNotOnCreateThread = 740022;

  AVVisionContext() = default;
  ~AVVisionContext() override = default;

  int FaceTrackerCreateHandle(void** handle, const char* modelDirPath, const char* configFileName) override;
  void FaceTrackerDestroyHandle(void* handle) override;
  int FaceTrackerResetHandle(void* handle) override;
  int FaceTrackerGetParam(void* handle, _tag_ZKWFaceTrackerParam* param) override;
  int FaceTrackerSetParam(void* handle, _tag_ZKWFaceTrackerParam* param) override;
  int FaceTrackerTrackFace(void* handle, void* data, int format, int width, int height, int size3,
                           int orientation, _tag_ZKWFaceTrackerFaceInfo** faces, int* count) override;
  // Frees an array handed out by FaceTrackerTrackFace; nothing for null.
  void FaceTrackerReleaseTrackedFace(_tag_ZKWFaceTrackerFaceInfo* faces) override;
  const char* FaceTrackerGetVersion() override;
  int FaceRendererCreateHandle(void** handle) override;
  int FaceRendererLoadAsset(void* handle, const char* a, const char* b) override;
  int FaceRendererRender(void* handle, void* out, void* in, int format, int width, int height,
                         int orientation, _tag_ZKWFaceTrackerFaceInfo* faces, int count) override;
  void FaceRendererDestroyHandle(void* handle) override;
  const char* FaceRendererGetVersion() override;
  int PoseTrackerCreateHandle(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                              const char* p6, void** handle) override;
  int PoseTrackerSetRenderEngine(const char* name) override;
  int PoseTrackerTrackPose(void* handle, void* data, int format, int width, int height, int size3,
                           int orientation, _tag_ZKWPoseTrackerPoseInfo* pose) override;
  int PoseTrackerDestroyHandle(void* handle) override;

  // Whether the calling thread has this 32-bit id.
  static bool CheckOnThread(uint32_t threadId);

 private:
  std::atomic<uint32_t> m_faceTrackerThread{0};   // creator of the latest face-tracker handle
  std::atomic<uint32_t> m_faceRendererThread{0};  // creator of the latest face-renderer handle
};

}  // namespace av
}  // namespace nskyz
