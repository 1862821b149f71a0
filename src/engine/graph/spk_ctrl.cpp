/*
 * Carries the speaker control's calls to the render-side operations of the graph in m_pTopo: the
 * device, the digital volume, a volume per remote user and the render session's volume and mute. A
 * typical call checks its pointers, goes to the graph and returns through Logged; device
 * descriptions and device changes go through the shared helpers instead. The class keeps no copy
 * of a volume or mute state, so a getter asks the graph at every call.
 */
#include "engine/graph/spk_ctrl.h"

#include "engine/graph/device_switch.h"
#include "engine/graph/fw_eng_err_str.h"
#include "engine/os/pyxo_log.h"

namespace PX {

namespace {

int Logged(const char* call, int r) { return LogDeviceCall("CSpkCtrl", call, r); }

}  // namespace

int CSpkCtrl::GetDeviceCount(int* count) {
  if (!count || !m_pTopo) return kFWErrNullPointer;
  *count = 0;
  return Logged("GetOutDevCnt", m_pTopo->GetOutDevCnt(count));
}

int CSpkCtrl::DescribeDevice(int index, DEV_INFO_t* info) {
  // The callback captures index and this by reference to the running call, so it must be used
  // before DescribeDevice returns and not be stored.
  return FillDeviceInfo(m_pTopo, info, false, [&](char* name, int nameLen, char* id, int idLen) {
    return m_pTopo->GetOutDevName(index, name, nameLen, id, idLen);
  });
}

// The last argument tells the sides apart: false here, true in the microphone control.
int CSpkCtrl::SelectDevice(int index) { return SwitchDeviceAroundRestart(m_pTopo, index, false); }

int CSpkCtrl::GetVolume(unsigned* volume) {
  if (!volume || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetDigtalOutDevVol", m_pTopo->GetDigtalOutDevVol(volume));
}

int CSpkCtrl::SetVolume(unsigned volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetDigtalOutDevVol", m_pTopo->SetDigtalOutDevVol(volume));
}

int CSpkCtrl::GetLevel(unsigned* level) {
  if (!level || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetOutDevLvl", m_pTopo->GetOutDevLvl(level));
}

int CSpkCtrl::SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetSpeakerVolumeByOpenID", m_pTopo->SetSpeakerVolumeByOpenID(uid, volume));
}

int CSpkCtrl::GetSpeakerVolumeByOpenID(unsigned long long uid) {
  // The volume itself is the return value, so it does not pass through Logged as a result code
  // would. The null-graph code comes back through the same int, and a caller has to tell the two
  // apart.
  return m_pTopo ? m_pTopo->GetSpeakerVolumeByOpenID(uid) : kFWErrNullPointer;
}

int CSpkCtrl::GetMuteState(bool* mute) {
  if (!mute || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetRndMuteState", m_pTopo->GetRndMuteState(mute));
}

int CSpkCtrl::IsDeviceUseable() {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("IsRndDeviceUseable", m_pTopo->IsRndDeviceUseable());
}

int CSpkCtrl::GetCurrentDeviceInfo(DEV_INFO_t* info) {
  return FillDeviceInfo(m_pTopo, info, false, [&](char* name, int nameLen, char* id, int idLen) {
    return m_pTopo->GetCurrentRndDeviceInfo(name, nameLen, id, idLen);
  });
}

int CSpkCtrl::GetRenderSessionVolume(float* volume) {
  if (!volume || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetRenderSessionVolume", m_pTopo->GetRenderSessionVolume(volume));
}

int CSpkCtrl::GetRenderSessionMute(bool* mute) {
  if (!mute || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetRenderSessionMute", m_pTopo->GetRenderSessionMute(mute));
}

// This volume is a float and goes to a different graph operation than the unsigned digital volume
// of SetVolume; it is handed on unclamped.
int CSpkCtrl::SetRenderSessionVolume(float volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetRenderSessionVolume", m_pTopo->SetRenderSessionVolume(volume));
}

int CSpkCtrl::SetRenderSessionMute(bool mute) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetRenderSessionMute", m_pTopo->SetRenderSessionMute(mute));
}

}  // namespace PX
