// av_audio_ctrl_proxy.h: the audio-control facade, held by value in the context facade, with the
// operations the context facade calls and the host's device and stream switches and queries.
// Each reaches the context's audio control (util::GetAVCoreAudioCtrl) and answers AV_ERR_CONTEXT_NOT_START
// without one (the queries false). Threads: the host's main thread (the switches answer
// AV_ERR_NOT_ON_MAIN_THREAD elsewhere).
#pragma once

#include "foundation/result/av_result_codes.h"
#include "voicemsg/av_asr_channel.h"

namespace nskyz {
namespace av {

class AVAudioCtrlImpl;

class AVAudioCtrlProxy {
 public:
  // The audio member role that may not open the microphone.
  static constexpr int kRoleAudience = 1;

  // The host's own switches: AV_ERR_NOT_ON_MAIN_THREAD off the main thread, AV_ERR_ROOM_NOT_EXIST without an
  // entered room, AV_ERR_CONTEXT_NOT_START without an audio control, kErrForbidOperator while the forbid flag
  // is set, AV_ERR_INVALID_ARGUMENT when the audience asks to open the microphone or the send stream, else
  // the audio control's result.
  int EnableAudioCaptureDevice(bool enable);
  int EnableAudioPlayDevice(bool enable);
  int EnableAudioSend(bool enable);
  int EnableAudioRecv(bool enable);
  // False without an entered room or an audio control.
  bool IsAudioCaptureDeviceEnabled();
  bool IsAudioPlayDeviceEnabled();
  bool IsAudioSendEnabled();
  bool IsAudioRecvEnabled();
  // The audio control's forbid flag; false and nothing without one.
  bool getForbidOperator();
  void setForbidOperator(bool forbid);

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
  // The checks common to the host's switches, then `apply` on the control.
  template <class Apply>
  int HostSwitch(const char* name, bool enable, bool opensMic, Apply apply);
  template <class Query>
  bool HostState(Query query);

  int m_hardwareDelayMs = 0;
  int m_memberRole = 0;
};

}  // namespace av
}  // namespace nskyz
