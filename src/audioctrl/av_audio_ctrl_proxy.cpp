#include "audioctrl/av_audio_ctrl_proxy.h"

#include "audioctrl/av_audio_ctrl_impl.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

AVAudioCtrlImpl* AVAudioCtrlProxy::Control() {
  return dynamic_cast<AVAudioCtrlImpl*>(util::GetAVCoreAudioCtrl());
}

int AVAudioCtrlProxy::PauseAudio() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->PauseAudio() : kErrNoAudioCtrl;
}

int AVAudioCtrlProxy::ResumeAudio() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->ResumeAudio() : kErrNoAudioCtrl;
}

void AVAudioCtrlProxy::SetHardWareDelay() {
  AVAudioCtrlImpl* control = Control();
  if (!control) return;
  KYZ_LOGE("[API]SetHardWareDelay delayinMS:%d", m_hardwareDelayMs);
  control->SetHardWareDelay(m_hardwareDelayMs);
}

int AVAudioCtrlProxy::SetHardWareDelay(int delayMs) {
  m_hardwareDelayMs = delayMs;
  SetHardWareDelay();
  return 0;
}

int AVAudioCtrlProxy::SetAudioMemberRole(int role) {
  m_memberRole = role;
  return 0;
}

int AVAudioCtrlProxy::StartRealTimeASR(AVASRChannel* channel) {
  AVAudioCtrlImpl* control = Control();
  return control ? control->StartRealTimeASR(channel) : kErrNoAudioCtrl;
}

int AVAudioCtrlProxy::StopRealTimeASR() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->StopRealTimeASR() : kErrNoAudioCtrl;
}

}  // namespace av
}  // namespace nskyz
