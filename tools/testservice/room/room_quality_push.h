// room_quality_push.h: the quality push 0x11B the loopback room server sends each member once it
// is in the room, as the room service does: Opus at 48 kHz in 20 ms packets with retransmission,
// and, over UDP, reliable UDP switched on.
// Threads: plain functions.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

constexpr uint32_t kRoomQualityPushSubCmd = 0x11B;

// GroupVideoBodyReq{select_ability_req: audio control (and with `udt`, the network control's
// reliable-UDP switch)}.
std::vector<uint8_t> EncodeQualityPushBody(bool udt);

// Wraps the heartbeat script: the first heartbeat of each peer is preceded by the quality push to
// it (reliable UDP on for a peer on UDP when `udtOnUdp`).
RoomScript PushQualityOnFirstHello(RoomScript hello, bool udtOnUdp);

}  // namespace testservice
}  // namespace nskyz
