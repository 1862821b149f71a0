// av_audio_recording_impl.h: the local recording singleton. No recording task can run yet; the
// context's teardowns are counted.
// Threads: the host's main thread.
#pragma once

#include <atomic>

namespace nskyz {
namespace av {

class AVAudioRecordingImpl {
 public:
  static AVAudioRecordingImpl* CreateInstance();
  // Tears down the recording task, when one exists.
  static void DestroyRecordingTask();
  static int DestroyCount();

 private:
  AVAudioRecordingImpl() = default;

  static std::atomic<int> s_destroys;
};

}  // namespace av
}  // namespace nskyz
