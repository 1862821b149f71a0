// room_command_answers.h: the loopback room server's answers to the protocol-message commands a
// client sends while in the room: each reply carries the request's sequence, the reply
// sub-command and the command's field of GroupVideoBodyRes; the peer signal transfer 0x199 is
// answered with 0x200 and relayed to its receivers as push 0x199.
// Threads: plain values and scripts that run on the server thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

// The reply body of an in-room command, its field present and empty except 0x387 {1: the team id
// asked for}: 0x403 -> 40, 0x7B9 -> 35, 0x387 -> 38, 0x1B9 -> 5, 0x12B -> 34, 0x209 -> 22,
// 0x20B -> 23, 0x129 -> 33, 0x187 -> 36. Empty for any other packet.
std::vector<uint8_t> RoomCommandReplyBody(const RoomPacket& request);

// Answers each of those commands with head result `result` and the body above; other packets are
// not answered.
RoomScript AnswerRoomCommands(int32_t result = 0);

// What 0x200 carries in C2CSignalTransferRes: fields 1 and 2, field 3 the request's random number
// (field 6) unless given, field 4.
struct RoomSignalAnswer {
  int32_t result = 0;  // of the head
  int32_t ret = 0;
  uint32_t nextTimestamp = 0;
  std::optional<uint64_t> random;
  uint64_t fourth = 0;
};

// The body of that reply.
std::vector<uint8_t> EncodeSignalTransferReplyBody(const RoomSignalAnswer& answer, uint64_t requestRandom);

// Answers 0x199 with 0x200 and pushes the request's C2CSignalTransferReq, unchanged, as 0x199 to
// each listed receiver the server knows (by the tiny id its packets name) when the head result is
// 0; other packets are not answered.
RoomScript AnswerSignalTransfer(RoomSignalAnswer answer = RoomSignalAnswer());

}  // namespace testservice
}  // namespace nskyz
