// pyxo_skp_silk_encode_pulses.cpp: pulse encoder.
#include "silk/pyxo_skp_silk_encode_pulses.h"

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_shell_coder.h"

namespace {

// Sums pairs of in into out; false when a sum exceeds max_pulses.
bool CombineAndCheck(SKP_int* out, const SKP_int* in, SKP_int max_pulses, SKP_int len) {
  bool ok = true;
  for (SKP_int k = 0; k < len; k++) {
    out[k] = in[2 * k] + in[2 * k + 1];
    // Exceeding the limit doesn't stop the loop: the caller still builds the next level from these
    // sums.
    if (out[k] > max_pulses) ok = false;
  }
  return ok;
}

}  // namespace

// Builds a two-symbol table, 0 for negative and 1 for positive. Only the middle boundary varies;
// it is looked up by signal type, offset type and rate level, with N_RATE_LEVELS - 1 entries for
// each type pair.
void PYXO_SKP_Silk_sign_cdf(SKP_uint16 cdf[3], SKP_int sigtype, SKP_int QuantOffsetType,
                            SKP_int RateLevelIndex) {
  cdf[0] = 0;
  cdf[1] = PYXO_SKP_Silk_sign_CDF[(N_RATE_LEVELS - 1) * ((sigtype << 1) + QuantOffsetType) + RateLevelIndex];
  cdf[2] = 65535;
}

void PYXO_SKP_Silk_encode_signs(SKP_Silk_range_coder_state* psRC, const SKP_int8 q[], SKP_int length,
                                SKP_int sigtype, SKP_int QuantOffsetType, SKP_int RateLevelIndex) {
  SKP_uint16 cdf[3];
  PYXO_SKP_Silk_sign_cdf(cdf, sigtype, QuantOffsetType, RateLevelIndex);
  for (SKP_int i = 0; i < length; i++) {
    // A zero has no sign, so the decoder must know the magnitudes before it reads this part.
    if (q[i] != 0) PYXO_SKP_Silk_range_encoder(psRC, q[i] > 0 ? 1 : 0, cdf);
  }
}

