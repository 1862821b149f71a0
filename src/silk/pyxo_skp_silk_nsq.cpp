// pyxo_skp_silk_nsq.cpp: the plain noise-shaping quantiser (one path).
#include "silk/pyxo_skp_silk_nsq.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_nsq_private.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

// Quantises a 20 ms frame to integer pulses and rebuilds the signal from them sample by sample, so
// that prediction and noise feedback work on what has been reconstructed. For each subframe
// PYXO_SKP_Silk_NSQ picks the prediction filter, re-whitens the output history when a voiced
// frame's filter starts or changes, rescales the stored states and then runs the sample loop. The
// filter and shaping states are held divided by the gain, so scaling has to come before
// quantising. The output history, shaping history, last lag and last inverse gain carry over
// between frames.
void PYXO_SKP_Silk_NSQ_reset(SKP_Silk_nsq_state* NSQ) {
  *NSQ = SKP_Silk_nsq_state{};
  NSQ->lagPrev = 100;
  // Used as a divisor at the next gain change, so it must not be 0. It also lies above the 32767
  // limit of inverse_gain_Q16, so the first subframe after a reset takes the rescaling path.
  NSQ->prev_inv_gain_Q16 = 65536;
}

SKP_int PYXO_SKP_Silk_NSQ_check_control(const SKP_Silk_nsq_control* c) {
  if (c == nullptr) return -1;
  if (c->fs_kHz != 8 && c->fs_kHz != 12 && c->fs_kHz != 16 && c->fs_kHz != 24) return -1;
  if (c->LPC_order != 10 && c->LPC_order != 16) return -1;
  if (c->shapingLPCOrder < 2 || c->shapingLPCOrder > MAX_SHAPE_LPC_ORDER || (c->shapingLPCOrder & 1))
    return -1;
  // The warping enters the all-pass sections as a signed 16-bit factor.
  if (c->warping_Q16 < 0 || c->warping_Q16 > 32767) return -1;
  if (c->nStatesDelayedDecision < 1 || c->nStatesDelayedDecision > NSQ_MAX_DEL_DEC_STATES) return -1;
  if (c->sigtype != SIG_TYPE_VOICED && c->sigtype != SIG_TYPE_UNVOICED) return -1;
  if (c->QuantOffsetType != 0 && c->QuantOffsetType != 1) return -1;
  if (c->NLSFInterpCoef_Q2 < 0 || c->NLSFInterpCoef_Q2 > 4) return -1;
  if (c->Seed < 0 || c->Seed > 3) return -1;
  if (c->Lambda_Q10 < 0 || c->Lambda_Q10 > 16384) return -1;
  if (c->LTP_scale_Q14 < 0 || c->LTP_scale_Q14 > 16384) return -1;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    if (c->Gains_Q16[k] < 1) return -1;
    if (c->HarmShapeGain_Q14[k] < 0 || c->HarmShapeGain_Q14[k] > 32767) return -1;
    // The tilt is applied as a signed 16-bit factor.
    if (c->Tilt_Q14[k] < -32768 || c->Tilt_Q14[k] > 32767) return -1;
    // The lower bound keeps the prediction taps, which reach up to two samples nearer than the
    // lag, on samples already written; the upper keeps them within the 20 ms history.
    if (c->sigtype == SIG_TYPE_VOICED && (c->pitchL[k] < 2 * c->fs_kHz || c->pitchL[k] > 18 * c->fs_kHz))
      return -1;
  }
  return 0;
}

