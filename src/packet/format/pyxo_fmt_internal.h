// pyxo_fmt_internal.h: header arithmetic the packet reader and writers share.
// Threads: plain functions.
#pragma once

#include <cstdint>

#include "packet/format/pyxo_fmt.h"

namespace pyxo_fmt_detail {

inline uint8_t Bit(uint8_t flags, uint8_t flag) { return (flags & flag) ? 1 : 0; }

// Version 2: 3 + 4·[0x80] + (0x10 ? (0x08 ? 4 : 2) : 0) + [0x04] + [0x02].
inline int V2HeaderBytes(uint8_t f) {
  return 3 + 4 * Bit(f, FMT_V2_SRCID) + ((f & FMT_V2_TS) ? ((f & FMT_V2_TS32) ? 4 : 2) : 0) +
         Bit(f, FMT_V2_FORMAT) + Bit(f, FMT_V2_DURATION);
}

// Version 3 without its length code and TLV block: each flag weighs as much as its field.
inline int V3FixedHeaderBytes(uint8_t f) {
  return 3 + Bit(f, FMT_V3_DURATION) + Bit(f, FMT_V3_FORMAT) + 2 * Bit(f, FMT_V3_SEQ) +
         4 * Bit(f, FMT_V3_TS) + 4 * Bit(f, FMT_V3_SRCID);
}

inline int V2PrefixBytes(uint8_t f) { return (f & FMT_V2_PREFIX) ? ((f & FMT_V2_PREFIX16) ? 2 : 1) : 0; }

inline int V3PrefixBytes(uint8_t f) { return (f & FMT_V3_PREFIX16) ? 2 : ((f & FMT_V3_PREFIX8) ? 1 : 0); }

// The fixed value size of a TLV type without a length field: 1, 2, 4 or 8 bytes by its class.
inline int ClassValueBytes(uint16_t type) {
  static constexpr int kBytes[4] = {1, 2, 4, 8};
  return kBytes[(type & FMT_TLV_CLASS_MASK) >> 12];
}

// Bytes of the length field of a TLV type with bit 15: 1 for class 0, else 2.
inline int LengthFieldBytes(uint16_t type) { return (type & FMT_TLV_CLASS_MASK) ? 2 : 1; }

}  // namespace pyxo_fmt_detail
