// room_operator_peer.h: a room member the room server plays itself for room-operator messages, so
// that one client in a room has someone to talk to. On each peer-data request (0x199) of a client
// the server answers it (0x200) and then, as that member, pushes back to the client (push 0x199,
// addressed to the client, stamped with a rising server time): an acknowledgement of each
// room-operator request the client addressed to the member, then the messages the test queued.
// Threads: Queue from any thread; the script runs on the server's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <json/json.h>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

// The JSON payloads of the peer-data requests (0x199) the server received, in order, each request
// once: one the client's channel sent again (same peer and sequence) is not repeated.
std::vector<Json::Value> PeerDataReceived(const RoomServer& server);

class RoomOperatorPeer {
 public:
  // `answerValue` is the "OperateValue" of the member's acknowledgements.
  explicit RoomOperatorPeer(uint64_t tinyId, bool answerValue = true);

  uint64_t TinyId() const { return m_tinyId; }
  // A room-operator request of the member to the client, carried behind the next acknowledgement:
  // "SenderID" is the member's, "ReceiverID" and "VoiceRoomID" those of the request it answers.
  void QueueRequest(int operateType, bool value, const std::string& uuid);
  // The 0x199 script; it keeps the peer alive.
  static RoomScript Script(std::shared_ptr<RoomOperatorPeer> peer);

 private:
  void Answer(RoomReply& reply);
  std::vector<uint8_t> PushBody(uint64_t to, const Json::Value& message);

  const uint64_t m_tinyId;
  const bool m_answerValue;
  std::mutex m_lock;  // guards the fields below
  std::vector<Json::Value> m_queued;
  uint64_t m_stamp = 1000;
};

}  // namespace testservice
}  // namespace nskyz
