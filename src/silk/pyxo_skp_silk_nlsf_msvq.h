// pyxo_skp_silk_nlsf_msvq.h: the multi-stage vector quantiser of the NLSFs: a search that keeps the
// best partial paths (survivors) through the stages by weighted error plus rate, with a penalty on
// the change from the previous frame's quantised NLSFs, and the decoder that sums the chosen stage
// vectors and restores the minimum spacings.
// Threads: pure functions over caller buffers; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_typedef.h"

constexpr int NLSF_MSVQ_MAX_SURVIVORS = 16;
constexpr int NLSF_MSVQ_MAX_STAGES = 10;
constexpr int NLSF_MSVQ_MAX_CB_SIZE = 256;  // vectors per stage
constexpr int MAX_LPC_ORDER_NLSF = 16;

// Weighted squared error (Q20) of x against each of K codebook vectors (Laroia weights, Q6).
void PYXO_SKP_Silk_NLSF_VQ_sum_error_FIX(SKP_int32* err_Q20, const SKP_int* in_Q15, const SKP_int* w_Q6,
                                         const SKP_int16* pCB_Q15, SKP_int N, SKP_int K, SKP_int LPC_order);

// Error plus mu times the rate for N inputs against one stage (N x K results, Q20).
void PYXO_SKP_Silk_NLSF_VQ_rate_distortion_FIX(SKP_int32* pRD_Q20, const SKP_Silk_NLSF_CBS* psNLSF_CBS,
                                               const SKP_int* in_Q15, const SKP_int* w_Q6,
                                               const SKP_int32* rate_acc_Q5, SKP_int mu_Q15, SKP_int N,
                                               SKP_int LPC_order);

// Sum of the stage vectors, stabilised.
void PYXO_SKP_Silk_NLSF_MSVQ_decode(SKP_int* pNLSF_Q15, const SKP_Silk_NLSF_CB_struct* psNLSF_CB,
                                    const SKP_int* NLSFIndices, SKP_int LPC_order);

// Quantises pNLSF_Q15 in place and stores the stage indices. Returns 0, or -1 (nothing written) for a
// codebook larger than the limits above or a bad order.
SKP_int PYXO_SKP_Silk_NLSF_MSVQ_encode_FIX(SKP_int* NLSFIndices, SKP_int* pNLSF_Q15,
                                           const SKP_Silk_NLSF_CB_struct* psNLSF_CB,
                                           const SKP_int* pNLSF_q_Q15_prev, const SKP_int* pW_Q6,
                                           SKP_int NLSF_mu_Q15, SKP_int NLSF_mu_fluc_red_Q16,
                                           SKP_int MaxNoSurvivors, SKP_int LPC_order,
                                           SKP_int deactivate_fluc_red);

// What the NLSF processing needs of the encoder for one frame.
struct SKP_Silk_NLSF_frame {
  SKP_int sigtype;  // SIG_TYPE_VOICED (codebook 0) or SIG_TYPE_UNVOICED (codebook 1)
  SKP_int speech_activity_Q8;
  SKP_int sparseness_Q8;      // of the unvoiced excitation (noise shaping analysis)
  SKP_int NLSFInterpCoef_Q2;  // 0..3, or 4 for no interpolation
  SKP_int first_frame_after_reset;
  SKP_int NLSF_MSVQ_Survivors;  // of the complexity
  SKP_int LPC_order;
  const SKP_Silk_NLSF_CB_struct* psNLSF_CB[2];
};

// Rate weight (Q15, at least 1) and fluctuation weight (Q16) of the search for the frame.
void PYXO_SKP_Silk_NLSF_rate_weights(const SKP_Silk_NLSF_frame* frame, SKP_int* mu_Q15, SKP_int* fluc_Q16);

// Quantises pNLSF_Q15 in place (indices out) and converts both frame halves to prediction
// coefficients (Q12): the second half from the quantised NLSFs, the first from their interpolation
// with the previous frame's quantised NLSFs, or a copy of the second. Returns 0, or -1 (nothing
// written) for a bad frame record.
SKP_int PYXO_SKP_Silk_process_NLSFs_FIX(const SKP_Silk_NLSF_frame* frame, SKP_int* pNLSF_Q15,
                                        const SKP_int* prev_NLSFq_Q15, SKP_int* NLSFIndices,
                                        SKP_int16 PredCoef_Q12[2][MAX_LPC_ORDER_NLSF]);
