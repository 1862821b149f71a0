// pyxo_skp_silk_pitch.cpp: pitch analysis. Stage 1 ranks lags of the 4 kHz signal by a correlation
// normalised by the basis energy; stage 2 scores the survivors' neighbourhoods at 8 kHz with the
// contour codebook and biases towards short lags and the previous lag; stage 3 refines the winner
// at the internal rate with the larger contour codebook.
#include "silk/pyxo_skp_silk_pitch.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_resampler.h"
#include "silk/pyxo_skp_silk_resampler_rom.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

constexpr int kFrame8k = PITCH_EST_FRAME_LENGTH_MS * 8;  // 320
constexpr int kFrame4k = PITCH_EST_FRAME_LENGTH_MS * 4;  // 160
constexpr int kSf8k = 40;                                // 5 ms at 8 kHz
constexpr int kMinLag4k = PITCH_EST_MIN_LAG_MS * 4;      // 8
constexpr int kMaxLag4k = PITCH_EST_MAX_LAG_MS * 4;      // 72
constexpr int kMinLag8k = PITCH_EST_MIN_LAG_MS * 8;      // 16
constexpr int kMaxLag8k = PITCH_EST_MAX_LAG_MS * 8;      // 144
// Sizes the stage-3 scratch rows and the headroom of the stage-2 tables, so a codebook with larger
// offsets needs this raised first.
constexpr int kMaxContourOffset = 9;                     // largest |offset| in either codebook
constexpr SKP_int32 kShortLagBias_Q15 = 26216;           // 0.2 per subframe, four subframes
constexpr SKP_int32 kPrevLagBias_Q15 = 26216;
constexpr SKP_int32 kFlatnessPenalty = 52429;  // stage-3 contour penalty over the lag
// Added to the basis energy in stage 1. Its square root is 400, so near-silent stretches are
// divided by at least about 400 and cannot rank high on noise alone.
constexpr SKP_int32 kStage1Floor = 160000;
// Stage 1 keeps 4 + 2 * complexity lags, and complexity is at most 2.
constexpr SKP_int kMaxCandidates = 4 + 2 * 2;

bool ValidRate(SKP_int fs_kHz) { return fs_kHz == 8 || fs_kHz == 12 || fs_kHz == 16 || fs_kHz == 24; }

SKP_int64 Dot(const SKP_int16* a, const SKP_int16* b, SKP_int n) {
  return PYXO_SKP_Silk_inner_prod16_aligned_64(a, b, n);
}

SKP_int32 Sat32(SKP_int64 v) { return SKP_SAT32(v); }

// Correlation over the target's energies, rho^2 in Q15 (0 for a negative correlation).
SKP_int32 NormalisedSquare(SKP_int64 cc, SKP_int64 e1, SKP_int64 e2) {
  // Non-positive energies are caught here as well, so neither division below can be by zero.
  if (cc <= 0 || e1 <= 0 || e2 <= 0) return 0;
  const SKP_int64 hi = e1 > e2 ? e1 : e2, lo = e1 > e2 ? e2 : e1;
  // Dividing by the larger energy first keeps the products within 64 bits, where cc * cc << 15
  // could overflow. With cc = 3000 and energies 4000 and 9000, q is 10922 and v is 8191, which is
  // 0.25 in Q15.
  const SKP_int64 q = (cc << 15) / hi;  // at most 2^15: |cc| <= sqrt(e1 e2) <= hi
  const SKP_int64 v = (cc * q) / lo;
  return static_cast<SKP_int32>(v > 32767 ? 32767 : v);
}

// Clears the four pitch results together, so an unvoiced frame leaves no lag or correlation from
// an earlier call in the caller's record.
void Unvoiced(SKP_int* pitch_out, SKP_int* lagIndex, SKP_int* contourIndex, SKP_int* LTPCorr_Q15) {
  for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) pitch_out[k] = 0;
  *lagIndex = 0;
  *contourIndex = 0;
  *LTPCorr_Q15 = 0;
}

// Shifts in place. The shift is arithmetic, so negative samples round away from zero and -1 stays
// -1.
void ScaleDown(SKP_int16* x, SKP_int n, SKP_int shift) {
  if (shift <= 0) return;
  for (SKP_int i = 0; i < n; i++) x[i] = static_cast<SKP_int16>(x[i] >> shift);
}

}  // namespace

