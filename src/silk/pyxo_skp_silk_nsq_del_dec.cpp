// pyxo_skp_silk_nsq_del_dec.cpp: the delayed-decision noise-shaping quantiser.
#include "silk/pyxo_skp_silk_nsq_del_dec.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_nsq_private.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

using namespace silk_nsq;

namespace {

// One candidate path: its own short-term and shaping states, generator and cost, and the samples
// not yet written out (slot = frame position % NSQ_DECISION_DELAY).
struct DelDecPath {
  SKP_int32 sLPC_Q14[NSQ_MAX_SUB_FRAME_LENGTH + NSQ_LPC_BUF_LENGTH];
  SKP_int32 sAR2_Q14[MAX_SHAPE_LPC_ORDER + 1];
  SKP_int32 LF_AR_Q12;
  SKP_int32 last_shp_Q10;
  SKP_int32 Seed;
  SKP_int32 SeedInit;  // the frame seed this path started from
  SKP_int32 RD_Q10;
  SKP_int32 RandState[NSQ_DECISION_DELAY];
  SKP_int32 Q_Q10[NSQ_DECISION_DELAY];
  SKP_int16 Xq[NSQ_DECISION_DELAY];
  SKP_int32 Shape_Q10[NSQ_DECISION_DELAY];
  SKP_int32 Pred_Q16[NSQ_DECISION_DELAY];
};

// A path's choice for the current sample.
struct Candidate {
  SKP_int32 Q_Q10;
  SKP_int32 RD_Q10;
  SKP_int32 xq_Q14;
  SKP_int16 xq;
  SKP_int32 LF_AR_Q12;
  SKP_int32 shp_Q10;
  SKP_int32 Pred_Q16;
  SKP_int32 Seed;  // after the pulse is added
};

// Rate-distortion cost (Q10) of pulse q_Q10 for residual r_Q10: squared error plus lambda times
// the excitation's magnitude, the measure the plain quantiser's thresholds minimise.
SKP_int32 cost_Q10(SKP_int32 r_Q10, SKP_int32 q_Q10, SKP_int lambda_Q10, SKP_int offset_Q10) {
  const SKP_int64 e = static_cast<SKP_int64>(r_Q10) - q_Q10;
  const SKP_int64 exc = static_cast<SKP_int64>(q_Q10) + offset_Q10;
  const SKP_int64 c = e * e + static_cast<SKP_int64>(lambda_Q10) * (exc < 0 ? -exc : exc);
  return SKP_SAT32(c >> 10);
}

struct Frame {
  SKP_Silk_nsq_state* NSQ;
  const SKP_Silk_nsq_control* c;
  SKP_int8* q;
  SKP_int32* sLTP_Q16;
  SKP_int ltp_mem_length;
  SKP_int ltp_base;       // frame position whose LTP history slot is ltp_mem_length
  SKP_int written_until;  // frame positions below this are written out
};

void write_out(Frame* f, const DelDecPath& p, SKP_int pos) {
  if (pos < f->written_until) return;
  const SKP_int slot = pos % NSQ_DECISION_DELAY;
  f->q[pos] = static_cast<SKP_int8>(SKP_RSHIFT(p.Q_Q10[slot], 10));
  f->NSQ->xq[f->ltp_mem_length + pos] = p.Xq[slot];
  f->NSQ->sLTP_shp_Q10[f->ltp_mem_length + pos] = p.Shape_Q10[slot];
  f->sLTP_Q16[f->ltp_mem_length + pos - f->ltp_base] = p.Pred_Q16[slot];
}

SKP_int best_path(const DelDecPath* paths, SKP_int n) {
  SKP_int w = 0;
  for (SKP_int k = 1; k < n; k++)
    if (paths[k].RD_Q10 < paths[w].RD_Q10) w = k;
  return w;
}

// Writes out every pending sample of the best path up to frame position end.
void flush(Frame* f, DelDecPath* paths, SKP_int nStates, SKP_int end, SKP_int delay) {
  const SKP_int w = best_path(paths, nStates);
  for (SKP_int pos = SKP_max(end - delay, 0); pos < end; pos++) write_out(f, paths[w], pos);
  f->written_until = end;
  for (SKP_int k = 0; k < nStates; k++)
    if (k != w) paths[k] = paths[w];
}

}  // namespace

