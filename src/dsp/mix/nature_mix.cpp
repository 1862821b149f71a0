#include "dsp/mix/nature_mix.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dsp/sample_convert.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr float kAttackMs = 1.0f;
constexpr float kReleaseMs = 130.0f;
constexpr float kMeterTime = 0.5f;
constexpr float kMixMeterReleaseMs = 2250.0f;
constexpr float kVMicMeterReleaseMs = 250.0f;
constexpr int kLookaheadFrames = 10;
constexpr float kKneeMargin = 0.01f;

struct Knee {
  float top;    // output dB at 0 dB input
  float first;  // input = output dB of the first point
  int limitMode;
};

Knee MixKnee(int preset) {
  switch (preset) {
    case 1:
      return {-2.7f, -4.5f, 0};
    case 2:
      return {-3.0f, -4.5f, 0};
    case 3:
      return {-3.5f, -3.5f, 1};
    default:
      return {-1.2f, -4.5f, 0};
  }
}

Knee VMicKnee(int preset) {
  static const float kTop[8] = {-1.4f, -3.3f, -2.0f, -2.0f, -2.0f, -3.9f, -2.0f, -20.0f};
  static const float kFirst[8] = {-4.5f, -4.8f, -4.8f, -4.8f, -4.8f, -6.8f, -4.8f, -22.0f};
  if (preset < 0 || preset > 7) return {-2.0f, -4.8f, 1};
  return {kTop[preset], kFirst[preset], 1};
}

int Inputs(const KYZ_NatureMix_memory* mix) {
  return std::clamp<int>(mix->inputCount, 0, kNatureMixMaxInputs);
}

// Writes the two-point curve: unity up to the first point, then a segment that folds the headroom H
// above full scale into the last decibels below the top output.
void WriteCurve(KYZ_NatureMix_memory* mix, const Knee& knee, float headroom, float meterReleaseMs) {
  KYZ_Dynamic_memory& d = mix->dynamics;
  d.attackMs = kAttackMs;
  d.releaseMs = kReleaseMs;
  d.bypass = 0;
  d.limitMode = knee.limitMode;
  d.pointCount = 2;
  d.lowSlope = 1.0f;
  d.topOutput = knee.top;
  const float t = knee.top, x0 = knee.first;
  float x1 = t, y1 = t;
  if (t != x0) {
    const float k = t * x0 / (t - x0);
    const float h = k > headroom ? k + kKneeMargin : headroom;
    const float m = t / h;
    x1 = t / (m + 1.0f);
    y1 = t - m * x1;
  }
  // A knee that starts at the top output leaves a hard limit at that level.
  d.curve[0][0] = x0;
  d.curve[0][1] = x0;
  d.curve[1][0] = x1;
  d.curve[1][1] = y1;
  mix->meter.timeValue = kMeterTime;
  mix->meter.releaseMs = meterReleaseMs;
}

void CopyFormat(KYZ_NatureMix_memory* mix) {
  mix->dynamics.channels = mix->channels;
  mix->dynamics.sampleRate = mix->sampleRate;
  mix->meter.channels = mix->channels;
  mix->meter.sampleRate = mix->sampleRate;
  mix->lookahead.channels = mix->channels;
  mix->lookahead.sampleRate = mix->sampleRate;
}

// The dynamics below the knee. The look-ahead hands out what it held back and the block is read in two
// pieces rather than shifted.
void LimitFlat(KYZ_NatureMix_memory* mix, int32_t* sum, int n, int16_t* out, float* gains, bool delayed,
               uint32_t peak) {
  KYZ_Dynamic_memory* dynamics = &mix->dynamics;
  if (!delayed) {
    kyz_dsp::DynamicRunFlat(dynamics, sum, n, out, gains, peak);
    return;
  }
  int32_t held[kDelayIntHistory];
  const int d = kyz_dsp::DelayIntTake(&mix->lookahead, sum, n, dynamics->channels, held);
  if (d < 0) {
    KYZ_DelayIntRun_API(&mix->lookahead, sum, n, sum);
    kyz_dsp::DynamicRunFlat(dynamics, sum, n, out, gains, UINT32_MAX);
    return;
  }
  uint32_t heldPeak = 0;
  for (int i = 0; i < d; ++i) {
    const uint32_t m = held[i] < 0 ? 0u - static_cast<uint32_t>(held[i]) : static_cast<uint32_t>(held[i]);
    heldPeak = m > heldPeak ? m : heldPeak;
  }
  kyz_dsp::DynamicRunFlat(dynamics, held, d, out, gains, heldPeak);
  kyz_dsp::DynamicRunFlat(dynamics, sum, n - d, out + d, gains ? gains + d / dynamics->channels : nullptr,
                          peak);
}

