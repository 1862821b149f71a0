// alloc_counter.h: counts heap allocations per thread in a binary that links kyz_alloc_counter,
// which replaces the global operator new and wraps malloc, calloc, realloc and posix_memalign at
// link time, so every allocation the product's static libraries make is seen. Counting runs only while armed;
// each counting thread takes a slot (its kernel id and name) the first time it allocates while armed.
// KYZ_ALLOC_TRACE=<part of a thread name> prints the call stacks of that thread's first allocations
// ("armer": the thread that armed the counter).
// Threads: any; the slots are atomics, and nothing here allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyz_alloc {

struct ThreadAllocations {
  long tid = 0;
  std::string name;
  uint64_t count = 0;
};

// Starts counting from zero.
void Arm();
// Stops counting; the slots keep their counts.
void Disarm();
// The threads that allocated while armed, with their counts.
std::vector<ThreadAllocations> Snapshot();
// The kernel id of the calling thread.
long CurrentTid();

}  // namespace kyz_alloc
