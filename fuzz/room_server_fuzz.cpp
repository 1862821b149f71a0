// The loopback room server's readers over arbitrary bytes: the TCP cutter fed in pieces, and every
// packet it cuts (and the whole input as one datagram) read as either kind of sender.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/testservice/room/room_packet_reader.h"
#include "tools/testservice/room/room_stream_cutter.h"

using namespace nskyz::testservice;

namespace {
void ReadBoth(const std::vector<uint8_t>& bytes) {
  const RoomPacketClasses classes;
  for (bool pushed : {false, true}) {
    RoomPacket packet;
    ReadRoomPacket(
        bytes, classes, [pushed](uint32_t, bool) { return pushed; }, packet);
    if (packet.raw != bytes) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x20000) return 0;
  const std::vector<uint8_t> whole(data, data + size);
  ReadBoth(whole);
  // The first byte sets the piece size, so that packets straddle the pieces in every way.
  const size_t piece = data[0] % 17 + 1;
  RoomStreamCutter cutter;
  std::vector<uint8_t> packet;
  size_t cut = 0;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    cutter.Append(data + at, n);
    RoomStreamCutter::Result r;
    while ((r = cutter.Next(packet)) == RoomStreamCutter::kPacket) {
      if (packet.size() < 9) abort();
      cut += packet.size();
      ReadBoth(packet);
    }
    if (r == RoomStreamCutter::kBroken) break;
  }
  if (cut > size) abort();
  return 0;
}
