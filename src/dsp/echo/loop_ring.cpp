/*
 * Keeps a fixed-size ring of samples whose two indices are owned by the caller, so the distance
 * between them is the delay.
 */
#include "dsp/echo/loop_ring.h"

namespace kyz_dsp {

int32_t LoopRingIndex(int64_t index) {
  // The remainder of a negative number is negative in C++, so -1 has to be lifted to 105599.
  const int64_t r = index % kLoopRingSamples;
  return static_cast<int32_t>(r < 0 ? r + kLoopRingSamples : r);
}

void LoopRingPop(const int16_t* ring, int32_t* read, int32_t write, int16_t* out, int n) {
  int32_t r = LoopRingIndex(*read);
  const int32_t w = LoopRingIndex(write);
  for (int i = 0; i < n; ++i) {
    if (r == w) {
      out[i] = 0;
      continue;
    }
    r = r + 1 == kLoopRingSamples ? 0 : r + 1;
    out[i] = ring[r];
  }
  *read = r;
}

void LoopRingPush(int16_t* ring, int32_t read, int32_t* write, const int16_t* in, int n, int stride) {
  const int32_t r = LoopRingIndex(read);
  int32_t w = LoopRingIndex(*write);
  // n counts positions of in, not samples stored: n = 6 with stride 2 pushes three.
  for (int i = 0; i < n; i += stride) {
    const int32_t next = w + 1 == kLoopRingSamples ? 0 : w + 1;
    if (next == r) break;
    w = next;
    ring[w] = in[i];
  }
  *write = w;
}

}  // namespace kyz_dsp
