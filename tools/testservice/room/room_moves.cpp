/*
 * Pushes a redirect or a kick-out to the client known by a tiny id. Both calls look up the peer in
 * the server's record of received packets, encode the body and return what the server's push
 * returns. A client that has sent no packet naming its tiny id cannot be reached, and the call
 * returns 0.
 */
#include "tools/testservice/room/room_moves.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace nskyz {
namespace testservice {

namespace access = im::groupvideo::access;

namespace {
constexpr uint16_t kKickOutSubCmd = 0x62;
constexpr uint32_t kIpRedirectSubCmd = 0x31F;
constexpr size_t kClientTypeOffset = 6;
constexpr size_t kKickOutBytes = 11;
}  // namespace

std::vector<uint8_t> EncodeIpRedirectPushBody(const std::string& token, uint32_t redirectType) {
  access::GroupVideoBodyReq body;
  access::S2CIpRedirectReq* req = body.mutable_s2c_ip_redirect_req();
  req->set_redirect_data(token);
  req->set_redirect_type(redirectType);
  std::string bytes;
  if (!body.SerializeToString(&bytes)) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeKickOutPushBody(uint8_t clientType) {
  std::vector<uint8_t> body(kKickOutBytes, 0);
  // Six zero bytes come before the type and four after it: client type 6 gives 00 00 00 00 00 00
  // 06 00 00 00 00.
  body[kClientTypeOffset] = clientType;
  return body;
}

int RoomMoves::PeerOf(uint64_t tinyId) const {
  int peer = 0;
  // Does not stop at the first match: the last one wins, so a client that came back on a new
  // connection is reached there.
  for (const RoomPacket& packet : m_server.Received())
    if (packet.tinyId == tinyId) peer = packet.peer;
  return peer;
}

uint32_t RoomMoves::PushIpRedirect(uint64_t tinyId, uint32_t roomId, const std::string& token,
                                   uint32_t redirectType) {
  const int peer = PeerOf(tinyId);
  if (peer == 0) return 0;
  RoomPBHead head;
  head.subCmd = kIpRedirectSubCmd;
  head.tinyId = tinyId;
  head.roomId = roomId;
  return m_server.PushPB(peer, head, EncodeIpRedirectPushBody(token, redirectType));
}

uint32_t RoomMoves::KickOut(uint64_t tinyId, uint32_t roomId, uint8_t clientType) {
  const int peer = PeerOf(tinyId);
  if (peer == 0) return 0;
  return m_server.Push(peer, kKickOutSubCmd, tinyId, roomId, EncodeKickOutPushBody(clientType));
}

}  // namespace testservice
}  // namespace nskyz