SKP_int PYXO_SKP_Silk_NSQ_del_dec(SKP_Silk_nsq_state* NSQ, const SKP_Silk_nsq_control* c, const SKP_int16 x[],
                                  SKP_int8 q[]) {
  if (NSQ == nullptr || x == nullptr || q == nullptr || PYXO_SKP_Silk_NSQ_check_control(c) != 0) return -1;
  const SKP_int subfr_length = 5 * c->fs_kHz;
  const SKP_int frame_length = NB_SUBFR * subfr_length;
  const SKP_int ltp_mem_length = frame_length;
  const SKP_int offset_Q10 = PYXO_SKP_Silk_Quantization_Offsets_Q10[c->sigtype][c->QuantOffsetType];
  const SKP_int interp = c->NLSFInterpCoef_Q2 < 4 ? 1 : 0;
  const SKP_int nStates = c->nStatesDelayedDecision;
  const SKP_int order = c->shapingLPCOrder;

  // The long-term taps and the harmonic shaping must only reach samples already written out.
  SKP_int delay = SKP_min(NSQ_DECISION_DELAY, subfr_length);
  if (c->sigtype == SIG_TYPE_VOICED) {
    for (SKP_int k = 0; k < NB_SUBFR; k++) delay = SKP_min(delay, c->pitchL[k] - LTP_ORDER / 2 - 1);
  } else if (NSQ->lagPrev > 0) {
    delay = SKP_min(delay, NSQ->lagPrev - LTP_ORDER / 2 - 1);
  }
  delay = SKP_max(delay, 1);

  DelDecPath paths[NSQ_MAX_DEL_DEC_STATES];
  for (SKP_int k = 0; k < nStates; k++) {
    DelDecPath& p = paths[k];
    memset(&p, 0, sizeof p);
    p.Seed = (c->Seed + k) & 3;
    p.SeedInit = p.Seed;
    p.LF_AR_Q12 = NSQ->sLF_AR_shp_Q12;
    p.last_shp_Q10 = NSQ->sLTP_shp_Q10[ltp_mem_length - 1];
    memcpy(p.sLPC_Q14, NSQ->sLPC_Q14, NSQ_LPC_BUF_LENGTH * sizeof(SKP_int32));
    memcpy(p.sAR2_Q14, NSQ->sAR2_Q14, sizeof p.sAR2_Q14);
  }

  SKP_int16 sLTP[2 * NSQ_MAX_FRAME_LENGTH];
  SKP_int32 sLTP_Q16[2 * NSQ_MAX_FRAME_LENGTH] =
      {};  // pending samples are read (and rescaled) before written
  SKP_int32 x_sc_Q10[NSQ_MAX_SUB_FRAME_LENGTH];
  Frame f{NSQ, c, q, sLTP_Q16, ltp_mem_length, 0, 0};

  SKP_int lag = NSQ->lagPrev;
  NSQ->sLTP_shp_buf_idx = ltp_mem_length;
  NSQ->sLTP_buf_idx = ltp_mem_length;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    const SKP_int16* A_Q12 = c->PredCoef_Q12[(k >> 1) | (1 - interp)];
    const SKP_int16* B_Q14 = &c->LTPCoef_Q14[k * LTP_ORDER];
    const SKP_int16* AR_Q13 = &c->AR2_Q13[k * MAX_SHAPE_LPC_ORDER];
    const SKP_int32 Gain_Q16 = c->Gains_Q16[k];
    const SKP_int sub_start = k * subfr_length;
    NSQ->rewhite_flag = 0;
    if (c->sigtype == SIG_TYPE_VOICED) {
      lag = c->pitchL[k];
      if (k == 0 || (k == 2 && interp)) {
        // The re-whitened history must be the decoder's, so every pending sample is decided first.
        if (k == 2) flush(&f, paths, nStates, sub_start, delay);
        rewhiten(&NSQ->xq[sub_start], sLTP, ltp_mem_length, lag, A_Q12, c->LPC_order);
        NSQ->rewhite_flag = 1;
        NSQ->sLTP_buf_idx = ltp_mem_length;
        f.ltp_base = sub_start;
      }
    }
    // Gains: the same rescaling as the plain quantiser, applied to every path and its pending samples.
    const SKP_int32 inv_gain_Q16 = inverse_gain_Q16(Gain_Q16);
    SKP_int32 adj_Q16 = 0;
    if (rescale_ltp_history(NSQ, sLTP, sLTP_Q16, inv_gain_Q16, k == 0, c->LTP_scale_Q14, c->sigtype, lag,
                            ltp_mem_length, &adj_Q16)) {
      for (SKP_int s = 0; s < nStates; s++) {
        DelDecPath& p = paths[s];
        p.LF_AR_Q12 = SKP_SMULWW(adj_Q16, p.LF_AR_Q12);
        p.last_shp_Q10 = SKP_SMULWW(adj_Q16, p.last_shp_Q10);
        for (SKP_int i = 0; i < NSQ_LPC_BUF_LENGTH; i++) p.sLPC_Q14[i] = SKP_SMULWW(adj_Q16, p.sLPC_Q14[i]);
        for (SKP_int i = 0; i <= order; i++) p.sAR2_Q14[i] = SKP_SMULWW(adj_Q16, p.sAR2_Q14[i]);
        for (SKP_int i = 0; i < NSQ_DECISION_DELAY; i++) {
          p.Shape_Q10[i] = SKP_SMULWW(adj_Q16, p.Shape_Q10[i]);
          p.Pred_Q16[i] = SKP_SMULWW(adj_Q16, p.Pred_Q16[i]);
        }
      }
    }
    scale_input(&x[sub_start], x_sc_Q10, Gain_Q16, subfr_length);
    NSQ->prev_inv_gain_Q16 = inv_gain_Q16;
    // Costs stay bounded: only their differences matter.
    const SKP_int32 rd_min = paths[best_path(paths, nStates)].RD_Q10;
    for (SKP_int s = 0; s < nStates; s++) paths[s].RD_Q10 -= rd_min;

    for (SKP_int i = 0; i < subfr_length; i++) {
      const SKP_int pos = sub_start + i;
      // Shared by all paths: the long-term prediction and the harmonic shaping read written samples.
      SKP_int32 LTP_pred_Q14 = 0, n_LTP_Q14 = 0;
      if (c->sigtype == SIG_TYPE_VOICED) {
        LTP_pred_Q14 = ltp_pred_Q14(&sLTP_Q16[NSQ->sLTP_buf_idx - lag + LTP_ORDER / 2], B_Q14);
        n_LTP_Q14 =
            harmonic_Q14(&NSQ->sLTP_shp_Q10[NSQ->sLTP_shp_buf_idx - lag + NSQ_HARM_SHAPE_FIR_TAPS / 2],
                         c->HarmShapeGain_Q14[k]);
      }
      Candidate cand[NSQ_MAX_DEL_DEC_STATES][2];
      for (SKP_int s = 0; s < nStates; s++) {
        DelDecPath& p = paths[s];
        const SKP_int32 seed = SKP_RAND(p.Seed);
        const SKP_int32 LPC_pred_Q10 =
            lpc_pred_Q10(&p.sLPC_Q14[NSQ_LPC_BUF_LENGTH - 1 + i], A_Q12, c->LPC_order);
        const SKP_int32 n_AR_Q10 =
            SKP_ADD32(SKP_RSHIFT(PYXO_SKP_Silk_warped_filter_step(
                                     p.sAR2_Q14, AR_Q13, static_cast<SKP_int16>(c->warping_Q16), order),
                                 1),
                      SKP_SMULWB(p.LF_AR_Q12, c->Tilt_Q14[k]));
        const SKP_int32 n_LF_Q10 =
            SKP_ADD32(SKP_SMULWT(p.LF_AR_Q12, c->LF_shp_Q14[k]),
                      SKP_SMULWB(SKP_LSHIFT_SAT32(p.last_shp_Q10, 2), c->LF_shp_Q14[k]));
        SKP_int32 tmp_Q10 = SKP_SUB32(SKP_SUB32(LPC_pred_Q10, n_AR_Q10), n_LF_Q10);
        if (c->sigtype == SIG_TYPE_VOICED)
          tmp_Q10 = SKP_ADD32(tmp_Q10, SKP_RSHIFT_ROUND(SKP_SUB_SAT32(LTP_pred_Q14, n_LTP_Q14), 4));
        SKP_int32 r_Q10 = SKP_LIMIT(SKP_SUB_SAT32(x_sc_Q10[i], tmp_Q10), -(1 << 30), 1 << 30);
        if (seed < 0) r_Q10 = -r_Q10;
        r_Q10 = SKP_LIMIT(SKP_SUB_SAT32(r_Q10, offset_Q10), -(64 << 10), 64 << 10);

        // The plain decision and its neighbour on the other side of the residual.
        const SKP_int32 q1 = quantise_Q10(r_Q10, c->Lambda_Q10, offset_Q10);
        const SKP_int32 q2 = SKP_LSHIFT(q1, 10) <= r_Q10 ? q1 + 1 : q1 - 1;
        const SKP_int32 qs[2] = {q1, q2};
        for (SKP_int j = 0; j < 2; j++) {
          Candidate& cd = cand[s][j];
          cd.Q_Q10 = SKP_LSHIFT(qs[j], 10);
          cd.RD_Q10 = SKP_ADD_SAT32(p.RD_Q10, cost_Q10(r_Q10, cd.Q_Q10, c->Lambda_Q10, offset_Q10));
          SKP_int32 exc_Q10 = SKP_ADD32(cd.Q_Q10, offset_Q10);
          if (seed < 0) exc_Q10 = -exc_Q10;
          const SKP_int32 LPC_exc_Q10 = SKP_ADD32(exc_Q10, SKP_RSHIFT_ROUND(LTP_pred_Q14, 4));
          const SKP_int32 xq_Q10 = SKP_ADD32(LPC_exc_Q10, LPC_pred_Q10);
          cd.xq_Q14 = SKP_LSHIFT(xq_Q10, 4);
          cd.xq = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SMULWW(xq_Q10, Gain_Q16), 10)));
          cd.LF_AR_Q12 = SKP_LSHIFT_SAT32(SKP_SUB_SAT32(xq_Q10, n_AR_Q10), 2);
          cd.shp_Q10 = SKP_SUB_SAT32(SKP_RSHIFT(cd.LF_AR_Q12, 2), n_LF_Q10);
          cd.Pred_Q16 = SKP_LSHIFT_SAT32(LPC_exc_Q10, 6);
          cd.Seed = SKP_ADD32(seed, qs[j]);
        }
        if (cand[s][1].RD_Q10 < cand[s][0].RD_Q10) {
          const Candidate t = cand[s][0];
          cand[s][0] = cand[s][1];
          cand[s][1] = t;
        }
      }

      // The winner; paths that disagree with it on the generator at the delayed position cannot
      // be the decoder's and are priced out.
      SKP_int winner = 0;
      for (SKP_int s = 1; s < nStates; s++)
        if (cand[s][0].RD_Q10 < cand[winner][0].RD_Q10) winner = s;
      const SKP_int out_pos = pos - delay;
      const SKP_int out_slot = (out_pos + NSQ_DECISION_DELAY) % NSQ_DECISION_DELAY;
      if (out_pos >= f.written_until && out_pos >= 0) {
        const SKP_int32 wr = paths[winner].RandState[out_slot];
        for (SKP_int s = 0; s < nStates; s++) {
          if (paths[s].RandState[out_slot] != wr) {
            cand[s][0].RD_Q10 = SKP_ADD_SAT32(cand[s][0].RD_Q10, SKP_int32_MAX >> 4);
            cand[s][1].RD_Q10 = SKP_ADD_SAT32(cand[s][1].RD_Q10, SKP_int32_MAX >> 4);
          }
        }
      }
      // The delayed sample of the winner, before any path is replaced.
      if (out_pos >= 0) write_out(&f, paths[winner], out_pos);
      // The dearest first choice gives way to the cheapest second choice of another path.
      SKP_int max_ind = 0, min_ind = 0;
      for (SKP_int s = 1; s < nStates; s++) {
        if (cand[s][0].RD_Q10 > cand[max_ind][0].RD_Q10) max_ind = s;
        if (cand[s][1].RD_Q10 < cand[min_ind][1].RD_Q10) min_ind = s;
      }
      if (nStates > 1 && cand[min_ind][1].RD_Q10 < cand[max_ind][0].RD_Q10 && min_ind != max_ind) {
        paths[max_ind] = paths[min_ind];
        cand[max_ind][0] = cand[min_ind][1];
      }

      for (SKP_int s = 0; s < nStates; s++) {
        DelDecPath& p = paths[s];
        const Candidate& cd = cand[s][0];
        const SKP_int slot = pos % NSQ_DECISION_DELAY;
        p.sLPC_Q14[NSQ_LPC_BUF_LENGTH + i] = cd.xq_Q14;
        p.sAR2_Q14[0] = cd.xq_Q14;
        p.LF_AR_Q12 = cd.LF_AR_Q12;
        p.last_shp_Q10 = cd.shp_Q10;
        p.Q_Q10[slot] = cd.Q_Q10;
        p.Xq[slot] = cd.xq;
        p.Shape_Q10[slot] = cd.shp_Q10;
        p.Pred_Q16[slot] = cd.Pred_Q16;
        p.Seed = cd.Seed;
        // The generator after the pulse: paths that agree on it agree on the pulses so far.
        p.RandState[slot] = cd.Seed;
        p.RD_Q10 = cd.RD_Q10;
      }
      NSQ->sLTP_shp_buf_idx++;
      NSQ->sLTP_buf_idx++;
    }
    for (SKP_int s = 0; s < nStates; s++)
      memmove(paths[s].sLPC_Q14, &paths[s].sLPC_Q14[subfr_length], NSQ_LPC_BUF_LENGTH * sizeof(SKP_int32));
  }
  flush(&f, paths, nStates, frame_length, delay);
  const DelDecPath& w = paths[0];
  memcpy(NSQ->sLPC_Q14, w.sLPC_Q14, NSQ_LPC_BUF_LENGTH * sizeof(SKP_int32));
  memcpy(NSQ->sAR2_Q14, w.sAR2_Q14, sizeof NSQ->sAR2_Q14);
  NSQ->sLF_AR_shp_Q12 = w.LF_AR_Q12;
  NSQ->rand_seed = w.Seed;
  NSQ->frame_seed = w.SeedInit;
  NSQ->lagPrev = c->pitchL[NB_SUBFR - 1];
  memmove(NSQ->xq, &NSQ->xq[frame_length], ltp_mem_length * sizeof(SKP_int16));
  memmove(NSQ->sLTP_shp_Q10, &NSQ->sLTP_shp_Q10[frame_length], ltp_mem_length * sizeof(SKP_int32));
  return 0;
}
