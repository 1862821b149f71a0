// room_member.h: one member of a loopback room as the room session holds it, for the tests that
// carry the bridge's media through the room layers: a session (its own tiny id, the audio logic it
// answers the room logic with), a room sink that journals state, joins and quality pushes and
// hands received media and audio controls to hooks, and a room logic proxy on the shared tasks'
// hand-moved clock. The destructor destroys the proxy and waits until it and its logics are gone.
// Threads: the hooks run on the room's network task (media) and the main thread (pushes); setting a
// hook waits for a call of the previous one. The rest is the test's thread, the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "session/base/audio_sink.h"
#include "support/io_task.h"

namespace kyz_test {

constexpr uint32_t kMemberRoomId = 1001;

class MemberSession : public ICoreSession, public nskyz::av::IAudioLogicSession {
 public:
  explicit MemberSession(uint64_t tinyId);
  CSessionProxy* Proxy() { return m_proxy.get(); }
  // The audio logic the room logic is given from now on (null: none).
  void SetAudioLogic(IDWKAudioLogic* logic);

  bool QueryAudioLogic(IDWKAudioLogic** out) override;
  int GetRoomType() override { return 1; }
  int GetTarnScene() override { return 0; }
  uint32_t GetTarnRoleTypeFromRoomType(int, uint8_t) override { return 0; }
  bool FillAbilityOption(tagDWKAbilityOption*) override { return true; }
  bool SetallUserNum(uint32_t) override { return false; }
  bool SetaccUserNum(uint32_t) override { return false; }
  bool SetproxyUserNum(uint32_t) override { return false; }
  uint64_t GetSelfTinyId() override { return m_uTinyId; }
  int GetAudioCategory() override { return 0; }

 protected:
  ~MemberSession() override;

 private:
  const uint64_t m_uTinyId;
  AVScopePtr<CSessionProxy> m_proxy;
  std::mutex m_oLock;  // guards the audio logic
  AVScopePtr<IDWKAudioLogic> m_pAudioLogic;
};

// Journals "state 1>3", "join 161,178" (tiny ids in array order) and "qos audio" or "qos -".
class MemberRoomSink : public IDWKRoomSink {
 public:
  using StreamHook = std::function<void(tagStreamPacket*, int*)>;
  using QosHook = std::function<void(tagAudioControl*)>;
  void SetStreamHook(StreamHook hook);
  void SetQosHook(QosHook hook);

  void OnStateChanged(AVObject*, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) override;
  void OnUserDelete(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserInfoUpdate(AVObject*, nskyz::av::bi_array*) override {}
  void OnUserJoin(AVObject*, nskyz::av::bi_array* users) override;
  void OnUserPosChanged(AVObject*, nskyz::av::bi_array*) override {}
  void OnChangeAbilityOption(AVObject*, tagDWKAbilityOption*) override {}
  void OnHelloBegin(AVObject*, tagHelloSend*) override {}
  void OnHelloEnd(AVObject*, uint32_t, uint32_t) override {}
  void OnRecvQosPush(AVObject*, tagAudioControl* audio, tagVideoControl*, tagNetControl*) override;
  void OnUserNetStateNotify(AVObject*, nskyz::av::bi_array*) override {}
  void OnSelfAudioBeSelected(AVObject*, uint8_t) override {}
  void OnRecvOtherScPush(AVObject*, tagScPushPacketRecv*) override {}
  void OnRecvStream(AVObject*, tagStreamPacket* packet, int* audioDelay) override;
  void OnServerRefused(AVObject*, uint16_t, EDWKCSRET_CODE) override {}
  void OnConnectBreakup(AVObject*) override {}
  void OnConnectResume(AVObject*) override {}
  void OnServerKickOut(AVObject*, uint8_t) override {}
  void OnRecvIpRedirectScPush(AVObject*, const nskyz::av::xp::strutf8&, uint32_t, uint32_t) override {}
  void OnIpRedirectStatus(int, int) override {}
  void OnRoomSwitchStart() override {}
  void OnRoomSwitchStatus(int, uint32_t, int) override {}
  void OnNeedSyncAudioBanRequest() override {}
  void OnRoomEvent(AVObject*, int, int, void*) override {}
  void OnRoomTypeChanged(AVObject*, int, int) override {}
  void OnRoomUserUpdate(AVObject*, uint32_t, uint32_t, uint32_t) override {}
  void OnAudioStreamsNumUpdate(AVObject*) override {}
  void OnUinPositionChanged(uint64_t, float, float, float) override {}
  void OnSelfPositionChanged(const float*, const float*, const float*, const float*, uint32_t) override {}

  kyztest::Journal journal;

 protected:
  ~MemberRoomSink() override = default;

 private:
  std::mutex m_oStreamLock;  // held across a stream hook call
  StreamHook m_fnStream;
  std::mutex m_oQosLock;  // held across a quality hook call
  QosHook m_fnQos;
};

class RoomMember {
 public:
  explicit RoomMember(uint64_t tinyId);
  ~RoomMember();
  RoomMember(const RoomMember&) = delete;
  RoomMember& operator=(const RoomMember&) = delete;

  // Creates the proxy for the room server on 127.0.0.1:`tcpPort`, saves `option` as the session does
  // and enters room kMemberRoomId with it, then fetches the member list once; true once in the room.
  bool Enter(uint16_t tcpPort, tagDWKAbilityOption* option);
  // The proxy's current logic.
  AVScopePtr<CDWKRoomLogic> Current();
  // Lets the worker task run what is queued on it.
  bool Flush();

  const uint64_t tinyId;
  std::unique_ptr<nskyz::av::CXPTaskShared> worker;
  AVScopePtr<MemberSession> session;
  AVScopePtr<MemberRoomSink> sink;
  AVScopePtr<CDWKRoomLogicProxy> proxy;

 private:
  class Request;
  AVScopePtr<Request> m_pRequest;
  std::vector<AVWeakPtr<CDWKRoomLogic>> m_vSeen;  // the logics to wait for at the end
};

}  // namespace kyz_test
