// kyz_spooky_hash.h: SpookyHash V2, short form, and the 64-bit id hash taken from it.
// Threads: reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

class KyzSpookyHash {
 public:
  // The short hash of `length` bytes; *hash1 and *hash2 carry the seeds in and the results out.
  static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

 private:
  static constexpr uint64_t kConst = 0xdeadbeefdeadbeefULL;
};

constexpr uint64_t kSpookySeed1 = 10163;
constexpr uint64_t kSpookySeed2 = 97;

// KyzSpookyHash::Short seeded 10163 and 97; returns the first result word.
uint64_t spooky2_hash(const void* data, unsigned long length);
