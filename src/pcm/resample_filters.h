// resample_filters.h: the coefficient tables of the integer-ratio polyphase resampler, named
// I<L>O<M> after the input-to-output ratio: M phases of 256 float taps each, phase after phase.
// Designed and written by design/design_resample_filters.py.
// Threads: constant data.
#pragma once

extern const float FILTER_I1O2B12N256[2 * 256];
extern const float FILTER_I1O3B12N256[3 * 256];
extern const float FILTER_I1O6B12N256[6 * 256];
extern const float FILTER_I2O1B12N256[1 * 256];
extern const float FILTER_I3O1B12N256[1 * 256];
extern const float FILTER_I6O1B12N256[1 * 256];
