/*
 * Evens out the level of a 16-bit microphone signal, with its state in the caller's
 * KYZ_AGC_memory. Reset clears the running state and Calcu derives filters and limits from the
 * rate, channels, flags and microphone kind already in the memory, so both belong before the first
 * Run. A full Run measures level, noise, voice activity and pitch, lets AgcDecideStep choose a
 * step and AgcApplyStep act on it when a microphone kind is set, and only then shapes the output
 * with the curve, the gate or both. Shorter roads through Run copy the input or apply the curve
 * alone.
 */
#include "dsp/agc/agc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/agc/agc_apply.h"
#include "dsp/agc/agc_decision.h"
#include "dsp/agc/es_state.h"
#include "dsp/agc/mic_profile.h"
#include "dsp/filter/filter_design.h"
#include "dsp/gain/gain_curve.h"
#include "dsp/gain/level_tracker.h"
#include "dsp/sample_convert.h"
#include "dsp/vad/level_vad.h"

// Section tables: gain row (g, 0, 0), coefficient row; numerators (1, -2, 1), denominators (1, a1, a2).
#define KYZ_HP_NUM(g1, g2, g3) \
  { g1, 0, 0, 1, -2, 1, g2, 0, 0, 1, -2, 1, g3, 0, 0, 1, -2, 1, 1 }
#define KYZ_HP_DEN(a11, a21, a12, a22, a13, a23) \
  { 1, 0, 0, 1, a11, a21, 1, 0, 0, 1, a12, a22, 1, 0, 0, 1, a13, a23, 1 }

extern "C" {

// Each section takes six entries and a closing 1 ends the table, so three sections fill 19. The
// numerator 1, -2, 1 sums to 0, which removes DC, and each gain brings the top of the band back to
// one: for the first section here 4 * 0.84608686 = 3.38435, equal to 1 + 1.59464061 + 0.789706945.
// A changed denominator therefore needs its gain worked out again.
const float KYZ_NUM8[kAgcPreFilterTable] = KYZ_HP_NUM(0.84608686f, 0.715737402f, 0.657274485f);
const float KYZ_DEN8[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.59464061f, 0.789706945f, -1.34896779f, 0.513981879f, -1.23878121f, 0.390316725f);
const float KYZ_NUM16[kAgcPreFilterTable] = KYZ_HP_NUM(0.929994583f, 0.84645927f, 0.804726481f);
const float KYZ_DEN16[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.83393335f, 0.886044979f, -1.66920316f, 0.716633856f, -1.58690679f, 0.631999075f);
const float KYZ_NUM24[kAgcPreFilterTable] = KYZ_HP_NUM(0.955170989f, 0.894858599f, 0.863383412f);
const float KYZ_DEN24[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.89850938f, 0.922174573f, -1.77863181f, 0.800802648f, -1.71607125f, 0.737462342f);
const float KYZ_NUM32[kAgcPreFilterTable] = KYZ_HP_NUM(0.967113733f, 0.920066178f, 0.894930601f);
const float KYZ_DEN32[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.92750061f, 0.940954387f, -1.8337326f, 0.846531987f, -1.78363633f, 0.796086013f);
const float KYZ_NUM441[kAgcPreFilterTable] = KYZ_HP_NUM(0.976593077f, 0.941341817f, 0.922124565f);
const float KYZ_DEN441[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.94961345f, 0.956758857f, -1.8792398f, 0.886127353f, -1.84087574f, 0.847622633f);
const float KYZ_NUM48[kAgcPreFilterTable] = KYZ_HP_NUM(0.978586793f, 0.945976853f, 0.928120434f);
const float KYZ_DEN48[kAgcPreFilterTable] =
    KYZ_HP_DEN(-1.95415223f, 0.960194886f, -1.88903308f, 0.894874334f, -1.85337543f, 0.859106362f);

}  // extern "C"

#undef KYZ_HP_NUM
#undef KYZ_HP_DEN

