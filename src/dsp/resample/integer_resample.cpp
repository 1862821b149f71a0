/*
 * Converts 16-bit samples by a reduced ratio L/M, carrying filter histories and positions in the
 * channel records so that a stream may be cut into blocks. KYZ_ResampleCalcu_API turns the
 * caller's rates, order and quality into L, M, a variant, filter sections and, for the linear
 * variants, step and weight tables. KYZ_ResampleRun_API then looks the variant up in kVariants and
 * runs its body once for mono or once per stereo channel. The bodies rest on Interpolate, Stuffed
 * and Picked and differ in where the low-pass sits.
 */
#include "dsp/resample/integer_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/filter/filter.h"
#include "dsp/filter/filter_design.h"
#include "dsp/filter/section_cascade.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kPassFraction = 0.93f;
constexpr float kStopAttenuationDb = 90.0f;

// Strided views, so one body serves mono and each half of interleaved stereo.
struct Io {
  const int16_t* in;
  int inStride;
  int16_t* out;
  int outStride;
  int16_t In(int j) const { return in[static_cast<size_t>(j) * inStride]; }
  void Put(int k, int16_t v) const { out[static_cast<size_t>(k) * outStride] = v; }
};

// The caller can rewrite filterOrder after Calcu has checked it, so the count is clamped again to
// the 40 sections the arrays hold.
int Sections(const KYZ_Resample_memory* r) {
  return std::clamp(r->filterOrder / 2, 0, kResampleMaxOrder / 2);
}

float Filter(KYZ_Resample_memory* r, KYZ_ResampleChannel_memory* ch, float x) {
  return kyz_dsp::CascadeSample(r->secB, r->secA, Sections(r), x, ch->secX, ch->secY);
}

bool Configured(const KYZ_Resample_memory* r) {
  return r->up >= 1 && r->up <= kResampleMaxTerm && r->down >= 1 && r->down <= kResampleMaxTerm;
}

// Linear interpolation over a block of n samples whose values come from value(j); previous is the
// value before the block. Emits each output through emit(y).
template <class Value, class Emit>
int Interpolate(KYZ_Resample_memory* r, KYZ_ResampleChannel_memory* ch, int n, float previous, Value value,
                Emit emit) {
  // pos is the input index that completes the next output, phase the table row with its weights.
  // With L = 2, M = 3 from reset, outputs come at pos 0, 1, 3 with fracA 0, 0.5, 0, which places
  // them at input times -1, 0.5, 2: spaced M/L = 1.5 apart and one sample late.
  const int L = r->up;
  int pos = std::max(ch->linPos, 0);
  int phase = ch->phase >= 0 && ch->phase < L ? ch->phase : L - 1;
  int count = 0;
  float before = previous;
  for (int j = 0; j < n && pos < n; ++j) {
    const float now = value(j);
    // A step of 0 gives several outputs between the same two inputs when upsampling. The steps of
    // one cycle sum to M, at least 1, so the loop ends.
    while (pos == j) {
      emit(count++, r->fracB[phase] * before + r->fracA[phase] * now);
      phase = phase + 1 == L ? 0 : phase + 1;
      pos += r->step[phase];
    }
    before = now;
  }
  // pos has reached at least n here; the rest is the wait into the next block, so a step longer
  // than the block still counts down.
  ch->linPos = pos - n;
  ch->phase = phase;
  return count;
}

int LinearOnly(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const Io& io, int n) {
  const int count = Interpolate(
      r, ch, n, static_cast<float>(ch->lastSample), [&](int j) { return float(io.In(j)); },
      [&](int k, float y) { io.Put(k, kyz_dsp::SatTrunc16(y)); });
  if (n > 0) ch->lastSample = io.In(n - 1);
  return count;
}

int InterpolateThenFilter(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const Io& io, int n) {
  const int count = Interpolate(
      r, ch, n, static_cast<float>(ch->lastSample), [&](int j) { return float(io.In(j)); },
      [&](int k, float y) { io.Put(k, kyz_dsp::SatTrunc16(Filter(r, ch, y))); });
  if (n > 0) ch->lastSample = io.In(n - 1);
  return count;
}

int FilterThenInterpolate(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const Io& io, int n) {
  float last = ch->lastFiltered;
  // Every input passes the filter, also those after the block's last output.
  int j = 0;
  // Interpolate asks for rising indexes and may stop early; j remembers how far the filter has
  // gone, so an input is filtered once.
  auto value = [&](int index) {
    for (; j <= index; ++j) last = Filter(r, ch, io.In(j));
    return last;
  };
  const int count = Interpolate(r, ch, n, ch->lastFiltered, value,
                                [&](int k, float y) { io.Put(k, kyz_dsp::SatTrunc16(y)); });
  if (n > 0) value(n - 1);
  ch->lastFiltered = last;
  if (n > 0) ch->lastSample = io.In(n - 1);
  return count;
}

