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

  KYZ_AV_VISION_OPERATIONS_OVERRIDE

  // Whether the calling thread has this 32-bit id.
  static bool CheckOnThread(uint32_t threadId);

 private:
  std::atomic<uint32_t> m_faceTrackerThread{0};   // creator of the latest face-tracker handle
  std::atomic<uint32_t> m_faceRendererThread{0};  // creator of the latest face-renderer handle
};

}  // namespace av
}  // namespace nskyz
