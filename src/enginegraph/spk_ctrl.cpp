/*
 * Binds the shared device-control template to the graph's render operations through one constant
 * table, and adds the per-talker and render-session calls the template lacks. Each added call
 * checks the graph pointer before forwarding, because it stays null until SetTopo has been called.
 */
#include "enginegraph/spk_ctrl.h"

namespace PX {

namespace {

// The render side keeps no mute state of its own: its query answers 0.
constexpr TopoDeviceSide kRenderSide = {
    "CSpkCtrl",
    false,  // capture side
    false,  // DescribeDevice clears only the first byte
    &CFWTopo::GetOutDevCnt,
    "GetOutDevCnt",
    &CFWTopo::GetOutDevName,
    &CFWTopo::GetDigtalOutDevVol,
    "GetDigtalOutDevVol",
    &CFWTopo::SetDigtalOutDevVol,
    "SetDigtalOutDevVol",
    &CFWTopo::GetOutDevLvl,
    "GetOutDevLvl",
    &CFWTopo::GetRndMuteState,
    "GetRndMuteState",
    &CFWTopo::IsRndDeviceUseable,
    "IsRndDeviceUseable",
    &CFWTopo::GetCurrentRndDeviceInfo,
};

}  // namespace

// The base keeps a reference to the table, not a copy, so the table must outlive every control;
// namespace-scope storage gives it that lifetime.
CSpkCtrl::CSpkCtrl() : CTopoDeviceCtrlT(kRenderSide) {}

int CSpkCtrl::SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetSpeakerVolumeByOpenID", m_pTopo->SetSpeakerVolumeByOpenID(uid, volume));
}

// The answer bypasses Logged, unlike the other calls here, so a failed query is not logged by this
// class.
int CSpkCtrl::GetSpeakerVolumeByOpenID(unsigned long long uid) {
  return m_pTopo ? m_pTopo->GetSpeakerVolumeByOpenID(uid) : kFWErrNullPointer;
}

int CSpkCtrl::GetRenderSessionVolume(float* volume) {
  // A null output pointer and a missing graph give the same code, and nothing is written through
  // the pointer in either case.
  if (!volume || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetRenderSessionVolume", m_pTopo->GetRenderSessionVolume(volume));
}

int CSpkCtrl::GetRenderSessionMute(bool* mute) {
  if (!mute || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetRenderSessionMute", m_pTopo->GetRenderSessionMute(mute));
}

int CSpkCtrl::SetRenderSessionVolume(float volume) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetRenderSessionVolume", m_pTopo->SetRenderSessionVolume(volume));
}

int CSpkCtrl::SetRenderSessionMute(bool mute) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetRenderSessionMute", m_pTopo->SetRenderSessionMute(mute));
}

}  // namespace PX
