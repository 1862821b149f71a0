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

// Every counted block passes through here: at -O2 the compiler may drop a new/delete or
// malloc/free pair whose result nobody reads, and then there is nothing to count.
void* volatile g_sink = nullptr;
template <class T>
T* Seen(T* p) {
  g_sink = p;
  return p;
}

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
    delete Seen(new int(1));          // 1
    free(Seen(malloc(16)));           // 2
    free(Seen(calloc(4, 4)));         // 3
    free(Seen(realloc(nullptr, 8)));  // 4
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 64, 64) == 0) free(Seen(aligned));  // 5
    struct alignas(64) Wide {
      char bytes[64];
    };
    delete Seen(new Wide);    // 6
    std::vector<int> v(100);  // 7
    Seen(v.data());
  });
  t.join();
  kyz_alloc::Disarm();
  EXPECT_GE(CountOf(worker), 7u);

  kyz_alloc::Arm();
  kyz_alloc::Disarm();
  std::thread quiet([&] {
    worker = kyz_alloc::CurrentTid();
    std::unique_ptr<std::string> s(Seen(new std::string(100, 'x')));
    Seen(s->data());
  });
  quiet.join();
  EXPECT_EQ(0u, CountOf(worker));
}

}  // namespace
