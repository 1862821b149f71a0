// room_pb_packet.h: the server's mirror of the protocol-message framing. The server writes only
// the head fields it is given (a reply of the room server carries sequence, sub-command and result;
// a push sequence, sub-command, tiny id and room id), and reads a client's packet keeping which
// access head fields were present, so that tests can hold the client to them.
// Threads: plain functions on the server thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/testservice/room/room_packet.h"

namespace nskyz {
namespace testservice {

struct RoomPBHead {
  uint32_t seq = 0;
  uint32_t subCmd = 0;
  std::optional<uint64_t> tinyId;
  std::optional<uint32_t> roomId;
  std::optional<uint32_t> location;
  std::optional<int32_t> result;
  std::optional<std::string> errorText;  // GBK bytes, as the server sends them
};

// '(' H B head body ')'; empty when the head cannot be serialised.
std::vector<uint8_t> EncodeRoomPBPacket(const RoomPBHead& head, const std::vector<uint8_t>& body);

// Fills the head and body fields of `out` (its kind is left to the caller). False when the framing
// or the head cannot be read, or the head lacks field 1 = 1, the access head or its fields 1 and 2.
bool DecodeRoomPBPacket(const std::vector<uint8_t>& bytes, RoomPacket& out);

}  // namespace testservice
}  // namespace nskyz
