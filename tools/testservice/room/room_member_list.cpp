/*
 * Writes the member list and member push bodies byte by byte, highest byte first, and wraps a
 * finished list in a script that answers fetches. Both encoders build on Put, and both end with a
 * zero u32.
 */
#include "tools/testservice/room/room_member_list.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr uint16_t kFetchSubCmd = 0x0B;

// Appends the low `bytes` bytes of the value, highest first: 0x0102 in 4 bytes becomes 00 00 01
// 02. Higher bits are dropped.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeMemberListBody(uint32_t newSeq, const std::vector<RoomMember>& members,
                                          std::optional<uint16_t> count) {
  std::vector<uint8_t> body;
  Put(body, 0, 4);
  Put(body, newSeq, 4);
  Put(body, count ? *count : members.size(), 2);
  for (const RoomMember& m : members) {
    Put(body, m.tinyId, 8);
    body.push_back(m.flag);
    body.push_back(m.flag2);
  }
  Put(body, 0, 4);
  return body;
}

std::vector<uint8_t> EncodeMemberPushBody(uint32_t seq, const std::vector<RoomMemberChange>& changes) {
  std::vector<uint8_t> body;
  Put(body, changes.size(), 2);
  Put(body, seq, 4);
  for (const RoomMemberChange& c : changes) {
    Put(body, c.kind, 2);
    Put(body, c.tinyId, 8);
    body.push_back(c.flag);
    body.push_back(c.flag2);
  }
  Put(body, 0, 4);
  return body;
}

RoomScript AnswerMemberFetch(int32_t result, uint32_t newSeq, std::vector<RoomMember> members,
                             std::optional<uint16_t> count) {
  // Encoded once, when the script is made, so each fetch gets the same bytes. The signed result is
  // sent as its 32-bit pattern: -15 becomes 0xFFFFFFF1.
  const std::vector<uint8_t> body = EncodeMemberListBody(newSeq, members, count);
  return [result, body](RoomReply& r) {
    if (r.packet().kind == RoomPacketKind::kRequest && r.packet().subCmd == kFetchSubCmd)
      r.Respond(static_cast<uint32_t>(result), body);
  };
}

}  // namespace testservice
}  // namespace nskyz
