#include "effects/pyxo_3d_audio.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kSpeedOfSoundMps = 343.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kGuardSamples = 4;  // room for the interpolation beside the longest delay

// What one ear hears: a gain and a delay in samples.
struct Ear {
  double gain;
  double delay;
};

// The two ears for one set of parameters.
struct Placement {
  Ear left;
  Ear right;
};

Placement Place(const int32_t* param, int sampleRate) {
  const double distance = std::max(1, param[PYXO_3D_DISTANCE]);
  int azimuth = param[PYXO_3D_AZIMUTH] % 360;
  if (azimuth < 0) azimuth += 360;
  const double side = std::sin(azimuth * kPi / 180.0);  // +1 straight right, -1 straight left
  const double lateral = std::asin(std::min(1.0, std::fabs(side)));
  // Woodworth's spherical head: the path round the head to the far ear.
  const double itdSeconds = kPyxo3dHeadRadiusM / kSpeedOfSoundMps * (lateral + std::sin(lateral));
  const double farGain = std::pow(10.0, -kPyxo3dMaxIldDb * std::fabs(side) / 20.0);
  const double distanceGain = std::min(1.0, kPyxo3dRefDistance / distance);
  const Ear nearEar{distanceGain, 0.0};
  const Ear farEar{distanceGain * farGain, itdSeconds * sampleRate};
  return side >= 0.0 ? Placement{farEar, nearEar} : Placement{nearEar, farEar};
}

// The largest delay any placement asks for, in whole samples.
int MaxDelaySamples(int sampleRate) {
  const double seconds = kPyxo3dHeadRadiusM / kSpeedOfSoundMps * (kPi / 2.0 + 1.0);
  return static_cast<int>(std::ceil(seconds * sampleRate));
}

}  // namespace

struct Pyxo3dState {
  int history = 0;         // samples of earlier frames kept in front of the current one
  double* line = nullptr;  // history + frameLength samples, and one 0 the interpolation may touch
  Placement last{};        // where the previous frame ended
  bool started = false;
};

namespace {

// x delayed by `delay` samples (fractional, linear interpolation) at position n of the frame.
double Delayed(const Pyxo3dState& s, int n, double delay) {
  const double pos = s.history + n - delay;
  const int i = static_cast<int>(std::floor(pos));
  const double frac = pos - i;
  return s.line[i] + frac * (s.line[i + 1] - s.line[i]);
}

}  // namespace

extern "C" {

NEW_3D_ID* pyxo_3d_audio_open(int sampleRate) {
  if (sampleRate < kPyxo3dMinSampleRate || sampleRate > kPyxo3dMaxSampleRate) return nullptr;
  NEW_3D_ID* h = new (std::nothrow) NEW_3D_ID();
  if (!h) return nullptr;
  h->sampleRate = sampleRate;
  h->frameLength = sampleRate / 50;
  h->param[PYXO_3D_DISTANCE] = kPyxo3dRefDistance;
  h->in = new (std::nothrow) double[h->frameLength]();
  h->out = new (std::nothrow) float[2 * h->frameLength]();
  h->state = new (std::nothrow) Pyxo3dState();
  if (h->state) {
    h->state->history = MaxDelaySamples(sampleRate) + kGuardSamples;
    h->state->line = new (std::nothrow) double[h->state->history + h->frameLength + 1]();
  }
  if (!h->in || !h->out || !h->state || !h->state->line) {
    pyxo_3d_audio_close(h);
    return nullptr;
  }
  return h;
}

int pyxo_3d_audio_render(NEW_3D_ID* h) {
  if (!h || !h->state) return -1;
  Pyxo3dState& s = *h->state;
  const int n = h->frameLength;
  std::copy(h->in, h->in + n, s.line + s.history);
  const Placement now = Place(h->param, h->sampleRate);
  const Placement from = s.started ? s.last : now;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i + 1) / n;
    const double gl = from.left.gain + t * (now.left.gain - from.left.gain);
    const double dl = from.left.delay + t * (now.left.delay - from.left.delay);
    const double gr = from.right.gain + t * (now.right.gain - from.right.gain);
    const double dr = from.right.delay + t * (now.right.delay - from.right.delay);
    h->out[2 * i] = static_cast<float>(gl * Delayed(s, i, dl));
    h->out[2 * i + 1] = static_cast<float>(gr * Delayed(s, i, dr));
  }
  std::copy(s.line + n, s.line + n + s.history, s.line);
  s.last = now;
  s.started = true;
  return 0;
}

void pyxo_3d_audio_close(NEW_3D_ID* h) {
  if (!h) return;
  if (h->state) delete[] h->state->line;
  delete h->state;
  delete[] h->in;
  delete[] h->out;
  delete h;
}

}  // extern "C"
