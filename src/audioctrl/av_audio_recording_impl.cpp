#include "audioctrl/av_audio_recording_impl.h"

namespace nskyz {
namespace av {

std::atomic<int> AVAudioRecordingImpl::s_destroys{0};

AVAudioRecordingImpl* AVAudioRecordingImpl::CreateInstance() {
  static AVAudioRecordingImpl* instance = new AVAudioRecordingImpl();  // lives until unload
  return instance;
}

void AVAudioRecordingImpl::DestroyRecordingTask() { s_destroys.fetch_add(1, std::memory_order_acq_rel); }

int AVAudioRecordingImpl::DestroyCount() { return s_destroys.load(std::memory_order_acquire); }

}  // namespace av
}  // namespace nskyz
