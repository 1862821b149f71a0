// room_media_relay.h: the loopback room server's media and heartbeat behaviour, as scripts a test
// registers: every media packet a client sends (0x1A1 in the reliable-UDP version 2 header, or the
// plain stream packet 0x17) is acknowledged with 0x1A2 when it came as 0x1A1 and relayed to the
// other members of its room under the sender's tiny id, sequence, send time, stream type, counter
// and extension: a 0x1A1 as 0x1A4 to every member (the stream packet has no room for its
// extension), a stream packet as 0x1A4 to a member on UDP and as the stream packet 0x18 to one on
// TCP; the
// heartbeat 0x115 is answered with 0x116 carrying the room type. Loss requests (0x1A5) are only
// recorded, like every packet; DecodeRoomLossRequest reads their bodies.
// Threads: the scripts run on the server thread; the codecs are plain functions.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/testservice/room/room_packet.h"
#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

constexpr uint16_t kRoomMediaSubCmd = 0x1A1;
constexpr uint16_t kRoomMediaAckSubCmd = 0x1A2;
constexpr uint16_t kRoomMediaRelaySubCmd = 0x1A4;
constexpr uint16_t kRoomLossRequestSubCmd = 0x1A5;
constexpr uint16_t kRoomStreamSubCmd = 0x17;
constexpr uint16_t kRoomStreamRelaySubCmd = 0x18;
constexpr uint32_t kRoomHelloSubCmd = 0x115;

// Registers MediaRelay for 0x1A1 and 0x17 and AnswerHello for 0x115.
void ServeRoomMedia(RoomServer& server, uint32_t roomType, uint16_t resendFlag = 1);

// Acknowledges 0x1A1 (resend flag as given) and relays both media framings.
RoomScript MediaRelay(uint16_t resendFlag = 1);
// How MediaRelay frames media packet `p` (0x1A1 or 0x17) for a member on `to`, as said by `speaker`.
std::vector<uint8_t> EncodeRoomMediaRelay(const RoomPacket& p, RoomTransport to, uint64_t speaker);
// 0x116 with result 0 and GroupVideoBodyRes{3: LostDataUploadRes{7: roomType}}.
RoomScript AnswerHello(uint32_t roomType);
// That reply body.
std::vector<uint8_t> EncodeHelloReplyBody(uint32_t roomType);

// A reliable-UDP version 2 packet from the server; empty when it cannot be framed.
struct RoomUdtHeader {
  uint16_t subCmd = 0;
  uint32_t seq = 0;
  uint64_t tinyId = 0;
  uint32_t roomId = 0;
  uint32_t location = 0;
  uint64_t sendTime = 0;
  uint8_t streamType = 0;
  uint32_t counter = 0;
};
std::vector<uint8_t> EncodeRoomUdtPacket(const RoomUdtHeader& head, const std::vector<uint8_t>& extension,
                                         const std::vector<uint8_t>& body);
// The acknowledgement body: u16 resend flag, u16 count, the sequences (u32 each).
std::vector<uint8_t> EncodeRoomAckBody(uint16_t resendFlag, const std::vector<uint32_t>& seqs);
// A media stream packet 0x18 (the speaker's tiny id); empty when it cannot be framed.
std::vector<uint8_t> EncodeRoomStreamPacket(uint32_t seq, uint64_t tinyId, uint32_t roomId, uint32_t location,
                                            uint32_t timeStamp, const std::vector<uint8_t>& body);

struct RoomLossEntry {
  uint64_t tinyId = 0;
  uint8_t flag = 0;
  uint32_t seq = 0;
};
// A version 2 loss request body (u16 count, count x {u64, u8, u32}, u32 0); false when it does not
// read whole.
bool DecodeRoomLossRequest(const std::vector<uint8_t>& body, std::vector<RoomLossEntry>& out);

}  // namespace testservice
}  // namespace nskyz
