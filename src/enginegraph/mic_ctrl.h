// mic_ctrl.h: the microphone control the facade hands out (GetMicControl): device enumeration and
// selection, the digital volume (0 to 65535), the microphone boost, the level and the device state,
// carried to the graph's capture-side operations.
// Threads: any client thread; SelectDevice holds the engine lock. The graph pointer is set once,
// when the facade builds its graph.
#pragma once

#include "enginegraph/speech_engine.h"
#include "enginegraph/topo_device_ctrl.h"

namespace PX {

class CMicCtrl : public CTopoDeviceCtrlT<CMicControl> {
 public:
  CMicCtrl();

  int GetMicBoost(bool* on) override;
  int SetMicBoost(bool on) override;
};

}  // namespace PX
