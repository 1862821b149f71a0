/*
 * Keeps a member table and an update sequence per room and answers enter, quit and fetch from
 * them. Enter and quit edit the table themselves and call Change to raise the sequence and tell
 * the others, while Cue does both for changes a test makes up. Change and Cue copy the receivers
 * under m_lock and push after releasing it. The scripts capture this object, so it must outlive
 * their use by the server.
 */
#include "tools/testservice/room/room_members.h"

#include <utility>

namespace nskyz {
namespace testservice {

namespace {

constexpr uint16_t kEnterSubCmd = 0x109;
constexpr uint16_t kQuitSubCmd = 0x11;
constexpr uint16_t kFetchSubCmd = 0x0B;
constexpr uint16_t kMemberPushSubCmd = 0x19;
constexpr int32_t kNoChange = -15;

}  // namespace

void RoomMembers::Install(RoomEnterAnswer enter) {
  // Read before `enter` is moved from in the next statement. An answer without a room id files its
  // members under room 0.
  const uint32_t roomId = enter.roomId.value_or(0);
  RoomScript answerEnter = RoomServer::AnswerEnter(std::move(enter));
  m_server.SetScript(kEnterSubCmd, [this, roomId, answerEnter](RoomReply& r) {
    answerEnter(r);
    if (r.packet().kind != RoomPacketKind::kPB || r.packet().subCmd != kEnterSubCmd) return;
    {
      std::lock_guard<std::mutex> g(m_lock);
      // Creates the member with the default flag on first entry; entering again only replaces the
      // peer, so a tiny id is never listed twice.
      m_rooms[roomId].members[r.packet().tinyId].peer = r.packet().peer;
    }
    Change(roomId, RoomMemberChange{1, r.packet().tinyId, kEnterFlag, 0});
  });
  m_server.SetScript(kQuitSubCmd, [this](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kRequest || r.packet().subCmd != kQuitSubCmd) return;
    r.Respond(0, {0, 0, 0, 0});
    const uint64_t tinyId = r.packet().tinyId;
    // Change locks m_lock itself and std::mutex is not recursive, so the lock for the erase may be
    // taken only after it returns.
    Change(r.packet().roomId, RoomMemberChange{2, tinyId, 0, 0});
    std::lock_guard<std::mutex> g(m_lock);
    m_rooms[r.packet().roomId].members.erase(tinyId);
  });
  m_server.SetScript(kFetchSubCmd, [this](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kRequest || r.packet().subCmd != kFetchSubCmd) return;
    const std::vector<uint8_t>& b = r.packet().body;
    // Big-endian: 00 00 00 05 asks with sequence 5. A body under 4 bytes counts as 0xFFFFFFFF,
    // which in practice matches no room and so fetches the full list.
    const uint32_t asked =
        b.size() >= 4 ? static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3] : 0xFFFFFFFFu;
    const uint32_t seq = Seq(r.packet().roomId);
    if (asked == seq) {
      r.Respond(static_cast<uint32_t>(kNoChange), EncodeMemberListBody(seq, {}));
      return;
    }
    r.Respond(0, EncodeMemberListBody(seq, Members(r.packet().roomId)));
  });
}

// Raises the sequence and notifies, but leaves the table alone: the callers add or erase the
// member. If the sequence was 4, the room and the push both carry 5.
void RoomMembers::Change(uint32_t roomId, const RoomMemberChange& change) {
  std::vector<std::pair<int, uint64_t>> others;
  uint32_t seq = 0;
  {
    std::lock_guard<std::mutex> g(m_lock);
    Room& room = m_rooms[roomId];
    seq = ++room.seq;
    for (const auto& [tinyId, member] : room.members) {
      if (tinyId != change.tinyId) others.emplace_back(member.peer, tinyId);
    }
  }
  const std::vector<uint8_t> body = EncodeMemberPushBody(seq, {change});
  for (const auto& [peer, tinyId] : others) m_server.Push(peer, kMemberPushSubCmd, tinyId, roomId, body);
}

void RoomMembers::Cue(uint32_t roomId, const std::vector<RoomMemberChange>& changes) {
  std::vector<std::pair<int, uint64_t>> entered;
  uint32_t seq = 0;
  {
    std::lock_guard<std::mutex> g(m_lock);
    Room& room = m_rooms[roomId];
    seq = ++room.seq;
    for (const RoomMemberChange& change : changes) {
      // The whole batch costs one sequence step. Kinds other than 1, 2 and 3 leave the table as it
      // is but still go out in the push.
      if (change.kind == 2)
        room.members.erase(change.tinyId);
      else if (change.kind == 1 || change.kind == 3)
        room.members[change.tinyId].flag = change.flag;
    }
    // Peer 0 marks a member that exists only through a cue and has no connection. Receivers are
    // collected after the edits, so a member this batch removed is not told.
    for (const auto& [tinyId, member] : room.members)
      if (member.peer != 0) entered.emplace_back(member.peer, tinyId);
  }
  const std::vector<uint8_t> body = EncodeMemberPushBody(seq, changes);
  for (const auto& [peer, tinyId] : entered) m_server.Push(peer, kMemberPushSubCmd, tinyId, roomId, body);
}

uint32_t RoomMembers::Seq(uint32_t roomId) {
  std::lock_guard<std::mutex> g(m_lock);
  return m_rooms[roomId].seq;
}

std::vector<RoomMember> RoomMembers::Members(uint32_t roomId) {
  std::vector<RoomMember> list;
  std::lock_guard<std::mutex> g(m_lock);
  // The map yields members in rising tiny id order; asking for an unknown room creates it empty.
  for (const auto& [tinyId, member] : m_rooms[roomId].members)
    list.push_back(RoomMember{tinyId, member.flag, 0});
  return list;
}

}  // namespace testservice
}  // namespace nskyz
