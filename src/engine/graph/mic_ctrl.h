// mic_ctrl.h: the microphone control the facade hands out (GetMicControl): device enumeration and
// selection, the digital volume (0 to 65535), the microphone boost, the level and the device state,
// carried to the graph's capture-side operations.
// Threads: any client thread; SelectDevice holds the engine lock. The graph pointer is set once,
// when the facade builds its graph.
#pragma once

#include "engine/graph/fw_topo.h"
#include "engine/graph/speech_engine.h"

namespace PX {

class CMicCtrl : public CMicControl {
 public:
  void SetTopo(CFWTopo* topo) { m_pTopo = topo; }

  int GetDeviceCount(int* count) override;
  int DescribeDevice(int index, DEV_INFO_t* info) override;
  int SelectDevice(int index) override;
  int GetSelectedDevice(int* /*index*/) override { return -1; }
  int GetVolume(unsigned* volume) override;
  int SetVolume(unsigned volume) override;
  int GetHardwareVolume(unsigned* /*volume*/) override { return -1; }
  int SetHardwareVolume(unsigned /*volume*/) override { return -1; }
  int GetMicBoost(bool* on) override;
  int SetMicBoost(bool on) override;
  int GetLevel(unsigned* level) override;
  int GetMuteState(bool* mute) override;
  int IsDeviceUseable() override;
  int GetCurrentDeviceInfo(DEV_INFO_t* info) override;

 private:
  CFWTopo* m_pTopo = nullptr;
};

}  // namespace PX