// Zero-stuffing by L, filtering, and picking every M-th sample from pickPos (every sample when
// pickAll).
int Stuffed(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const Io& io, int n, bool pickAll) {
  // g below counts samples at the stuffed rate, L per input. With L = 2, M = 3 and n = 4 the picks
  // are 0, 3 and 6 of 8, and pickPos becomes 9 - 8 = 1 for the next block.
  const int L = r->up;
  int64_t pick = ch->pickPos;
  int count = 0;
  for (int j = 0; j < n; ++j) {
    for (int t = 0; t < L; ++t) {
      // The filter takes the zeros too, since its output between inputs is where the interpolated
      // samples come from.
      const float y = Filter(r, ch, t == 0 ? float(io.In(j)) : 0.0f);
      const int64_t g = static_cast<int64_t>(j) * L + t;
      if (pickAll) {
        io.Put(count++, kyz_dsp::SatTrunc16(y));
      } else if (g == pick) {
        io.Put(count++, kyz_dsp::SatTrunc16(y));
        pick += r->down;
      }
    }
  }
  if (!pickAll) ch->pickPos = static_cast<int32_t>(pick - static_cast<int64_t>(n) * L);
  return count;
}

// Picking every M-th input from pickPos, after the filter when filtered.
int Picked(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const Io& io, int n, bool filtered) {
  // pick can lie beyond the block: with M = 5 and blocks of 2, pickPos goes 0, 3, 1, and the third
  // block outputs its index 1, stream sample 5.
  int64_t pick = ch->pickPos;
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const int16_t v = filtered ? kyz_dsp::SatTrunc16(Filter(r, ch, io.In(j))) : io.In(j);
    if (j == pick) {
      io.Put(count++, v);
      pick += r->down;
    }
  }
  ch->pickPos = static_cast<int32_t>(pick - n);
  return count;
}

using Body = int (*)(KYZ_ResampleChannel_memory*, KYZ_Resample_memory*, const Io&, int);

int DIdLinear(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return LinearOnly(c, r, io, n);
}
int IDLinear(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return InterpolateThenFilter(c, r, io, n);
}
int DILinear(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return FilterThenInterpolate(c, r, io, n);
}
int DDResample(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return Picked(c, r, io, n, false);
}
int IDShannon(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return Stuffed(c, r, io, n, false);
}
int IShannon(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return Stuffed(c, r, io, n, true);
}
int DShannon(KYZ_ResampleChannel_memory* c, KYZ_Resample_memory* r, const Io& io, int n) {
  return Picked(c, r, io, n, true);
}

// Pairs the public function that identifies a variant with its strided body. shannon tells Calcu
// to design the filter for the stuffed rate and skip the interpolation tables.
struct VariantEntry {
  KYZ_ResampleVariant variant;
  Body body;
  bool shannon;
};

const VariantEntry kVariants[] = {
    {KYZ_D_ID_Linear, DIdLinear, false}, {KYZ_I_D_Linear, IDLinear, false},
    {KYZ_D_I_Linear, DILinear, false},   {KYZ_DD_Resample, DDResample, true},
    {KYZ_I_D_Shannon, IDShannon, true},  {KYZ_I_Shannon, IShannon, true},
    {KYZ_D_Shannon, DShannon, true},
};

// The entry of a chosen variant, or null for anything else (a fresh record holds no valid choice).
const VariantEntry* Find(KYZ_ResampleVariant v) {
  for (const VariantEntry& e : kVariants) {
    if (e.variant == v) return &e;
  }
  return nullptr;
}

// Serves the direct entry points, which ignore r->variant; the body uses whatever sections and
// tables the last Calcu left.
void RunVariant(Body body, KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                int16_t* out, int* outCount) {
  *outCount = Configured(r) && n > 0 ? body(ch, r, Io{in, 1, out, 1}, n) : 0;
}

