// room_packet.h: what the loopback room server made of one packet it received (RoomPacket), of the
// framings the room client writes, and what it saw of its peers (RoomPeerEvent).
// Threads: plain values, copied to the test thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

enum class RoomTransport { kTcp, kUdp };

enum class RoomPacketKind {
  kRequest,      // binary request
  kPushAck,      // acknowledgement of a binary push the server sent
  kUdtV1,        // reliable-UDP version 1 header (media or command)
  kUdtV2,        // reliable-UDP version 2 header
  kStream,       // media stream packet 0x17
  kPB,           // protocol-message packet (request)
  kPBPushAck,    // protocol-message acknowledgement of a push the server sent
  kUndecodable,  // none of them could be read; `raw` holds the bytes
};

const char* RoomPacketKindName(RoomPacketKind kind);

struct RoomPacket {
  int peer = 0;
  RoomTransport transport = RoomTransport::kTcp;
  RoomPacketKind kind = RoomPacketKind::kUndecodable;
  std::vector<uint8_t> raw;  // the whole packet as it arrived

  uint32_t seq = 0;
  uint32_t subCmd = 0;
  uint64_t tinyId = 0;  // version 1: the low 32 bits
  uint32_t roomId = 0;
  uint32_t location = 0;
  std::vector<uint8_t> signature;  // binary requests and protocol-message heads
  std::vector<uint8_t> body;
  std::vector<uint8_t> extension;  // version 2
  bool hasResult = false;          // acknowledgements; protocol-message head field 11
  int32_t result = 0;

  // Reliable-UDP and stream headers.
  uint32_t seqRepeat = 0;  // version 1: the sequence written the second time
  uint64_t sendTime = 0;   // version 1 and 2; the stream packet's time stamp
  uint16_t sendTimeLow = 0;
  uint8_t streamType = 0;
  uint32_t counter = 0;

  // Protocol-message head: bit n set when access head field n (below 64) was present.
  uint64_t accessFields = 0;
  uint32_t terminalType = 0;
  uint32_t sdkVersion = 0;
  uint32_t extMask = 0;  // simple body extension fields present (bit 0: field 1, ...)
  uint32_t extValues[3] = {0, 0, 0};

  bool HasAccessField(int n) const { return n >= 0 && n < 64 && ((accessFields >> n) & 1u) != 0; }
};

enum class RoomPeerEventKind { kConnected, kClosedByPeer, kClosedForFraming, kClosedByServer };

struct RoomPeerEvent {
  int peer = 0;
  RoomTransport transport = RoomTransport::kTcp;
  RoomPeerEventKind kind = RoomPeerEventKind::kConnected;
};

// How binary packets from clients are told apart (see ReadRoomPacket).
struct RoomPacketClasses {
  std::set<uint16_t> udtV1SubCmds{0xA1, 0xA3, 0xA5, 0xA7, 0xA9};
  std::set<uint16_t> udtV2SubCmds{0x1A1, 0x1A3, 0x1A5, 0x1A7, 0x1A9, 0x1F3, 0x1F7};
};

}  // namespace testservice
}  // namespace nskyz
