// pyxo_skp_silk_shell_coder.h: the shell coder of one block of 16 pulse magnitudes: the block sum
// is split in halves recursively, depth first, each split coding its left part with the table of
// its size and total. The encoder's magnitudes keep every partial sum within max_pulses_table.
// Threads: pure functions over the caller's coder.
#pragma once

#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_tables.h"

void PYXO_SKP_Silk_shell_encoder(SKP_Silk_range_coder_state* psRC,
                                 const SKP_int pulses0[SHELL_CODEC_FRAME_LENGTH]);

// The 16 magnitudes of a block whose sum is pulses4 (0 ... MAX_PULSES). A part that a corrupt
// stream makes larger than its level allows is cut to that level's limit, so every split stays
// inside its table.
void PYXO_SKP_Silk_shell_decoder(SKP_int pulses0[SHELL_CODEC_FRAME_LENGTH], SKP_Silk_range_coder_state* psRC,
                                 SKP_int pulses4);