namespace silk_nsq {

// Example with lambda 1024 and offset 100: the boundaries are -2048, -924 and 1024. A residual of
// 1000 gives 0, 1100 gives 1 (588 rounded), -1500 gives -1 and -2100 gives -2. With lambda 0
// positive residuals are simply rounded to the nearest pulse.
SKP_int32 quantise_Q10(SKP_int32 r_Q10, SKP_int lambda_Q10, SKP_int offset_Q10) {
  // Dead zone: a pulse costs lambda, so small residuals round towards zero; between -1 and 0 the
  // boundary follows the offset, since the two excitations differ by less than a pulse there.
  const SKP_int32 half = lambda_Q10 >> 1;
  const SKP_int32 t1 = -1536 - half;
  const SKP_int32 t2 = SKP_RSHIFT(SKP_MUL(lambda_Q10, offset_Q10), 10) - half - 512;
  const SKP_int32 t3 = 512 + half;
  if (r_Q10 < t1) return SKP_RSHIFT_ROUND(r_Q10 + half, 10);
  if (r_Q10 < t2) return -1;
  if (r_Q10 > t3) return SKP_RSHIFT_ROUND(r_Q10 - half, 10);
  return 0;
}

void rewhiten(const SKP_int16* xq_hist, SKP_int16* sLTP, SKP_int ltp_mem_length, SKP_int lag,
              const SKP_int16* A_Q12, SKP_int LPC_order) {
  // The filter starts from zero memory, so it begins LPC_order samples before the oldest one the
  // prediction taps need. The start can fall before the history: at 8 kHz with order 16 and lag
  // 144 it is 160 - 144 - 16 - 2 = -2, hence the limit at 0.
  SKP_int start_idx = ltp_mem_length - lag - LPC_order - LTP_ORDER / 2;
  if (start_idx < 0) start_idx = 0;
  SKP_int32 S[MAX_LPC_ORDER] = {};
  PYXO_SKP_Silk_MA_Prediction(&xq_hist[start_idx], A_Q12, S, &sLTP[start_idx], ltp_mem_length - start_idx,
                              LPC_order);
}

// 2^32 over a Q16 gain gives a Q16 inverse: a gain of 3.0 gives 21845, while gains of 2.0 and
// below are held at 32767. The limit also lets rescale_ltp_history shift the value left by 16
// without overflow.
SKP_int32 inverse_gain_Q16(SKP_int32 gain_Q16) {
  // The decoder's limit: its re-whitening shifts the inverse into Q32.
  return SKP_min(PYXO_SKP_Silk_INVERSE32_varQ(SKP_max(gain_Q16, 1), 32), SKP_int16_MAX);
}

void scale_input(const SKP_int16 x[], SKP_int32 x_sc_Q10[], SKP_int32 gain_Q16, SKP_int length) {
  // The input takes the whole inverse, limit or not, so that the reconstruction (the excitation
  // times the gain) aims at the input itself.
  const SKP_int32 inv_Q16 = PYXO_SKP_Silk_INVERSE32_varQ(SKP_max(gain_Q16, 1), 32);
  // Q16 shifted down by 6 leaves Q10: a sample of 1000 at gain 4.0 has inverse 16384 and becomes
  // 256000, or 250.0.
  for (SKP_int i = 0; i < length; i++) x_sc_Q10[i] = SKP_SAT32((static_cast<SKP_int64>(x[i]) * inv_Q16) >> 6);
}

SKP_int32 harmonic_Q14(const SKP_int32* p_Q10, SKP_int harm_gain_Q14) {
  // Three taps around the lag: g/4, g/2, g/4.
  const SKP_int64 outer = static_cast<SKP_int64>(p_Q10[0]) + p_Q10[-2];
  const SKP_int64 acc =
      outer * (harm_gain_Q14 >> 2) + static_cast<SKP_int64>(p_Q10[-1]) * (harm_gain_Q14 >> 1);
  return SKP_SAT32(acc >> 10);
}

SKP_int32 ltp_pred_Q14(const SKP_int32* p_Q16, const SKP_int16* B_Q14) {
  // p points at the sample lag - 2 back; the taps run backwards from there.
  SKP_int32 acc = SKP_SMULWB(p_Q16[0], B_Q14[0]);
  for (SKP_int j = 1; j < LTP_ORDER; j++) acc = SKP_SMLAWB(acc, p_Q16[-j], B_Q14[j]);
  return acc;
}

SKP_int32 lpc_pred_Q10(const SKP_int32* last_Q14, const SKP_int16* A_Q12, SKP_int order) {
  SKP_int32 acc = 0;
  // Runs from the newest sample backwards; Q14 times Q12 shifted down by 16 gives Q10.
  for (SKP_int j = 0; j < order; j++) acc = SKP_SMLAWB(acc, last_Q14[-j], A_Q12[j]);
  return acc;
}

// Returns true when the gain has changed, and sets adj_Q16 in that case alone, so callers may use
// it just then to rescale their own states.
bool rescale_ltp_history(SKP_Silk_nsq_state* NSQ, const SKP_int16 sLTP[], SKP_int32 sLTP_Q16[],
                         SKP_int32 inv_gain_Q16, bool first_subframe, SKP_int LTP_scale_Q14, SKP_int sigtype,
                         SKP_int lag, SKP_int ltp_mem_length, SKP_int32* adj_Q16) {
  if (NSQ->rewhite_flag) {
    // In Q32 and with the LTP scale applied as the decoder does, to the last bit.
    SKP_int32 inv_gain_Q32 = SKP_LSHIFT(inv_gain_Q16, 16);
    if (first_subframe) inv_gain_Q32 = SKP_LSHIFT(SKP_SMULWB(inv_gain_Q32, LTP_scale_Q14), 2);
    // Covers the span the prediction taps reach at this lag; samples further back stay unset.
    for (SKP_int i = NSQ->sLTP_buf_idx - lag - LTP_ORDER / 2; i < NSQ->sLTP_buf_idx; i++)
      sLTP_Q16[i] = SKP_SMULWB(inv_gain_Q32, sLTP[i]);
  }
  if (inv_gain_Q16 == NSQ->prev_inv_gain_Q16) return false;
  *adj_Q16 = PYXO_SKP_Silk_DIV32_varQ(inv_gain_Q16, NSQ->prev_inv_gain_Q16, 16);
  // Going from gain 4.0 to 8.0 the inverse drops from 16384 to 8192, adj is 0.5, and stored values
  // halve to keep the same level in the signal.
  for (SKP_int i = NSQ->sLTP_shp_buf_idx - ltp_mem_length; i < NSQ->sLTP_shp_buf_idx; i++)
    NSQ->sLTP_shp_Q10[i] = SKP_SMULWW(*adj_Q16, NSQ->sLTP_shp_Q10[i]);
  // After re-whitening the samples already carry the new inverse gain, so a second scaling would
  // be wrong.
  if (sigtype == SIG_TYPE_VOICED && NSQ->rewhite_flag == 0) {
    for (SKP_int i = NSQ->sLTP_buf_idx - lag - LTP_ORDER / 2; i < NSQ->sLTP_buf_idx; i++)
      sLTP_Q16[i] = SKP_SMULWW(*adj_Q16, sLTP_Q16[i]);
  }
  return true;
}

}  // namespace silk_nsq

