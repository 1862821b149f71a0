#include "foundation/hash/blizzard_hash.h"

#include <cctype>
#include <mutex>

#include "foundation/log/log_writer.h"

namespace {

constexpr uint32_t kCryptTableSeed = 0x00100001u;
constexpr uint32_t kCryptTableModulus = 0x2AAAABu;
constexpr uint32_t kHashSeed1 = 0x7FED7FEDu;
constexpr uint32_t kHashSeed2 = 0xEEEEEEEEu;

uint32_t g_cryptTable[kCryptTableEntries];
std::once_flag g_cryptTableOnce;

void FillCryptTable() {
  uint32_t seed = kCryptTableSeed;
  for (int i = 0; i < 256; ++i) {
    for (int r = 0; r < kCryptTableRows; ++r) {
      seed = (seed * 125 + 3) % kCryptTableModulus;
      const uint32_t high = seed & 0xFFFF;
      seed = (seed * 125 + 3) % kCryptTableModulus;
      const uint32_t low = seed & 0xFFFF;
      g_cryptTable[r * 256 + i] = (high << 16) | low;
    }
  }
}

}  // namespace

void init_crypt_table() { std::call_once(g_cryptTableOnce, FillCryptTable); }

uint32_t blizzard_hash_32(const void* data, unsigned long length, int hashType) {
  if (hashType < 0 || hashType >= kCryptTableRows) {
    KYZ_LOGE("blizzard_hash_32: hash type %d outside 0..%d", hashType, kCryptTableRows - 1);
    return 0;
  }
  init_crypt_table();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (p == nullptr) length = 0;
  uint32_t seed1 = kHashSeed1;
  uint32_t seed2 = kHashSeed2;
  for (unsigned long i = 0; i < length; ++i) {
    const uint32_t c = static_cast<unsigned char>(toupper(p[i]));
    seed1 = g_cryptTable[hashType * 256 + c] ^ (seed1 + seed2);
    seed2 = c + seed1 + seed2 + (seed2 << 5) + 3;
  }
  return seed1;
}

uint64_t blizzard_hash(const void* data, unsigned long length) {
  return uint64_t(blizzard_hash_32(data, length, 0)) << 32 | blizzard_hash_32(data, length, 1);
}
