#include "audioctrl/av_audio_ctrl_proxy.h"

#include "audioctrl/av_audio_ctrl_impl.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "room/av_room_types.h"

namespace nskyz {
namespace av {

AVAudioCtrlImpl* AVAudioCtrlProxy::Control() {
  return dynamic_cast<AVAudioCtrlImpl*>(util::GetAVCoreAudioCtrl());
}

template <class Apply>
int AVAudioCtrlProxy::HostSwitch(const char* name, bool enable, bool opensMic, Apply apply) {
  KYZ_LOGI("[API]%s enable=%d", name, enable ? 1 : 0);
  int result = AV_OK;
  AVAudioCtrlImpl* control = nullptr;
  if (!util::IsOnMainThreadNow()) {
    result = AV_ERR_NOT_ON_MAIN_THREAD;
  } else if (!util::IsAVCoreRoomMultiEntered()) {
    result = AV_ERR_ROOM_NOT_EXIST;
  } else if (!(control = Control())) {
    result = AV_ERR_CONTEXT_NOT_START;
  } else if (control->getForbidOperator()) {
    KYZ_LOGE("%s refused: operations are forbidden", name);
    result = AVCoreAudioCtrl::kErrForbidOperator;
  } else if (enable && opensMic && m_memberRole == kRoleAudience) {
    KYZ_LOGE("IZKW_AUDIO_MEMBER_ROLE_AUDIENCE can not open mic");
    result = AV_ERR_INVALID_ARGUMENT;
  } else {
    result = apply(control);
  }
  KYZ_LOGI("[API]ret=%d", result);
  return result;
}

template <class Query>
bool AVAudioCtrlProxy::HostState(Query query) {
  AVAudioCtrlImpl* control = util::IsAVCoreRoomMultiEntered() ? Control() : nullptr;
  return control && query(control);
}

int AVAudioCtrlProxy::EnableAudioCaptureDevice(bool enable) {
  return HostSwitch("EnableAudioCaptureDevice", enable, true,
                    [enable](AVAudioCtrlImpl* c) { return c->EnableAudioCaptureDevice(enable); });
}

int AVAudioCtrlProxy::EnableAudioPlayDevice(bool enable) {
  return HostSwitch("EnableAudioPlayDevice", enable, false,
                    [enable](AVAudioCtrlImpl* c) { return c->EnableAudioPlayDevice(enable); });
}

int AVAudioCtrlProxy::EnableAudioSend(bool enable) {
  return HostSwitch("EnableAudioSend", enable, true,
                    [enable](AVAudioCtrlImpl* c) { return c->EnableAudioSend(enable); });
}

int AVAudioCtrlProxy::EnableAudioRecv(bool enable) {
  return HostSwitch("EnableAudioRecv", enable, false,
                    [enable](AVAudioCtrlImpl* c) { return c->EnableAudioRecv(enable); });
}

bool AVAudioCtrlProxy::IsAudioCaptureDeviceEnabled() {
  return HostState([](AVAudioCtrlImpl* c) { return c->IsAudioCaptureDeviceEnabled(); });
}

bool AVAudioCtrlProxy::IsAudioPlayDeviceEnabled() {
  return HostState([](AVAudioCtrlImpl* c) { return c->IsAudioPlayDeviceEnabled(); });
}

bool AVAudioCtrlProxy::IsAudioSendEnabled() {
  return HostState([](AVAudioCtrlImpl* c) { return c->IsAudioSendEnabled(); });
}

bool AVAudioCtrlProxy::IsAudioRecvEnabled() {
  return HostState([](AVAudioCtrlImpl* c) { return c->IsAudioRecvEnabled(); });
}

bool AVAudioCtrlProxy::getForbidOperator() {
  AVAudioCtrlImpl* control = Control();
  return control && control->getForbidOperator();
}

void AVAudioCtrlProxy::setForbidOperator(bool forbid) {
  if (AVAudioCtrlImpl* control = Control()) control->setForbidOperator(forbid);
}

int AVAudioCtrlProxy::PauseAudio() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->PauseAudio() : AV_ERR_CONTEXT_NOT_START;
}

int AVAudioCtrlProxy::ResumeAudio() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->ResumeAudio() : AV_ERR_CONTEXT_NOT_START;
}

void AVAudioCtrlProxy::SetHardWareDelay() {
  AVAudioCtrlImpl* control = Control();
  if (!control) return;
  KYZ_LOGE_ROUTINE("[API]SetHardWareDelay delayinMS:%d", m_hardwareDelayMs);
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
  return control ? control->StartRealTimeASR(channel) : AV_ERR_CONTEXT_NOT_START;
}

int AVAudioCtrlProxy::StopRealTimeASR() {
  AVAudioCtrlImpl* control = Control();
  return control ? control->StopRealTimeASR() : AV_ERR_CONTEXT_NOT_START;
}

}  // namespace av
}  // namespace nskyz
