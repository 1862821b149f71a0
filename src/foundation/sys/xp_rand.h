// xp_rand.h: the layer's pseudo-random numbers, a linear congruential generator whose sequence
// callers may rely on. Not for anything that must be unpredictable (use getrandom there).
// Threads: any thread; the shared state is advanced atomically, so no two calls see the same state.
#pragma once

#include <cstdint>

constexpr uint32_t kXpRandMultiplier = 214013u;
constexpr uint32_t kXpRandIncrement = 2531011u;

// 0 to 32767: bits 16 to 30 of the next state. Seeded once, on the first call.
int xp_rand();
// A malloc'ed 16-byte block of four xp_rand results as 32-bit words; the caller frees it.
void* xp_rand16();
