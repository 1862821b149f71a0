/*
 * Replaces the global operator new and delete with malloc and free, and counts the allocations
 * made while an AllocCounter lives. The flag and count are shared globals, so counters must not
 * overlap: a second one would restart the count and disarm the first.
 */
#include "engine/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_count{0};

void* Allocate(size_t size) {
  if (g_armed.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new would take for a failure.
  return malloc(size ? size : 1);
}

}  // namespace

namespace kyz_test {

AllocCounter::AllocCounter() {
  // Reset before arming, so no allocation counted after arming is wiped.
  g_count.store(0);
  g_armed.store(true);
}

AllocCounter::~AllocCounter() { g_armed.store(false); }

uint64_t AllocCounter::Count() const { return g_count.load(); }

}  // namespace kyz_test

void* operator new(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* operator new[](size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
