// context_room_env.h: a host that enters rooms through the context facade on the loopback service:
// the application server (role configuration and the enter command, its answer pointing at the
// loopback room server) and the room server with its member lists. The real session, room object
// and engine run behind the context; the engine's task is drained and the virtual device's clock
// thread joined when the host goes.
#pragma once

#include <string>
#include <vector>

#include "context/av_context_impl.h"
#include "context/av_context_proxy.h"
#include "context/support/context_test_env.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace ctxtest {

class ContextRoomEnv : public ContextTestEnv {
 public:
  static constexpr const char* kRoom = "room-one";
  static constexpr const char* kSelf = "1234567";

  ContextRoomEnv();
  ~ContextRoomEnv();

  nskyz::av::AVContextProxy* Facade() { return m_facade; }
  nskyz::av::AVContextImpl* Context() { return nskyz::av::AVContextImpl::GetInstance(); }
  nskyz::testservice::RoomServer& Room() { return m_room; }
  nskyz::testservice::RoomMembers& Members() { return m_members; }
  // The server room id the room server answers the enter with.
  uint32_t ServerRoomId() const;

  // Starts the context through the facade and waits for the start.
  bool Start();
  // EnterRoom through the facade for `delegate`; true once its enter completion arrived in a poll.
  bool Enter(RecordingDelegate* delegate, const std::string& room = kRoom, int roomType = 1);
  // Polls (marked) until the delegate has heard `n` calls.
  bool WaitCalls(RecordingDelegate* delegate, size_t n);
  // Packets of that sub-command the room server received.
  size_t Received(uint32_t subCmd);
  // Requests of that sub-command the room server received, each counted once however often the
  // channel sent it: a request whose reply is not in by the channel's next whole-second pass goes
  // again with the same sequence.
  size_t Requests(uint32_t subCmd);
  std::vector<int> Nodes(int path);
  // The enter parameters the facade builds for this room.
  static nskyz::av::AVCoreRoomMulti::EnterParam Param(const std::string& room = kRoom, int roomType = 1);
  // The next enter command gets `script` from the application server.
  void ScriptAppAnswer(nskyz::testservice::EnterScript::Kind kind, uint32_t result = 0,
                       const std::string& message = "");
  // The log lines that report an error, for a failure's message.
  std::string Errors();
  // Polls until the log holds a line containing `text`.
  bool WaitLog(const std::string& text);

  // Holds the engine's task "sdk_audio_engine" until Release (or the destructor): what is queued
  // there behind it, the enter barrier included, waits.
  class EngineBlock {
   public:
    EngineBlock();
    ~EngineBlock();
    void Release();

   private:
    struct Blocker;
    Blocker* m_blocker;
  };

 private:
  nskyz::testservice::RoomServer m_room;
  nskyz::testservice::RoomMembers m_members{m_room};
  nskyz::av::AVContextProxy* m_facade = nullptr;
};

}  // namespace ctxtest