// Quality 1 and 2 filter in both directions, 3 just when the rate falls, 4 just when it does not,
// 5 not at all. The linear variants chosen here filter on the side with the higher rate: 48000 to
// 44100 reduces to L = 147, M = 160, so mostlyUp is false and quality 1 gives KYZ_D_I_Linear.
KYZ_ResampleVariant Choose(int quality, int L, int M, bool fastDecimate, KYZ_ResampleVariant previous) {
  const bool upOnly = M == 1;
  const bool downOnly = L == 1 && M > 1;
  const bool mostlyUp = M <= L;
  switch (quality) {
    case 0:
      if (upOnly) return KYZ_I_Shannon;
      if (downOnly) return fastDecimate ? KYZ_DD_Resample : KYZ_D_Shannon;
      return KYZ_I_D_Shannon;
    case 1:
    case 2:
      if (upOnly) return KYZ_I_D_Linear;
      if (downOnly) return KYZ_D_I_Linear;
      return mostlyUp ? KYZ_I_D_Linear : KYZ_D_I_Linear;
    case 3:
      if (upOnly) return KYZ_D_ID_Linear;
      if (downOnly) return KYZ_D_I_Linear;
      return mostlyUp ? KYZ_D_ID_Linear : KYZ_D_I_Linear;
    case 4:
      if (upOnly) return KYZ_I_D_Linear;
      if (downOnly) return KYZ_D_ID_Linear;
      return mostlyUp ? KYZ_I_D_Linear : KYZ_D_ID_Linear;
    case 5:
      return KYZ_D_ID_Linear;
    default:
      return previous;
  }
}

// b = 1, 0, 0 over a = 1, 0, 0 passes a sample unchanged; the 40 sections are filled so this holds
// for whatever order the record carries.
void IdentitySections(KYZ_Resample_memory* r) {
  for (int s = 0; s < kResampleSectionValues / 3; ++s) {
    r->secB[3 * s] = 1, r->secB[3 * s + 1] = 0, r->secB[3 * s + 2] = 0;
    r->secA[3 * s] = 1, r->secA[3 * s + 1] = 0, r->secA[3 * s + 2] = 0;
  }
}

void ResetChannel(KYZ_ResampleChannel_memory* ch, int L) {
  std::memset(ch->secX, 0, sizeof ch->secX);
  std::memset(ch->secY, 0, sizeof ch->secY);
  ch->pickPos = 0;
  ch->linPos = 0;
  ch->phase = L > 0 ? L - 1 : 0;
  ch->lastSample = 0;
  ch->lastFiltered = 0.0f;
}

}  // namespace