// Whether the sum passes the look-ahead delay before the dynamics.
enum class Lookahead { kNone, kDelayed };
// What gains receives: the dynamics' gains, or the meter's readings (lookaheadMode -1).
enum class GainsOut { kDynamics, kMeterReadings };

// Meter and dynamics over a 32-bit sum, optionally delayed.
void Limit(KYZ_NatureMix_memory* mix, int32_t* sum, int n, int16_t* out, float* gains, Lookahead lookahead,
           GainsOut gainsOut) {
  const bool delayed = lookahead == Lookahead::kDelayed;
  const bool readingsOut = gainsOut == GainsOut::kMeterReadings;
  // Below the knee every frame gets one gain and the readings only move the meter: skip them.
  uint32_t peak = 0;
  if (!readingsOut && mix->meter.channels == mix->dynamics.channels &&
      kyz_dsp::LevelRunBelow(&mix->meter, sum, n, kyz_dsp::DynamicFlatCeiling(&mix->dynamics), &peak)) {
    LimitFlat(mix, sum, n, out, gains, delayed, peak);
    return;
  }
  float levels[kNatureMixMaxFrames];
  KYZ_LevelRun_API_intin(&mix->meter, sum, n, levels);
  if (readingsOut && gains) {
    const int frames = mix->channels == 2 ? n / 2 : n;
    std::copy(levels, levels + frames, gains);
  }
  if (delayed) KYZ_DelayIntRun_API(&mix->lookahead, sum, n, sum);
  KYZ_DynamicRun_API_intinsout(&mix->dynamics, sum, levels, n, out, readingsOut ? nullptr : gains);
}

// A float to 32 bits as kyz_dsp::SatTrunc32 rounds it, written so that the compiler vectorises it. A
// sum known to lie well inside 32 bits needs no saturation.
template <bool kBounded>
int32_t ToInt32(float v) {
  if (kBounded) return static_cast<int32_t>(v);
  int32_t t = static_cast<int32_t>(v < 2147483648.0f && v > -2147483648.0f ? v : 0.0f);
  t = v >= 2147483648.0f ? INT32_MAX : t;
  return v <= -2147483648.0f ? INT32_MIN : t;
}

template <bool kBounded>
void SumTwoPlain(float wa, float wb, const int16_t* a, const int16_t* b, int n, int32_t* sum) {
  for (int i = 0; i < n; ++i) {
    sum[i] = ToInt32<kBounded>(wa * static_cast<float>(a[i]) + wb * static_cast<float>(b[i]));
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KYZ_NATURE_MIX_AVX2 1
// Eight samples a step on the wider vector unit, where the machine has it. The same two products and
// one sum per sample in single precision as the plain loop (no fused multiply-add), truncated alike.
__attribute__((target("avx2"))) inline __m256 Widen(const int16_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

template <bool kBounded>
__attribute__((target("avx2"))) void SumTwoAvx2(float wa, float wb, const int16_t* a, const int16_t* b, int n,
                                                int32_t* sum) {
  const __m256 va = _mm256_set1_ps(wa);
  const __m256 vb = _mm256_set1_ps(wb);
  const __m256 top = _mm256_set1_ps(2147483648.0f);
  const __m256i max = _mm256_set1_epi32(INT32_MAX);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = Widen(a + i);
    const __m256 y = Widen(b + i);
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(va, x), _mm256_mul_ps(vb, y));
    __m256i t = _mm256_cvttps_epi32(v);
    if (!kBounded) {
      // Out of range the conversion gives INT32_MIN, right below the range; above it the sum takes
      // INT32_MAX, and a NaN 0.
      t = _mm256_blendv_epi8(t, max, _mm256_castps_si256(_mm256_cmp_ps(v, top, _CMP_GE_OQ)));
      t = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)), t);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum + i), t);
  }
  SumTwoPlain<kBounded>(wa, wb, a + i, b + i, n - i, sum + i);
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

