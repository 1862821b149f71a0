// pyxo_skp_silk_sigproc_fix.h: the SILK layer's fixed-point signal-processing primitives: filters,
// correlations, reflection and prediction coefficient conversions, NLSF conversions, logarithm and
// sigmoid approximations, sorts and least-squares helpers. Each is a plain function over caller
// buffers (Qn = n fractional bits); 16-bit results saturate.
// Threads: pure functions; the tables are constant.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

constexpr int SKP_Silk_MAX_ORDER_LPC = 16;
constexpr int MAX_LPC_ORDER = 16;
constexpr int MAX_SHAPE_LPC_ORDER = 16;
constexpr int NB_SUBFR = 4;
constexpr int LTP_ORDER = 5;
constexpr int MAX_MATRIX_SIZE = 16;
constexpr int MAX_FRAME_LENGTH = 480;
constexpr int LSF_COS_TAB_SZ_FIX = 128;
constexpr int MAX_LPC_STABILIZE_ITERATIONS = 20;

// Tables computed by formula in design/design_resampler_tables.py.
extern const SKP_int PYXO_SKP_Silk_LSFCosTab_FIX_Q12[LSF_COS_TAB_SZ_FIX + 1];  // 2 cos(pi k / 128), Q12
extern const SKP_int32 PYXO_SKP_Silk_sigm_LUT_pos_Q15[6];
extern const SKP_int32 PYXO_SKP_Silk_sigm_LUT_neg_Q15[6];
extern const SKP_int32 PYXO_SKP_Silk_sigm_LUT_slope_Q10[6];
extern const SKP_int16 PYXO_SKP_Silk_freq_table_Q16[27];  // pi / (length + 1), Q16, length 16..120

// ---- approximations
SKP_int32 PYXO_SKP_Silk_lin2log(SKP_int32 inLin);                                // log2 in Q7
SKP_int32 PYXO_SKP_Silk_log2lin(SKP_int32 inLog_Q7);                             // 2^(x / 128)
SKP_int PYXO_SKP_Silk_sigm_Q15(SKP_int in_Q5);                                   // sigmoid of a Q5 input, Q15
SKP_int32 PYXO_SKP_Silk_SQRT_APPROX(SKP_int32 x);                                // square root, 0 for x <= 0
SKP_int32 PYXO_SKP_Silk_DIV32_varQ(SKP_int32 a32, SKP_int32 b32, SKP_int Qres);  // a / b in Qres, b != 0
SKP_int32 PYXO_SKP_Silk_INVERSE32_varQ(SKP_int32 b32, SKP_int Qres);             // 1 / b in Qres, b != 0

// ---- filters
// Second-order filter, Q13 numerator B[3] and denominator A[2], two-word state.
void PYXO_SKP_Silk_biquad(const SKP_int16* in, const SKP_int16* B, const SKP_int16* A, SKP_int32* S,
                          SKP_int16* out, SKP_int32 len);
// Second-order filter, Q28 coefficients, two-word state.
void PYXO_SKP_Silk_biquad_alt(const SKP_int16* in, const SKP_int32* B_Q28, const SKP_int32* A_Q28,
                              SKP_int32* S, SKP_int16* out, SKP_int32 len);
// Two-band split (low, high) of N samples into N / 2 each; two-word state. scratch is unused.
void PYXO_SKP_Silk_ana_filt_bank_1(const SKP_int16* in, SKP_int32* S, SKP_int16* outL, SKP_int16* outH,
                                   SKP_int32* scratch, SKP_int32 N);
// Prediction error x - sum B[k] x[n-1-k] (Q12 B), even Order up to 16, state of Order past inputs.
void PYXO_SKP_Silk_LPC_analysis_filter(const SKP_int16* in, const SKP_int16* B, SKP_int16* S, SKP_int16* out,
                                       SKP_int32 len, SKP_int32 Order);
// All-pole synthesis of Gain_Q26 x in with Q12 A, even Order up to 16; state of Order Q14 outputs,
// the newest last.
void PYXO_SKP_Silk_LPC_synthesis_filter(const SKP_int16* in, const SKP_int16* A_Q12, SKP_int32 Gain_Q26,
                                        SKP_int32* S, SKP_int16* out, SKP_int32 len, SKP_int Order);
void PYXO_SKP_Silk_LPC_synthesis_order16(const SKP_int16* in, const SKP_int16* A_Q12, SKP_int32 Gain_Q26,
                                         SKP_int32* S, SKP_int16* out, SKP_int32 len);
