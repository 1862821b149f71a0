// room_member_list.h: the loopback room server's side of the member list: the reply body of the
// fetch 0x0C, a ready-made script answering 0x0B with it, and the body of the member push 0x19.
// Threads: plain values and a script that runs on the server thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

struct RoomMember {
  uint64_t tinyId = 0;
  uint8_t flag = 0;
  uint8_t flag2 = 0;
};

// {u32 0, update sequence u32, count u16, count x {tiny id u64, media state u8, second state u8},
// u32 0}; `count` announces another number of members than the list holds.
std::vector<uint8_t> EncodeMemberListBody(uint32_t newSeq, const std::vector<RoomMember>& members,
                                          std::optional<uint16_t> count = std::nullopt);

// One entry of a member push.
struct RoomMemberChange {
  uint16_t kind = 1;  // 1 joined, 2 left, 3 updated, 4 removed, 5 room deleted
  uint64_t tinyId = 0;
  uint8_t flag = 0;
  uint8_t flag2 = 0;
};

// {count u16, update sequence u32, count x {kind u16, tiny id u64, media state u8, second state
// u8}, u32 0}.
std::vector<uint8_t> EncodeMemberPushBody(uint32_t seq, const std::vector<RoomMemberChange>& changes);

// Answers the binary request 0x0B with 0x0C: result `result` (-15: nothing changed) and the body
// above; other packets are not answered.
RoomScript AnswerMemberFetch(int32_t result, uint32_t newSeq, std::vector<RoomMember> members,
                             std::optional<uint16_t> count = std::nullopt);

}  // namespace testservice
}  // namespace nskyz
