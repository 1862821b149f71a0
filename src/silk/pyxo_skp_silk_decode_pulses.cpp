// pyxo_skp_silk_decode_pulses.cpp: pulse decoder.
#include "silk/pyxo_skp_silk_decode_pulses.h"

#include <cstring>

#include "silk/pyxo_skp_silk_encode_pulses.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_shell_coder.h"

// Rebuilds a frame's signed pulses in four passes over the bitstream: pulse sums of all blocks,
// their split into positions, extra low bits, and signs. Each pass needs the results of the one
// before, so they cannot be merged. After an error the pulses are zeroed, so no partial frame is
// left in q.
void PYXO_SKP_Silk_decode_signs(SKP_Silk_range_coder_state* psRC, SKP_int q[], SKP_int length,
                                SKP_int sigtype, SKP_int QuantOffsetType, SKP_int RateLevelIndex) {
  SKP_uint16 cdf[3];
  PYXO_SKP_Silk_sign_cdf(cdf, sigtype, QuantOffsetType, RateLevelIndex);
  for (SKP_int i = 0; i < length; i++) {
    if (q[i] > 0) {
      SKP_int positive;
      PYXO_SKP_Silk_range_decoder(&positive, psRC, cdf, SIGN_CDF_START);
      if (!positive) q[i] = -q[i];
    }
  }
}

void PYXO_SKP_Silk_decode_pulses(SKP_Silk_range_coder_state* psRC, SKP_int* RateLevelIndex, SKP_int q[],
                                 SKP_int sigtype, SKP_int QuantOffsetType, SKP_int frame_length) {
  *RateLevelIndex = 0;
  // The types index tables, so they must be 0 or 1; x | 1 equals 1 for just those two. The length
  // must be whole shell blocks that fit the arrays.
  if (frame_length <= 0 || frame_length > MAX_FRAME_LENGTH || frame_length % SHELL_CODEC_FRAME_LENGTH != 0 ||
      (sigtype | 1) != 1 || (QuantOffsetType | 1) != 1) {
    if (psRC->error == 0) psRC->error = RANGE_CODER_CDF_OUT_OF_RANGE;
    if (frame_length > 0)
      std::memset(q, 0, sizeof(SKP_int) * static_cast<size_t>(SKP_min(frame_length, MAX_FRAME_LENGTH)));
    return;
  }
  const SKP_int iter = frame_length / SHELL_CODEC_FRAME_LENGTH;
  PYXO_SKP_Silk_range_decoder(RateLevelIndex, psRC, PYXO_SKP_Silk_rate_levels_CDF[sigtype],
                              PYXO_SKP_Silk_rate_levels_CDF_offset);

  SKP_int sum_pulses[MAX_NB_SHELL_BLOCKS], nLshifts[MAX_NB_SHELL_BLOCKS];
  const SKP_uint16* cdf = PYXO_SKP_Silk_pulses_per_block_CDF[*RateLevelIndex];
  for (SKP_int i = 0; i < iter; i++) {
    nLshifts[i] = 0;
    PYXO_SKP_Silk_range_decoder(&sum_pulses[i], psRC, cdf, PYXO_SKP_Silk_pulses_per_block_CDF_offset);
    // MAX_PULSES + 1 is an escape, not a sum: it adds one low bit per sample to the block and the
    // sum is read again from the last table. The shift limit bounds this loop.
    while (sum_pulses[i] == MAX_PULSES + 1) {
      if (++nLshifts[i] > MAX_PULSE_SHIFTS) {
        if (psRC->error == 0) psRC->error = RANGE_CODER_CDF_OUT_OF_RANGE;
        break;
      }
      PYXO_SKP_Silk_range_decoder(&sum_pulses[i], psRC, PYXO_SKP_Silk_pulses_per_block_CDF[N_RATE_LEVELS - 1],
                                  PYXO_SKP_Silk_pulses_per_block_CDF_offset);
    }
    if (psRC->error) break;
  }
  // Leaving here matters, since after an early break the remaining sums were never set.
  if (psRC->error) {
    std::memset(q, 0, sizeof(SKP_int) * static_cast<size_t>(frame_length));
    return;
  }

  for (SKP_int i = 0; i < iter; i++) {
    SKP_int* block = &q[i * SHELL_CODEC_FRAME_LENGTH];
    if (sum_pulses[i] > 0) {
      PYXO_SKP_Silk_shell_decoder(block, psRC, sum_pulses[i]);
    } else {
      std::memset(block, 0, sizeof(SKP_int) * SHELL_CODEC_FRAME_LENGTH);
    }
  }

  for (SKP_int i = 0; i < iter; i++) {
    // Low bits come after the shell data of all blocks, hence a loop of its own.
    if (nLshifts[i] == 0) continue;
    SKP_int* block = &q[i * SHELL_CODEC_FRAME_LENGTH];
    for (SKP_int k = 0; k < SHELL_CODEC_FRAME_LENGTH; k++) {
      SKP_int abs_q = block[k];
      for (SKP_int j = 0; j < nLshifts[i]; j++) {
        SKP_int bit;
        PYXO_SKP_Silk_range_decoder(&bit, psRC, PYXO_SKP_Silk_lsb_CDF, LSB_CDF_START);
        // Appends bits from the high end: magnitude 3 followed by bits 1 and 0 becomes 7, then 14.
        abs_q = SKP_LSHIFT(abs_q, 1) + bit;
      }
      block[k] = abs_q;
    }
  }

  // Signs are coded only for nonzero pulses, and the low bits can make a zero nonzero, so this
  // must come last.
  PYXO_SKP_Silk_decode_signs(psRC, q, frame_length, sigtype, QuantOffsetType, *RateLevelIndex);
  if (psRC->error) std::memset(q, 0, sizeof(SKP_int) * static_cast<size_t>(frame_length));
}
