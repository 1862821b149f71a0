// murmur3.h: MurmurHash3 x86 32-bit and the 64-bit id hash built from two seeds of it.
// Threads: reentrant.
#pragma once

#include <cstdint>

// The seeds of the two halves of murmur3_hash; they fix the ids the servers see.
constexpr uint32_t kMurmur3HighSeed = 97;
constexpr uint32_t kMurmur3LowSeed = 10163;

// MurmurHash3_x86_32 of `length` bytes (the length is mixed in as 32 bits).
uint32_t murmur3_32(const void* data, unsigned long length, uint32_t seed);

// murmur3_32 with seed 97 in the high 32 bits, with seed 10163 in the low 32 bits.
uint64_t murmur3_hash(const void* data, unsigned long length);
