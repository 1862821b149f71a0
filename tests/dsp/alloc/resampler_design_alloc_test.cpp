// The capture side sets its resamplers up again at a format change, on the capture thread: the
// low-pass design (the bilinear transform of an analogue prototype) takes nothing from the heap,
// for the orders the engine designs.
#include <gtest/gtest.h>

#include <cstring>

#include "dsp/resample/integer_resample.h"
#include "support/alloc/alloc_counter.h"

namespace {

uint64_t CountOf(const std::vector<kyz_alloc::ThreadAllocations>& threads, long tid) {
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    if (t.tid == tid) return t.count;
  }
  return 0;
}

TEST(ResamplerDesignAlloc, DesigningTheResamplersAllocatesNothing) {
  struct Case {
    int inRate, outRate, order, quality;
  };
  // The capture AGC's pitch resampler (order 10) at the device rates, and low orders beside it.
  const Case cases[] = {{48000, 8000, 10, 0}, {44100, 8000, 10, 2}, {32000, 8000, 10, 0},
                        {16000, 8000, 10, 0}, {48000, 16000, 2, 0}, {48000, 16000, 6, 0}};
  static KYZ_Resample_memory r;
  const long self = kyz_alloc::CurrentTid();
  for (const Case& c : cases) {
    memset(&r, 0, sizeof r);
    r.inRate = c.inRate;
    r.outRate = c.outRate;
    r.channels = 1;
    r.filterOrder = c.order;
    r.quality = c.quality;
    kyz_alloc::Arm();
    KYZ_ResampleCalcu_API(&r);
    kyz_alloc::Disarm();
    EXPECT_EQ(0u, CountOf(kyz_alloc::Snapshot(), self))
        << c.inRate << " -> " << c.outRate << " Hz, order " << c.order;
  }
}

}  // namespace