// Returns the right shift after which a sum of sum_sqr_len squares fits in 28 bits. Silence needs
// no shift.
SKP_int PYXO_SKP_FIX_P_Ana_find_scaling(const SKP_int16* signal, SKP_int signal_length, SKP_int sum_sqr_len) {
  const SKP_int32 x_max = PYXO_SKP_Silk_int16_array_maxabs(signal, signal_length);
  if (x_max == 0) return 0;
  // Bits of max^2 x sum_sqr_len, brought below 28; each bit of shift removes two.
  const SKP_int bits = 2 * (32 - SKP_Silk_CLZ32(x_max)) + (32 - SKP_Silk_CLZ32(SKP_max(sum_sqr_len, 1)));
  // The +1 rounds an odd excess up. For a peak of 32767 and 160 terms, bits is 30 + 8 = 38 and the
  // shift is 11 >> 1 = 5; the peak becomes 1023, and 1023^2 * 160 is below 2^28.
  return SKP_max(0, (bits - 28 + 1) >> 1);
}

// Fills [k][j][i] with the correlation of subframe k at lag start_lag + i + the offset of contour
// j. Only the contours this complexity searches are written, so a reader must use the same offset
// and size. The signal must hold the longest such lag before its middle.
void PYXO_SKP_FIX_P_Ana_calc_corr_st3(
    SKP_int32 cross_corr_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5], const SKP_int16* signal,
    SKP_int start_lag, SKP_int sf_length, SKP_int complexity) {
  complexity = SKP_LIMIT(complexity, 0, PITCH_EST_COMPLEXITY_LEVELS - 1);
  const SKP_int offset = PYXO_SKP_Silk_cbk_offsets_stage3[complexity];
  const SKP_int size = PYXO_SKP_Silk_cbk_sizes_stage3[complexity];
  const SKP_int16* target = signal + (sf_length << 2);  // the frame's middle
  for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
    const SKP_int lo = PYXO_SKP_Silk_Lag_range_stage3[complexity][k][0];
    const SKP_int hi = PYXO_SKP_Silk_Lag_range_stage3[complexity][k][1];
    SKP_int32 scratch[5 + 2 * kMaxContourOffset + 1];
    // Many contours share a lag within a subframe, so each lag is correlated once here and then
    // copied out. The extra 4 covers the five start positions i = 0 ... 4 on top of the largest
    // offset.
    for (SKP_int l = lo; l <= hi + 4; l++) {
      scratch[l - lo] = static_cast<SKP_int32>(Dot(target, target - (start_lag + l), sf_length) >> 2);
    }
    for (SKP_int j = offset; j < offset + size; j++) {
      // Relies on the range table: a contour offset outside lo ... hi would index outside the
      // filled part of scratch.
      const SKP_int base = PYXO_SKP_Silk_CB_lags_stage3[k][j] - lo;
      for (SKP_int i = 0; i < 5; i++) cross_corr_st3[k][j][i] = scratch[base + i];
    }
    target += sf_length;
  }
}