extern "C" {

// Euclid by remainders: 48000 and 44100 give 3900, 1200, 300, 0, so the result is 300. Two zeros
// return 0, which Calcu rules out before dividing by it.
int KYZ_Gcd(int a, int b) {
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a < 0 ? -a : a;
}

void KYZ_CalcuLinearParameter(int M, int L, int32_t* step, float* fracA, float* fracB) {
  float previous = 0.0f;
  for (int p = 0; p < L; ++p) {
    // The last row takes M itself, free of rounding, so its fraction is exactly 0 and the steps
    // telescope to M: a cycle of L outputs uses up M inputs with no drift. L = 2, M = 3 gives
    // steps 1, 2 and fracA 0.5, 0.
    const float t = p == L - 1 ? static_cast<float>(M)
                               : static_cast<float>(p + 1) * static_cast<float>(M) / static_cast<float>(L);
    step[p] = static_cast<int32_t>(std::floor(t)) - static_cast<int32_t>(std::floor(previous));
    fracA[p] = t - std::floor(t);
    fracB[p] = 1.0f - fracA[p];
    previous = t;
  }
}

void KYZ_CalcuLinearParameter2(int M, int L, int32_t* step, float* fracA, float* fracB) {
  if (L < 1) return;
  step[0] = 0, fracA[0] = 1.0f, fracB[0] = 0.0f;
  float previous = 0.0f;
  for (int p = 1; p < L; ++p) {
    const float t = static_cast<float>(p) * static_cast<float>(M) / static_cast<float>(L);
    step[p] = static_cast<int32_t>(std::floor(t)) - static_cast<int32_t>(std::floor(previous));
    fracA[p] = t - std::floor(t);
    fracB[p] = 1.0f - fracA[p];
    previous = t;
  }
}

void KYZ_filterc(const float* b, const float* a, int, int sections, float* x, int n, float* secX,
                 float* secY) {
  filterNOrNsSec(b, a, 2, sections, x, n, secX, secY);
}

void KYZ_filtercfix(const float* b, const float* a, int, int sections, const int16_t* in, int16_t* out, int n,
                    float* secX, float* secY) {
  for (int s = 0; s < sections; ++s) {
    for (int i = 0; i < n; ++i) {
      const float y = kyz_dsp::CascadeSample(b + 3 * s, a + 3 * s, 1, in[i], secX + 3 * s, secY + 3 * s);
      out[i] = kyz_dsp::SatTrunc16(y);
    }
  }
}

void KYZ_ResampleReset_API(KYZ_Resample_memory* r) {
  ResetChannel(&r->channel1, r->up);
  ResetChannel(&r->channel2, r->up);
}

void KYZ_ResampleCalcu_API(KYZ_Resample_memory* r) {
  if (r->inRate <= 0 || r->outRate <= 0) return;
  const int g = KYZ_Gcd(r->inRate, r->outRate);
  const int L = r->outRate / g;
  const int M = r->inRate / g;
  if (L > kResampleMaxTerm || M > kResampleMaxTerm || r->filterOrder > kResampleMaxOrder) return;
  r->up = L;
  r->down = M;
  r->variant = Choose(r->quality, L, M, r->fastDecimate == 1, r->variant);
  const VariantEntry* entry = Find(r->variant);
  const int order = std::max(r->filterOrder, 0);
  const float lo = static_cast<float>(std::min(L, M));
  const float hi = static_cast<float>(std::max(L, M));
  if (entry && entry->shannon) {
    if (L == 1 && M == 1) {
      IdentitySections(r);  // nothing to band-limit
    } else {
      // The filter runs at L times the input rate, where the lower of the two Nyquist limits is
      // 1/(2 * max(L, M)) of that rate: for 147/160, f = 1/320.
      const float f = 1.0f / (2.0f * hi);
      KYZ_ChebyII_Lowpassc(order, r->secB, r->secA, kPassFraction * f, f, kStopAttenuationDb);
      // Zero-stuffing spreads one input over L samples and lowers the level by L; scaling one
      // section's numerator restores it for the whole cascade.
      for (int k = 0; k < 3; ++k) r->secB[k] *= static_cast<float>(L);
    }
  } else {
    KYZ_CalcuLinearParameter(M, L, r->step, r->fracA, r->fracB);
    if (L == M) {
      // Equal rates: the band edge would be Nyquist itself, where the design has no meaning.
      IdentitySections(r);
    } else {
      // The edge is the lower Nyquist limit relative to the higher of the two rates: for 147/160,
      // f = 147/320, about 0.459.
      const float f = 1.0f / (2.0f * hi / lo);
      KYZ_ChebyII_Lowpassc(order, r->secB, r->secA, kPassFraction * f, f, kStopAttenuationDb);
    }
  }
  KYZ_ResampleReset_API(r);
}

void KYZ_ResampleInit_API(KYZ_Resample_memory* r) {
  KYZ_ResampleCalcu_API(r);
  // Calcu returns early on a rejected configuration, without its own reset, so this one clears the
  // channels in that case too.
  KYZ_ResampleReset_API(r);
}

void KYZ_ResampleRun_API(KYZ_Resample_memory* r, const int16_t* in, int n, int16_t* out, int* outCount) {
  *outCount = 0;
  const VariantEntry* entry = Find(r->variant);
  if (!entry || !Configured(r) || n <= 0) return;
  if (r->channels == 1) {
    *outCount = entry->body(&r->channel1, r, Io{in, 1, out, 1}, n);
  } else if (r->channels == 2) {
    // An odd n loses its last sample. The right count isn't read: it equals the left one as long
    // as both channels have seen the same block lengths since their reset.
    const int half = n / 2;
    const int left = entry->body(&r->channel1, r, Io{in, 2, out, 2}, half);
    entry->body(&r->channel2, r, Io{in + 1, 2, out + 1, 2}, half);
    *outCount = 2 * left;
  }
}

void KYZ_D_ID_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount) {
  RunVariant(DIdLinear, ch, r, in, n, out, outCount);
}
void KYZ_I_D_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                    int16_t* out, int* outCount) {
  RunVariant(IDLinear, ch, r, in, n, out, outCount);
}
void KYZ_D_I_Linear(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                    int16_t* out, int* outCount) {
  RunVariant(DILinear, ch, r, in, n, out, outCount);
}
void KYZ_DD_Resample(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount) {
  RunVariant(DDResample, ch, r, in, n, out, outCount);
}
void KYZ_I_D_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                     int16_t* out, int* outCount) {
  RunVariant(IDShannon, ch, r, in, n, out, outCount);
}
void KYZ_I_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                   int16_t* out, int* outCount) {
  RunVariant(IShannon, ch, r, in, n, out, outCount);
}
void KYZ_D_Shannon(KYZ_ResampleChannel_memory* ch, KYZ_Resample_memory* r, const int16_t* in, int n,
                   int16_t* out, int* outCount) {
  RunVariant(DShannon, ch, r, in, n, out, outCount);
}

}  // extern "C"
