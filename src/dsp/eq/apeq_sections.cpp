/*
 * Runs float equaliser sections sample by sample, each keeping its coefficients and history in a
 * record owned by the caller. A Set function designs the coefficients and clears the history, the
 * Proc functions then advance that history, and the block forms loop over them. The peaking band
 * and the shelf mix the input with an all-pass output, while the crossover is a direct biquad.
 */
#include "dsp/eq/apeq_sections.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kButterworthR = 0.70710677f;

template <class State, class Step>
void Block(const float* in, float* out, int n, State* state, Step step) {
  // Each input is read before its output is written, which is what lets in and out be the same
  // buffer.
  for (int i = 0; i < n; ++i) out[i] = step(state, in[i]);
}

}  // namespace

extern "C" {

float AplfForProc(AplfFor_memory* st, float x) {
  const float w = x - st->c * st->s;
  // The output needs the old s, so it is computed before s is replaced.
  const float y = st->s + st->c * w;
  st->s = w;
  return y;
}

void AplfForFbProc(const float* in, float* out, int n, AplfFor_memory* state) {
  Block(in, out, n, state, AplfForProc);
}

// A first-order all-pass in d sits inside an outer one in c, and s2 holds the inner output delayed
// by one sample. The order of the updates matters: s2 takes the old s1 before s1 receives u.
float AplfSorProc(AplfSor_memory* st, float x) {
  const float w = x - st->c * st->s2;
  const float u = w - st->d * st->s1;
  const float y = st->s2 + st->c * w;
  st->s2 = st->s1 + st->d * u;
  st->s1 = u;
  return y;
}

void AplfSorFbProc(const float* in, float* out, int n, AplfSor_memory* state) {
  Block(in, out, n, state, AplfSorProc);
}

void ApeqPeakInit(ApeqPeak_memory* st) {
  *st = ApeqPeak_memory{{-0.70710677f, 0.0f, 0.66817862f, 0.0f}, 0.0f};
}

void ApeqPeakSet(ApeqPeak_memory* st, const ApeqPeakParam* p) {
  const float t = std::tan(kPi * p->bandwidth / p->fs);
  st->ap.d = -std::cos(2.0f * kPi * p->centre / p->fs);
  // A bandwidth of fs/4 gives t = 1 and c = 0; narrower bands move c towards 1.
  st->ap.c = (1.0f - t) / (1.0f + t);
  st->ap.s1 = st->ap.s2 = 0.0f;
  st->K = (p->gain - 1.0f) / 2.0f;
}

// At the centre the all-pass returns -x, so the result is x(1 + 2K) = gain * x. At DC and Nyquist
// it returns x and the band has no effect.
float ApeqPeakProc(ApeqPeak_memory* st, float x) { return x + st->K * (x - AplfSorProc(&st->ap, x)); }

void ApeqPeakFbProc(const float* in, float* out, int n, ApeqPeak_memory* state) {
  Block(in, out, n, state, ApeqPeakProc);
}

void ApeqPeakFbSioProc(float* buf, int n, ApeqPeak_memory* state) { ApeqPeakFbProc(buf, buf, n, state); }

void ApeqShelfInit(ApeqShelf_memory* st) { *st = ApeqShelf_memory{0.33333334f, 0.0f, 0.5f, 1}; }

void ApeqShelfSet(ApeqShelf_memory* st, const ApeqShelfParam* p) {
  const float t = std::tan(kPi * p->frequency / p->fs);
  const float g = p->gain;
  // A cut uses a shifted coefficient so that it exactly undoes a boost of 1/g at the same
  // frequency. At fs/4, where t = 1, a boost has c = 0, a low-shelf gain of 0.5 gives 1/3 and a
  // high-shelf gain of 0.5 gives -1/3.
  if (g >= 1.0f) {
    st->c = (t - 1.0f) / (t + 1.0f);
  } else if (p->type == 1) {
    st->c = (t - g) / (t + g);
  } else {
    st->c = (t * g - 1.0f) / (t * g + 1.0f);
  }
  st->s = 0.0f;
  st->G = g;
  st->type = p->type;
}

float ApeqShelfProc(ApeqShelf_memory* st, float x) {
  // The all-pass works on a temporary record, so its state has to be copied back below or the
  // shelf would lose its memory.
  AplfFor_memory ap{st->c, st->s};
  const float a = AplfForProc(&ap, x);
  st->s = ap.s;
  // The all-pass passes DC unchanged and inverts Nyquist. With type 1 the terms therefore add up
  // to G at DC and 1 at Nyquist; type -1 swaps the two.
  return (st->G + 1.0f) / 2.0f * x + static_cast<float>(st->type) * ((st->G - 1.0f) / 2.0f) * a;
}

void ApeqShelfFbProc(const float* in, float* out, int n, ApeqShelf_memory* state) {
  Block(in, out, n, state, ApeqShelfProc);
}

void ApeqShelfFbSioProc(float* buf, int n, ApeqShelf_memory* state) { ApeqShelfFbProc(buf, buf, n, state); }

void ApeqFredivInit(ApeqFrediv_memory* st) {
  *st = ApeqFrediv_memory{0.29289320f, 0.58578640f, 0.29289320f, 0.0f, 0.17157286f, 0.0f, 0.0f, 0.0f, 0.0f};
}

void ApeqFredivSet(ApeqFrediv_memory* st, const ApeqFredivParam* p) {
  const float r = kButterworthR;
  switch (p->type) {
    case 2:
    case 3: {
      // The centre is the arithmetic mean of the edges: 1000 and 3000 Hz give f0 = 2000 and q = 1.
      // The edges must differ, as their distance is a divisor.
      const float f0 = (p->upper + p->lower) / 2.0f;
      const float q = f0 / (p->upper - p->lower);
      const float t = std::tan(kPi * f0 / p->fs);
      const float D = q + t + q * t * t;
      if (p->type == 2) {
        st->b0 = t / D;
        st->b1 = 0.0f;
        st->b2 = -t / D;
      } else {
        st->b0 = st->b2 = q * (t * t + 1.0f) / D;
        st->b1 = 2.0f * q * (t * t - 1.0f) / D;
      }
      st->a1 = 2.0f * q * (t * t - 1.0f) / D;
      st->a2 = (q + q * t * t - t) / D;
      break;
    }
    default: {
      const float t = std::tan(kPi * p->frequency / p->fs);
      const float D = t + r * t * t + r;
      if (p->type == 1) {
        st->b0 = r / D;
        st->b1 = -2.0f * st->b0;
      } else {
        st->b0 = r * t * t / D;
        st->b1 = 2.0f * st->b0;
      }
      st->b2 = st->b0;
      st->a1 = 2.0f * r * (t * t - 1.0f) / D;
      st->a2 = (r * t * t - t + r) / D;
      break;
    }
  }
  st->x1 = st->x2 = st->ny1 = st->ny2 = 0.0f;
}

float ApeqFredivProc(ApeqFrediv_memory* st, float x) {
  // The feedback terms are added because ny1 and ny2 already carry the minus sign.
  const float y = st->b0 * x + st->b1 * st->x1 + st->b2 * st->x2 + st->a1 * st->ny1 + st->a2 * st->ny2;
  st->x2 = st->x1;
  st->x1 = x;
  st->ny2 = st->ny1;
  st->ny1 = -y;
  return y;
}

void ApeqFredivFbProc(const float* in, float* out, int n, ApeqFrediv_memory* state) {
  Block(in, out, n, state, ApeqFredivProc);
}

void ApeqFredivFbSioProc(float* buf, int n, ApeqFrediv_memory* state) {
  ApeqFredivFbProc(buf, buf, n, state);
}

float ApeqDb2Lin(float dB) { return std::pow(10.0f, dB / 20.0f); }

}  // extern "C"