namespace {

// Run moves its millisecond counters by this much per call whatever n is, so they match real time
// only with 20 ms calls.
constexpr int32_t kFrameMs = 20;
constexpr int32_t kClockLimitMs = 17000;
constexpr int kPitchRate = 8000;
constexpr int kMaxSamples = 2 * kAgcMaxFrames;
constexpr int kPitchScratch = kAgcMaxFrames + 4;  // 8 kHz copy: a whole call at 8 kHz or above
constexpr float kPreGainFactor = 0.55f;
constexpr float kNotMeasuredDb = -90.0f;
constexpr float kNoJumpTableDb = 123.0f;
constexpr float kNoJumpGain = 1.1f;
constexpr float kEsGainReset = 1.1220185f;  // +1 dB
constexpr int kPreFilterOrder = 6;
constexpr int kPreFilterSections = 3;
constexpr int32_t kPitchHoldMs = 180;
constexpr int kLagMin = 36, kLagMax = 74;

struct PreFilterRate {
  int rate;
  const float* num;
  const float* den;
};
constexpr PreFilterRate kPreFilters[] = {
    {8000, KYZ_NUM8, KYZ_DEN8},    {16000, KYZ_NUM16, KYZ_DEN16},   {24000, KYZ_NUM24, KYZ_DEN24},
    {32000, KYZ_NUM32, KYZ_DEN32}, {44100, KYZ_NUM441, KYZ_DEN441}, {48000, KYZ_NUM48, KYZ_DEN48},
};

void ResetProfileTables(KYZ_MicProfile* p) {
  for (auto& row : p->noiseJumpTable) std::fill(std::begin(row), std::end(row), kNoJumpTableDb);
  std::fill(std::begin(p->jumpGain), std::end(p->jumpGain), kNoJumpGain);
}

void ResetEs(KYZ_ES_memory* es) {
  es->storedVad = 0;
  es->esHang = 0;
  es->prevGain = 1.0f;
  es->scFlag = 0;
  es->fbOffsetDb = es->fbLevelAdjDb = es->fbFloorAdjDb = es->fbDownHoldAdjMs = es->fbUpHoldAdjMs = 0.0f;
  es->esCount = 0;
  es->esGain = kEsGainReset;
  es->esActive = es->esKind = es->esMode = 0;
  es->esActiveCopy = es->esKindCopy = es->esModeCopy = 0;
}

// The sample rate must be one of the six in kPreFilters, since only a match loads coefficients.
// Order 6 gives 7 coefficients on each side, built from three second-order sections.
void SetUpPreFilter(KYZ_AGC_memory* agc) {
  KYZ_Filter_memory& f = agc->preFilter;
  f.nb = f.na = kPreFilterOrder + 1;
  f.order = kPreFilterOrder;
  f.sections = kPreFilterSections;
  f.sectionOrder = 2;
  f.channels = agc->channels;
  f.type = 1;
  for (const PreFilterRate& r : kPreFilters) {
    if (r.rate == agc->sampleRate) KYZ_SecOrSecMatlab(f.b, f.a, r.num, r.den, kPreFilterSections);
  }
}

// x = p * in: limited to 16 bits above unity, truncated toward zero below it.
void PreGain(const int16_t* in, int n, float p, int16_t* x) {
  // With p = 0.55 a sample of 1001 gives 550.55 and is stored as 550, and -1001 as -550.
  for (int i = 0; i < n; ++i) x[i] = kyz_dsp::SatTrunc16(p * static_cast<float>(in[i]));
}

void CopyFrame(const int16_t* in, int n, int16_t* out) {
  if (in != out) std::memmove(out, in, static_cast<size_t>(n) * sizeof(int16_t));
}

// The 160 samples at 8 kHz the pitch estimator reads, from the filtered (second-channel) signal.
void PitchFrame(KYZ_AGC_memory* agc, const int16_t* y, int frames, int16_t* z) {
  int count = 0;
  if (agc->sampleRate == kPitchRate) {
    count = std::min(frames, kPitchFrame);
    for (int i = 0; i < count; ++i) z[i] = y[i];
  } else if (agc->sampleRate > 0 &&
             static_cast<int64_t>(frames) * kPitchRate / agc->sampleRate + 2 <= kPitchScratch) {
    // Runs only if the expected output plus two spare samples fits z: 960 frames at 48 kHz give
    // 160 + 2.
    KYZ_ResampleRun_API(&agc->resampler, y, frames, z, &count);
  }
  // The estimator reads kPitchFrame samples, so a short or skipped conversion is filled up with
  // silence instead of leaving stack contents there.
  if (count < kPitchFrame) std::fill(z + std::max(count, 0), z + kPitchFrame, int16_t{0});
}

// Gate: below the threshold the output sinks by 12 dB (30 dB for digital profiles) after a hold.
void Gate(KYZ_AGC_memory* agc, const int16_t* x, int n, int16_t* out) {
  const float threshold = (agc->micKind == 0 || agc->micKind == 4) ? -40.0f
                          : agc->gain > 18.0f                      ? -42.0f
                                                                   : -40.0f;
  if (agc->levelPeakDb > threshold) {
    agc->gateHold = 4;
    return;
  }
  // From a hold of 4, three quiet calls count down to 3, 2 and 1 and leave out alone; the fourth
  // reaches 0 and is cut, as is each quiet one after it. A single call above the threshold
  // restores the full hold.
  if (agc->gateHold > 0) --agc->gateHold;
  if (agc->gateHold != 0) return;
  const float factor = (agc->micProfile.micFlags & kMicDigital) ? 0.03125f : 0.25f;
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(factor * static_cast<float>(x[i]));
}

// When this holds, Run takes the frame as speech (vad 1) and leaves vadActive and vadHang as they
// were.
bool VadSkipped(const KYZ_AGC_memory* agc) {
  return (agc->flags & kAgcVadSkipMask) == 0 && agc->simpleMode != 0 && agc->feedbackMode < 1;
}

}  // namespace

