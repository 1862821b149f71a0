/*
 * Turns a stream of 16-bit samples into sub-fingerprints and optional levels. Calcu derives the
 * resampler, framer, FFT, meter and band edges from the mode and input rate. Extraction then
 * resamples if needed, queues the result, and takes it out in 64-sample hops, each of which feeds
 * the meter and the framer; a full frame goes through the FFT and band energies to a comparison
 * with the previous frame. The queue, framer and previous energies carry over between calls, so
 * block boundaries need not match hops.
 */
#include "dsp/fingerprint/ahrafs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/fft/real_fft.h"
#include "dsp/fft/web_fft.h"

namespace {

constexpr int kWideRate = 16000;
constexpr double kWideFrameDur = 256.0 / 16000.0;
constexpr float kWideTopHz = 6000.0f;
// Widened from float, so the rate is floor(256 / 0.04625) = 5535 both here and when recomputed
// from frameDur.
constexpr double kSpeechFrameDur = static_cast<double>(0.04625f);
constexpr float kSpeechTopHz = 5500.0f;
constexpr float kLowestBandHz = 300.0f;
constexpr double kLnLowestBand = 5.703782474656201;  // ln 300
constexpr int kResampleOrder = 12;
constexpr int kResampleLinear = 5;
constexpr float kMeterTimeValue = 0.5f;
constexpr float kMeterReleaseMs = 300.0f;

struct ModeShape {
  double frameDur;
  float topHz;
  int rate;
};

bool ShapeOf(int mode, ModeShape* shape) {
  switch (mode) {
    case KYZ_AHRAFS_MODE_WIDE:
      *shape = {kWideFrameDur, kWideTopHz, kWideRate};
      return true;
    case KYZ_AHRAFS_MODE_SPEECH:
      *shape = {kSpeechFrameDur, kSpeechTopHz, static_cast<int>(std::floor(kFpFrame / kSpeechFrameDur))};
      return true;
    default:
      return false;
  }
}

// Calcu sets these fields, so a zeroed record is refused. The checks on up and down also keep
// ResampledBound from dividing by zero.
bool Configured(const KYZ_AHRAFS_memory* a) {
  return a->fftSize == kFpFrame && a->framer.frameLen == kFpFrame && a->framer.hop == kFpHop &&
         a->resampler.up >= 1 && a->resampler.down >= 1;
}

// The resampler takes the pair when both reduced terms fit its tables.
bool Convertible(int inRate, int outRate) {
  if (inRate < 1 || outRate < 1) return false;
  // Reduced terms decide, not the rates themselves: 44100 to 5535 has the common divisor 45 and
  // becomes 980 and 123.
  const int g = KYZ_Gcd(inRate, outRate);
  return inRate / g <= kResampleMaxTerm && outRate / g <= kResampleMaxTerm;
}

// An upper bound of the resampled length of n samples.
int64_t ResampledBound(const KYZ_AHRAFS_memory* a, int n) {
  if (a->inRate == kyz_dsp::AhrafsFingerprintRate(a)) return n;
  const int64_t up = a->resampler.up, down = a->resampler.down;
  // Rounds up and adds one spare sample; the 64-bit product cannot overflow for int inputs.
  return (static_cast<int64_t>(n) * up + down - 1) / down + 1;
}

// The resampled form must also fit the 1056-sample stack buffer of the extraction. Going from 8000
// to 16000 Hz, 527 samples are bounded by 1055 and pass, while 528 give 1057 and are refused.
bool Accepts(const KYZ_AHRAFS_memory* a, int n) {
  return Configured(a) && n >= 0 && n <= kFpMaxBlock && ResampledBound(a, n) <= kFpMaxBlock;
}

// Restores mode and inRate from frameDur and the resampler, which still hold the last accepted
// setup. An unconfigured record has nothing to restore and keeps the caller's values.
int Refuse(KYZ_AHRAFS_memory* a) {
  if (Configured(a)) {
    a->mode = a->frameDur == kWideFrameDur ? KYZ_AHRAFS_MODE_WIDE : KYZ_AHRAFS_MODE_SPEECH;
    a->inRate = a->resampler.inRate;
  }
  return kFpRefused;
}

void BandEnergies(const KYZ_AHRAFS_memory* a, const float* re, const float* im, float* energy) {
  for (int b = 0; b < kFpBands; ++b) {
    float e = 0.0f;
    // The upper edge is exclusive, so neighbouring bands share no bin and equal edges give zero
    // energy.
    for (int i = a->bandEdge[b]; i < a->bandEdge[b + 1]; ++i) e += re[i] * re[i] + im[i] * im[i];
    energy[b] = e;
  }
}

uint32_t SubFingerprint(const float* energy, const float* previous) {
  uint32_t fp = 0;
  for (int m = 0; m < kFpBands - 1; ++m) {
    // Energies 9 and 4 after 6 and 3 give 5 > 3 and set the bit; equal differences leave it clear.
    // After a reset the first frame is compared with zeros.
    if (energy[m] - energy[m + 1] > previous[m] - previous[m + 1]) fp |= 1u << m;
  }
  return fp;
}

}  // namespace

