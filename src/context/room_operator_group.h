// room_operator_group.h: the context's membership of the room-operator message group of the room it
// is in: the server room id the messages are filtered by and the relation id of the group joined.
// The message service itself sits elsewhere; this is the part the enter and exit roads drive.
// Threads: any thread; m_lock guards the fields.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace nskyz {
namespace av {

class RoomOperatorGroup {
 public:
  static RoomOperatorGroup* GetInstance();

  void SetServerRoomID(uint32_t roomId);
  void EnterGroup(const std::string& relationId);
  void QuiteGroup();
  bool InGroup();
  std::string GroupId();
  uint32_t ServerRoomID();

 private:
  RoomOperatorGroup() = default;

  std::mutex m_lock;  // guards the fields below
  uint32_t m_serverRoomId = 0;
  bool m_inGroup = false;
  std::string m_groupId;
};

}  // namespace av
}  // namespace nskyz
