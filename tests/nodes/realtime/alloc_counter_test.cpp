// The counter itself: every road to the heap that product code takes is seen on its own thread, and
// nothing is counted while disarmed, so a clean run of the engine test means no allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/alloc/alloc_counter.h"

namespace {

uint64_t CountOf(long tid) {
  for (const kyz_alloc::ThreadAllocations& t : kyz_alloc::Snapshot()) {
    if (t.tid == tid) return t.count;
  }
  return 0;
}

TEST(AllocCounter, SeesNewMallocCallocReallocAndAlignedAllocationsPerThread) {
  long worker = 0;
  kyz_alloc::Arm();
  std::thread t([&] {
    worker = kyz_alloc::CurrentTid();
    // Each block is published before it goes, so an optimised build cannot drop the pair.
    void* volatile seen = nullptr;
    int* n = new int(1);  // 1
    seen = n;
    delete n;
    seen = malloc(16);  // 2
    free(seen);
    seen = calloc(4, 4);  // 3
    free(seen);
    seen = realloc(nullptr, 8);  // 4
    free(seen);
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 64, 64) == 0) {  // 5
      seen = aligned;
      free(seen);
    }
    struct alignas(64) Wide {
      char bytes[64];
    };
    Wide* w = new Wide;  // 6
    seen = w;
    delete w;
    std::vector<int> v(100);  // 7
    seen = v.data();
  });
  t.join();
  kyz_alloc::Disarm();
  EXPECT_GE(CountOf(worker), 7u);

  kyz_alloc::Arm();
  kyz_alloc::Disarm();
  std::thread quiet([&] {
    worker = kyz_alloc::CurrentTid();
    std::unique_ptr<std::string> s(new std::string(100, 'x'));
  });
  quiet.join();
  EXPECT_EQ(0u, CountOf(worker));
}

}  // namespace
