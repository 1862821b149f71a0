/*
 * Follows the envelope and noise floor of a signal one sample at a time and switches an active
 * state between two thresholds. The block calls count active samples over the same state, so
 * blocks and single samples can be mixed in one stream once it is initialised.
 */
#include "dsp/vad/td_vad.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kNarrowRate = 8000;

template <class Sample>
int Block(TdVAD_State* s, const Sample* x, int n) {
  s->blockPeak = 0.0f;
  int active = 0;
  for (int i = 0; i < n; ++i) active += TdVAD_ProcessOneFloat(s, static_cast<float>(x[i]));
  // For n = 160 the limit truncates to 106, so 107 active samples are needed.
  s->blockDecision = n > 0 && active > static_cast<int>(2.0 * n / 3.0);
  return s->blockDecision;
}

}  // namespace

extern "C" {

void TdVAD_Initial(TdVAD_State* s, int rate, float scale) {
  std::memset(s, 0, sizeof *s);
  const bool narrow = rate == kNarrowRate;
  // The 8000 Hz fall factors are about the squares of the others, so one sample there decays like
  // two.
  s->envelopeFall = narrow ? 0.998002f : 0.999f;
  s->floorFall = narrow ? 0.992218f : 0.996101f;
  s->floorRise = 0.99990797f;
  s->onFactor = 2.0f;
  s->offFactor = 1.414f;
  s->offset = scale * 0.0032f;
  s->fastFloor = s->slowFloor = scale * 0.1f;
}

int TdVAD_ProcessOneFloat(TdVAD_State* s, float x) {
  const float a = std::fabs(x);
  s->envelope = a >= s->envelope ? a : a + (s->envelope - a) * s->envelopeFall;
  s->fastFloor = a >= s->fastFloor ? a : a + (s->fastFloor - a) * s->floorFall;
  // Drops to the fast floor at once but rises by only about 0.00009 of the gap per sample, so
  // speech barely lifts it.
  s->slowFloor = s->slowFloor > s->fastFloor ? s->fastFloor
                                             : s->fastFloor + (s->slowFloor - s->fastFloor) * s->floorRise;
  if (s->envelope > s->blockPeak) s->blockPeak = s->envelope;
  // Between the two limits the state is kept. With scale 32768 and a slow floor of 100, it turns
  // on above about 304.9 and off below about 246.3.
  if (s->envelope > s->slowFloor * s->onFactor + s->offset) {
    s->state = 1;
  } else if (s->envelope < s->offset + s->slowFloor * s->offFactor) {
    s->state = 0;
  }
  return s->state;
}

int TdVAD_ProcessOneShort(TdVAD_State* s, int16_t x) { return TdVAD_ProcessOneFloat(s, x); }

int TdVAD_ProcessFloat(TdVAD_State* s, const float* x, int n) { return Block(s, x, n); }

int TdVAD_ProcessShort(TdVAD_State* s, const int16_t* x, int n) { return Block(s, x, n); }

}  // extern "C"
