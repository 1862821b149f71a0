// room_moves.h: the loopback room server's pushes that move a client on the test's cue: the IP
// redirect push 0x31F (a protocol-message push with the opaque redirect token the client hands to
// the application server) and the kick-out push 0x62. A client is found by the tiny id its last
// packet named. Two rooms for a switch are two RoomServers, each with its own RoomMembers answering
// its own room id, and the application server's AppRoom of each relation id listing one of them.
// Threads: any; the pushes run on the server thread (RoomServer's peer actions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

// GroupVideoBodyReq{16: S2CIpRedirectReq{1: token, 2: type}}; empty when it cannot be serialised.
std::vector<uint8_t> EncodeIpRedirectPushBody(const std::string& token, uint32_t redirectType);
// The kick-out body: u32 0, u16 0, the client type, u32 0 (network order).
std::vector<uint8_t> EncodeKickOutPushBody(uint8_t clientType);

class RoomMoves {
 public:
  explicit RoomMoves(RoomServer& server) : m_server(server) {}

  // The peer whose latest packet named `tinyId`; 0 for none.
  int PeerOf(uint64_t tinyId) const;
  // The push's sequence; 0 when the client is unknown or gone.
  uint32_t PushIpRedirect(uint64_t tinyId, uint32_t roomId, const std::string& token,
                          uint32_t redirectType = 1);
  uint32_t KickOut(uint64_t tinyId, uint32_t roomId, uint8_t clientType = 6);

 private:
  RoomServer& m_server;
};

}  // namespace testservice
}  // namespace nskyz
