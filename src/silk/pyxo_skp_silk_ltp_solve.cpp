// pyxo_skp_silk_ltp_solve.cpp: least-squares helpers of the LTP and LPC analysis: rounding the LTP
// taps, regularising correlations, and an LDL' solver in fixed point.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

constexpr SKP_int32 kFindLtpCondFac_Q31 = 21475;  // 1e-5: the smallest diagonal relative to the trace

struct InvD {
  SKP_int32 Q36_part;
  SKP_int32 Q48_part;
};

inline SKP_int32& At(SKP_int32* m, int row, int col, int n) { return m[row * n + col]; }

// A = L D L', L lower triangular with ones on its diagonal; the diagonal of A is raised until every
// pivot is at least the conditioning floor.
void LdlFactorize(SKP_int32* A, SKP_int M, SKP_int32* L_Q16, InvD* inv_D) {
  SKP_int32 v_Q0[MAX_MATRIX_SIZE] = {}, D_Q0[MAX_MATRIX_SIZE] = {};
  const SKP_int32 diag_min_value =
      SKP_max(SKP_SMMUL(SKP_ADD_SAT32(A[0], A[M * M - 1]), kFindLtpCondFac_Q31), 1 << 9);
  int status = 1;
  for (int loop_count = 0; loop_count < M && status == 1; loop_count++) {
    status = 0;
    for (int j = 0; j < M; j++) {
      const SKP_int32* ptr1 = &L_Q16[j * M];
      SKP_int32 tmp_32 = 0;
      for (int i = 0; i < j; i++) {
        v_Q0[i] = SKP_SMULWW(D_Q0[i], ptr1[i]);
        tmp_32 = SKP_SMLAWW(tmp_32, v_Q0[i], ptr1[i]);
      }
      tmp_32 = SKP_SUB32(At(A, j, j, M), tmp_32);
      if (tmp_32 < diag_min_value) {
        // Not positive definite or ill conditioned: lift the diagonal and start over.
        tmp_32 = SKP_SUB32(SKP_SMULBB(loop_count + 1, diag_min_value), tmp_32);
        for (int i = 0; i < M; i++) At(A, i, i, M) = SKP_ADD32(At(A, i, i, M), tmp_32);
        status = 1;
        break;
      }
      D_Q0[j] = tmp_32;
      const SKP_int32 one_div_diag_Q36 = PYXO_SKP_Silk_INVERSE32_varQ(tmp_32, 36);
      const SKP_int32 one_div_diag_Q40 = SKP_LSHIFT(one_div_diag_Q36, 4);
      const SKP_int32 err = SKP_SUB32(1 << 24, SKP_SMULWW(tmp_32, one_div_diag_Q40));
      const SKP_int32 one_div_diag_Q48 = SKP_SMULWW(err, one_div_diag_Q40);
      inv_D[j].Q36_part = one_div_diag_Q36;
      inv_D[j].Q48_part = one_div_diag_Q48;
      At(L_Q16, j, j, M) = 65536;
      const SKP_int32* rowA = &A[j * M];
      for (int i = j + 1; i < M; i++) {
        const SKP_int32* ptr2 = &L_Q16[i * M];
        SKP_int32 t = 0;
        for (int k = 0; k < j; k++) t = SKP_SMLAWW(t, v_Q0[k], ptr2[k]);
        t = SKP_SUB32(rowA[i], t);
        At(L_Q16, i, j, M) = SKP_ADD32(SKP_SMMUL(t, one_div_diag_Q48), SKP_SMULWW(t, one_div_diag_Q36) >> 4);
      }
    }
  }
}

}  // namespace

void PYXO_SKP_Silk_fit_LTP(const SKP_int32 LTP_coefs_Q16[LTP_ORDER], SKP_int16 LTP_coefs_Q14[LTP_ORDER]) {
  for (int i = 0; i < LTP_ORDER; i++)
    LTP_coefs_Q14[i] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(LTP_coefs_Q16[i], 2)));
}

void PYXO_SKP_Silk_regularize_correlations_FIX(SKP_int32* XX, SKP_int32* xx, SKP_int32 noise, SKP_int D) {
  for (int i = 0; i < D; i++) At(XX, i, i, D) = SKP_ADD32(At(XX, i, i, D), noise);
  xx[0] = SKP_ADD32(xx[0], noise);
}

void PYXO_SKP_Silk_solve_LDL_FIX(SKP_int32* A, SKP_int M, const SKP_int32* b, SKP_int32* x_Q16) {
  if (M <= 0 || M > MAX_MATRIX_SIZE) return;
  SKP_int32 L_Q16[MAX_MATRIX_SIZE * MAX_MATRIX_SIZE] = {};
  SKP_int32 Y[MAX_MATRIX_SIZE];
  InvD inv_D[MAX_MATRIX_SIZE];
  LdlFactorize(A, M, L_Q16, inv_D);
  // L Y = b.
  for (int i = 0; i < M; i++) {
    SKP_int32 t = 0;
    for (int j = 0; j < i; j++) t = SKP_SMLAWW(t, L_Q16[i * M + j], Y[j]);
    Y[i] = SKP_SUB32(b[i], t);
  }
  // D^-1 Y.
  for (int i = 0; i < M; i++) {
    const SKP_int32 t = Y[i];
    Y[i] = SKP_ADD32(SKP_SMMUL(t, inv_D[i].Q48_part), SKP_SMULWW(t, inv_D[i].Q36_part) >> 4);
  }
  // L' x = D^-1 Y.
  for (int i = M - 1; i >= 0; i--) {
    SKP_int32 t = 0;
    for (int j = M - 1; j > i; j--) t = SKP_SMLAWW(t, L_Q16[j * M + i], x_Q16[j]);
    x_Q16[i] = SKP_SUB32(Y[i], t);
  }
}
