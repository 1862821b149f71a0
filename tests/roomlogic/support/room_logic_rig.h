// What the room logic tests share: a fake session that follows what the room logic asks of a
// session and gives each room logic its own tiny id, a room sink that writes every event into a
// journal, request and quit callbacks that journal their outcome, and a rig that runs one room
// logic against loopback room servers on the shared tasks' hand-moved clock with the test thread
// as the host's main thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "signalling/records/kyz_c2c_data.h"
#include "support/io_task.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"
#include "tools/testservice/room/room_server.h"

namespace rltest {

using kyztest::Journal;

constexpr uint64_t kSelfTinyId = 0x1000000000000001ull;
constexpr uint32_t kRoomId = 1001;

// Journals what the room logic asks of the audio logic: "accompany 1001 5000 1200 30" (sender, total,
// current, delay), "spatializer 11 90.0 0.0 10000.0" (one decimal), "checktimer 400 3",
// "blacklist clear". Its own accompaniment clock is settable.
class FakeAudioLogic : public IDWKAudioLogic {
 public:
  // Not asked by the room logic.
  void InitAudEngine() override {}
  bool IsRecDeviceEnabled() override { return false; }
  uint32_t GetAccompanyFileTotalTimeByMs() override { return totalMs.load(); }
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override { return currentMs.load(); }
  void SetOtherAccompanyTimeByMs(const char* senderId, uint32_t totalMs, uint32_t currentMs,
                                 uint32_t audioDelayMs) override;
  void Blacklist_Clear() override { journal.Add("blacklist clear"); }
  void SetCheckTimer(uint32_t periodMs, uint32_t count) override;
  int UpdateSpatializer(uint64_t tinyId, float azimuthDegrees, float elevationDegrees,
                        float distance) override;

  std::atomic<uint32_t> totalMs{0};
  std::atomic<uint32_t> currentMs{0};
  Journal journal;
};

class FakeSession : public ICoreSession {
 public:
  explicit FakeSession(uint64_t selfTinyId = kSelfTinyId);
  // The session's proxy, which the room logic is given.
  CSessionProxy* Proxy() { return m_proxy.get(); }

  bool QueryAudioLogic(IDWKAudioLogic** out) override;
  int GetRoomType() override { return roomType.load(); }
  int GetTarnScene() override { return 0; }
  // roomType + 100, so a test sees which room type reached it.
  uint32_t GetTarnRoleTypeFromRoomType(int roomType, uint8_t flag) override;
  bool FillAbilityOption(tagDWKAbilityOption* option) override;
  bool SetallUserNum(uint32_t count) override;
  bool SetaccUserNum(uint32_t count) override;
  bool SetproxyUserNum(uint32_t count) override;
  uint64_t GetSelfTinyId() override { return m_selfTinyId; }

  std::atomic<int> roomType{1};
  Journal journal;  // "role 5 1"
  // Answered by QueryAudioLogic (made by the constructor).
  AVScopePtr<FakeAudioLogic> audio;
  std::atomic<bool> hasAudioLogic{true};

 protected:
  ~FakeSession() override;

