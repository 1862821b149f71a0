// hand_packing.h: the anchors' way of writing a big-endian field: a byte swap and a memcpy at a
// moving pointer, the least any packet builder can do.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace kyz_bench {

inline void Put16(uint8_t*& p, uint16_t v) {
  v = htons(v);
  memcpy(p, &v, 2);
  p += 2;
}

inline void Put32(uint8_t*& p, uint32_t v) {
  v = htonl(v);
  memcpy(p, &v, 4);
  p += 4;
}

inline void Put64(uint8_t*& p, uint64_t v) {
  v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
  p += 8;
}

}  // namespace kyz_bench
