// room_packet_reader.h: ReadRoomPacket tells apart and reads one packet a room client sent.
// Protocol-message packets (first byte 0x28) are acknowledgements when their sequence is one of a
// push the server sent, requests otherwise. Binary packets (0x02): sub-command 0x17 is a media
// stream packet; the reliable-UDP sub-commands of `classes` are read with the version 1 or 2
// header; a packet whose sequence is one of a binary push the server sent is its acknowledgement;
// anything else is a binary request.
// Threads: a plain function on the server thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/testservice/room/room_packet.h"

namespace nskyz {
namespace testservice {

// `isPushSeq(seq, pb)` answers whether `seq` is that of a push the server sent in that framing.
// `out.kind` is kUndecodable (and false returned) when the bytes fit no framing.
bool ReadRoomPacket(const std::vector<uint8_t>& bytes, const RoomPacketClasses& classes,
                    const std::function<bool(uint32_t seq, bool pb)>& isPushSeq, RoomPacket& out);

}  // namespace testservice
}  // namespace nskyz
