// loop_ring.h: the delay ring of the loop and howling detectors: 105600 16-bit samples with a read
// and a write index. The ring is empty when the indices are equal; an index advances before its
// sample is read or written; a push stops, dropping the rest, when the advanced write index would
// meet the read index.
// Threads: the ring belongs to its detector's caller.
#pragma once

#include <cstdint>

namespace kyz_dsp {

constexpr int kLoopRingSamples = 105600;

// Pops n samples into out (zeros once the ring is empty).
void LoopRingPop(const int16_t* ring, int32_t* read, int32_t write, int16_t* out, int n);
// Pushes n samples (every stride-th of in) until the ring is full.
void LoopRingPush(int16_t* ring, int32_t read, int32_t* write, const int16_t* in, int n, int stride = 1);
// An index reduced into the ring.
int32_t LoopRingIndex(int64_t index);

}  // namespace kyz_dsp
