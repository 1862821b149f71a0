// mic_ctrl.h: the microphone control the facade hands out (GetMicControl): device enumeration and
// selection, the digital volume (0 to 65535), the microphone boost, the level and the device state,
// carried to the graph's capture-side operations.
// Threads: any client thread; SelectDevice holds the engine lock. The graph pointer is set once,
// when the facade builds its graph.
#pragma once

#include "engine/graph/speech_engine.h"
#include "engine/graph/topo_device_ctrl.h"

namespace PX {

class CMicCtrl : public CTopoDeviceCtrlT<CMicControl> {
 public:
  int GetDeviceCount(int* count) override;
  int DescribeDevice(int index, DEV_INFO_t* info) override;
  int SelectDevice(int index) override;
  int GetVolume(unsigned* volume) override;
  int SetVolume(unsigned volume) override;
  int GetMicBoost(bool* on) override;
  int SetMicBoost(bool on) override;
  int GetLevel(unsigned* level) override;
  int GetMuteState(bool* mute) override;
  int IsDeviceUseable() override;
  int GetCurrentDeviceInfo(DEV_INFO_t* info) override;
};

}  // namespace PX
