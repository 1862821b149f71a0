// host_room_env.h: a game host that enters a room through the public interface on the loopback
// service: the application server answers the enter with the loopback room server, which keeps the
// member lists. The real session, room object and engine run behind the context; the engine's task is
// drained and the virtual device's clock thread joined when the host goes.
#pragma once

#include <string>

#include "api/support/host_test_env.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace hosttest {

class HostRoomEnv : public HostTestEnv {
 public:
  static constexpr const char* kRoom = "room-one";
  static constexpr const char* kSelf = "1234567";

  HostRoomEnv();
  ~HostRoomEnv();

  nskyz::testservice::RoomServer& Room() { return m_room; }
  // The member lists of the room server, for another member's changes on the test's cue.
  nskyz::testservice::RoomMembers& Members() { return m_members; }
  // Init, and the wait for the started context.
  bool Start();
  // EnterRoom through the interface; true once event 1 with result 0 arrived in a poll (taken).
  bool Enter(const std::string& room = kRoom);

 private:
  nskyz::testservice::RoomServer m_room;
  nskyz::testservice::RoomMembers m_members{m_room};
};

}  // namespace hosttest
