// pyxo_skp_silk_control_codec.h: the SILK encoder control: settings from a control record, the
// internal rate that follows the bit rate, and the target rate's SNR.
// Threads: functions over one caller-allocated encoder state.
#pragma once

#include "silk/pyxo_skp_silk_structs_enc.h"

// The SNR (dB, Q7) a target rate maps to at an internal rate (8, 12, 16 or 24 kHz).
SKP_int PYXO_SKP_Silk_target_rate_to_SNR_Q7(SKP_int fs_kHz, SKP_int32 TargetRate_bps);
