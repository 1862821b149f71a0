// pose_tracker_helper.h: the pose tracker's helper singleton, for the part that turns a found
// pose's joint angles into the convention of the host's render engine. The render engine the host
// named ("unity", "unreal" or the default "native") holds for every later pose of every pose
// tracker, for the life of the process.
// Threads: every member may be called from any thread; the engine is a single atomic value.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class CPoseTrackerHelper : public AVObject {
 public:
  static constexpr int kJointCount = 24;
  static constexpr int kAngleCount = 3 * kJointCount;  // joint j owns angles 3j, 3j + 1, 3j + 2

  // The process-wide helper, built on first use and kept until the process ends.
  static CPoseTrackerHelper* GetInstance();

  // Logs the name; 0 after storing "unity", "unreal" or "native" (exact, case-sensitive); 1004 for
  // any other name or none, the engine in force staying.
  int32_t SetRenderEngine(const char* name);
  // The kit's kAngleCount angles of a found pose, radians in place to degrees, then rewritten for the
  // stored engine (AdapterEulerForEngine).
  void ConvertFoundPose(float* angles) const;

  // Rewrites kAngleCount angles in degrees in place for "unity" or "unreal"; any other name (or
  // null) leaves them in the kit's convention. Each joint is converted from its own three inputs.
  static void AdapterEulerForEngine(float* angles, const char* engineName);

 private:
  CPoseTrackerHelper() = default;
  ~CPoseTrackerHelper() override = default;

  std::atomic<int32_t> m_engine{0};  // index into the engine names, "native" first
};

}  // namespace av
}  // namespace nskyz
