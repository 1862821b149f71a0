/*
 * Filters and decimates 16-bit samples with Q12 coefficients, where 4096 is unity, after checking
 * that all reads stay inside the input.
 */
#include "dsp/util/downsample_fast.h"

namespace {
constexpr int64_t kRound = 2048;
constexpr int64_t kSaturateFrom = int64_t{1} << 27;
}  // namespace

extern "C" {

int PyxoWebRtcSpl_DownsampleFastC(const int16_t* in, int inLength, int16_t* out, int outLength,
                                  const int16_t* coefficients, int coefficientCount, int factor, int delay) {
  // The oldest sample read is in[delay - coefficientCount + 1], so a smaller delay would index
  // below zero.
  if (outLength < 1 || coefficientCount < 1 || factor < 1 || delay < coefficientCount - 1) return -1;
  // With outLength = 3, factor = 2 and delay = 4, the newest index is 8, so inLength must be at
  // least 9.
  if (static_cast<int64_t>(inLength) <= static_cast<int64_t>(outLength - 1) * factor + delay) return -1;
  for (int i = 0; i < outLength; ++i) {
    const int64_t s = delay + static_cast<int64_t>(i) * factor;
    // 64-bit sum: the same value wherever a 32-bit one would not overflow, and no overflow otherwise.
    int64_t acc = kRound;
    for (int j = 0; j < coefficientCount; ++j) acc += int64_t{coefficients[j]} * in[s - j];
    // 2^27 is 32768 in Q12, so sums below it shift to at most 32767.
    if (acc >= kSaturateFrom) {
      out[i] = 32767;
    } else {
      const int64_t v = acc >> 12;
      out[i] = static_cast<int16_t>(v < -32768 ? -32768 : v);
    }
  }
  return 0;
}

}  // extern "C"