// Moving-average prediction error with Q12 B and an order-word state.
void PYXO_SKP_Silk_MA_Prediction(const SKP_int16* in, const SKP_int16* B, SKP_int32* S, SKP_int16* out,
                                 SKP_int32 len, SKP_int32 order);
// Decoder short-term synthesis of one subframe: vec = pres + prediction from sLPC_Q14, which holds
// MAX_LPC_ORDER past values followed by room for subfr_length new ones.
void PYXO_SKP_Silk_decode_short_term_prediction(SKP_int32* vec_Q10, const SKP_int32* pres_Q10,
                                                SKP_int32* sLPC_Q14, const SKP_int16* A_Q12,
                                                SKP_int LPC_order, SKP_int subfr_length);
// Five-tap long-term prediction error per subframe scaled by the inverse gains; x must have
// pitchL[k] + LTP_ORDER / 2 samples of history before each subframe.
void PYXO_SKP_Silk_LTP_analysis_filter_FIX(SKP_int16* LTP_res, const SKP_int16* x,
                                           const SKP_int16 LTPCoef_Q14[LTP_ORDER * NB_SUBFR],
                                           const SKP_int pitchL[NB_SUBFR],
                                           const SKP_int32 invGains_Q16[NB_SUBFR], SKP_int subfr_length,
                                           SKP_int pre_length);
// One step of the warped filter chain (low-pass section, then all-pass sections of lambda) with
// state[0] the newest sample, which the caller writes: advances state[1 ... order] and returns the
// sections' outputs weighted by coef_Q13 (Q11 for a state in Q14).
SKP_int32 PYXO_SKP_Silk_warped_filter_step(SKP_int32 state[], const SKP_int16 coef_Q13[],
                                           SKP_int16 lambda_Q16, SKP_int order);
// Prediction error along a warped frequency axis (first-order all-pass lambda), state of order + 1.
void PYXO_SKP_Silk_warped_LPC_analysis_filter_FIX(SKP_int32 state[], SKP_int16 res[],
                                                  const SKP_int16 coef_Q13[], const SKP_int16 input[],
                                                  SKP_int16 lambda_Q16, SKP_int length, SKP_int order);

// ---- correlations and vectors
void PYXO_SKP_Silk_autocorr(SKP_int32* results, SKP_int* scale, const SKP_int16* inputData,
                            SKP_int inputDataSize, SKP_int correlationCount);
void PYXO_SKP_Silk_warped_autocorrelation_FIX(SKP_int32* corr, SKP_int* scale, const SKP_int16* input,
                                              SKP_int16 warping_Q16, SKP_int length, SKP_int order);
// Energy and its right shift (even; energy below 2^30). Samples pair by buffer index.
void PYXO_SKP_Silk_sum_sqr_shift(SKP_int32* energy, SKP_int* shift, const SKP_int16* x, SKP_int len);
SKP_int32 PYXO_SKP_Silk_inner_prod_aligned(const SKP_int16* inVec1, const SKP_int16* inVec2, SKP_int len);
SKP_int64 PYXO_SKP_Silk_inner_prod16_aligned_64(const SKP_int16* inVec1, const SKP_int16* inVec2,
                                                SKP_int len);
SKP_int16 PYXO_SKP_Silk_int16_array_maxabs(const SKP_int16* vec, SKP_int32 len);
void PYXO_SKP_Silk_scale_copy_vector16(SKP_int16* data_out, const SKP_int16* data_in, SKP_int32 gain_Q16,
                                       SKP_int dataSize);
void PYXO_SKP_Silk_scale_vector32_Q26_lshift_18(SKP_int32* data1, SKP_int32 gain_Q26, SKP_int dataSize);
// X'X of the order columns x[order-1-j ..] (L rows) into XX (order x order), shifted right by
// *rshifts (at least its value on entry) to leave head_room bits.
void PYXO_SKP_Silk_corrMatrix_FIX(const SKP_int16* x, SKP_int L, SKP_int order, SKP_int head_room,
                                  SKP_int32* XX, SKP_int* rshifts);
void PYXO_SKP_Silk_corrVector_FIX(const SKP_int16* x, const SKP_int16* t, SKP_int L, SKP_int order,
                                  SKP_int32* Xt, SKP_int rshifts);

