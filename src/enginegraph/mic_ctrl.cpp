/*
 * Ties the shared device control to the capture side of the graph by handing it a table of CFWTopo
 * members. Only the microphone boost is forwarded by code here.
 */
#include "enginegraph/mic_ctrl.h"

namespace PX {

namespace {

// Entries are matched by position, so their order must follow the fields of TopoDeviceSide; a
// method's name comes right after its pointer.
constexpr TopoDeviceSide kCaptureSide = {
    "CMicCtrl",
    true,  // capture side
    true,  // DescribeDevice clears only the first byte
    &CFWTopo::GetCapDevCnt,
    "GetCapDevCnt",
    &CFWTopo::GetCapDevName,
    &CFWTopo::GetDigtalCapDevVol,
    "GetDigtalCapDevVol",
    &CFWTopo::SetDigtalCapDevVol,
    "SetDigtalCapDevVol",
    &CFWTopo::GetCapDevLvl,
    "GetCapDevLvl",
    &CFWTopo::GetCapMuteState,
    "GetCapMuteState",
    &CFWTopo::IsCapDeviceUseable,
    "IsCapDeviceUseable",
    &CFWTopo::GetCurrentCapDeviceInfo,
};

}  // namespace

CMicCtrl::CMicCtrl() : CTopoDeviceCtrlT(kCaptureSide) {}

int CMicCtrl::GetMicBoost(bool* on) {
  if (!on || !m_pTopo) return kFWErrNullPointer;
  return Logged("GetCapMicBoost", m_pTopo->GetCapMicBoost(on));
}

int CMicCtrl::SetMicBoost(bool on) {
  if (!m_pTopo) return kFWErrNullPointer;
  return Logged("SetCapMicBoost", m_pTopo->SetCapMicBoost(on));
}

}  // namespace PX
