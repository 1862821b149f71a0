// alloc_counter.h: counts the heap allocations (operator new of every form) made while armed, on
// any thread. The engine tests replace the global operator new and delete to feed it.
#pragma once

#include <cstdint>

namespace kyz_test {

class AllocCounter {
 public:
  // Arms the counter from zero for its lifetime.
  AllocCounter();
  ~AllocCounter();
  AllocCounter(const AllocCounter&) = delete;
  AllocCounter& operator=(const AllocCounter&) = delete;

  uint64_t Count() const;
};

}  // namespace kyz_test