void PYXO_SKP_Silk_encode_pulses(SKP_Silk_range_coder_state* psRC, SKP_int* RateLevelIndex, SKP_int sigtype,
                                 SKP_int QuantOffsetType, const SKP_int8 q[], SKP_int frame_length) {
  *RateLevelIndex = 0;
  // x | 1 equals 1 only for 0 and 1, so one test refuses every other type, negative ones included.
  if (frame_length <= 0 || frame_length > MAX_FRAME_LENGTH || frame_length % SHELL_CODEC_FRAME_LENGTH != 0 ||
      (sigtype | 1) != 1 || (QuantOffsetType | 1) != 1) {
    // An earlier error takes precedence and is not overwritten.
    if (psRC->error == 0) psRC->error = RANGE_CODER_CDF_OUT_OF_RANGE;
    return;
  }
  const SKP_int iter = frame_length / SHELL_CODEC_FRAME_LENGTH;
  SKP_int abs_pulses[MAX_FRAME_LENGTH];
  for (SKP_int i = 0; i < frame_length; i++) abs_pulses[i] = SKP_ABS(q[i]);

  // Per block: right shifts until every partial sum is within its limit.
  SKP_int sum_pulses[MAX_NB_SHELL_BLOCKS], nRshifts[MAX_NB_SHELL_BLOCKS];
  const SKP_int* maxp = PYXO_SKP_Silk_max_pulses_table;
  for (SKP_int i = 0; i < iter; i++) {
    SKP_int* abs_ptr = &abs_pulses[i * SHELL_CODEC_FRAME_LENGTH];
    nRshifts[i] = 0;
    while (true) {
      SKP_int pulses1[8], pulses2[4], pulses3[2], pulses4[1];
      bool ok = CombineAndCheck(pulses1, abs_ptr, maxp[0], 8);
      // The call stands left of &&, so it runs even after a failed level; otherwise the sum read
      // from pulses4 could be unset.
      ok = CombineAndCheck(pulses2, pulses1, maxp[1], 4) && ok;
      ok = CombineAndCheck(pulses3, pulses2, maxp[2], 2) && ok;
      ok = CombineAndCheck(pulses4, pulses3, maxp[3], 1) && ok;
      sum_pulses[i] = pulses4[0];
      if (ok) break;
      nRshifts[i]++;
      // Halves the whole block, not just the pair that was too large, so one shift count describes
      // all 16 values.
      for (SKP_int k = 0; k < SHELL_CODEC_FRAME_LENGTH; k++) abs_ptr[k] = SKP_RSHIFT(abs_ptr[k], 1);
    }
  }

  // The rate level with the fewest bits for the block sums.
  SKP_int32 minSumBits_Q6 = SKP_int32_MAX;
  // The last row is left out because it is reserved for what follows an escape. On equal cost the
  // lower level wins.
  for (SKP_int k = 0; k < N_RATE_LEVELS - 1; k++) {
    SKP_int32 sumBits_Q6 = PYXO_SKP_Silk_rate_levels_BITS_Q6[sigtype][k];
    for (SKP_int i = 0; i < iter; i++) {
      // A shifted block is priced as one escape symbol, whatever its shift count or final sum.
      sumBits_Q6 +=
          PYXO_SKP_Silk_pulses_per_block_BITS_Q6[k][nRshifts[i] > 0 ? MAX_PULSES + 1 : sum_pulses[i]];
    }
    if (sumBits_Q6 < minSumBits_Q6) {
      minSumBits_Q6 = sumBits_Q6;
      *RateLevelIndex = k;
    }
  }
  PYXO_SKP_Silk_range_encoder(psRC, *RateLevelIndex, PYXO_SKP_Silk_rate_levels_CDF[sigtype]);

  // Block sums; a shifted block escapes once per shift, then codes its sum with the last row.
  const SKP_uint16* cdf = PYXO_SKP_Silk_pulses_per_block_CDF[*RateLevelIndex];
  const SKP_uint16* lastRow = PYXO_SKP_Silk_pulses_per_block_CDF[N_RATE_LEVELS - 1];
  for (SKP_int i = 0; i < iter; i++) {
    if (nRshifts[i] == 0) {
      PYXO_SKP_Silk_range_encoder(psRC, sum_pulses[i], cdf);
    } else {
      // With two shifts this codes an escape from the chosen row, one more from the last row, then
      // the sum, so the number of escapes equals the number of shifts.
      PYXO_SKP_Silk_range_encoder(psRC, MAX_PULSES + 1, cdf);
      for (SKP_int k = 0; k < nRshifts[i] - 1; k++)
        PYXO_SKP_Silk_range_encoder(psRC, MAX_PULSES + 1, lastRow);
      PYXO_SKP_Silk_range_encoder(psRC, sum_pulses[i], lastRow);
    }
  }

  for (SKP_int i = 0; i < iter; i++) {
    // A sum of 0 already says that all 16 values are zero, so there is no split to code.
    if (sum_pulses[i] > 0) PYXO_SKP_Silk_shell_encoder(psRC, &abs_pulses[i * SHELL_CODEC_FRAME_LENGTH]);
  }

  // The dropped low bits, most significant first.
  for (SKP_int i = 0; i < iter; i++) {
    if (nRshifts[i] == 0) continue;
    // Reads q again, because abs_pulses has lost these bits. A magnitude of 5 shifted twice was
    // coded as 1; here follow 0 and 1, and the decoder rebuilds binary 101.
    const SKP_int8* pulses_ptr = &q[i * SHELL_CODEC_FRAME_LENGTH];
    for (SKP_int k = 0; k < SHELL_CODEC_FRAME_LENGTH; k++) {
      const SKP_int abs_q = SKP_ABS(pulses_ptr[k]);
      for (SKP_int j = nRshifts[i] - 1; j >= 0; j--) {
        PYXO_SKP_Silk_range_encoder(psRC, SKP_RSHIFT(abs_q, j) & 1, PYXO_SKP_Silk_lsb_CDF);
      }
    }
  }

  // Works from q, so a pulse that was shifted down to 0 but returned through its low bits still
  // gets its sign.
  PYXO_SKP_Silk_encode_signs(psRC, q, frame_length, sigtype, QuantOffsetType, *RateLevelIndex);
}
