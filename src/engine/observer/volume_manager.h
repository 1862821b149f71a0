// volume_manager.h: the data observer's volume levels and the gain holder of one callback.
// Levels run from 0 (silence) through 100 (unity) to 200 (+12 dB): 1 to 100 in 0.3 dB steps from
// -29.7 dB, 100 to 200 in 0.12 dB steps; Myvolumes holds their linear gains rounded to six
// decimals.
// Threads: Myvolumes is constant after its first use; a CVolumeManager belongs to the callback
// record that owns it and is used under its source's lock.
#pragma once

#include "engine/observer/pyxo_data_interface.h"

namespace PX {

constexpr int kVolumeLevels = 201;
constexpr int kMaxVolumeLevel = 200;
constexpr int kUnityVolumeLevel = 100;

// The 201 linear gains, indexed by level; computed when the library is built.
struct SVolumeLevels {
  float gains[kVolumeLevels];
  constexpr float operator[](int level) const { return gains[level]; }
};
extern const SVolumeLevels Myvolumes;

// The level clamped to 0..200.
int ClampVolumeLevel(int level);

class CVolumeManager {
 public:
  void SetVolumeParam(const CPYXODataInterface::audio_param* fmt, float gain);
  float GetVolume() const { return m_fGain; }
  // Stores gain; unless it is within 0.001 of 1 or samples is below 1, out[i] = in[i] x gain,
  // truncated toward zero and kept within 16 bits (out may be in).
  void ApplyDigtalVolume(const CPYXODataInterface::audio_param* fmt, const short* in, int samples, short* out,
                         float gain);
  // Myvolumes at the clamped level.
  static float GetLinearGain(int level);
  // The lowest level whose gain is at least gain: 0 for gain 0 or below, 200 when none is.
  static int GetDBGain(float gain);

 private:
  float m_fGain = 1.0f;
};

}  // namespace PX