using namespace silk_nsq;

namespace {

void scale_states(SKP_Silk_nsq_state* NSQ, const SKP_int16 x[], SKP_int32 x_sc_Q10[], SKP_int16 sLTP[],
                  SKP_int32 sLTP_Q16[], SKP_int subfr, SKP_int length, SKP_int ltp_mem_length, SKP_int lag,
                  const SKP_Silk_nsq_control* c, SKP_int shaping_order) {
  const SKP_int32 inv_gain_Q16 = inverse_gain_Q16(c->Gains_Q16[subfr]);
  SKP_int32 adj_Q16 = 0;
  if (rescale_ltp_history(NSQ, sLTP, sLTP_Q16, inv_gain_Q16, subfr == 0, c->LTP_scale_Q14, c->sigtype, lag,
                          ltp_mem_length, &adj_Q16)) {
    NSQ->sLF_AR_shp_Q12 = SKP_SMULWW(adj_Q16, NSQ->sLF_AR_shp_Q12);
    for (SKP_int i = 0; i < NSQ_LPC_BUF_LENGTH; i++) NSQ->sLPC_Q14[i] = SKP_SMULWW(adj_Q16, NSQ->sLPC_Q14[i]);
    // One more than the order, because slot 0 holds the newest sample ahead of the filter's own
    // memory.
    for (SKP_int i = 0; i <= shaping_order; i++) NSQ->sAR2_Q14[i] = SKP_SMULWW(adj_Q16, NSQ->sAR2_Q14[i]);
  }
  scale_input(x, x_sc_Q10, c->Gains_Q16[subfr], length);
  // Stored last: rescale_ltp_history compares against the previous subframe's value.
  NSQ->prev_inv_gain_Q16 = inv_gain_Q16;
}

void quantise_subframe(SKP_Silk_nsq_state* NSQ, SKP_int sigtype, const SKP_int32 x_sc_Q10[], SKP_int8 q[],
                       SKP_int16 xq[], SKP_int32 sLTP_Q16[], const SKP_int16 A_Q12[], const SKP_int16 B_Q14[],
                       const SKP_int16 AR_shp_Q13[], SKP_int lag, SKP_int harm_gain_Q14, SKP_int Tilt_Q14,
                       SKP_int32 LF_shp_Q14, SKP_int32 Gain_Q16, SKP_int Lambda_Q10, SKP_int offset_Q10,
                       SKP_int length, SKP_int shaping_order, SKP_int LPC_order, SKP_int warping_Q16) {
  // Points at the newest sample of history; the loop moves it on and writes behind the samples
  // already there.
  SKP_int32* psLPC_Q14 = &NSQ->sLPC_Q14[NSQ_LPC_BUF_LENGTH - 1];
  for (SKP_int i = 0; i < length; i++) {
    NSQ->rand_seed = SKP_RAND(NSQ->rand_seed);
    const SKP_int32 LPC_pred_Q10 = lpc_pred_Q10(psLPC_Q14, A_Q12, LPC_order);
    SKP_int32 LTP_pred_Q14 = 0;
    if (sigtype == SIG_TYPE_VOICED)
      LTP_pred_Q14 = ltp_pred_Q14(&sLTP_Q16[NSQ->sLTP_buf_idx - lag + LTP_ORDER / 2], B_Q14);

    // Uses the states as the previous sample left them; sAR2_Q14[0] is refreshed after quantising.
    // The warped step returns Q11, hence the shift to Q10.
    const SKP_int32 n_AR_Q10 = SKP_ADD32(
        SKP_RSHIFT(PYXO_SKP_Silk_warped_filter_step(NSQ->sAR2_Q14, AR_shp_Q13,
                                                    static_cast<SKP_int16>(warping_Q16), shaping_order),
                   1),
        SKP_SMULWB(NSQ->sLF_AR_shp_Q12, Tilt_Q14));
    const SKP_int32 prev_shp_Q12 = SKP_LSHIFT_SAT32(NSQ->sLTP_shp_Q10[NSQ->sLTP_shp_buf_idx - 1], 2);
    // Two low-frequency terms: the upper half of LF_shp_Q14 weights the signal before
    // low-frequency shaping, the lower half the last fully shaped sample.
    const SKP_int32 n_LF_Q10 =
        SKP_ADD32(SKP_SMULWT(NSQ->sLF_AR_shp_Q12, LF_shp_Q14), SKP_SMULWB(prev_shp_Q12, LF_shp_Q14));

    SKP_int32 tmp_Q10 = SKP_SUB32(SKP_SUB32(LPC_pred_Q10, n_AR_Q10), n_LF_Q10);
    if (lag > 0 && sigtype == SIG_TYPE_VOICED) {
      const SKP_int32 n_LTP_Q14 = harmonic_Q14(
          &NSQ->sLTP_shp_Q10[NSQ->sLTP_shp_buf_idx - lag + NSQ_HARM_SHAPE_FIR_TAPS / 2], harm_gain_Q14);
      tmp_Q10 = SKP_ADD32(tmp_Q10, SKP_RSHIFT_ROUND(SKP_SUB_SAT32(LTP_pred_Q14, n_LTP_Q14), 4));
    }
    // Limited first so that the sign flip cannot overflow.
    SKP_int32 r_Q10 = SKP_LIMIT(SKP_SUB_SAT32(x_sc_Q10[i], tmp_Q10), -(1 << 30), 1 << 30);
    if (NSQ->rand_seed < 0) r_Q10 = -r_Q10;
    // The offset is removed after the sign flip and added back before the flip is undone. With
    // offset 100, lambda 1024 and residual 1500, a non-negative seed gives pulse 1 and excitation
    // 1124; a negative one gives -1600, pulse -1, and -924 flipped to 924. The limit of 64 pulses
    // keeps q within 8 bits.
    r_Q10 = SKP_LIMIT(SKP_SUB_SAT32(r_Q10, offset_Q10), -(64 << 10), 64 << 10);

    const SKP_int32 q_Q0 = quantise_Q10(r_Q10, Lambda_Q10, offset_Q10);
    q[i] = static_cast<SKP_int8>(q_Q0);
    SKP_int32 exc_Q10 = SKP_ADD32(SKP_LSHIFT(q_Q0, 10), offset_Q10);
    if (NSQ->rand_seed < 0) exc_Q10 = -exc_Q10;
    // The pulse feeds the generator, so the following signs depend on the pulses chosen so far,
    // and repeating them takes the same seed and pulses.
    NSQ->rand_seed = SKP_ADD32(NSQ->rand_seed, q_Q0);

    const SKP_int32 LPC_exc_Q10 = SKP_ADD32(exc_Q10, SKP_RSHIFT_ROUND(LTP_pred_Q14, 4));
    const SKP_int32 xq_Q10 = SKP_ADD32(LPC_exc_Q10, LPC_pred_Q10);
    // Multiplying by the gain returns the sample to the level of the input; the states below keep
    // the unscaled xq_Q10.
    xq[i] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SMULWW(xq_Q10, Gain_Q16), 10)));

    psLPC_Q14++;
    *psLPC_Q14 = SKP_LSHIFT(xq_Q10, 4);
    NSQ->sAR2_Q14[0] = *psLPC_Q14;
    NSQ->sLF_AR_shp_Q12 = SKP_LSHIFT_SAT32(SKP_SUB_SAT32(xq_Q10, n_AR_Q10), 2);
    // Built from the new sLF_AR_shp_Q12, so that line must come first; the next sample reads this
    // entry as its previous shaped value.
    NSQ->sLTP_shp_Q10[NSQ->sLTP_shp_buf_idx] = SKP_SUB_SAT32(SKP_RSHIFT(NSQ->sLF_AR_shp_Q12, 2), n_LF_Q10);
    // Keeps the excitation with its long-term part, so later subframes can predict from it without
    // re-whitening.
    sLTP_Q16[NSQ->sLTP_buf_idx] = SKP_LSHIFT_SAT32(LPC_exc_Q10, 6);
    NSQ->sLTP_shp_buf_idx++;
    NSQ->sLTP_buf_idx++;
  }
  // Moves the newest samples to the front for the next subframe; memmove because the ranges may
  // overlap.
  memmove(NSQ->sLPC_Q14, &NSQ->sLPC_Q14[length], NSQ_LPC_BUF_LENGTH * sizeof(SKP_int32));
}

}  // namespace

