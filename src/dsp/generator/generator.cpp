/*
 * Produces noise, sines and chirps block by block from one record, alone or combined with input
 * audio. Reset clears the running state, Calcu turns the settings into amplitude, phase step and
 * filter, and Run dispatches on the type, so a new level, frequency or type needs Calcu before the
 * next Run. Seed, filter histories, phase and chirp count carry over between blocks, which lets a
 * signal continue across calls. Sines share one phase loop that hands each value to a callable;
 * noise is drawn, scaled and, for the coloured types, filtered.
 */
#include "dsp/generator/generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/generator/generator_type10_tables.h"
#include "dsp/sample_convert.h"

namespace {

constexpr int64_t kModulus = 1 << 20;
constexpr int kGaussTerms = 12;
constexpr double kFullScale = 32768.0;
constexpr int kSine = 8;
constexpr int kChirp = 9;
constexpr int kShaped = 10;

// Level offsets (dB) of the noise types 0 to 7 and 10, and whether the source is Gaussian.
constexpr double kLevelOffsetDb[11] = {-10, 0, -7.6, -2.3, -14.3, -13, -4, 3, 0, 0, 10};

const float kPinkB[6] = {0.002f, 0.0059608f, -0.1567492f, -0.1393599f, 0.5617712f, -0.2682396f};
const float kPinkA[6] = {1.0f, -1.753f, 0.5053011f, 0.3748329f, -0.1373606f, 0.01083498f};
// clang-format off
const float kBrownB[11] = {0.000004f,   0.0000238432f, -0.0005914657f, -0.002426141f, 0.02515601f, 0.04931337f,
                           -0.1598911f, -0.07248411f,  0.3903506f,     -0.3013786f,   0.07195248f};
const float kBrownA[11] = {1.0f,        -3.506f,     4.083611f,  -1.02192f,  -1.333556f,  0.8820632f,
                           -0.03630465f, -0.0920247f, 0.02699055f, -0.0029766f, 0.0001173968f};
// clang-format on
const float kLowPassB[2] = {0.1935996f, 0.1935996f};
const float kLowPassA[2] = {1.0f, -0.6128008f};
const float kOne[1] = {1.0f};

float NextUniform(uint32_t* seed) {
  // The product is formed in 64 bits so it cannot overflow. Seed 13579 gives 27769056, remainder
  // 506080, so u is about 0.483.
  const int64_t x = (2045 * static_cast<int64_t>(static_cast<int32_t>(*seed)) + 1) % kModulus;
  *seed = static_cast<uint32_t>(static_cast<int32_t>(x));
  return static_cast<float>(x) / static_cast<float>(kModulus);
}

float NextGauss(uint32_t* seed) {
  // A uniform draw over 0 to 1 has mean 1/2 and variance 1/12, so twelve of them less 6 have mean
  // 0 and variance 1, and stay within -6 to 6.
  float sum = 0.0f;
  for (int i = 0; i < kGaussTerms; ++i) sum += NextUniform(seed);
  return sum - 6.0f;
}

bool Gaussian(int type) { return type == 0 || type == 2 || type == 4 || type == 6 || type == kShaped; }
bool Filtered(int type) { return (type >= 2 && type <= 7) || type == kShaped; }

// Another channel count gives 0 frames, so the callers write nothing; with two channels an odd
// last sample is left untouched.
int Frames(const KYZ_Generator_memory* gen, int n) {
  if (gen->channels == 1) return n;
  if (gen->channels == 2) return n / 2;
  return 0;
}

// One sample of the direct form I filter.
float IirStep(int16_t x, float* yState, int16_t* xState, const float* b, int nb, const float* a, int na) {
  float y = b[0] * x;
  for (int i = 1; i < nb; ++i) y += b[i] * xState[i - 1];
  for (int i = 1; i < na; ++i) y -= a[i] * yState[i - 1];
  // Both histories shift from the oldest entry down, so no value is overwritten before it has
  // moved.
  for (int i = nb - 2; i > 0; --i) xState[i] = xState[i - 1];
  if (nb > 1) xState[0] = x;
  for (int i = na - 2; i > 0; --i) yState[i] = yState[i - 1];
  // The feedback keeps the unrounded float even though the callers truncate the output.
  if (na > 1) yState[0] = y;
  return y;
}

// A filter of count coefficients needs count - 1 past values, so 31 is the most that 30 states can
// serve.
int StateCount(int count) { return std::clamp(count, 1, kGeneratorStates + 1); }

void Write(int16_t* out, const int16_t* in, int frame, int channels, double value) {
  for (int c = 0; c < channels; ++c) {
    const int i = frame * channels + c;
    out[i] = kyz_dsp::SatTrunc16(in ? in[i] + value : value);
  }
}

void Noise(KYZ_Generator_memory* gen, const int16_t* in, int n, int16_t* out) {
  const int type = gen->type;
  const bool filtered = Filtered(type);
  if (filtered && (!gen->bCoef || !gen->aCoef)) return;
  const int frames = Frames(gen, n);
  const int nb = StateCount(gen->nb);
  const int na = StateCount(gen->na);
  uint32_t seed = gen->seed;
  for (int f = 0; f < frames; ++f) {
    const float draw = Gaussian(type) ? NextGauss(&seed) : 2.0f * NextUniform(&seed) - 1.0f;
    const float v = draw * gen->amplitude;
    if (filtered) {
      // The input is cut to 16 bits because its history is held as int16_t.
      const float y =
          IirStep(kyz_dsp::SatTrunc16(v), gen->yState, gen->xState, gen->bCoef, nb, gen->aCoef, na);
      Write(out, in, f, gen->channels, kyz_dsp::SatTrunc16(y));
    } else {
      Write(out, in, f, gen->channels, v);  // added before it is truncated
    }
  }
  gen->seed = seed;
}

// Keeps the float phase small, since its resolution gets coarser as it grows and the tone would
// lose accuracy over long runs.
float ReducePhase(float phase) {
  const float turn = static_cast<float>(2 * M_PI);
  return std::fmod(phase, turn);
}

void StartSine(KYZ_Generator_memory* gen) {
  // For sines startPhase is read only on the first block after a reset; changing it later has no
  // effect until the next reset.
  if (!gen->phaseSet) {
    gen->phase = gen->startPhase;
    gen->phaseSet = 1;
  }
}

// Calls emit(frame, s) with s = scale * sin(phase) per frame, then reduces the phase.
template <class Emit>
void Sine(KYZ_Generator_memory* gen, int frames, double scale, Emit emit) {
  StartSine(gen);
  float phase = gen->phase;
  for (int f = 0; f < frames; ++f) {
    // The phase advances before it is used: at 1000 Hz, 8000 samples per second and startPhase 0,
    // the first value is sin(0.785), about 0.707, not 0.
    phase += gen->phaseInc;
    emit(f, scale * std::sin(static_cast<double>(phase)));
  }
  gen->phase = ReducePhase(phase);
}

// The sine of type 8 alone, added to or multiplied into in; other combine values write nothing.
template <class Sample, class Convert>
void SineBlock(KYZ_Generator_memory* gen, const Sample* in, int n, Sample* out, Convert convert) {
  const int channels = gen->channels;
  const int combine = gen->combine;
  if (in && combine != 0 && combine != 1) return;
  Sine(gen, Frames(gen, n), gen->amplitude, [&](int f, double s) {
    for (int c = 0; c < channels; ++c) {
      const int i = f * channels + c;
      // When multiplying, s still carries the 16-bit amplitude, so a gain that peaks at 1 needs a
      // levelDb of about -90.3.
      out[i] = convert(!in ? s : combine == 0 ? in[i] + s : in[i] * s);
    }
  });
}

void Chirp(KYZ_Generator_memory* gen, int n, int16_t* out) {
  if (gen->channels != 1 || gen->sampleRate <= 0) return;
  const double duration = gen->startPhase;
  for (int i = 0; i < n; ++i) {
    const double c = gen->chirpCount;
    // The count persists across blocks and stops growing after the duration, so silence lasts
    // until a reset. Both ends are included: one second at 8000 gives 8001 samples.
    if (c / gen->sampleRate <= duration) {
      out[i] = kyz_dsp::SatTrunc16(gen->amplitude * std::sin(static_cast<double>(gen->phaseInc) * c * c));
      ++gen->chirpCount;
    } else {
      out[i] = 0;
    }
  }
}

}  // namespace

