// fuzz_input.h: what the fuzz targets share: a reader of the input that gives 0 once it is used up,
// and for the reliable-UDP targets a hand-moved tick and a datagram holding its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transport/rudp/udt_interface.h"

namespace kyz_fuzz {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
  uint32_t U32() { return (uint32_t{U16()} << 16) | U16(); }
};

class Tick : public ITickCount {
 public:
  uint64_t GetTickCount() override { return now; }
  uint64_t now = 0;
};

class Raw : public IUDTRawData {
 public:
  Raw(const uint8_t* p, uint32_t n) : bytes(p, p + n) {}
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes.size()); }
  uint8_t* GetNativeBuf() override { return bytes.data(); }
  std::vector<uint8_t> bytes;
};

}  // namespace kyz_fuzz
