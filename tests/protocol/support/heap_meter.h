// heap_meter.h: the peak heap growth, in bytes, while a meter is armed. The protocol tests replace
// the global operator new and delete to feed it; sizes are what malloc_usable_size reports.
#pragma once

#include <cstdint>

namespace kyz_test {

class HeapMeter {
 public:
  // Arms the meter with the heap as it stands as the base.
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // The most the live heap grew above the base since the meter was armed.
  int64_t PeakGrowth() const;
};

}  // namespace kyz_test
