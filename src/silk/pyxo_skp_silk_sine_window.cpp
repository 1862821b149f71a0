// pyxo_skp_silk_sine_window.cpp: sine windows by the recursion sin(n f) = 2 cos(f) sin((n-1) f) -
// sin((n-2) f), four samples per step, with 2 cos(f) approximated as 2 - f^2.
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

void PYXO_SKP_Silk_apply_sine_window_new(SKP_int16 px_win[], const SKP_int16 px[], SKP_int win_type,
                                         SKP_int length) {
  if (length < 16 || length > 120 || (length & 3) != 0) return;
  const SKP_int32 f_Q16 = PYXO_SKP_Silk_freq_table_Q16[(length >> 2) - 4];
  const SKP_int32 c_Q16 = SKP_SMULWB(f_Q16, -f_Q16);
  SKP_int32 S0_Q16, S1_Q16;
  if (win_type == 1) {
    S0_Q16 = 0;                      // sin(0)
    S1_Q16 = f_Q16 + (length >> 3);  // about sin(f)
  } else {
    S0_Q16 = 1 << 16;                                   // cos(0)
    S1_Q16 = (1 << 16) + (c_Q16 >> 1) + (length >> 4);  // about cos(f)
  }
  for (SKP_int k = 0; k < length; k += 4) {
    px_win[k] = static_cast<SKP_int16>(SKP_SMULWB((S0_Q16 + S1_Q16) >> 1, px[k]));
    px_win[k + 1] = static_cast<SKP_int16>(SKP_SMULWB(S1_Q16, px[k + 1]));
    S0_Q16 = SKP_SMULWB(S1_Q16, c_Q16) + SKP_LSHIFT(S1_Q16, 1) - S0_Q16 + 1;
    S0_Q16 = SKP_min(S0_Q16, 1 << 16);
    px_win[k + 2] = static_cast<SKP_int16>(SKP_SMULWB((S0_Q16 + S1_Q16) >> 1, px[k + 2]));
    px_win[k + 3] = static_cast<SKP_int16>(SKP_SMULWB(S0_Q16, px[k + 3]));
    S1_Q16 = SKP_SMULWB(S0_Q16, c_Q16) + SKP_LSHIFT(S0_Q16, 1) - S1_Q16;
    S1_Q16 = SKP_min(S1_Q16, 1 << 16);
  }
}