// Energy counterpart of the correlation table, with the same layout and the same >> 2, so that the
// two can be combined entry by entry in the stage-3 score.
void PYXO_SKP_FIX_P_Ana_calc_energy_st3(
    SKP_int32 energies_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5], const SKP_int16* signal,
    SKP_int start_lag, SKP_int sf_length, SKP_int complexity) {
  complexity = SKP_LIMIT(complexity, 0, PITCH_EST_COMPLEXITY_LEVELS - 1);
  const SKP_int offset = PYXO_SKP_Silk_cbk_offsets_stage3[complexity];
  const SKP_int size = PYXO_SKP_Silk_cbk_sizes_stage3[complexity];
  const SKP_int16* target = signal + (sf_length << 2);
  for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
    const SKP_int lo = PYXO_SKP_Silk_Lag_range_stage3[complexity][k][0];
    const SKP_int hi = PYXO_SKP_Silk_Lag_range_stage3[complexity][k][1];
    SKP_int32 scratch[5 + 2 * kMaxContourOffset + 1];
    // Energy of the basis at the shortest lag, then slid one sample at a time.
    const SKP_int16* basis = target - (start_lag + lo);
    SKP_int64 e = Dot(basis, basis, sf_length);
    scratch[0] = static_cast<SKP_int32>(e >> 2);
    for (SKP_int l = lo + 1; l <= hi + 4; l++) {
      const SKP_int16* b = target - (start_lag + l);
      // One more sample of lag moves the window back by one: b[0] enters and b[sf_length] leaves.
      // The running sum stays exact in 64 bits and only the stored copy is shifted, so no rounding
      // error builds up.
      e += SKP_int64(b[0]) * b[0] - SKP_int64(b[sf_length]) * b[sf_length];
      scratch[l - lo] = static_cast<SKP_int32>(e >> 2);
    }
    for (SKP_int j = offset; j < offset + size; j++) {
      const SKP_int base = PYXO_SKP_Silk_CB_lags_stage3[k][j] - lo;
      for (SKP_int i = 0; i < 5; i++) energies_st3[k][j][i] = scratch[base + i];
    }
    target += sf_length;
  }
}