 private:
  const uint64_t m_selfTinyId;
  AVScopePtr<CSessionProxy> m_proxy;
  std::atomic<uint32_t> m_counts[3] = {};
};

// Journals "state 0>1", "breakup", "kickout 6", "refused 0x5 -10", "join 11,self", "delete 12",
// "update 11", "pos self,11" or "pos null" (members by tiny id in array order, the local user as
// "self"), "netstate 2", "other 0x2C 1000000000000001",
// "qos audio video net" (a "-" for each control that is absent), "event 405", "ability",
// "redirect 10.0.0.1 8000", "ipstatus 0 0", "switchstart", "switchstatus 2 0 -1", "syncban". The heartbeat's
// events go to `hello` ("begin", "end 12 300", "selected 1", "users 3 1 0", "streams", "roomtype 1>4"), the
// media's to `media` ("stream 11 1 26" for sender, media type and payload length; "uin 11 5 0 -3"; "self 1 2
// 3 range 100"); the texts of events 404 to `custom`. Every stream gets the audio delay `audioDelay`.
class RecordingRoomSink : public IDWKRoomSink {
 public:
  void OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) override;
  void OnUserDelete(AVObject* sender, nskyz::av::bi_array* users) override;
  void OnUserInfoUpdate(AVObject* sender, nskyz::av::bi_array* users) override;
  void OnUserJoin(AVObject* sender, nskyz::av::bi_array* users) override;
  void OnUserPosChanged(AVObject* sender, nskyz::av::bi_array* users) override;
  void OnChangeAbilityOption(AVObject* sender, tagDWKAbilityOption* option) override;
  void OnHelloBegin(AVObject*, tagHelloSend*) override { hello.Add("begin"); }
  void OnHelloEnd(AVObject*, uint32_t rttMs, uint32_t lossRate) override;
  void OnRecvQosPush(AVObject* sender, tagAudioControl* audio, tagVideoControl* video,
                     tagNetControl* net) override;
  void OnUserNetStateNotify(AVObject* sender, nskyz::av::bi_array* states) override;
  void OnSelfAudioBeSelected(AVObject*, uint8_t selected) override;
  void OnRecvOtherScPush(AVObject* sender, tagScPushPacketRecv* push) override;
  void OnRecvStream(AVObject*, tagStreamPacket* packet, int* audioDelay) override;
  void OnServerRefused(AVObject* sender, uint16_t subCmd, EDWKCSRET_CODE code) override;
  void OnConnectBreakup(AVObject* sender) override;
  void OnConnectResume(AVObject*) override {}
  void OnServerKickOut(AVObject* sender, uint8_t clientType) override;
  void OnRecvIpRedirectScPush(AVObject* sender, const nskyz::av::xp::strutf8& address, uint32_t value,
                              uint32_t reserved) override;
  void OnIpRedirectStatus(int error, int status) override;
  void OnRoomSwitchStart() override { journal.Add("switchstart"); }
  void OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) override;
  void OnNeedSyncAudioBanRequest() override { journal.Add("syncban"); }
  void OnRoomEvent(AVObject* sender, int eventId, int result, void* data) override;
  void OnRoomTypeChanged(AVObject*, int oldType, int newType) override;
  void OnRoomUserUpdate(AVObject*, uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers) override;
  void OnAudioStreamsNumUpdate(AVObject*) override { hello.Add("streams"); }
  void OnUinPositionChanged(uint64_t tinyId, float dx, float dy, float dz) override;
  void OnSelfPositionChanged(const float* position, const float*, const float*, const float*,
                             uint32_t range) override;

  // The thread of the last room event and of the last join; the data of the last event 405.
  std::thread::id EventThread();
  std::thread::id JoinThread();
  nskyz::av::KYZ_C2CDATA LastC2CData();

  Journal journal;
  Journal hello;
  Journal media;
  Journal custom;
  std::atomic<int> audioDelay{30};

 private:
  std::mutex m_mu;  // guards the fields below
  std::thread::id m_eventThread;
  std::thread::id m_joinThread;
  nskyz::av::KYZ_C2CDATA m_c2c;
};

// Journal "result 0 ret 0 room 1001 type 1" or "result -2 ret none ..." / "result -2 reply none".
class RequestRecorder : public IDWKRoomRequestCallback {
 public:
  void OnCallback(IDWKRoomRequestCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                  uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) override;
  Journal journal;
};

