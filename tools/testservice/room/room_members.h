// room_members.h: RoomMembers, the loopback room server's member lists, one per room. A client that
// enters (0x109, answered as given) joins the list of the room it is answered with; one that quits
// (0x11) leaves it. Every change raises the room's update sequence and is pushed as a member push
// 0x19 to the room's other members; the member fetch 0x0B is answered with the room's list and
// sequence, or with -15 when the client's sequence is the room's.
// Threads: the scripts run on the server thread; Seq and Members may be called from any thread.
// m_lock guards the rooms.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_member_list.h"
#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

class RoomMembers {
 public:
  // The media state members enter with: microphone on.
  static constexpr uint8_t kEnterFlag = 0x02;

  explicit RoomMembers(RoomServer& server) : m_server(server) {}

  // Registers the scripts of 0x109 (answered with `enter`), 0x11 and 0x0B.
  void Install(RoomEnterAnswer enter);

  // A change another member would cause, on the test's cue: applied to the room's list (joined and
  // updated members take the change's state, left ones go) and pushed as one member push to every
  // member that entered through the server.
  void Cue(uint32_t roomId, const std::vector<RoomMemberChange>& changes);

  uint32_t Seq(uint32_t roomId);
  std::vector<RoomMember> Members(uint32_t roomId);

 private:
  struct Member {
    int peer = 0;
    uint8_t flag = kEnterFlag;
  };
  struct Room {
    uint32_t seq = 0;
    std::map<uint64_t, Member> members;
  };

  // Applies the change to the room and pushes it to every other member.
  void Change(uint32_t roomId, const RoomMemberChange& change);

  RoomServer& m_server;
  std::mutex m_lock;  // guards m_rooms
  std::map<uint32_t, Room> m_rooms;
};

}  // namespace testservice
}  // namespace nskyz
