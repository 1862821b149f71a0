// av_audio_ctrl_impl.h: the context's audio control, made when the context starts and dropped when
// it stops. Without a room session behind it yet it holds the settings the facade gives (hardware
// delay, pause state, the recognition channel fed with the microphone) and answers the room's
// questions as a control without an audio logic.
// Threads: the host's main thread; m_lock guards the fields, which other threads may read.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "foundation/obj/av_scope_ptr.h"
#include "room/av_core_audio_ctrl.h"
#include "voicemsg/av_asr_channel.h"

namespace nskyz {
namespace av {

class AVAudioCtrlImpl : public AVCoreAudioCtrl {
 public:
  // False when `out` is null; otherwise a new control with one reference in `out` (and, without a
  // further reference, in `impl` when given).
  static bool CreateInstance(AVCoreAudioCtrl** out, AVAudioCtrlImpl** impl);
  // Controls alive in the process (tests).
  static int LiveCount();

  bool IsAudioSendEnabled() override;
  int StartChorusVocalAccompaniment(const std::string& tinyIdText) override;
  int StopChorusVocalAccompaniment() override;

  int PauseAudio();
  int ResumeAudio();
  bool IsPaused();
  void SetHardWareDelay(int delayMs);
  int GetHardWareDelay();
  int StartRealTimeASR(AVASRChannel* channel);
  int StopRealTimeASR();
  bool FeedsRealTimeASR();

 protected:
  AVAudioCtrlImpl();
  ~AVAudioCtrlImpl() override;

 private:
  static std::atomic<int> s_live;

  std::mutex m_lock;  // guards the fields below
  bool m_paused = false;
  int m_hardwareDelayMs = 0;
  AVScopePtr<AVASRChannel> m_asr;
};

}  // namespace av
}  // namespace nskyz
