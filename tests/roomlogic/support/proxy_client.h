// One client of the room layers as the session would drive them: a fake session with its own tiny
// id, its room sink (which, as the session does, starts the heartbeat when the current logic
// enters the room), and a room logic proxy with its origin logic, all on the shared tasks'
// hand-moved clock. The destructor closes nothing: it destroys the proxy and waits until every
// room logic it made is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/obj/av_weak_ptr.h"
#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "roomlogic/support/room_logic_rig.h"

namespace rltest {

// The session's room sink: journals like RecordingRoomSink and starts the proxy's heartbeat when a
// logic reaches the room.
class SessionSink : public RecordingRoomSink {
 public:
  void OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) override;
  AVWeakPtr<CDWKRoomLogicProxy> proxy;  // set once, before events come
};

class ProxyClient {
 public:
  explicit ProxyClient(uint64_t tinyId = kSelfTinyId);
  ~ProxyClient();
  ProxyClient(const ProxyClient&) = delete;
  ProxyClient& operator=(const ProxyClient&) = delete;

  // The proxy's Create with `servers`, room kRoomId and signature AB CD.
  bool Create(std::vector<tagRoomSvrInfo> servers);
  // As the session: the ability option saved (with its text field), then the current logic set
  // requesting and asked to enter; true once it is in the room.
  bool Enter(bool saveOption = true);
  // The proxy's current logic.
  AVScopePtr<CDWKRoomLogic> Current();
  AVScopePtr<CDWKRoomLogic> Origin();
  AVScopePtr<CDWKRoomLogic> Redirect();
  AVScopePtr<CDWKRoomLogic> Switch();
  // Two command round trips through the current logic (see RoomLogicRig::Settle).
  bool Settle();
  // Lets the worker task run what fell due on the shared clock.
  bool Flush();

  // How many log lines written since the client was made contain `text`.
  int CountLog(const std::string& text);

  kyz_test::LogFileCapture log{"roomproxy"};
  kyz_test::ScopedDocumentsDir docs{log.Root() + "/docs"};
  AVScopePtr<FakeSession> session;
  AVScopePtr<SessionSink> sink;
  AVScopePtr<RequestRecorder> request;
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  std::unique_ptr<nskyz::av::CXPTaskShared> worker;

 private:
  std::vector<AVWeakPtr<CDWKRoomLogic>> m_seen;  // every logic the proxy made that the test looked at
};

// The ability option of an enter with its text field set.
nskyz::av::CScopePtr<tagDWKAbilityOption> EnterOption();

}  // namespace rltest