// Returns 0 for a voiced frame, 1 for an unvoiced one with its results zeroed, and -1 for a bad
// rate or complexity with the outputs untouched. The signal is 40 ms long and prevLag is counted
// in samples at Fs_kHz, 0 meaning there is none.
SKP_int PYXO_SKP_Silk_pitch_analysis_core(const SKP_int16* signal, SKP_int* pitch_out, SKP_int* lagIndex,
                                          SKP_int* contourIndex, SKP_int* LTPCorr_Q15, SKP_int prevLag,
                                          SKP_int32 search_thres1_Q16, SKP_int search_thres2_Q15,
                                          SKP_int Fs_kHz, SKP_int complexity, SKP_int prevLTPcorr_Q15) {
  if (!ValidRate(Fs_kHz) || complexity < 0 || complexity > 2) return -1;
  const SKP_int frame_length = PITCH_EST_FRAME_LENGTH_MS * Fs_kHz;
  const SKP_int min_lag = PITCH_EST_MIN_LAG_MS * Fs_kHz;
  const SKP_int max_lag = PITCH_EST_MAX_LAG_MS * Fs_kHz;

  // ---- decimation to 8 and 4 kHz
  SKP_int16 signal_8kHz[kFrame8k];
  SKP_int16 signal_4kHz[kFrame4k];
  if (Fs_kHz == 16) {
    // The resampler states start at zero on each call, so the analysis depends only on the samples
    // passed in.
    SKP_int32 S[2] = {0, 0};
    PYXO_SKP_Silk_resampler_down2(S, signal_8kHz, signal, frame_length);
  } else if (Fs_kHz == 12) {
    SKP_int32 S[RESAMPLER_DOWN2_3_ORDER_FIR + 2] = {};
    PYXO_SKP_Silk_resampler_down2_3(S, signal_8kHz, signal, frame_length);
  } else if (Fs_kHz == 24) {
    SKP_int32 S[RESAMPLER_DOWN3_ORDER_FIR + 2] = {};
    PYXO_SKP_Silk_resampler_down3(S, signal_8kHz, signal, frame_length);
  } else {
    memcpy(signal_8kHz, signal, kFrame8k * sizeof(SKP_int16));
  }
  {
    SKP_int32 S[2] = {0, 0};
    PYXO_SKP_Silk_resampler_down2(S, signal_4kHz, signal_8kHz, kFrame8k);
  }
  // A gentle low-pass that favours the fundamental over its harmonics.
  for (SKP_int i = kFrame4k - 1; i > 0; i--) {
    // Runs from the end so that signal_4kHz[i - 1] is still unfiltered when it is added; going
    // forwards would turn the two-tap sum into a running accumulation.
    signal_4kHz[i] = static_cast<SKP_int16>(SKP_SAT16(SKP_int32(signal_4kHz[i]) + signal_4kHz[i - 1]));
  }
  // Each rate gets its own shift, chosen for the longest sum taken over it: four 5 ms subframes at
  // 8 kHz and the whole frame at 4 kHz.
  ScaleDown(signal_8kHz, kFrame8k, PYXO_SKP_FIX_P_Ana_find_scaling(signal_8kHz, kFrame8k, kSf8k * 4));
  ScaleDown(signal_4kHz, kFrame4k, PYXO_SKP_FIX_P_Ana_find_scaling(signal_4kHz, kFrame4k, kFrame4k));

  // ---- stage 1 (4 kHz): two 10 ms pieces of the second half
  SKP_int16 C[kMaxLag4k + 1];
  SKP_int32 Csum[kMaxLag4k + 1] = {};
  const SKP_int piece = kFrame4k / 4;  // 40 samples
  for (SKP_int k = 0; k < 2; k++) {
    // The pieces start at samples 80 and 120, so the longest lag of 72 still reads from sample 8
    // of the frame.
    const SKP_int16* target = signal_4kHz + (kFrame4k >> 1) + k * piece;
    SKP_int64 basis_energy = Dot(target - kMinLag4k, target - kMinLag4k, piece);
    for (SKP_int d = kMinLag4k; d <= kMaxLag4k; d++) {
      const SKP_int16* basis = target - d;
      if (d > kMinLag4k) {
        basis_energy += SKP_int64(basis[0]) * basis[0] - SKP_int64(basis[piece]) * basis[piece];
      }
      const SKP_int64 cc = Dot(target, basis, piece);
      // Only the basis energy is normalised, because the target's is the same for each lag of a
      // piece. The +1 keeps the divisor above zero.
      const SKP_int32 norm = PYXO_SKP_Silk_SQRT_APPROX(Sat32(basis_energy + kStage1Floor)) + 1;
      Csum[d] += SKP_SAT16(Sat32(cc / norm));
    }
  }
  for (SKP_int d = kMinLag4k; d <= kMaxLag4k; d++) {
    SKP_int32 sum = Csum[d] >> 1;
    // Scales by about 1 - d / 4096: a sum of 10000 drops to about 9824 at lag 72, but only by
    // about 20 at lag 8.
    sum = SKP_SMLAWB(sum, sum, SKP_LSHIFT(-d, 4));  // slight preference for short lags
    C[d] = static_cast<SKP_int16>(SKP_SAT16(sum));
  }
  const SKP_int nCand = 4 + 2 * complexity;
  SKP_int d_srch[kMaxCandidates];
  SKP_int16 sorted[kMaxLag4k - kMinLag4k + 1];
  memcpy(sorted, C + kMinLag4k, sizeof(sorted));
  // The sort orders just the first nCand entries, and d_srch holds positions counted from
  // kMinLag4k, which has to be added back to get a lag.
  PYXO_SKP_Silk_insertion_sort_decreasing_int16(sorted, d_srch, kMaxLag4k - kMinLag4k + 1, nCand);
  const SKP_int32 Cmax = sorted[0];
  {
    const SKP_int16* half = signal_4kHz + (kFrame4k >> 1);
    const SKP_int64 energy = Dot(half, half, kFrame4k >> 1) + 1000;
    // A cheap exit before stage 2. For a perfectly periodic signal Cmax^2 is near half the energy,
    // so the frame is dropped when the squared correlation is below roughly 1/32. The 1000 added
    // to the energy makes silence end here too.
    if ((energy >> 6) > SKP_int64(Cmax) * Cmax || Cmax <= 0) {
      Unvoiced(pitch_out, lagIndex, contourIndex, LTPCorr_Q15);
      return 1;
    }
  }
  const SKP_int32 threshold = static_cast<SKP_int32>((SKP_int64(search_thres1_Q16) * Cmax) >> 16);
  bool candidate8k[kMaxLag8k + 2] = {};
  for (SKP_int i = 0; i < nCand; i++) {
    // The best lag is kept even if the threshold is as high as Cmax, so stage 2 has at least one
    // candidate.
    if (sorted[i] <= threshold && i > 0) break;  // sorted: the rest are lower still
    const SKP_int d = (d_srch[i] + kMinLag4k) << 1;
    // Doubling a 4 kHz lag loses the odd values, so both neighbours are tried: lag 20 marks 39, 40
    // and 41.
    for (SKP_int n = d - 1; n <= d + 1; n++) {
      if (n >= kMinLag8k && n <= kMaxLag8k) candidate8k[n] = true;
    }
  }

  // ---- stage 2 (8 kHz): four subframes from the middle
  SKP_int32 C2[PITCH_EST_NB_SUBFR][kMaxLag8k + kMaxContourOffset + 1];
  bool haveC2[kMaxLag8k + kMaxContourOffset + 1] = {};
  // At 8 kHz there is no stage 3 to refine the contour, so the larger codebook is searched here
  // when complexity allows.
  const SKP_int nbCbk =
      (Fs_kHz == 8 && complexity > 0) ? PITCH_EST_NB_CBKS_STAGE2_EXT : PITCH_EST_NB_CBKS_STAGE2;
  for (SKP_int d = kMinLag8k; d <= kMaxLag8k; d++) {
    if (!candidate8k[d]) continue;
    for (SKP_int j = 0; j < nbCbk; j++) {
      for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
        const SKP_int lag = d + PYXO_SKP_Silk_CB_lags_stage2[k][j];
        if (lag < kMinLag8k || lag > kMaxLag8k || haveC2[lag]) continue;
        haveC2[lag] = true;
        for (SKP_int s = 0; s < PITCH_EST_NB_SUBFR; s++) {
          const SKP_int16* target = signal_8kHz + (kFrame8k >> 1) + s * kSf8k;
          const SKP_int16* basis = target - lag;
          C2[s][lag] = NormalisedSquare(Dot(target, basis, kSf8k), Dot(target, target, kSf8k),
                                        Dot(basis, basis, kSf8k));
        }
      }
    }
  }
  // The threshold is a correlation, while the score is a sum of four squared ones. Shifting by 13
  // instead of 15 supplies the factor of four: 16384 (0.5) gives 32768, which is 4 * 0.25 in Q15.
  const SKP_int32 corr_thres_Q15 = SKP_SMULBB(search_thres2_Q15, search_thres2_Q15) >> 13;
  SKP_int prevLag8k = 0;
  if (prevLag > 0) {
    // Brings the previous lag to 8 kHz, the rate of the candidates it is compared with.
    prevLag8k = Fs_kHz == 12 ? (prevLag * 2) / 3
                             : (Fs_kHz == 16 ? prevLag >> 1 : (Fs_kHz == 24 ? prevLag / 3 : prevLag));
    prevLag8k = SKP_LIMIT(prevLag8k, kMinLag8k, kMaxLag8k);
  }
  const SKP_int32 prev_lag_log2_Q7 = prevLag8k > 0 ? PYXO_SKP_Silk_lin2log(prevLag8k) : 0;
  // Two scores are kept: the biased one picks the winner, while the unbiased CCmax of that winner
  // is tested against the voicing threshold and gives LTPCorr_Q15.
  SKP_int64 CCmax_b = SKP_int64(SKP_int32_MIN);
  SKP_int32 CCmax = SKP_int32_MIN;
  SKP_int lag = -1, CBimax = 0;
  for (SKP_int d = kMinLag8k; d <= kMaxLag8k; d++) {
    if (!candidate8k[d]) continue;
    SKP_int32 CCmax_new = SKP_int32_MIN;
    SKP_int CBimax_new = 0;
    for (SKP_int j = 0; j < nbCbk; j++) {
      SKP_int32 cc = 0;
      bool inRange = true;
      for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
        const SKP_int l = d + PYXO_SKP_Silk_CB_lags_stage2[k][j];
        if (l < kMinLag8k || l > kMaxLag8k) {
          inRange = false;
          break;
        }
        cc += C2[k][l];
      }
      if (inRange && cc > CCmax_new) {
        CCmax_new = cc;
        CBimax_new = j;
      }
    }
    if (CCmax_new == SKP_int32_MIN) continue;
    const SKP_int32 lag_log2_Q7 = PYXO_SKP_Silk_lin2log(d);
    // The log is in Q7, so each doubling of the lag costs 26216 of a possible 131068. Lag 32 loses
    // 131080 and lag 64 loses 157296, so a double period wins only by correlating clearly better.
    SKP_int64 CCmax_new_b = CCmax_new - ((SKP_int64(kShortLagBias_Q15) * lag_log2_Q7) >> 7);
    if (prevLag8k > 0) {
      const SKP_int32 delta_Q7 = lag_log2_Q7 - prev_lag_log2_Q7;
      const SKP_int64 delta_sqr_Q7 = (SKP_int64(delta_Q7) * delta_Q7) >> 7;
      // The pull towards the previous lag grows with how periodic the last frame was. It costs
      // nothing at the same lag and levels off with distance: with prevLTPcorr_Q15 at 16384 the
      // bias is 13108, and a lag one octave away pays 128 / 192 of it, 8738.
      const SKP_int64 bias = (SKP_int64(kPrevLagBias_Q15) * SKP_LIMIT(prevLTPcorr_Q15, 0, 32767)) >> 15;
      CCmax_new_b -= (bias * delta_sqr_Q7) / (delta_sqr_Q7 + 64);
    }
    if (CCmax_new_b > CCmax_b && PYXO_SKP_Silk_CB_lags_stage2[0][CBimax_new] <= kMinLag8k) {
      CCmax_b = CCmax_new_b;
      CCmax = CCmax_new;
      lag = d;
      CBimax = CBimax_new;
    }
  }
  // The best biased candidate decides: when it is not periodic enough the frame is unvoiced, even if
  // a weaker-biased one would have passed (that one is most often a multiple of the period).
  if (lag == -1 || CCmax <= corr_thres_Q15) {
    Unvoiced(pitch_out, lagIndex, contourIndex, LTPCorr_Q15);
    return 1;
  }
  *LTPCorr_Q15 = PYXO_SKP_Silk_SQRT_APPROX(SKP_LSHIFT(SKP_max(CCmax, 0), 13));

  // Stage 2 already ran at the internal rate, so its result is final. The lag index counts from
  // the shortest lag.
  if (Fs_kHz == 8) {
    for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++)
      pitch_out[k] = lag + PYXO_SKP_Silk_CB_lags_stage2[k][CBimax];
    *lagIndex = lag - kMinLag8k;
    *contourIndex = CBimax;
    return 0;
  }

  // ---- stage 3 (internal rate)
  SKP_int16 scaled[PITCH_EST_MAX_FRAME_LENGTH];
  const SKP_int sf_length = 5 * Fs_kHz;
  memcpy(scaled, signal, static_cast<size_t>(frame_length) * sizeof(SKP_int16));
  ScaleDown(scaled, frame_length, PYXO_SKP_FIX_P_Ana_find_scaling(scaled, frame_length, sf_length * 4));
  // Converts the 8 kHz lag to the internal rate: 41 becomes 61 at 12 kHz, 82 at 16 kHz and 123 at
  // 24 kHz.
  SKP_int lag_new = Fs_kHz == 12 ? (lag * 3) >> 1 : (Fs_kHz == 16 ? lag << 1 : lag * 3);
  lag_new = SKP_LIMIT(lag_new, min_lag, max_lag);
  // At most five lags are searched, matching the last dimension of the tables. Near the shortest
  // lag the window starts at min_lag and just gets shorter.
  const SKP_int start_lag = SKP_max(lag_new - 2, min_lag);
  const SKP_int end_lag = SKP_min(lag_new + 2, max_lag);
  // At 24 kHz start_lag is at most 430, and the tables reach 9 + 4 further, to 443, while 480
  // samples precede the first target subframe.
  static_assert(PITCH_EST_MAX_LAG_MS * PITCH_EST_MAX_FS_KHZ + 2 + kMaxContourOffset <
                    PITCH_EST_FRAME_LENGTH_MS * PITCH_EST_MAX_FS_KHZ / 2,
                "the longest basis stays inside the frame");
  SKP_int32 cross_corr_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5];
  SKP_int32 energies_st3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX][5];
  PYXO_SKP_FIX_P_Ana_calc_corr_st3(cross_corr_st3, scaled, start_lag, sf_length, complexity);
  PYXO_SKP_FIX_P_Ana_calc_energy_st3(energies_st3, scaled, start_lag, sf_length, complexity);
  const SKP_int offset = PYXO_SKP_Silk_cbk_offsets_stage3[complexity];
  const SKP_int size = PYXO_SKP_Silk_cbk_sizes_stage3[complexity];
  SKP_int32 best = 0;
  // Used as they stand if no contour scores above zero; the frame is still reported as voiced,
  // since stage 2 has decided that.
  SKP_int best_lag = lag_new, best_j = PITCH_EST_CBKS_STAGE3_MIDDLE;
  for (SKP_int d = start_lag; d <= end_lag; d++) {
    const SKP_int i = d - start_lag;
    for (SKP_int j = offset; j < offset + size; j++) {
      bool inRange = true;
      for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
        const SKP_int l = d + PYXO_SKP_Silk_CB_lags_stage3[k][j];
        // One subframe outside the legal range rules out the whole contour at this lag, so the
        // lags handed back lie within min_lag ... max_lag.
        if (l < min_lag || l > max_lag) inRange = false;
      }
      if (!inRange) continue;
      SKP_int64 cross_corr = 0, energy = 0;
      for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++) {
        cross_corr += cross_corr_st3[k][j][i];
        energy += energies_st3[k][j][i];
      }
      if (cross_corr <= 0 || energy <= 0) continue;
      // After scaling, both sums stay below 2^26, so the squared correlation times eight fits
      // easily in 64 bits.
      SKP_int64 score = ((cross_corr * cross_corr) << 3) / energy;
      SKP_int32 score32 = Sat32(score);
      const SKP_int dist = j - PITCH_EST_CBKS_STAGE3_MIDDLE;
      // Contours far from the middle one are marked down, more so at short lags. With d = 160 and
      // dist = 3 the penalty is (327 * 9) >> 5 = 91, leaving a factor of 32676 out of 32767.
      const SKP_int32 factor = SKP_max(32767 - ((SKP_DIV32(kFlatnessPenalty, d) * dist * dist) >> 5), 0);
      score32 = static_cast<SKP_int32>((SKP_int64(score32) * factor * 2) >> 16);
      // Strictly greater, so on a tie the shorter lag and the earlier contour stay.
      if (score32 > best) {
        best = score32;
        best_lag = d;
        best_j = j;
      }
    }
  }
  for (SKP_int k = 0; k < PITCH_EST_NB_SUBFR; k++)
    pitch_out[k] = best_lag + PYXO_SKP_Silk_CB_lags_stage3[k][best_j];
  *lagIndex = best_lag - min_lag;
  *contourIndex = best_j;
  return 0;
}

