/*
 * Turns a gain step into a multiplication factor through a table built once, then applies that
 * factor to 16-bit PCM in place or measures the peak of a buffer.
 */
#include "voicemsgaudio/ptt_audio_gain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kGainAboveWhichHalved = 150;

struct GainTable {
  double factor[kPttGainMax + 1];
  GainTable() {
    factor[0] = 0;
    for (int g = 1; g <= kPttGainMax; ++g) {
      const double stepDb = g <= kPttGainUnchanged ? 0.3 : 0.12;
      const double raw = std::pow(10.0, stepDb * (g - kPttGainUnchanged) / 20.0);
      factor[g] = std::round(raw * 1e6) / 1e6;
    }
  }
};

// Built during static initialisation, so the audio path never builds it.
const GainTable kGainTable;

}  // namespace

double KYZ_PTT_gainTableFactor(int gain) {
  if (gain < kPttGainMin || gain > kPttGainMax) return 0;
  return kGainTable.factor[gain];
}

double KYZ_PTT_gainFactor(int gain) {
  const int g = std::clamp(gain, kPttGainMin, kPttGainMax);
  const double entry = kGainTable.factor[g];
  // Halving and adding 1 meets the table's curve where it passes 2, so the jump after 150 stays
  // small: 150 gives 1.995262, 151 gives about 2.023 / 2 + 1 = 2.0115, and 200 gives 2.990536
  // instead of 3.981072.
  return g > kGainAboveWhichHalved ? entry / 2 + 1 : entry;
}

int KYZ_PTT_calcLevel(const uint8_t* pcm, size_t lengthBytes) {
  if (pcm == nullptr || lengthBytes < 2) return 0;
  int peak = 0;
  for (size_t i = 0; i + 1 < lengthBytes; i += 2) {
    int16_t s;
    std::memcpy(&s, pcm + i, sizeof s);
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  return peak;
}

void KYZ_PTT_applyGain(uint8_t* pcm, size_t lengthBytes, int gain, int /*sampleRate*/, int /*channels*/) {
  const int g = std::clamp(gain, kPttGainMin, kPttGainMax);
  if (g == kPttGainUnchanged || pcm == nullptr || lengthBytes < 2) return;
  const double factor = KYZ_PTT_gainFactor(g);
  for (size_t i = 0; i + 1 < lengthBytes; i += 2) {
    int16_t s;
    std::memcpy(&s, pcm + i, sizeof s);
    const double v = std::trunc(factor * s);
    // Clipping comes before the cast, because converting a double outside the int16_t range is
    // undefined: 20000 at gain 200 is 59810 and becomes 32767.
    const int16_t out = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    std::memcpy(pcm + i, &out, sizeof out);
  }
}