template <bool kBounded>
void SumTwo(float wa, float wb, const int16_t* a, const int16_t* b, int n, int32_t* sum) {
#if defined(KYZ_NATURE_MIX_AVX2)
  if (HasAvx2()) {
    SumTwoAvx2<kBounded>(wa, wb, a, b, n, sum);
    return;
  }
#endif
  SumTwoPlain<kBounded>(wa, wb, a, b, n, sum);
}

template <bool kBounded>
void SumInputs(const float* weights, const int16_t* const* inputs, int count, int offset, int n,
               int32_t* sum) {
  if (count == 2 && inputs[0] && inputs[1]) {
    SumTwo<kBounded>(weights[0], weights[1], inputs[0] + offset, inputs[1] + offset, n, sum);
    return;
  }
  // Input by input over short parts, so the loops vectorise and the partial sums stay in cache.
  constexpr int kPart = 256;
  float acc[kPart];
  for (int from = 0; from < n; from += kPart) {
    const int m = std::min(kPart, n - from);
    bool first = true;
    for (int k = 0; k < count; ++k) {
      if (!inputs[k]) continue;
      const int16_t* x = inputs[k] + offset + from;
      const float w = weights[k];
      if (first) {
        for (int i = 0; i < m; ++i) acc[i] = w * static_cast<float>(x[i]);
      } else {
        for (int i = 0; i < m; ++i) acc[i] += w * static_cast<float>(x[i]);
      }
      first = false;
    }
    if (first) std::fill(acc, acc + m, 0.0f);
    for (int i = 0; i < m; ++i) sum[from + i] = ToInt32<kBounded>(acc[i]);
  }
}

// sum = the weighted inputs added in input order in single precision, truncated to 32 bits (a zero start
// and the order of the additions give the same integers as one running sum per sample).
void WeightedSum(const float* weights, const int16_t* const* inputs, int count, int offset, int n,
                 int32_t* sum) {
  float reach = 0.0f;
  for (int k = 0; k < count; ++k) {
    if (inputs[k]) reach += std::fabs(weights[k]);
  }
  // Weights adding up to at most 2^15 keep every sum of 16-bit samples below 2^30.
  if (reach <= 32768.0f) {
    SumInputs<true>(weights, inputs, count, offset, n, sum);
  } else {
    SumInputs<false>(weights, inputs, count, offset, n, sum);
  }
}

// One working block: at most kNatureMixMaxFrames frames.
void MixBlock(KYZ_NatureMix_memory* mix, const float* weights, const int16_t* const* inputs, int offset,
              int n, int16_t* out, float* gains, bool withLookahead) {
  const int count = Inputs(mix);
  int32_t sum[2 * kNatureMixMaxFrames];
  const bool single = count == 1 && std::fabs(weights[0]) <= 1.0f && mix->preset == 0;
  if (single) {
    const int16_t* in = inputs[0] ? inputs[0] + offset : nullptr;
    for (int i = 0; i < n; ++i) {
      const int16_t v = in ? in[i] : 0;
      out[i] = weights[0] == 1.0f ? v : static_cast<int16_t>(weights[0] * v);
    }
    // The unlimited path keeps the limited path's latency.
    if (withLookahead && mix->sumOnly != 1 && mix->lookaheadMode != -1) {
      for (int i = 0; i < n; ++i) sum[i] = out[i];
      KYZ_DelayIntRun_API(&mix->lookahead, sum, n, sum);
      for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(sum[i]);
    }
    return;
  }
  WeightedSum(weights, inputs, count, offset, n, sum);
  if (mix->sumOnly == 1) {
    for (int i = 0; i < n; ++i) out[i] = kyz_dsp::Sat16(sum[i]);
    return;
  }
  if (mix->lookaheadMode == -1) {
    Limit(mix, sum, n, out, gains, Lookahead::kNone, GainsOut::kMeterReadings);
    return;
  }
  Limit(mix, sum, n, out, gains, withLookahead ? Lookahead::kDelayed : Lookahead::kNone, GainsOut::kDynamics);
}

int BlockSamples(const KYZ_NatureMix_memory* mix) {
  return mix->channels == 2 ? 2 * kNatureMixMaxFrames : kNatureMixMaxFrames;
}

