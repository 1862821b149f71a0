// room_peer_relay.h: the room server's relay of peer data (0x199) as a room's members see it: the
// sender gets its 0x200, and the message goes on as push 0x199 stamped with the server's time in
// field 5, to the listed receivers, or, sent to everybody (delivery flag 2), to every other member
// in the sender's room.
// Threads: the script runs on the server's thread; the clock is called there.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/testservice/room/room_command_answers.h"
#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

// `serverMs` gives the stamp of each relayed message; empty, the wall clock in ms.
RoomScript RelayPeerData(std::function<uint64_t()> serverMs = nullptr);

}  // namespace testservice
}  // namespace nskyz