SKP_int PYXO_SKP_Silk_NSQ(SKP_Silk_nsq_state* NSQ, const SKP_Silk_nsq_control* c, const SKP_int16 x[],
                          SKP_int8 q[]) {
  if (NSQ == nullptr || x == nullptr || q == nullptr || PYXO_SKP_Silk_NSQ_check_control(c) != 0) return -1;
  const SKP_int subfr_length = 5 * c->fs_kHz;
  const SKP_int frame_length = NB_SUBFR * subfr_length;
  const SKP_int ltp_mem_length = frame_length;
  const SKP_int offset_Q10 = PYXO_SKP_Silk_Quantization_Offsets_Q10[c->sigtype][c->QuantOffsetType];
  const SKP_int interp = c->NLSFInterpCoef_Q2 < 4 ? 1 : 0;

  SKP_int16 sLTP[2 * NSQ_MAX_FRAME_LENGTH];
  SKP_int32 sLTP_Q16[2 * NSQ_MAX_FRAME_LENGTH];
  SKP_int32 x_sc_Q10[NSQ_MAX_SUB_FRAME_LENGTH];

  NSQ->rand_seed = c->Seed;
  NSQ->frame_seed = c->Seed;
  SKP_int lag = NSQ->lagPrev;
  // The first 20 ms of both buffers are history and new samples are appended behind it.
  NSQ->sLTP_shp_buf_idx = ltp_mem_length;
  NSQ->sLTP_buf_idx = ltp_mem_length;
  SKP_int16* pxq = &NSQ->xq[ltp_mem_length];
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    // With interpolation the subframes use filters 0, 0, 1, 1; without it they all use filter 1.
    const SKP_int16* A_Q12 = c->PredCoef_Q12[(k >> 1) | (1 - interp)];
    NSQ->rewhite_flag = 0;
    if (c->sigtype == SIG_TYPE_VOICED) {
      lag = c->pitchL[k];
      // sLTP_Q16 is local to the call, so a voiced frame fills it at its first subframe, and again
      // at the third when the filter changes there.
      if (k == 0 || (k == 2 && interp)) {
        // The start moves with k so that the 20 ms window ends at the newest reconstructed sample.
        // Since the result fills the front of sLTP, the write index goes back too.
        rewhiten(&NSQ->xq[k * subfr_length], sLTP, ltp_mem_length, lag, A_Q12, c->LPC_order);
        NSQ->rewhite_flag = 1;
        NSQ->sLTP_buf_idx = ltp_mem_length;
      }
    }
    scale_states(NSQ, x, x_sc_Q10, sLTP, sLTP_Q16, k, subfr_length, ltp_mem_length, lag, c,
                 c->shapingLPCOrder);
    quantise_subframe(NSQ, c->sigtype, x_sc_Q10, q, pxq, sLTP_Q16, A_Q12, &c->LTPCoef_Q14[k * LTP_ORDER],
                      &c->AR2_Q13[k * MAX_SHAPE_LPC_ORDER], lag, c->HarmShapeGain_Q14[k], c->Tilt_Q14[k],
                      c->LF_shp_Q14[k], c->Gains_Q16[k], c->Lambda_Q10, offset_Q10, subfr_length,
                      c->shapingLPCOrder, c->LPC_order, c->warping_Q16);
    x += subfr_length;
    q += subfr_length;
    pxq += subfr_length;
  }
  NSQ->lagPrev = c->pitchL[NB_SUBFR - 1];
  // Keeps the newest 20 ms as the next frame's history; both buffers move by the same length so
  // that lags point at matching samples.
  memmove(NSQ->xq, &NSQ->xq[frame_length], ltp_mem_length * sizeof(SKP_int16));
  memmove(NSQ->sLTP_shp_Q10, &NSQ->sLTP_shp_Q10[frame_length], ltp_mem_length * sizeof(SKP_int32));
  return 0;
}