// ---- reflection and prediction coefficients
SKP_int32 PYXO_SKP_Silk_schur(SKP_int16* rc_Q15, const SKP_int32* c, SKP_int32 order);  // residual energy
SKP_int32 PYXO_SKP_Silk_schur64(SKP_int32 rc_Q16[], const SKP_int32 c[], SKP_int32 order);
void PYXO_SKP_Silk_k2a(SKP_int32* A_Q24, const SKP_int16* rc_Q15, SKP_int32 order);
void PYXO_SKP_Silk_k2a_Q16(SKP_int32* A_Q24, const SKP_int32* rc_Q16, SKP_int32 order);
// 0 with the inverse prediction gain (Q30) for a stable filter, 1 for an unstable one.
SKP_int PYXO_SKP_Silk_LPC_inverse_pred_gain(SKP_int32* invGain_Q30, const SKP_int16* A_Q12, SKP_int order);
SKP_int PYXO_SKP_Silk_LPC_inverse_pred_gain_Q24(SKP_int32* invGain_Q30, const SKP_int32* A_Q24,
                                                SKP_int order);
void PYXO_SKP_Silk_bwexpander(SKP_int16* ar, SKP_int d, SKP_int32 chirp_Q16);
void PYXO_SKP_Silk_bwexpander_32(SKP_int32* ar, SKP_int d, SKP_int32 chirp_Q16);
void PYXO_SKP_Silk_burg_modified(SKP_int32* res_nrg, SKP_int* res_nrg_Q, SKP_int32 A_Q16[],
                                 const SKP_int16 x[], SKP_int subfr_length, SKP_int nb_subfr,
                                 SKP_int32 WhiteNoiseFrac_Q32, SKP_int D);
SKP_int32 PYXO_SKP_Silk_residual_energy16_covar_FIX(const SKP_int16* c, const SKP_int32* wXX,
                                                    const SKP_int32* wXx, SKP_int32 wxx, SKP_int D,
                                                    SKP_int cQ);
void PYXO_SKP_Silk_residual_energy_FIX(SKP_int32 nrgs[NB_SUBFR], SKP_int nrgsQ[NB_SUBFR], const SKP_int16 x[],
                                       const SKP_int16 a_Q12[2][MAX_LPC_ORDER],
                                       const SKP_int32 gains[NB_SUBFR], SKP_int subfr_length,
                                       SKP_int LPC_order);

// ---- NLSF
void PYXO_SKP_Silk_A2NLSF(SKP_int* NLSF, SKP_int32* a_Q16, SKP_int d);  // a_Q16 may be bandwidth-expanded
void PYXO_SKP_Silk_NLSF2A(SKP_int16* a, const SKP_int* NLSF, SKP_int d);
void PYXO_SKP_Silk_NLSF2A_stable(SKP_int16* pAR_Q12, const SKP_int* pNLSF, SKP_int LPC_order);
void PYXO_SKP_Silk_NLSF_stabilize(SKP_int* NLSF_Q15, const SKP_int* NDeltaMin_Q15,
                                  SKP_int L);  // L + 1 minima
void PYXO_SKP_Silk_NLSF_VQ_weights_laroia(SKP_int* pNLSFW_Q6, const SKP_int* pNLSF_Q15, SKP_int D);
void PYXO_SKP_Silk_interpolate(SKP_int xi[], const SKP_int x0[], const SKP_int x1[], SKP_int ifact_Q2,
                               SKP_int d);

// ---- windows and sorts
// Sine window of type 1 (rising, 0 to pi/2) or 2 (falling, pi/2 to pi); length a multiple of 4
// from 16 to 120 (other lengths copy nothing).
void PYXO_SKP_Silk_apply_sine_window_new(SKP_int16 px_win[], const SKP_int16 px[], SKP_int win_type,
                                         SKP_int length);
// The K smallest of a[0..L) sorted into a[0..K), index[] their positions.
void PYXO_SKP_Silk_insertion_sort_increasing(SKP_int32* a, SKP_int* index, SKP_int L, SKP_int K);
void PYXO_SKP_Silk_insertion_sort_decreasing_int16(SKP_int16* a, SKP_int* index, SKP_int L, SKP_int K);
void PYXO_SKP_Silk_insertion_sort_increasing_all_values(SKP_int* a, SKP_int L);

// ---- least squares (LTP and LPC analysis)
void PYXO_SKP_Silk_fit_LTP(const SKP_int32 LTP_coefs_Q16[LTP_ORDER], SKP_int16 LTP_coefs_Q14[LTP_ORDER]);
void PYXO_SKP_Silk_regularize_correlations_FIX(SKP_int32* XX, SKP_int32* xx, SKP_int32 noise, SKP_int D);
// Solves A x = b for a symmetric positive (semi-)definite M x M A (M <= 16); A's diagonal may be
// raised to condition it.
void PYXO_SKP_Silk_solve_LDL_FIX(SKP_int32* A, SKP_int M, const SKP_int32* b, SKP_int32* x_Q16);
