#include "engine/observer/volume_manager.h"

#include <cmath>

namespace PX {

namespace {

constexpr double kLn10 = 2.302585092994045684;

// e^x by a Taylor series after halving x below 1/2, squared back; exact to about 1e-15 for the
// |x| < 4 the table needs.
constexpr double ConstExp(double x) {
  int halvings = 0;
  while (x > 0.5 || x < -0.5) {
    x /= 2;
    ++halvings;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 30; ++n) {
    term *= x / n;
    sum += term;
  }
  while (halvings-- > 0) sum *= sum;
  return sum;
}

constexpr float Round6(double v) { return static_cast<float>(static_cast<long long>(v * 1e6 + 0.5) / 1e6); }

constexpr double DbToGain(double db) { return ConstExp(db / 20.0 * kLn10); }

constexpr SVolumeLevels MakeVolumeLevels() {
  SVolumeLevels t{};
  t.gains[0] = 0.0f;
  for (int i = 1; i <= 100; ++i) t.gains[i] = Round6(DbToGain(0.3 * i - 30.0));
  for (int j = 0; j <= 100; ++j) t.gains[100 + j] = Round6(DbToGain(0.12 * j));
  return t;
}

}  // namespace

constexpr SVolumeLevels Myvolumes = MakeVolumeLevels();
static_assert(Myvolumes[100] == 1.0f, "level 100 is unity");

int ClampVolumeLevel(int level) {
  if (level < 0) return 0;
  return level > kMaxVolumeLevel ? kMaxVolumeLevel : level;
}

void CVolumeManager::SetVolumeParam(const CPYXODataInterface::audio_param* /*fmt*/, float gain) {
  m_fGain = gain;
}

void CVolumeManager::ApplyDigtalVolume(const CPYXODataInterface::audio_param* /*fmt*/, const short* in,
                                       int samples, short* out, float gain) {
  m_fGain = gain;
  if (std::fabs(gain - 1.0f) < 0.001f || samples < 1 || !in || !out) return;
  for (int i = 0; i < samples; ++i) {
    float v = static_cast<float>(in[i]) * gain;
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    out[i] = static_cast<short>(v);
  }
}

float CVolumeManager::GetLinearGain(int level) { return Myvolumes[ClampVolumeLevel(level)]; }

int CVolumeManager::GetDBGain(float gain) {
  if (gain <= 0.0f) return 0;
  for (int level = 0; level < kVolumeLevels; ++level) {
    if (Myvolumes[level] >= gain) return level;
  }
  return kMaxVolumeLevel;
}

}  // namespace PX
