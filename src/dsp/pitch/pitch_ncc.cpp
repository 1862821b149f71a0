/*
 * Turns each frame into a pitch lag and a voicing score. Run removes the frame's mean, filters it
 * twice in place, appends it to the stored history and, if it is loud enough, takes the best
 * correlation of each lag range and lets PitchChooseShorter pick among them. Filter histories and
 * the previous frame carry over, so frames must be consecutive.
 */
#include "dsp/pitch/pitch_ncc.h"

#include <cmath>
#include <cstring>

#include "dsp/jdsp/jdsp_correlation.h"
#include "dsp/sample_convert.h"

namespace {

constexpr int kLowpassTaps = 6;
constexpr float kLowpassB[kLowpassTaps] = {0.008233f, -0.004879f, 0.007632f,
                                           0.007632f, -0.004879f, 0.008233f};
constexpr float kLowpassA[kLowpassTaps] = {1.0f, -3.6868f, 5.8926f, -5.0085f, 2.2518f, -0.4271f};
constexpr int kSmootherLength = 9;
constexpr int kFilterIir = 0;
constexpr int kFilterMovingAverage = 2;
constexpr double kShorterWithin = 0.96;

struct LagRange {
  int first, last;
};
// Longest lags first, the argument order PitchChooseShorter expects.
constexpr LagRange kRanges[3] = {{80, 147}, {40, 79}, {20, 39}};

kyz_dsp::PitchCandidate BestIn(const int16_t* frame, LagRange range) {
  kyz_dsp::PitchCandidate best{-1.0f, range.first};
  for (int lag = range.first; lag <= range.last; ++lag) {
    const float c = KYZ_JDSP_NCCF(frame, lag, kPitchFrame);
    // The strict comparison keeps the shorter lag on a tie; if nothing exceeds -1, the range's
    // first lag stands.
    if (c > best.correlation) best = {c, lag};
  }
  return best;
}

void Configure(KYZ_Filter_memory* f, int type, int taps) {
  f->channels = 1;
  f->type = type;
  f->nb = taps;
  f->na = type == kFilterIir ? taps : 1;
  f->order = taps - 1;
}

}  // namespace

namespace kyz_dsp {

PitchCandidate PitchChooseShorter(PitchCandidate longRange, PitchCandidate midRange,
                                  PitchCandidate shortRange) {
  // A periodic signal also correlates at multiples of its period, hence the bias to short lags.
  // With 0.80, 0.77 and 0.74, mid wins (0.768 <= 0.77), then short wins against mid (0.7392 <=
  // 0.74), though it would have lost to long.
  PitchCandidate chosen =
      kShorterWithin * longRange.correlation <= midRange.correlation ? midRange : longRange;
  if (kShorterWithin * chosen.correlation <= shortRange.correlation) chosen = shortRange;
  return chosen;
}

}  // namespace kyz_dsp

extern "C" {

void KYZ_pitch_NCCReset_API(KYZ_pitch_NCC_memory* p) {
  std::memset(p->prevFrame, 0, sizeof p->prevFrame);
  std::memset(p->curFrame, 0, sizeof p->curFrame);
  KYZ_FilterReset_API(&p->lowpass);
  KYZ_FilterReset_API(&p->smoother);
  p->enabled = 1;
}

void KYZ_pitch_NCCCalcu_API(KYZ_pitch_NCC_memory* p) {
  Configure(&p->lowpass, kFilterIir, kLowpassTaps);
  std::memcpy(p->lowpass.b, kLowpassB, sizeof kLowpassB);
  std::memcpy(p->lowpass.a, kLowpassA, sizeof kLowpassA);
  Configure(&p->smoother, kFilterMovingAverage, kSmootherLength);
}

int KYZ_pitch_NCCRun_API(KYZ_pitch_NCC_memory* p, const int16_t* frame) {
  p->score = 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < kPitchFrame; ++i) sum += frame[i];
  const float mean = sum / kPitchFrame;
  int16_t x[kPitchFrame];
  for (int i = 0; i < kPitchFrame; ++i) x[i] = kyz_dsp::SatTrunc16(frame[i] - mean);
  // Filtering and the history update come before the energy and enabled tests, so skipped frames
  // still leave continuous history for the next one.
  KYZ_FilterRun_API(&p->lowpass, x, kPitchFrame, x);
  KYZ_FilterRun_API(&p->smoother, x, kPitchFrame, x);
  std::memcpy(p->prevFrame, p->curFrame, sizeof p->curFrame);
  std::memcpy(p->curFrame, x, sizeof x);

  float energy = 0.0f;
  for (int i = 0; i < kPitchFrame; ++i) energy += static_cast<float>(int32_t{x[i]} * x[i]);
  const float energyDb = 10.0f * std::log10(energy / kPitchFrame);
  // An all-zero frame gives minus infinity here, and the negated comparison rejects it, as it
  // would a NaN.
  if (!(energyDb > p->energyMinDb) || p->enabled == 0) return 0;

  const kyz_dsp::PitchCandidate c1 = BestIn(p->curFrame, kRanges[0]);
  const kyz_dsp::PitchCandidate c2 = BestIn(p->curFrame, kRanges[1]);
  const kyz_dsp::PitchCandidate c3 = BestIn(p->curFrame, kRanges[2]);
  const kyz_dsp::PitchCandidate chosen = kyz_dsp::PitchChooseShorter(c1, c2, c3);
  // Mean of the three plus the chosen one: 0.6, 0.9 and 0.3 give 0.6 + 0.9 = 1.5, so scoreMin is
  // not on a 0 to 1 scale.
  p->score = (c1.correlation + c2.correlation + c3.correlation) / 3.0f + chosen.correlation;
  return p->score > p->scoreMin ? chosen.lag : 0;
}

}  // extern "C"