int FramesOf(const KYZ_NatureMix_memory* mix, int samples) {
  return mix->channels == 2 ? samples / 2 : samples;
}

void Mix(KYZ_NatureMix_memory* mix, const float* weights, const int16_t* const* inputs, int n, int16_t* out,
         float* gains, bool withLookahead) {
  const int block = BlockSamples(mix);
  for (int done = 0; done < n; done += block) {
    const int m = std::min(block, n - done);
    MixBlock(mix, weights, inputs, done, m, out + done, gains ? gains + FramesOf(mix, done) : nullptr,
             withLookahead);
  }
}

template <class Sample>
void LimitSum(KYZ_NatureMix_memory* mix, const Sample* in, int n, int16_t* out) {
  const int block = BlockSamples(mix);
  for (int done = 0; done < n; done += block) {
    const int m = std::min(block, n - done);
    int32_t sum[2 * kNatureMixMaxFrames];
    for (int i = 0; i < m; ++i) sum[i] = kyz_dsp::SatTrunc32(static_cast<double>(in[done + i]));
    Limit(mix, sum, m, out + done, nullptr, Lookahead::kNone, GainsOut::kDynamics);
  }
}

}  // namespace

extern "C" {

void KYZ_NatureMixReset_API(KYZ_NatureMix_memory* mix) {
  KYZ_LevelReset_API(&mix->meter);
  KYZ_DynamicReset_API(&mix->dynamics);
  KYZ_DelayIntReset_API(&mix->lookahead);
}

void KYZ_Options_for_PYXO_NatureMix(KYZ_NatureMix_memory* mix) {
  const int count = Inputs(mix);
  const float headroom = count <= 1 ? 3.0f : 2.4f * static_cast<float>(count - 1);
  WriteCurve(mix, MixKnee(mix->preset), headroom, kMixMeterReleaseMs);
}

void KYZ_Options_for_PYXO_NatureMix_ForVMic(KYZ_NatureMix_memory* mix) {
  const int count = Inputs(mix);
  const float headroom = count <= 1 ? 7.0f : 3.0f * static_cast<float>(count - 1);
  WriteCurve(mix, VMicKnee(mix->preset), headroom, kVMicMeterReleaseMs);
}

void KYZ_NatureMixCalcu_API(KYZ_NatureMix_memory* mix) {
  CopyFormat(mix);
  KYZ_Options_for_PYXO_NatureMix(mix);
  KYZ_DynamicCalcu_API(&mix->dynamics);
  KYZ_LevelCalcu_API(&mix->meter);
  mix->lookahead.delaySamples = kLookaheadFrames;
  KYZ_DelayIntCalcu_API(&mix->lookahead);
}

void KYZ_NatureMixCalcu_API_ForVMic(KYZ_NatureMix_memory* mix) {
  mix->dynamics.channels = mix->channels;
  mix->dynamics.sampleRate = mix->sampleRate;
  mix->meter.channels = mix->channels;
  mix->meter.sampleRate = mix->sampleRate;
  KYZ_Options_for_PYXO_NatureMix_ForVMic(mix);
  KYZ_DynamicCalcu_API(&mix->dynamics);
  KYZ_LevelCalcu_API(&mix->meter);
}

void KYZ_NatureMixRun_API(KYZ_NatureMix_memory* mix, const int16_t* const* inputs, int n, int16_t* out,
                          float* gains) {
  Mix(mix, mix->weights, inputs, n, out, gains, true);
}

void KYZ_NatureMixRun_APItmp(KYZ_NatureMix_memory* mix, const int16_t* const* inputs, int n, int16_t* out,
                             float* gains) {
  Mix(mix, mix->weights, inputs, n, out, gains, false);
}

void KYZ_NatureMixRun_API_FIXWeight(KYZ_NatureMix_memory* mix, const float* weights,
                                    const int16_t* const* inputs, int n, int16_t* out, float* gains) {
  Mix(mix, weights, inputs, n, out, gains, false);
}

void KYZ_ComlimRun_API(KYZ_NatureMix_memory* mix, const float* in, int n, int16_t* out) {
  LimitSum(mix, in, n, out);
}

void KYZ_ComlimRun_API_intIshortO(KYZ_NatureMix_memory* mix, const int32_t* in, int n, int16_t* out) {
  LimitSum(mix, in, n, out);
}

}  // extern "C"