extern "C" {

float KYZ_uniform(uint32_t* seed, float a, float b) { return a + (b - a) * NextUniform(seed); }

float KYZ_gauss(uint32_t* seed, float mean, float sd) { return mean + sd * NextGauss(seed); }

void KYZ_iirtmp(float* out, const int16_t* in, int n, float* yState, int16_t* xState, const float* b, int nb,
                const float* a, int na) {
  nb = StateCount(nb);
  na = StateCount(na);
  for (int i = 0; i < n; ++i) out[i] = kyz_dsp::SatTrunc16(IirStep(in[i], yState, xState, b, nb, a, na));
}

void KYZ_GeneratorReset_API(KYZ_Generator_memory* gen) {
  gen->seed = kGeneratorDefaultSeed;
  gen->chirpCount = 0;
  std::memset(gen->xState, 0, sizeof gen->xState);
  std::memset(gen->yState, 0, sizeof gen->yState);
  gen->phase = 0.0f;
  gen->phaseSet = 0;
}

void KYZ_GeneratorCalcu_API(KYZ_Generator_memory* gen) {
  const int type = gen->type;
  if (type < 0 || type > kShaped) return;
  const double level = gen->levelDb + kLevelOffsetDb[type];
  // This is the standard deviation for Gaussian sources and the peak for uniform ones and sines.
  // Type 0 at levelDb -20 works at -30 dB, about 1036.
  gen->amplitude = static_cast<float>(kFullScale * std::pow(10.0, level / 20.0));
  switch (type) {
    case 2:
    case 3:
      gen->bCoef = kPinkB, gen->aCoef = kPinkA, gen->nb = 6, gen->na = 6;
      break;
    case 4:
    case 5:
      gen->bCoef = kBrownB, gen->aCoef = kBrownA, gen->nb = 11, gen->na = 11;
      break;
    case 6:
    case 7:
      gen->bCoef = kLowPassB, gen->aCoef = kLowPassA, gen->nb = 2, gen->na = 2;
      break;
    case kSine:
      gen->phaseInc = gen->sampleRate > 0
                          ? static_cast<float>(2 * M_PI * gen->frequency * (1.0 / gen->sampleRate))
                          : 0.0f;
      break;
    case kChirp:
      // The chirp's phase is phaseInc * c^2, which grows by about 2 * phaseInc * c per sample; at
      // the end, where c = startPhase * sampleRate, that is pi, or half the sample rate.
      gen->phaseInc = gen->sampleRate > 0 && gen->startPhase > 0
                          ? static_cast<float>(M_PI / 2 / gen->startPhase / gen->sampleRate)
                          : 0.0f;
      break;
    case kShaped: {
      const kyz_dsp::Type10Row* row = nullptr;
      for (const kyz_dsp::Type10Row& r : kyz_dsp::kType10Rows) {
        if (r.sampleRate == gen->sampleRate) row = &r;
      }
      if (!row) {
        // No shaping filter for this rate: no noise rather than an unfiltered or stale one.
        gen->bCoef = gen->aCoef = nullptr;
        gen->amplitude = 0.0f;
        break;
      }
      gen->amplitude = static_cast<float>(row->gain * std::pow(10.0, level / 20.0));
      // A numerator of 1 makes the filter all-pole; its 21 denominator coefficients use 20 past
      // outputs.
      gen->bCoef = kOne, gen->aCoef = row->denominator, gen->nb = 1, gen->na = kyz_dsp::kType10Coefficients;
      break;
    }
    default:
      break;
  }
}

// in and out may be the same buffer, since each sample is read before its own slot is written.
void KYZ_GeneratorRun_API(KYZ_Generator_memory* gen, const int16_t* in, int n, int16_t* out) {
  const int type = gen->type;
  if (type < 0 || type > kShaped || n <= 0) return;
  if (type == kChirp) {
    Chirp(gen, n, out);
  } else if (type == kSine) {
    SineBlock(gen, in, n, out, [](double v) { return kyz_dsp::SatTrunc16(v); });
  } else {
    Noise(gen, in, n, out);
  }
}

void KYZ_GeneratorSINRun_API_f(KYZ_Generator_memory* gen, const float* in, int n, float* out) {
  if (gen->type != kSine || n <= 0) return;
  SineBlock(gen, in, n, out, [](double v) { return static_cast<float>(v); });
}

// The type is not checked: phaseInc must come from Calcu with type 8, as type 9 keeps its chirp
// rate in the same field.
void KYZ_GeneratorNormalizeSINmonoRun_API_f(KYZ_Generator_memory* gen, float* out, int n) {
  if (n <= 0) return;
  Sine(gen, n, 1.0, [&](int f, double s) { out[f] = static_cast<float>(s); });
}

void KYZ_GeneratorSINmonoRun_API_f(KYZ_Generator_memory* gen, int32_t* out, int n, float offset) {
  if (n <= 0) return;
  Sine(gen, n, gen->amplitude, [&](int f, double s) { out[f] = kyz_dsp::SatTrunc32(s + offset); });
}

}  // extern "C"
