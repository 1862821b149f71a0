// pyxo_skp_silk_ltp_quant.h: quantisation of a voiced frame's long-term predictor: per subframe the
// codebook vector with the lowest weighted error plus rate, the codebook (periodicity) with the lowest
// sum over the frame, and the scale of the LTP state on a packet's first frame.
// Threads: pure functions over caller buffers and state; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_sigproc_fix.h"

// Index of the vector of cb_Q14 (L x 5) with the lowest (in - cb)' W (in - cb) (Q14, W in Q18)
// plus mu_Q8 x its code length (Q6), and that cost (Q14, saturated). Ties go to the earlier vector.
void PYXO_SKP_Silk_VQ_WMat_EC_FIX(SKP_int* ind, SKP_int32* rate_dist_Q14, const SKP_int16* in_Q14,
                                  const SKP_int32* W_Q18, const SKP_int16* cb_Q14, const SKP_int16* cl_Q6,
                                  SKP_int mu_Q8, SKP_int L);

// Replaces the four subframes' taps (Q14) with their quantised vectors and writes the codebook
// indices. With low_complexity the search stops at the first codebook whose sum over the frame is
// below LTP_gain_middle_avg_RD_Q14.
void PYXO_SKP_Silk_quant_LTP_gains_FIX(SKP_int16 B_Q14[NB_SUBFR * LTP_ORDER], SKP_int cbk_index[NB_SUBFR],
                                       SKP_int* periodicity_index,
                                       const SKP_int32 W_Q18[NB_SUBFR * LTP_ORDER * LTP_ORDER], SKP_int mu_Q8,
                                       SKP_int low_complexity);

// What the LTP scale keeps between frames.
struct SKP_Silk_LTP_scale_state {
  SKP_int32 prevLTPredCodGain_Q7 = 0;
  SKP_int32 HPLTPredCodGain_Q7 = 0;  // high-passed coding gain
};

// Updates the high-passed coding gain and, on the first frame of a packet, picks the scale index
// from the packet's loss (loss percentage + frames per packet - 1, clamped to the threshold table);
// later frames of a packet get index 0. Writes the index and its scale (Q14).
void PYXO_SKP_Silk_LTP_scale_ctrl_FIX(SKP_Silk_LTP_scale_state* st, SKP_int LTPredCodGain_Q7,
                                      SKP_int PacketLoss_perc, SKP_int nFramesPerPacket,
                                      SKP_int first_frame_of_packet, SKP_int* LTP_scaleIndex,
                                      SKP_int* LTP_scale_Q14);
