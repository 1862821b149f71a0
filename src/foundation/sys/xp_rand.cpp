/*
 * Advances one shared 32-bit state by a multiply and an add modulo 2^32 and returns bits from its
 * upper half. From state 0 the next state is 2531011, which shifted right by 16 gives 38.
 */
#include "foundation/sys/xp_rand.h"

#include <sys/times.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/sys/xp_thread.h"

namespace {

std::atomic<uint32_t> g_state{0};

uint32_t Seed() {
  struct tms unused;
  uint32_t ticks = static_cast<uint32_t>(times(&unused));
  return ticks + 100u * xpthread_selfid();
}

}  // namespace

int xp_rand() {
  // Seeded once by the first caller; the static's initialisation is thread-safe.
  static const bool seeded = (g_state.store(Seed(), std::memory_order_relaxed), true);
  (void)seeded;
  uint32_t old = g_state.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads old, so next is recomputed from the state another thread left.
  do {
    next = old * kXpRandMultiplier + kXpRandIncrement;
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFFu);
}

void* xp_rand16() {
  uint32_t words[4];
  // Each word carries 15 generated bits; its upper 17 bits are zero.
  for (uint32_t& w : words) w = static_cast<uint32_t>(xp_rand());
  void* block = std::malloc(sizeof words);
  if (block) std::memcpy(block, words, sizeof words);
  return block;
}
