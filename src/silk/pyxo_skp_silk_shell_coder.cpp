// pyxo_skp_silk_shell_coder.cpp: shell encoder and decoder.
#include "silk/pyxo_skp_silk_shell_coder.h"

#include "silk/pyxo_skp_silk_macros.h"

namespace {

// Codes only the first child's count, since DecodeSplit gets the second by subtraction: a split of
// 5 into 2 and 3 writes just the 2. p selects the table row, so it must not exceed the largest
// total the table covers.
void EncodeSplit(SKP_Silk_range_coder_state* psRC, SKP_int p_child1, SKP_int p,
                 const SKP_uint16* shell_table) {
  // A zero total can only split into 0 and 0, so no symbol is written. DecodeSplit skips its read
  // on the same condition; the two must agree or the decoder loses its place in the stream.
  if (p > 0)
    PYXO_SKP_Silk_range_encoder(psRC, p_child1, &shell_table[PYXO_SKP_Silk_shell_code_table_offsets[p]]);
}

// max_p is the largest total the table has a row for.
void DecodeSplit(SKP_int* p_child1, SKP_int* p_child2, SKP_Silk_range_coder_state* psRC, SKP_int p,
                 const SKP_uint16* shell_table, SKP_int max_p) {
  // Limited before it indexes the offset table; the children then add up to the limited total.
  p = SKP_LIMIT(p, 0, max_p);
  if (p > 0) {
    PYXO_SKP_Silk_range_decoder(p_child1, psRC, &shell_table[PYXO_SKP_Silk_shell_code_table_offsets[p]],
                                SKP_RSHIFT(p, 1));
    *p_child2 = p - *p_child1;
  } else {
    *p_child1 = 0;
    *p_child2 = 0;
  }
}

void SumPairs(SKP_int* out, const SKP_int* in, SKP_int len) {
  for (SKP_int k = 0; k < len; k++) out[k] = in[2 * k] + in[2 * k + 1];
}

}  // namespace

void PYXO_SKP_Silk_shell_encoder(SKP_Silk_range_coder_state* psRC,
                                 const SKP_int pulses0[SHELL_CODEC_FRAME_LENGTH]) {
  SKP_int pulses1[8], pulses2[4], pulses3[2], pulses4[1];
  // Each level needs the one before it: 16 counts shrink to 8, 4, 2 and finally the frame total.
  SumPairs(pulses1, pulses0, 8);
  SumPairs(pulses2, pulses1, 4);
  SumPairs(pulses3, pulses2, 2);
  SumPairs(pulses4, pulses3, 1);

  const SKP_uint16* t0 = PYXO_SKP_Silk_shell_code_table0;
  const SKP_uint16* t1 = PYXO_SKP_Silk_shell_code_table1;
  const SKP_uint16* t2 = PYXO_SKP_Silk_shell_code_table2;
  const SKP_uint16* t3 = PYXO_SKP_Silk_shell_code_table3;
  // The total itself is not written here; the decoder receives it as its pulses4 argument.
  EncodeSplit(psRC, pulses3[0], pulses4[0], t3);
  for (SKP_int h = 0; h < 2; h++) {
    EncodeSplit(psRC, pulses2[2 * h], pulses3[h], t2);
    for (SKP_int q = 2 * h; q < 2 * h + 2; q++) {
      // For q = 3 this splits pulses2[3] into pulses1[6] and [7], which cover pulses0[12..15].
      EncodeSplit(psRC, pulses1[2 * q], pulses2[q], t1);
      EncodeSplit(psRC, pulses0[4 * q], pulses1[2 * q], t0);
      EncodeSplit(psRC, pulses0[4 * q + 2], pulses1[2 * q + 1], t0);
    }
  }
}

void PYXO_SKP_Silk_shell_decoder(SKP_int pulses0[SHELL_CODEC_FRAME_LENGTH], SKP_Silk_range_coder_state* psRC,
                                 SKP_int pulses4) {
  SKP_int pulses1[8], pulses2[4], pulses3[2];
  const SKP_int* maxp = PYXO_SKP_Silk_max_pulses_table;
  const SKP_uint16* t0 = PYXO_SKP_Silk_shell_code_table0;
  const SKP_uint16* t1 = PYXO_SKP_Silk_shell_code_table1;
  const SKP_uint16* t2 = PYXO_SKP_Silk_shell_code_table2;
  const SKP_uint16* t3 = PYXO_SKP_Silk_shell_code_table3;
  // Splits must be read in the encoder's depth-first order, because each total comes from the
  // split above it.
  DecodeSplit(&pulses3[0], &pulses3[1], psRC, pulses4, t3, maxp[3]);
  for (SKP_int h = 0; h < 2; h++) {
    DecodeSplit(&pulses2[2 * h], &pulses2[2 * h + 1], psRC, pulses3[h], t2, maxp[2]);
    for (SKP_int q = 2 * h; q < 2 * h + 2; q++) {
      DecodeSplit(&pulses1[2 * q], &pulses1[2 * q + 1], psRC, pulses2[q], t1, maxp[1]);
      DecodeSplit(&pulses0[4 * q], &pulses0[4 * q + 1], psRC, pulses1[2 * q], t0, maxp[0]);
      DecodeSplit(&pulses0[4 * q + 2], &pulses0[4 * q + 3], psRC, pulses1[2 * q + 1], t0, maxp[0]);
    }
  }
}