// Whitens the buffer with a short-term predictor, sets a voicing threshold from the frame's
// features and runs the pitch search on the residual. It returns 0 for unvoiced frames too, so the
// decision is in out->sigtype; -1 leaves res and out untouched.
SKP_int PYXO_SKP_Silk_find_pitch_lags_FIX(const SKP_Silk_pitch_input* in, const SKP_int16* x_buf,
                                          SKP_int16* res, SKP_Silk_pitch_output* out) {
  if (!ValidRate(in->fs_kHz) || in->complexity < 0 || in->complexity > 2) return -1;
  // Clearing the lowest bit makes the order even, so a request for 15 runs with 14.
  const SKP_int order =
      SKP_LIMIT(in->pitchEstimationLPCOrder, 2, in->fs_kHz == 8 ? 10 : PITCH_EST_MAX_LPC_ORDER) & ~1;
  const SKP_int la_pitch = 2 * in->fs_kHz;
  // Two 20 ms frames plus 2 ms of look-ahead, 672 samples at 16 kHz. The look-ahead shapes the
  // predictor and is whitened, but the pitch search reads only the first 40 ms.
  const SKP_int buf_len = 2 * 20 * in->fs_kHz + la_pitch;
  const SKP_int win_length = PITCH_EST_LPC_WIN_MS * in->fs_kHz;

  // Window the last 24 ms: sine ramps of 2 ms at both ends.
  SKP_int16 Wsig[PITCH_EST_LPC_WIN_MS * PITCH_EST_MAX_FS_KHZ];
  const SKP_int16* x_ptr = x_buf + buf_len - win_length;
  PYXO_SKP_Silk_apply_sine_window_new(Wsig, x_ptr, 1, la_pitch);
  memcpy(Wsig + la_pitch, x_ptr + la_pitch,
         static_cast<size_t>(win_length - 2 * la_pitch) * sizeof(SKP_int16));
  PYXO_SKP_Silk_apply_sine_window_new(Wsig + win_length - la_pitch, x_ptr + win_length - la_pitch, 2,
                                      la_pitch);

  SKP_int32 auto_corr[PITCH_EST_MAX_LPC_ORDER + 1];
  SKP_int scale = 0;
  PYXO_SKP_Silk_autocorr(auto_corr, &scale, Wsig, win_length, order + 1);
  auto_corr[0] = SKP_SMLAWB(auto_corr[0], auto_corr[0], 66);  // white-noise floor of 1e-3
  SKP_int16 rc_Q15[PITCH_EST_MAX_LPC_ORDER];
  const SKP_int32 res_nrg = PYXO_SKP_Silk_schur(rc_Q15, auto_corr, order);
  // The residual energy comes back in the normalised scale the recursion ran in.
  const SKP_int lz = SKP_Silk_CLZ32(auto_corr[0]);
  // Repeats that normalisation on the input energy, leaving two bits of headroom, so that the
  // ratio below is a true prediction gain. An energy of 1000000 has 12 leading zeros and is
  // shifted left by 10.
  const SKP_int32 c0 = lz < 2 ? auto_corr[0] >> 1 : SKP_LSHIFT(auto_corr[0], lz - 2);
  out->predGain_Q16 = PYXO_SKP_Silk_DIV32_varQ(c0, SKP_max(res_nrg, 1), 16);

  SKP_int32 A_Q24[PITCH_EST_MAX_LPC_ORDER];
  PYXO_SKP_Silk_k2a(A_Q24, rc_Q15, order);
  SKP_int16 A_Q12[PITCH_EST_MAX_LPC_ORDER];
  for (SKP_int i = 0; i < order; i++) A_Q12[i] = static_cast<SKP_int16>(SKP_SAT16(A_Q24[i] >> 12));
  // Pulls the predictor in by a factor of about 0.99 per tap, which softens sharp resonances
  // before whitening.
  PYXO_SKP_Silk_bwexpander(A_Q12, order, 64881);

  SKP_int16 whitened[PITCH_EST_MAX_BUF_LENGTH];
  SKP_int32 FiltState[PITCH_EST_MAX_LPC_ORDER] = {};
  PYXO_SKP_Silk_MA_Prediction(x_buf, A_Q12, FiltState, whitened, buf_len, order);
  // The filter started from a zero state, so its first order outputs lack real history; clearing
  // them keeps that start-up transient out of the correlations.
  memset(whitened, 0, static_cast<size_t>(order) * sizeof(SKP_int16));
  // The residual is optional: a null res skips the copy.
  if (res) memcpy(res, whitened, static_cast<size_t>(buf_len) * sizeof(SKP_int16));

  // Voicing threshold: lower with more activity, higher after an unvoiced frame or with a falling tilt.
  SKP_int32 thrhld_Q15 = 14746 - 130 * order - 12 * SKP_LIMIT(in->speech_activity_Q8, 0, 255) +
                         4915 * (in->prevSigtype == SIG_TYPE_UNVOICED ? 1 : 0) +
                         SKP_SMULWB(-6553, SKP_LIMIT(in->input_tilt_Q15, -32768, 32767));
  // The core squares the low 16 bits, so the value must fit in them. With order 16, activity 255
  // and no tilt it is 9606 (about 0.29) after a voiced frame and 14521 (about 0.44) after an
  // unvoiced one.
  thrhld_Q15 = SKP_SAT16(thrhld_Q15);

  // Rate and complexity were checked on entry, so the result here is 0 or 1.
  const SKP_int r = PYXO_SKP_Silk_pitch_analysis_core(
      whitened, out->pitchL, &out->lagIndex, &out->contourIndex, &out->LTPCorr_Q15, in->prevLag,
      in->searchThres1_Q16, thrhld_Q15, in->fs_kHz, in->complexity, in->prevLTPcorr_Q15);
  out->sigtype = r == 0 ? SIG_TYPE_VOICED : SIG_TYPE_UNVOICED;
  return 0;
}
