// blizzard_hash.h: the MPQ archive string hash over its 1,280-entry crypt table.
// Threads: reentrant; the table is filled once, guarded, on first use from any thread.
#pragma once

#include <cstdint>

constexpr int kCryptTableRows = 5;
constexpr int kCryptTableEntries = kCryptTableRows * 256;

// Fills the shared crypt table; later calls do nothing.
void init_crypt_table();

// The MPQ string hash of `length` bytes, each upper-cased first. `hashType` selects a table row
// (0 to 4); any other type is refused with 0. An empty buffer gives 0x7FED7FED.
uint32_t blizzard_hash_32(const void* data, unsigned long length, int hashType);

// blizzard_hash_32 of type 0 in the high 32 bits, of type 1 in the low 32 bits.
uint64_t blizzard_hash(const void* data, unsigned long length);