namespace kyz_dsp {

bool AhrafsAccepts(int mode, int inRate) {
  ModeShape shape{};
  return ShapeOf(mode, &shape) && Convertible(inRate, shape.rate);
}

int AhrafsFingerprintRate(const KYZ_AHRAFS_memory* a) {
  if (a->frameDur == kWideFrameDur) return kWideRate;
  return a->frameDur > 0.0 ? static_cast<int>(std::floor(kFpFrame / a->frameDur)) : 0;
}

int AhrafsMaxFrames(const KYZ_AHRAFS_memory* a, int n) {
  if (!Accepts(a, n)) return -1;
  const int64_t queued = std::clamp(a->fifo.count, 0, kBufSamples);
  // Only whole hops count: 63 queued samples and a bound of 1056 give 1119 / 64 = 17 frames.
  return static_cast<int>((queued + ResampledBound(a, n)) / kFpHop);
}

}  // namespace kyz_dsp

extern "C" {

void KYZ_AHRAFSReset_API(KYZ_AHRAFS_memory* a) {
  std::memset(a->prevEnergy, 0, sizeof a->prevEnergy);
  KYZ_BufresetAPI(&a->fifo);
  KYZ_OWASReset_API(&a->framer);
  KYZ_LevelReset_API(&a->meter);
  a->hopAcc = 0;
}

int KYZ_AHRAFSCalcu_API(KYZ_AHRAFS_memory* a) {
  ModeShape shape{};
  // Checked before the first configuration write, so a refusal leaves the working setup intact.
  if (!ShapeOf(a->mode, &shape) || !Convertible(a->inRate, shape.rate)) return Refuse(a);

  a->fifo.count = 0;
  a->framer.frameLen = kFpFrame;
  a->framer.hop = kFpHop;
  a->framer.windowType = KYZ_OWAS_HANN;
  KYZ_OWASCalcu_API(&a->framer);
  a->fftSize = kFpFrame;
  KYZ_web_rdft_init(a->fftSize, a->fftIp, a->fftW);
  a->frameDur = shape.frameDur;
  a->topHz = shape.topHz;

  KYZ_Resample_memory* r = &a->resampler;
  r->inRate = a->inRate;
  r->channels = 1;
  r->outRate = shape.rate;
  r->filterOrder = kResampleOrder;
  r->fastDecimate = 0;
  r->quality = kResampleLinear;
  KYZ_ResampleCalcu_API(r);
  KYZ_ResampleReset_API(r);

  a->meter.channels = 1;
  a->meter.sampleRate = shape.rate;
  a->meter.timeValue = kMeterTimeValue;
  a->meter.releaseMs = kMeterReleaseMs;
  KYZ_LevelCalcu_API(&a->meter);

  const double span = std::log(static_cast<double>(a->topHz) / kLowestBandHz);
  // Edges are evenly spaced in log frequency, from 300 Hz at k = 0 to topHz at k = 33. In wide
  // mode the first is 256 * 300 / 16000 + 0.5 = 5.3, bin 5, and the last is 96.5, bin 96.
  for (int k = 0; k <= kFpBands; ++k) {
    const float edgeHz = static_cast<float>(std::exp(span * k / kFpBands + kLnLowestBand));
    const float bin = static_cast<float>(kFpFrame) * edgeHz / static_cast<float>(shape.rate) + 0.5f;
    a->bandEdge[k] = std::clamp(static_cast<int32_t>(std::floor(bin)), 0, kFpFrame);
  }
  return 0;
}

int KYZ_AHRAFSExtractionRun_API(KYZ_AHRAFS_memory* a, const int16_t* in, int n, uint32_t* fps, int* fpCount,
                                float* levels, int* levelCount) {
  *fpCount = 0;
  *levelCount = 0;
  if (!Accepts(a, n)) return kFpRefused;
  int16_t resampled[kFpMaxBlock];
  const int16_t* src = in;
  int m = n;
  if (a->inRate != kyz_dsp::AhrafsFingerprintRate(a)) {
    KYZ_ResampleRun_API(&a->resampler, in, n, resampled, &m);
    src = resampled;
  }
  KYZ_putinAPI(&a->fifo, src, m);

  int16_t hop[kFpHop];
  float frame[kFpFrame], re[kFpFrame], im[kFpFrame], energy[kFpBands];
  // Fewer than 64 leftover samples stay queued for the next call.
  while (KYZ_putoutAPI_ForReframe(&a->fifo, hop, kFpHop)) {
    if (a->levelOn == 1) levels[(*levelCount)++] = KYZ_LevelRun_API_avgxdb(&a->meter, hop, kFpHop);
    KYZ_OWASAnalysisRun_API(&a->framer, hop, frame);
    // Warm-up: the first three hops only fill the framer, and the fourth brings hopAcc to 256 and
    // gives the first fingerprint. Levels are already written during these hops, so levelCount can
    // exceed fpCount.
    if (a->hopAcc < kFpFrame) {
      a->hopAcc += kFpHop;
      if (a->hopAcc < kFpFrame) continue;
    }
    KYZ_web_rdft(a->fftSize, 1, frame, a->fftIp, a->fftW);
    KYZ_PYXO_FFToutToXkN(re, im, frame, kFpFrame);
    BandEnergies(a, re, im, energy);
    fps[(*fpCount)++] = SubFingerprint(energy, a->prevEnergy);
    // Must follow the comparison, or each frame would be compared with itself and give 0.
    std::memcpy(a->prevEnergy, energy, sizeof energy);
  }
  return 0;
}

}  // extern "C"
