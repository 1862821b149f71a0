// topo_device_ctrl.h: what the microphone and speaker controls share: the graph they act on, the
// device operations both sides have (each side names the graph's operations and the names their
// failures are logged under) and the answers to the calls the graph has no operation for (-1).
// Threads: as the controls; SelectDevice holds the engine lock. The graph pointer is set once, when
// the facade builds its graph.
#pragma once

#include "enginegraph/device_switch.h"
#include "enginegraph/fw_eng_err_str.h"
#include "enginegraph/fw_topo.h"

namespace PX {

// One side's graph operations, each with the name its failure is logged under.
struct TopoDeviceSide {
  const char* control;  // "CMicCtrl" or "CSpkCtrl"
  bool capture;
  bool describeFirstByteOnly;  // DescribeDevice clears only the first byte of the record
  int (CFWTopo::*count)(int*);
  const char* countCall;
  int (CFWTopo::*name)(int, char*, int, char*, int);
  int (CFWTopo::*getVolume)(unsigned*);
  const char* getVolumeCall;
  int (CFWTopo::*setVolume)(unsigned);
  const char* setVolumeCall;
  int (CFWTopo::*level)(unsigned*);
  const char* levelCall;
  int (CFWTopo::*mute)(bool*);
  const char* muteCall;
  int (CFWTopo::*useable)();
  const char* useableCall;
  int (CFWTopo::*current)(char*, int, char*, int);
};

template <class Control>
class CTopoDeviceCtrlT : public Control {
 public:
  void SetTopo(CFWTopo* topo) { m_pTopo = topo; }

  int GetDeviceCount(int* count) override {
    if (!count || !m_pTopo) return kFWErrNullPointer;
    *count = 0;
    return Logged(m_side.countCall, (m_pTopo->*m_side.count)(count));
  }
  int DescribeDevice(int index, DEV_INFO_t* info) override {
    return FillDeviceInfo(m_pTopo, info, m_side.describeFirstByteOnly,
                          [&](char* name, int nameLen, char* id, int idLen) {
                            return (m_pTopo->*m_side.name)(index, name, nameLen, id, idLen);
                          });
  }
  int SelectDevice(int index) override { return SwitchDeviceAroundRestart(m_pTopo, index, m_side.capture); }
  int GetSelectedDevice(int* /*index*/) override { return -1; }
  int GetVolume(unsigned* volume) override {
    if (!volume || !m_pTopo) return kFWErrNullPointer;
    return Logged(m_side.getVolumeCall, (m_pTopo->*m_side.getVolume)(volume));
  }
  int SetVolume(unsigned volume) override {
    if (!m_pTopo) return kFWErrNullPointer;
    return Logged(m_side.setVolumeCall, (m_pTopo->*m_side.setVolume)(volume));
  }
  int GetHardwareVolume(unsigned* /*volume*/) override { return -1; }
  int SetHardwareVolume(unsigned /*volume*/) override { return -1; }
  int GetLevel(unsigned* level) override {
    if (!level || !m_pTopo) return kFWErrNullPointer;
    return Logged(m_side.levelCall, (m_pTopo->*m_side.level)(level));
  }
  int GetMuteState(bool* mute) override {
    if (!mute || !m_pTopo) return kFWErrNullPointer;
    return Logged(m_side.muteCall, (m_pTopo->*m_side.mute)(mute));
  }
  int IsDeviceUseable() override {
    if (!m_pTopo) return kFWErrNullPointer;
    return Logged(m_side.useableCall, (m_pTopo->*m_side.useable)());
  }
  int GetCurrentDeviceInfo(DEV_INFO_t* info) override {
    return FillDeviceInfo(m_pTopo, info, false, [&](char* name, int nameLen, char* id, int idLen) {
      return (m_pTopo->*m_side.current)(name, nameLen, id, idLen);
    });
  }

 protected:
  explicit CTopoDeviceCtrlT(const TopoDeviceSide& side) : m_side(side) {}
  // The graph's answer r of call, logged under the side's control name when it fails.
  int Logged(const char* call, int r) const { return LogDeviceCall(m_side.control, call, r); }

  const TopoDeviceSide& m_side;
  CFWTopo* m_pTopo = nullptr;
};

}  // namespace PX
