// Feeds arbitrary bytes to the legacy packet decoder and the pack reader: every frame the pack
// reader hands out must lie inside the packet, and the reader must come to an end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet/net_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> packet(data, data + size);
  const uint8_t* start = packet.data();
  const int length = static_cast<int>(packet.size());
  PX::NetPacket_t p;
  PX::CNetProtocol::DecodePacket(start, length, &p);
  PX::CNetProtocol::IsPack(start, length);
  PX::NetPackDec_t dec;
  if (PX::CNetProtocol::PackDecodeInit(start, length, &dec) != 0) return 0;
  for (size_t frames = 0;; ++frames) {
    const uint8_t* frame = nullptr;
    int n = 0;
    const int r = PX::CNetProtocol::PackNextFrame(&dec, &frame, &n);
    if (frame && (n < 0 || frame < start || frame + n > start + size)) __builtin_trap();
    if (r != 0 || !frame) break;
    if (frames > size) __builtin_trap();
  }
  return 0;
}
