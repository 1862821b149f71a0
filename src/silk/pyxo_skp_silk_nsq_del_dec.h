// pyxo_skp_silk_nsq_del_dec.h: the noise-shaping quantiser with delayed decision: up to four
// candidate paths run the quantiser's recursion side by side, each sample's pulse is fixed only
// once the decision delay has passed, and the path with the lowest accumulated rate-distortion
// cost supplies it. With one path it makes the plain quantiser's decisions.
// Threads: one state per encoder stream, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_nsq.h"

// Quantises one frame like PYXO_SKP_Silk_NSQ over ctrl->nStatesDelayedDecision paths; path k starts
// from the seed (frame seed + k) & 3. Returns 0, or -1 (state and q untouched) for a bad record.
SKP_int PYXO_SKP_Silk_NSQ_del_dec(SKP_Silk_nsq_state* NSQ, const SKP_Silk_nsq_control* ctrl,
                                  const SKP_int16 x[], SKP_int8 q[]);