namespace kyz_dsp {

// Averages the two halves separately, so a level change inside the frame shows as a gap between m1
// and m2. Readings -40, -40, -20, -20 give m1 = -40, m2 = -20, mean -30 and peak -20. Both halves
// are scaled by 2 / frames, so with an odd count m1 and m2 are slightly off their true means while
// mean stays exact. The count must not be 0; Run returns before calling with none.
FrameLevels MeasureFrameLevels(const float* readings, int frames) {
  const int half = frames / 2;
  float first = 0.0f, rest = 0.0f, peak = -140.0f;
  for (int i = 0; i < frames; ++i) {
    (i < half ? first : rest) += readings[i];
    peak = std::max(peak, readings[i]);
  }
  FrameLevels f;
  f.m1 = 2.0f * first / static_cast<float>(frames);
  f.m2 = 2.0f * rest / static_cast<float>(frames);
  f.mean = (f.m1 + f.m2) / 2.0f;
  f.peak = peak;
  return f;
}

}  // namespace kyz_dsp

extern "C" {

void KYZ_AGCReset_API(KYZ_AGC_memory* agc) {
  ResetProfileTables(&agc->micProfile);
  ResetProfileTables(&agc->savedMicProfile);
  KYZ_MicProfile& p = agc->micProfile;
  p.digitalVolume = p.analogVolume = p.boostDb = p.stepVolumeDb = 0.0f;
  ResetEs(&agc->es);
  KYZ_DynamicReset_API(&agc->dynamics);
  KYZ_LevelReset_API(&agc->level);
  agc->savedVolume = -1;
  agc->speechLevelDb = kNotMeasuredDb;
  KYZ_ResampleReset_API(&agc->resampler);
  KYZ_pitch_NCCReset_API(&agc->pitch);
  KYZ_PitchDWKReset_API(&agc->periodAvg);
  agc->burstHoldMs = agc->pitchHoldMs = 0;
  KYZ_FilterReset_API(&agc->preFilter);

  agc->noiseMeanDb = agc->noisePeakDb = 0.0f;
  agc->levelMaxDb = kNotMeasuredDb;
  agc->noiseMeanCount = agc->noisePeakCount = agc->levelMaxCount = 0;
  std::fill(std::begin(agc->noiseMeanHistory), std::end(agc->noiseMeanHistory), 0.0f);
  std::fill(std::begin(agc->noisePeakHistory), std::end(agc->noisePeakHistory), 0.0f);
  std::fill(std::begin(agc->levelMaxHistory), std::end(agc->levelMaxHistory), 0.0f);

  agc->upCountMs = agc->downCountMs = agc->applyHoldMs = 0;
  agc->gain = 1.0f;
  agc->clipFrame = agc->lowGainCount = agc->clipCount = 0;
  agc->boostFrame = agc->boostVotes = 0;
  agc->vadActive = 1;
  agc->windowMinNoiseDb = 0.0f;
  agc->boostDbTotal = 0.0f;
  agc->lastBoostDbTotal = -200.0f;
  agc->levelPeakDb = agc->windowMaxLevelDb = agc->levelMeanDb = -95.0f;
  agc->vadHang = 11;
  // Same value a loud frame sets, so the gate cannot close on the first three quiet calls after a
  // reset.
  agc->gateHold = 4;
  agc->initDone = 0;
  agc->boostUpCount = 0;
  agc->warmupMs = 300;
  agc->quietCount = agc->silentCount = 0;
  agc->minGainMem = 1.0f;
  agc->minGainLock = 0;
  agc->activeCount = agc->recoverCount = 0;
  agc->floorGain = 0.0f;
  agc->loudCount = 0;
  agc->boostCapDb = 100.0f;
  agc->clockMs = 0;
  agc->sameProfile = 0;
}

// Reads flags, micFlags and the sample rate, and writes settings of the dynamics and the level
// tracker. Calcu therefore calls it after KYZ_SetMicProperty and before the Calcu calls of those
// two parts.
void KYZ_Options_for_PYXO_AGC(KYZ_AGC_memory* agc) {
  KYZ_Dynamic_memory& dyn = agc->dynamics;
  const uint32_t flags = agc->flags;
  dyn.bypass = dyn.bufferMode = dyn.limitMode = 0;
  KYZ_StaticCurvReset(&dyn, flags);
  // The order of the tests is a priority: with both flags set, the noise-following times win over
  // those of the ES curve.
  if (flags & kAgcFollowNoise) {
    dyn.attackMs = 1.0f, dyn.releaseMs = 110.0f;
  } else if (flags & kAgcCurveFromEs) {
    dyn.attackMs = 1.25f, dyn.releaseMs = 0.0005f;
  } else {
    dyn.attackMs = 1.25f, dyn.releaseMs = 70.0f;
  }
  agc->level.timeValue = 0.5f;
  agc->level.releaseMs = 300.0f;
  agc->levelCeilDb = (agc->micProfile.micFlags & kMicDigital) ? -4.2f : -3.8f;
  agc->refThrDb = -9.0f;
  const bool wide = agc->sampleRate >= 32000;
  agc->stepUpDb = wide ? 0.53f : 1.03f;
  agc->stepDownDb = wide ? 0.45f : 1.15f;
  agc->upHoldMs = 500;
  agc->downHoldMs = 80;
  agc->clipWindow = 400;
  agc->boostWindow = 240;
  agc->lowGainThr = 0.33f;
  agc->lowGainLimit = 65;
  agc->clipLimit = 4;
  agc->boostVoteLimit = 5;
}

// Replaces the level tracker's settings only, with a release of 100 ms where the AGC options use
// 300; the dynamics and the step limits stay as they are.
void KYZ_Options_for_PYXO_NoiseRepair(KYZ_AGC_memory* agc) {
  agc->level.timeValue = 0.5f;
  agc->level.releaseMs = 100.0f;
}

void KYZ_AGCCalcu_API(KYZ_AGC_memory* agc) {
  KYZ_Resample_memory& r = agc->resampler;
  r.inRate = agc->sampleRate;
  // One channel whatever the input has, because PitchFrame is handed mono samples or the second
  // channel already split out.
  r.channels = 1;
  r.outRate = kPitchRate;
  r.filterOrder = 10;
  r.fastDecimate = 0;
  r.quality = agc->sampleRate == 44100 ? 2 : 0;
  KYZ_ResampleCalcu_API(&r);

  KYZ_pitch_NCCCalcu_API(&agc->pitch);
  // Set after the pitch Calcu call, so these thresholds stand whatever that call writes.
  agc->pitch.energyMinDb = 35.0f;
  agc->pitch.scoreMin = 1.0f;

  KYZ_PitchDWK_memory& q = agc->periodAvg;
  q.backCount = 1, q.fwdCount = 1, q.window = 1, q.minRun = 2;
  q.maxUp = 20, q.maxDown = 20, q.nextUp = 20, q.nextDown = 20;

  agc->dynamics.channels = agc->channels;
  agc->dynamics.sampleRate = agc->sampleRate;
  agc->level.channels = agc->channels;
  agc->level.sampleRate = agc->sampleRate;
  KYZ_SetMicProperty(agc, agc->micKind, agc->micProps, agc->maxGainDb, agc->minGainDb);
  KYZ_Options_for_PYXO_AGC(agc);
  KYZ_DynamicCalcu_API(&agc->dynamics);
  KYZ_LevelCalcu_API(&agc->level);

  SetUpPreFilter(agc);
  agc->gainModifier = agc->sampleRate < 32000 ? KYZ_GainMicMod_mid : KYZ_GainMicMod_slow;

  // As factors these are a ceiling of +20 dB and steps of +2 dB, above the +1 dB that ResetEs
  // starts from.
  agc->es.esGainMax = 10.0f;
  agc->es.esGainStep = 1.2589254f;  // +2 dB
  agc->es.esCountLimit = 4;

  agc->pesv.channels = agc->channels;
  agc->pesv.sampleRate = agc->sampleRate;
  // Must stay 0: Run casts the const away from the caller's input on the strength of it.
  agc->pesv.removeDc = 0;
  KYZ_PESVResetCalcu_API(&agc->pesv);
}

// n counts the samples of all channels, so 640 stereo samples are 320 frames. report->esMode is
// read as an input, while report->vad and the volume are results. The early returns leave step and
// report untouched, so a caller must not take old values there for new ones.
void KYZ_AGCRun_API(KYZ_AGC_memory* agc, const int16_t* in, int n, int16_t* out, KYZ_AGCStep* step,
                    KYZ_AGCReport* report) {
  const int channels = agc->channels;
  const int frames = channels == 2 ? n / 2 : n;
  // This bound keeps the stack buffers from overflowing: two channels of kAgcMaxFrames fill gained
  // and filtered exactly.
  if (n < 0 || frames > kAgcMaxFrames) return;
  const uint32_t flags = agc->flags;
  if (agc->micKind == 0 && agc->simpleMode != 0 && !(flags & kAgcProcess)) {
    CopyFrame(in, n, out);
    return;
  }
  KYZ_ES_memory& es = agc->es;
  // Stops at 17000, reached after 850 calls, so it cannot overflow. It stands still while the mode
  // left by earlier calls is not 0.
  if (agc->clockMs <= kClockLimitMs - 1 && es.esMode == 0) agc->clockMs += kFrameMs;

  float p = (flags & kAgcPreGain) ? kPreGainFactor : 1.0f;
  // The two factors multiply: 0.55 with the reset gain of 1.1220185 gives about 0.617.
  if (agc->feedbackMode != 0) p *= es.esGain;
  int16_t gained[kMaxSamples];
  const int16_t* x = in;
  if (p != 1.0f) {
    PreGain(in, n, p, gained);
    x = gained;
  }

  float levels[kAgcMaxFrames + 4];
  // The flags are compared as a whole, so one more bit set sends the frame down the full road.
  // Here the curve runs without KYZ_UpdateDy, and no noise, voice or pitch state moves.
  if (agc->simpleMode == 1 && agc->micKind == 0 && (flags == 0x001 || flags == 0x101)) {
    if (channels != 1 && channels != 2) return;
    KYZ_LevelRun_API(&agc->level, x, n, levels);
    KYZ_DynamicRun_API(&agc->dynamics, x, levels, n, out, nullptr);
    return;
  }
  // Also keeps MeasureFrameLevels from dividing by zero frames.
  if ((channels != 1 && channels != 2) || frames == 0 || agc->sampleRate <= 0) return;

  KYZ_LevelRun_API(&agc->level, x, n, levels);
  const kyz_dsp::FrameLevels lv = kyz_dsp::MeasureFrameLevels(levels, frames);
  agc->levelMeanDb = lv.mean;
  agc->levelPeakDb = lv.peak;

  // With esMode set, the noise histories are frozen once the warm-up is used up, so those frames
  // do not move the noise estimate.
  if (es.esMode == 0 || agc->warmupMs >= 1) {
    KYZ_noise_db3(nullptr, &agc->noiseMeanDb, &agc->noiseMeanCount, agc->noiseMeanHistory, kNoiseMeanHistory,
                  agc->levelMeanDb);
    KYZ_noise_db3(nullptr, &agc->noisePeakDb, &agc->noisePeakCount, agc->noisePeakHistory, kNoisePeakHistory,
                  agc->levelPeakDb);
  }

  const int vad = VadSkipped(agc) ? 1
                                  : KYZ_AGCVAD(&agc->vadActive, &agc->vadHang, agc->noisePeakDb, lv.m1, lv.m2,
                                               agc->levelMeanDb);
  report->vad = vad;
  KYZ_ESDetect_Simplex(&es, report->esMode, vad);

  int16_t filtered[kMaxSamples];
  // The filter and the speech statistics read in, not x, so the pre-gain does not shift pitch or
  // speech level. The level and noise figures above do follow it.
  KYZ_FilterRun_API(&agc->preFilter, in, n, filtered);
  // The estimator's DC remover is off, so it never writes to the caller's input.
  KYZ_PESVRun_API(&agc->pesv, const_cast<int16_t*>(in), n);
  agc->speechLevelDb = KYZ_Statistics_API(&agc->pesv.stats);

  int16_t second[kAgcMaxFrames];
  const int16_t* y = filtered;
  if (channels == 2) {
    for (int i = 0; i < frames; ++i) second[i] = filtered[2 * i + 1];
    y = second;
  }
  int16_t atPitchRate[kPitchScratch];
  PitchFrame(agc, y, frames, atPitchRate);
  const int lag = KYZ_pitch_NCCRun_API(&agc->pitch, atPitchRate);
  // A lag from 36 to 74 refills the hold to 180 ms; otherwise it loses 20 ms a call and is empty
  // after nine.
  agc->pitchHoldMs =
      (lag >= kLagMin && lag <= kLagMax) ? kPitchHoldMs : std::max(0, agc->pitchHoldMs - kFrameMs);
  const float pa = KYZ_PeriodDWKRun_API(&agc->periodAvg, lag, agc->pitch.score);
  agc->burstHoldMs = std::max(0, agc->burstHoldMs - kFrameMs);

  if (agc->micKind == 0) {
    step->stepDb = 0.0f;
    report->volume = 0;
  } else {
    // The decision is made in full before anything is applied, and d carries it across; Apply
    // needs the d of this same frame.
    kyz_dsp::AgcDecision d;
    kyz_dsp::AgcDecideStep(agc, step, lag, pa, &d);
    kyz_dsp::AgcApplyStep(agc, x, n, step, report, d);
  }

  // Without kAgcProcess the measuring and the step above still happen, but out gets the input as
  // it came, without the pre-gain.
  if (!(flags & kAgcProcess)) {
    CopyFrame(in, n, out);
    return;
  }
  // kAgcGateOnly skips the curve and goes straight to the gate; otherwise the curve runs and the
  // gate follows only with kAgcGateAfter.
  if (!(flags & kAgcGateOnly)) {
    // The curve must be updated before it runs to count for this frame. Without kAgcVadToCurve it
    // is told 1, as if each frame were speech.
    KYZ_UpdateDy(&agc->dynamics, flags, es.esKind, (flags & kAgcVadToCurve) ? report->vad : 1,
                 static_cast<int>(flags & kAgcCurveLow), agc->noiseMeanDb);
    KYZ_DynamicRun_API(&agc->dynamics, x, levels, n, out, nullptr);
    if (!(flags & kAgcGateAfter)) return;
  }
  Gate(agc, x, n, out);
}

int KYZ_AGCInit_API(void) { return 0; }

int KYZ_AGCUninit_API(void) { return 0; }

}  // extern "C"
