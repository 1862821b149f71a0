// app_packet.h: the application server's command packets as the service reads and writes them: the
// request packet (header words, sequence, command, tiny id, room key, room id, body), the body of
// command 0x01 (relation type, time stamp, TLVs in ascending tag order, request index), and the
// answer packet with the body of command 0x02 (room key, the room servers, the tiny-id hash type).
// Threads: reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

constexpr uint16_t kAppCommandEnter = 0x01;
constexpr uint16_t kAppCommandEnterAnswer = 0x02;
constexpr uint16_t kTlvRequestKind = 14;
constexpr uint16_t kTlvAuthBuffer = 15;
constexpr uint16_t kTlvRelationId = 36;
constexpr uint16_t kTlvOpenId = 38;
// An answer body with no key, no servers: K, the four fields, S and the hash type.
constexpr size_t kEmptyEnterAnswerBodyBytes = 1 + 6 + 1 + 4;

struct AppRequestPacket {
  uint16_t headerWord1 = 0;
  uint16_t headerWord2 = 0;
  uint16_t sequence = 0;
  uint32_t headerWord3 = 0;
  uint16_t command = 0;
  uint64_t tinyId = 0;
  std::string roomKey;
  uint32_t roomId = 0;
  std::string body;
};

struct EnterRequestBody {
  uint16_t relationType = 0;
  uint32_t timestamp = 0;
  std::map<uint16_t, std::string> tlvs;
  uint32_t requestIndex = 0;
};

struct RoomServerEntry {
  uint8_t address[4] = {127, 0, 0, 1};  // in the order of the dotted text
  uint16_t port = 0;
  uint8_t flags = 0x01;  // bit 0: TCP, bit 7: the other route kind
};

// A loopback room server's TCP and UDP addresses (127.0.0.1), as a 0x02 answer names them.
std::vector<RoomServerEntry> LoopbackRoomEntries(uint16_t tcpPort, uint16_t udpPort);

struct EnterAnswer {
  uint32_t result = 0;
  std::string message;
  std::string roomKey;
  uint8_t field8a = 0;
  uint8_t field8b = 0;
  uint16_t field16a = 0;
  uint16_t field16b = 0;
  std::vector<RoomServerEntry> servers;
  uint32_t hashType = 4;
};

// False with the reason in `why` for a packet or body that does not read (or TLVs out of order).
bool ParseAppRequestPacket(const std::string& bytes, AppRequestPacket& out, std::string& why);
bool ParseEnterRequestBody(const std::string& bytes, EnterRequestBody& out, std::string& why);

// The client's side, for tests and the demo: a request packet (the body as given) and a 0x01 body
// (TLVs in ascending tag order, as the map keeps them).
std::string BuildAppRequestPacket(const AppRequestPacket& packet);
std::string BuildEnterRequestBody(const EnterRequestBody& body);
// Reads an answer packet and its 0x02 body; false with the reason in `why`.
bool ParseEnterAnswerPacket(const std::string& bytes, AppRequestPacket& head, EnterAnswer& out,
                            std::string& why);

// The answer packet to `request`: its header words and sequence, command 0x02 and the answer's body.
std::string BuildEnterAnswerPacket(const AppRequestPacket& request, const EnterAnswer& answer);

}  // namespace testservice
}  // namespace nskyz
