/*
 * Counts heap allocations per thread between Arm and Disarm. The C allocation calls arrive through
 * the linker's wrap option, which sends malloc to __wrap_malloc and __real_malloc to the real one;
 * C++ allocations arrive through the replaced global operators. Both pass through Count, which
 * gives a thread a slot at its first allocation after Arm. Snapshot copies the slots out and may
 * be called while armed or after Disarm, which keeps the counts. Frees are not counted.
 */
#include "support/alloc/alloc_counter.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
int __real_posix_memalign(void** out, size_t alignment, size_t size);
}

namespace kyz_alloc {
namespace {

constexpr int kSlots = 256;
constexpr uint64_t kTracedAllocations = 200;

struct Slot {
  std::atomic<long> tid{0};
  char name[16] = {};
  std::atomic<uint64_t> count{0};
};

// Fixed storage, because a container that grows would allocate inside Count and enter it again.
Slot g_slots[kSlots];
std::atomic<int> g_used{0};
std::atomic<bool> g_armed{false};
std::atomic<long> g_armer{0};  // the thread that armed the counter
// Slot of this thread in the current arming, and which arming it belongs to.
thread_local int t_slot = -1;
// Starts at 0 while g_generation starts at 1, so a new thread always claims a slot first.
thread_local unsigned t_generation = 0;
std::atomic<unsigned> g_generation{1};

void Count() {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  const unsigned generation = g_generation.load(std::memory_order_relaxed);
  if (t_generation != generation) {
    t_generation = generation;
    const int i = g_used.fetch_add(1);
    // With 256 slots, the 257th thread gets index 256 and so -1. It stays uncounted until the next
    // Arm, as its generation is already marked current.
    t_slot = i < kSlots ? i : -1;
    if (t_slot >= 0) {
      Slot& s = g_slots[t_slot];
      pthread_getname_np(pthread_self(), s.name, sizeof s.name);
      // Stored after the name: Snapshot skips slots whose tid is 0, so it does not read a name
      // still being written.
      s.tid.store(CurrentTid());
    }
  }
  if (t_slot >= 0) g_slots[t_slot].count.fetch_add(1, std::memory_order_relaxed);
  // The first allocations of the threads KYZ_ALLOC_TRACE names, with their call stacks (resolve
  // the addresses with addr2line); backtrace was primed by Arm, so it does not allocate here.
  static const char* trace = getenv("KYZ_ALLOC_TRACE");
  thread_local bool tracing = false;
  const bool named = trace && t_slot >= 0 &&
                     (strcmp(trace, "armer") == 0 ? g_slots[t_slot].tid.load() == g_armer.load()
                                                  : strstr(g_slots[t_slot].name, trace) != nullptr);
  // The count already includes this allocation, so numbers 1 to 200 are printed and 201 is not.
  // The tracing flag stops an allocation made while printing from starting another trace.
  if (!tracing && named && g_slots[t_slot].count.load() <= kTracedAllocations) {
    tracing = true;
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char kRule[] = "---- allocation\n";
    // Writes straight to the descriptor; backtrace_symbols would return its strings in malloc'd
    // memory.
    if (write(2, kRule, sizeof kRule - 1) > 0) backtrace_symbols_fd(frames, n, 2);
    tracing = false;
  }
}

}  // namespace

long CurrentTid() { return static_cast<long>(syscall(SYS_gettid)); }

void Arm() {
  g_armer.store(CurrentTid());
  void* primer[2];
  backtrace(primer, 2);  // loads the unwinder now, not inside a counted allocation
  // Counting stops before the slots are wiped.
  g_armed.store(false);
  for (Slot& s : g_slots) {
    s.tid.store(0);
    s.count.store(0);
    memset(s.name, 0, sizeof s.name);
  }
  g_used.store(0);
  // Makes each thread claim a new slot. Without it a thread would go on adding to its old index,
  // which may now belong to another thread.
  g_generation.fetch_add(1);
  g_armed.store(true);
}

void Disarm() { g_armed.store(false); }

std::vector<ThreadAllocations> Snapshot() {
  // Paused so that the vector built here does not count itself; allocations by other threads
  // meanwhile are missed too. The earlier state is restored below, with slots and counts kept.
  const bool was = g_armed.exchange(false);
  std::vector<ThreadAllocations> out;
  // g_used keeps rising past the table: after 300 threads it is 300, and 256 slots are read.
  const int used = g_used.load() < kSlots ? g_used.load() : kSlots;
  for (int i = 0; i < used; ++i) {
    if (g_slots[i].tid.load() == 0) continue;
    out.push_back({g_slots[i].tid.load(), g_slots[i].name, g_slots[i].count.load()});
  }
  g_armed.store(was);
  return out;
}

}  // namespace kyz_alloc

extern "C" {
void* __wrap_malloc(size_t size) {
  kyz_alloc::Count();
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  kyz_alloc::Count();
  return __real_calloc(count, size);
}
// One call counts as one allocation, whether or not the block moves.
void* __wrap_realloc(void* p, size_t size) {
  kyz_alloc::Count();
  return __real_realloc(p, size);
}
int __wrap_posix_memalign(void** out, size_t alignment, size_t size) {
  kyz_alloc::Count();
  return __real_posix_memalign(out, alignment, size);
}
}

namespace {
void* CountedNew(size_t size) {
  kyz_alloc::Count();
  // Calls the real malloc directly, since going through the wrapper would count the allocation
  // twice. Size 0 becomes 1 because operator new must not return null on success.
  void* p = __real_malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* CountedNewNoThrow(size_t size) noexcept {
  kyz_alloc::Count();
  return __real_malloc(size ? size : 1);
}
void* CountedAlignedNew(size_t size, std::align_val_t alignment) {
  kyz_alloc::Count();
  void* p = nullptr;
  // posix_memalign needs an alignment of at least a pointer's size, so with 8-byte pointers a
  // request for 4 becomes 8.
  const size_t a =
      static_cast<size_t>(alignment) < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(alignment);
  if (__real_posix_memalign(&p, a, size ? size : 1) != 0) throw std::bad_alloc();
  return p;
}
void* CountedAlignedNewNoThrow(size_t size, std::align_val_t alignment) noexcept {
  try {
    return CountedAlignedNew(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

void* operator new(size_t size) { return CountedNew(size); }
void* operator new[](size_t size) { return CountedNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNewNoThrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedNewNoThrow(size); }
void* operator new(size_t size, std::align_val_t a) { return CountedAlignedNew(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return CountedAlignedNew(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlignedNewNoThrow(size, a);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAlignedNewNoThrow(size, a);
}
// Memory from malloc and from posix_memalign is both released with free, so all the delete forms
// can share it. They must stay replaced together with the new forms above.
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
