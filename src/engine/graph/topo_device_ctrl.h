// topo_device_ctrl.h: what the microphone and speaker controls share: the graph they act on and
// the answers to the calls the graph has no operation for (-1).
// Threads: as the controls; the graph pointer is set once, when the facade builds its graph.
#pragma once

#include "engine/graph/fw_topo.h"

namespace PX {

template <class Control>
class CTopoDeviceCtrlT : public Control {
 public:
  void SetTopo(CFWTopo* topo) { m_pTopo = topo; }

  int GetSelectedDevice(int* /*index*/) override { return -1; }
  int GetHardwareVolume(unsigned* /*volume*/) override { return -1; }
  int SetHardwareVolume(unsigned /*volume*/) override { return -1; }

 protected:
  CFWTopo* m_pTopo = nullptr;
};

}  // namespace PX
