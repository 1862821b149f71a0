/*
 * Carries the microphone control's calls to the capture-side operations of the graph in m_pTopo.
 * Plain calls check their pointers here, go to the graph and return through Logged, while the
 * calls that fill a DEV_INFO_t or change the device hand the graph to helpers the speaker control
 * uses as well. No device state is cached, so SetTopo must have run before a call can reach a
 * device.
 */
#include "engine/graph/mic_ctrl.h"

#include "engine/graph/device_switch.h"
#include "engine/graph/fw_eng_err_str.h"
#include "engine/os/pyxo_log.h"

namespace PX {

namespace {

int Logged(const char* call, int r) { return LogDeviceCall("CMicCtrl", call, r); }

}  // namespace

int CMicCtrl::GetDeviceCount(int* count) {
  // Checked before *count is zeroed: a kFWErrNullPointer answer leaves the caller's count
  // untouched, while the graph call starts from a count of 0.
  if (!count || !m_pTopo) return kFWErrNullPointer;
  *count = 0;
  return Logged("GetCapDevCnt", m_pTopo->GetCapDevCnt(count));
}

int CMicCtrl::DescribeDevice(int index, DEV_INFO_t* info) {
  // The callback uses m_pTopo without a check of its own, so a null graph has to be dealt with
  // before it is invoked.
  return FillDeviceInfo(m_pTopo, info, true, [&](char* name, int nameLen, char* id, int idLen) {
    return m_pTopo->GetCapDevName(index, name, nameLen, id, idLen);
  });
}

int CMicCtrl::SelectDevice(int index) { return SwitchDeviceAroundRestart(m_pTopo, index, true); }

int CMicCtrl::GetVolume(unsigned* volume) {
  if (!volume || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetDigtalCapDevVol", m_pTopo->GetDigtalCapDevVol(volume));
}

int CMicCtrl::SetVolume(unsigned volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetDigtalCapDevVol", m_pTopo->SetDigtalCapDevVol(volume));
}

int CMicCtrl::GetMicBoost(bool* on) {
  if (!on || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetCapMicBoost", m_pTopo->GetCapMicBoost(on));
}

int CMicCtrl::SetMicBoost(bool on) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetCapMicBoost", m_pTopo->SetCapMicBoost(on));
}

int CMicCtrl::GetLevel(unsigned* level) {
  if (!level || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetCapDevLvl", m_pTopo->GetCapDevLvl(level));
}

int CMicCtrl::GetMuteState(bool* mute) {
  if (!mute || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetCapMuteState", m_pTopo->GetCapMuteState(mute));
}

int CMicCtrl::IsDeviceUseable() {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("IsCapDeviceUseable", m_pTopo->IsCapDeviceUseable());
}

int CMicCtrl::GetCurrentDeviceInfo(DEV_INFO_t* info) {
  return FillDeviceInfo(m_pTopo, info, false, [&](char* name, int nameLen, char* id, int idLen) {
    return m_pTopo->GetCurrentCapDeviceInfo(name, nameLen, id, idLen);
  });
}

}  // namespace PX
