// callback_data.h: one callback registered on a data-observer source, with what the frame paths
// need for it: its volume, its own converter, gain holder and mixer, and its fade-in and fade-out.
// Threads: created on the registering thread, then used under the lock of its source only.
#pragma once

#include <memory>

#include "effects/audio_ducker.h"
#include "effects/audio_fade_in.h"
#include "engine/observer/mix_manager.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engine/observer/volume_manager.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

struct sCallbackData {
  // Fade-in is armed when fadeInMs is at least 1.
  sCallbackData(CPYXODataInterface::DataCallback cb, void* userData, int fadeInMs);
  sCallbackData(const sCallbackData&) = delete;
  sCallbackData& operator=(const sCallbackData&) = delete;

  // Arms the fade-out over ms (the caller has made it at least one frame).
  void StartFadeOut(int ms);

  CPYXODataInterface::DataCallback fcb;
  void* pUserData;
  float fVolume = 1.0f;
  std::unique_ptr<CPCMFormatConvert> pConvert;
  std::unique_ptr<CVolumeManager> pVolumeManager;
  std::unique_ptr<CMixManager> pMixManager;
  bool bFadeOut = false;
  CAudioDucker oFadeOut;
  int nFadeOutLeftMs = 0;
  bool bFadeIn = false;
  CAudioFadeIn oFadeIn;
  int nFadeInLeftMs = 0;
};

}  // namespace PX
