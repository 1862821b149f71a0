// av_audio_ctrl_proxy.h: the audio-control facade, held by value in the context facade, with the
// operations the context facade calls; the host-facing operations join it with the host interface.
// Each reaches the context's audio control (util::GetAVCoreAudioCtrl) and answers 1101 without one.
// Threads: the host's main thread.
#pragma once

#include "voicemsg/av_asr_channel.h"

namespace nskyz {
namespace av {

class AVAudioCtrlImpl;

class AVAudioCtrlProxy {
 public:
  static constexpr int kErrNoAudioCtrl = 1101;

  int PauseAudio();
  int ResumeAudio();
  // Applies the stored hardware delay to the audio control; nothing without one.
  void SetHardWareDelay();
  // Stores the delay and applies it when an audio control exists.
  int SetHardWareDelay(int delayMs);
  int GetHardWareDelay() const { return m_hardwareDelayMs; }
  // Stores the role; 0, on any thread.
  int SetAudioMemberRole(int role);
  int GetAudioMemberRole() const { return m_memberRole; }
  int StartRealTimeASR(AVASRChannel* channel);
  int StopRealTimeASR();

 private:
  static AVAudioCtrlImpl* Control();

  int m_hardwareDelayMs = 0;
  int m_memberRole = 0;
};

}  // namespace av
}  // namespace nskyz
