// pyxo_skp_silk_encode_frame.h: one 20 ms frame through the SILK encoder: activity, input filters,
// pitch, noise shaping and pre-filter, prediction, gains, quantisation, then its coding into the
// packet being built.
#pragma once

#include "silk/pyxo_skp_silk_structs_enc.h"
