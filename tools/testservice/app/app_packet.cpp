/*
 * Converts the enter request and its answer between structs and their wire bytes. A request is
 * read in two stages: ParseAppRequestPacket takes the header and leaves the rest as body, which
 * ParseEnterRequestBody can then decode. The builders write the fields in the order the parsers
 * read them, so a layout change has to be made on both sides. A parser that fails returns false
 * with the reason in why, and its output may already be partly filled.
 */
#include "tools/testservice/app/app_packet.h"

#include "tools/testservice/app/wire_reader.h"

namespace nskyz {
namespace testservice {

bool ParseAppRequestPacket(const std::string& bytes, AppRequestPacket& out, std::string& why) {
  WireReader r(bytes);
  uint8_t keyLength = 0;
  // The reads run left to right and stop at the first failure, so their order is the layout. The
  // fixed fields up to the key length take 21 bytes; with a 16-byte key and the 4-byte room id,
  // the body starts at offset 41.
  if (!r.U16(out.headerWord1) || !r.U16(out.headerWord2) || !r.U16(out.sequence) || !r.U32(out.headerWord3) ||
      !r.U16(out.command) || !r.U64(out.tinyId) || !r.U8(keyLength) || !r.Bytes(keyLength, out.roomKey) ||
      !r.U32(out.roomId)) {
    why = "command packet does not read";
    return false;
  }
  out.body = r.Rest();
  return true;
}

bool ParseEnterRequestBody(const std::string& bytes, EnterRequestBody& out, std::string& why) {
  WireReader r(bytes);
  uint16_t count = 0;
  if (!r.U16(out.relationType) || !r.U32(out.timestamp) || !r.U16(count)) {
    why = "0x01 body head does not read";
    return false;
  }
  // Starts below every 16-bit tag, so tag 0 is accepted as the first one.
  int last = -1;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t tag = 0;
    uint16_t length = 0;
    std::string value;
    if (!r.U16(tag) || !r.U16(length) || !r.Bytes(length, value)) {
      why = "0x01 TLV " + std::to_string(i) + " does not read";
      return false;
    }
    // Equal tags fail too: 1, 3, 3 stops at the second 3, so no value silently replaces an earlier
    // one.
    if (static_cast<int>(tag) <= last) {
      why = "0x01 TLV tags are not in ascending order";
      return false;
    }
    last = tag;
    out.tlvs[tag] = value;
  }
  // The index must be the last thing in the body; a single byte after it rejects the request.
  if (!r.U32(out.requestIndex) || r.Left() != 0) {
    why = "0x01 body does not end with the request index";
    return false;
  }
  return true;
}

std::string BuildAppRequestPacket(const AppRequestPacket& p) {
  std::string out;
  PutU16(out, p.headerWord1);
  PutU16(out, p.headerWord2);
  PutU16(out, p.sequence);
  PutU32(out, p.headerWord3);
  PutU16(out, p.command);
  PutU64(out, p.tinyId);
  PutU8(out, static_cast<uint8_t>(p.roomKey.size()));
  out += p.roomKey.substr(0, 255);
  PutU32(out, p.roomId);
  out += p.body;
  return out;
}

std::string BuildEnterRequestBody(const EnterRequestBody& b) {
  std::string out;
  PutU16(out, b.relationType);
  PutU32(out, b.timestamp);
  PutU16(out, static_cast<uint16_t>(b.tlvs.size()));
  // Tags go out in the container's iteration order, which has to be ascending for
  // ParseEnterRequestBody to accept them.
  for (const auto& tlv : b.tlvs) {
    PutU16(out, tlv.first);
    PutU16(out, static_cast<uint16_t>(tlv.second.size()));
    out += tlv.second;
  }
  PutU32(out, b.requestIndex);
  return out;
}

// Reads an answer, whose head has no tiny id, room key or room id before the result: those members
// of head, and its body, keep what the caller had in them. The room key that is read goes to out.
bool ParseEnterAnswerPacket(const std::string& bytes, AppRequestPacket& head, EnterAnswer& out,
                            std::string& why) {
  WireReader r(bytes);
  uint16_t messageLength = 0;
  uint8_t keyLength = 0;
  uint8_t serverCount = 0;
  if (!r.U16(head.headerWord1) || !r.U16(head.headerWord2) || !r.U16(head.sequence) ||
      !r.U32(head.headerWord3) || !r.U16(head.command) || !r.U32(out.result) || !r.U16(messageLength) ||
      !r.Bytes(messageLength, out.message) || !r.U8(keyLength) || !r.Bytes(keyLength, out.roomKey) ||
      !r.U8(out.field8a) || !r.U8(out.field8b) || !r.U16(out.field16a) || !r.U16(out.field16b) ||
      !r.U8(serverCount)) {
    why = "0x02 answer does not read";
    return false;
  }
  // Entries are appended below, so a reused answer must not keep its old servers.
  out.servers.clear();
  for (uint8_t i = 0; i < serverCount; ++i) {
    RoomServerEntry s;
    std::string address;
    if (!r.Bytes(4, address) || !r.U16(s.port) || !r.U8(s.flags)) {
      why = "0x02 server entry does not read";
      return false;
    }
    // The bytes arrive as char, which may be signed; the cast keeps an octet such as 192 from
    // becoming negative.
    for (int k = 0; k < 4; ++k) s.address[k] = static_cast<uint8_t>(address[k]);
    out.servers.push_back(s);
  }
  // Bytes after the hash type are not checked, unlike the strict end of the request body.
  if (!r.U32(out.hashType)) {
    why = "0x02 answer has no hash type";
    return false;
  }
  return true;
}

// Echoes the request's header words and sequence, which lets the answer be matched to its request,
// but puts the answer's own command in place of the request's.
std::string BuildEnterAnswerPacket(const AppRequestPacket& request, const EnterAnswer& answer) {
  std::string out;
  PutU16(out, request.headerWord1);
  PutU16(out, request.headerWord2);
  PutU16(out, request.sequence);
  PutU32(out, request.headerWord3);
  PutU16(out, kAppCommandEnterAnswer);
  PutU32(out, answer.result);
  PutU16(out, static_cast<uint16_t>(answer.message.size()));
  out += answer.message;
  PutU8(out, static_cast<uint8_t>(answer.roomKey.size()));
  out += answer.roomKey.substr(0, 255);
  PutU8(out, answer.field8a);
  PutU8(out, answer.field8b);
  PutU16(out, answer.field16a);
  PutU16(out, answer.field16b);
  PutU8(out, static_cast<uint8_t>(answer.servers.size()));
  for (const RoomServerEntry& s : answer.servers) {
    out.append(reinterpret_cast<const char*>(s.address), 4);
    PutU16(out, s.port);
    PutU8(out, s.flags);
  }
  PutU32(out, answer.hashType);
  return out;
}

// Gives the TCP entry first with flag 1, then UDP with flag 0. Only port and flags are set; the
// address stays as RoomServerEntry initializes it.
std::vector<RoomServerEntry> LoopbackRoomEntries(uint16_t tcpPort, uint16_t udpPort) {
  RoomServerEntry tcp;
  tcp.port = tcpPort;
  tcp.flags = 0x01;
  RoomServerEntry udp;
  udp.port = udpPort;
  udp.flags = 0x00;
  return {tcp, udp};
}

}  // namespace testservice
}  // namespace nskyz