class QuitRecorder : public IDWKRoomQuitCallback {
 public:
  void OnCallback(IDWKRoomQuitCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override;
  Journal journal;
};

template <class T>
AVScopePtr<T> New() {
  AVScopePtr<T> p;
  p.Attach(new T());
  return p;
}

std::vector<uint8_t> Bytes(const nskyz::im::groupvideo::access::GroupVideoBodyReq& body);
// A QoS push whose network control switches reliable UDP on or off, with `tune` setting more.
std::vector<uint8_t> QosBody(uint32_t enable,
                             void (*tune)(nskyz::im::groupvideo::access::UDTParam&) = nullptr);

// Two round trips of a command through the room logic `logic` gives at each (see
// RoomLogicRig::Settle).
bool SettleThrough(const std::function<AVScopePtr<CDWKRoomLogic>()>& logic);

// How many lines of `all` contain `text`.
int CountLines(const std::string& all, const std::string& text);

// 127.0.0.1 with a TCP port where nothing listens.
tagRoomSvrInfo RefusingServer();
tagRoomSvrInfo Loopback(uint16_t port, bool tcp = true);

// The log in plain text, the documents folder private, the test thread the host's main thread and
// the shared tasks on the hand-moved clock; then the session, the sink and an uncreated room logic
// on that clock. The destructor destroys the room logic and waits until it is deleted.
class RoomLogicRig {
 public:
  RoomLogicRig();
  ~RoomLogicRig();
  RoomLogicRig(const RoomLogicRig&) = delete;
  RoomLogicRig& operator=(const RoomLogicRig&) = delete;

  // Create with the given servers, room kRoomId and signature AB CD.
  bool Create(std::vector<tagRoomSvrInfo> servers);
  // One started server answering the enter request with room kRoomId (ExSDK high word 5), and
  // the quit; the room logic created with it alone.
  bool CreateWithServer();
  // State 1, Request, and polls until the outcome arrived; true when the room logic is in room.
  bool Enter(int roomType = 1);
  // Polls the main-thread queue until pred holds; false after the generous bound.
  bool PollUntil(const std::function<bool()>& pred);
  // Polls until the server has recorded `count` packets of `subCmd`.
  bool WaitForSubCmd(uint32_t subCmd, size_t count);
  size_t CountSubCmd(uint32_t subCmd);
  // The last packet of `subCmd` the server recorded.
  nskyz::testservice::RoomPacket LastOf(uint32_t subCmd);
  // The peer id of the server's one connection.
  int Peer();
  // Starts the heartbeat cycle and waits until its timers are set.
  bool StartHello();
  // Moves the shared clock (the room record's and every processor's).
  void Advance(uint64_t ms);
  // Moves it in steps of at most `stepMs`, each once the worker task has run what fell due (the
  // room logic's timers) and, with `settle`, what it sent has been answered (the round trips of
  // Settle are decoded replies: a test of the decode stall leaves them out).
  bool Run(uint64_t ms, uint64_t stepMs = 500, bool settle = true);
  // How many log lines written since the rig was made contain `text`.
  int CountLog(const std::string& text);
  // Two round trips of a command through the current processor and the server: what the server
  // sent before has been handled by the client, and what the client sent meanwhile (an
  // acknowledgement) has reached the server.
  bool Settle();
  // A binary or protocol-message push to the room logic (its tiny id, room kRoomId); the push's
  // sequence.
  uint32_t Push(uint16_t subCmd, const std::vector<uint8_t>& body);
  uint32_t PushPB(uint32_t subCmd, const std::vector<uint8_t>& body);
  // The acknowledgements the server received for push `seq` (call Settle first).
  size_t AcksOf(uint32_t seq);

  int peer = 0;  // the server's peer of the room logic, once Enter ran
  // The shared worker task, taken once the test clock is installed (by the constructor).
  std::unique_ptr<nskyz::av::CXPTaskShared> worker;
  kyz_test::LogFileCapture log{"roomlogic"};
  kyz_test::ScopedDocumentsDir docs{log.Root() + "/docs"};
  nskyz::testservice::RoomServer server;
  AVScopePtr<FakeSession> session;
  AVScopePtr<RecordingRoomSink> sink;
  AVScopePtr<RequestRecorder> request;
  AVScopePtr<CDWKRoomLogic> logic;
};

}  // namespace rltest
