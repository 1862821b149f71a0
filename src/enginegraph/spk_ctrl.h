// spk_ctrl.h: the speaker control the facade hands out (GetSpeakerControl): device enumeration and
// selection, the digital volume (0 to 65535), the level, per-talker volumes and the device state,
// carried to the graph's render-side operations.
// Threads: any client thread; SelectDevice holds the engine lock. The graph pointer is set once,
// when the facade builds its graph.
#pragma once

#include "enginegraph/speech_engine.h"
#include "enginegraph/topo_device_ctrl.h"

namespace PX {

class CSpkCtrl : public CTopoDeviceCtrlT<CSpeakerControl> {
 public:
  CSpkCtrl();

  int SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) override;
  int GetSpeakerVolumeByOpenID(unsigned long long uid) override;
  int GetRenderSessionVolume(float* volume) override;
  int GetRenderSessionMute(bool* mute) override;
  int SetRenderSessionVolume(float volume) override;
  int SetRenderSessionMute(bool mute) override;
};

}  // namespace PX
