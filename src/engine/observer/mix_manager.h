// mix_manager.h: the data observer's two-input mixer: two 16-bit frames summed through the weighted
// mixer's limiter (never a wrapped sum), configured for the format of the frames it is handed.
// Threads: no lock of its own; the observer uses each under the lock of the source owning it.
// Mix allocates nothing; a format change reconfigures the state in place.
#pragma once

#include "dsp/mix/nature_mix.h"
#include "engine/observer/pyxo_data_interface.h"

namespace PX {

class CMixManager {
 public:
  static constexpr int kInputs = 2;

  // Creates the state and configures it for 48000 Hz stereo; a state that cannot be had leaves the
  // manager failing every mix.
  CMixManager();
  ~CMixManager();
  CMixManager(const CMixManager&) = delete;
  CMixManager& operator=(const CMixManager&) = delete;

  // Stores fmt and reconfigures for its rate and channels; the configuration's result, -1 without
  // a state.
  int SetMixParam(const CPYXODataInterface::audio_param* fmt);
  // Reconfigures first when fmt's rate or channels differ from the configured ones; then mixes
  // samples interleaved samples of a and b into out (out may be a or b); 0, or -1 without a state
  // or for a format the mixer refuses.
  int Mix(const CPYXODataInterface::audio_param* fmt, const short* a, const short* b, short* out,
          int samples);
  bool HasState() const { return m_pState != nullptr; }

 private:
  KYZ_NatureMix_memory* m_pState = nullptr;
  CPYXODataInterface::audio_param m_oParam{48000, 2, 16};
  float m_aWeights[kInputs] = {1.0f, 1.0f};
  bool m_bConfigured = false;
};

}  // namespace PX
