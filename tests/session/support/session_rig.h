// session_rig.h: what the room session's tests share: a session sink that journals every event with
// the thread it came on, a bridge over a recording engine that journals what the session asks of
// it, a session whose bridge is that one (or none), and a rig that runs such a session against the
// loopback room server on the shared tasks' hand-moved clock, the test thread as the main thread.
// Threads: the journals may be written from any thread; the rest is the test's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "session/bridge/multi_media_engine.h"
#include "session/qos/qos_clock.h"
#include "session/session/dwk_session.h"
#include "session/support/holder_fixture.h"
#include "session/support/stat_engine.h"
#include "signalling/records/room_svr_info.h"
#include "signalling/roomstate/i_dwk_room_quit_callback.h"
#include "signalling/roomstate/i_dwk_room_request_callback.h"
#include "support/io_task.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"
#include "tools/testservice/room/room_server.h"

namespace sessiontest {

using kyztest::Journal;

constexpr uint32_t kRoomId = 1001;

template <class T>
AVScopePtr<T> New() {
  AVScopePtr<T> p;
  p.Attach(new T());
  return p;
}

// Journals "result 0 ret 0 room 1001 type 1" (ret: the reply's result, "none" without a reply).
class RequestRecorder : public IDWKRoomRequestCallback {
 public:
  void OnCallback(IDWKRoomRequestCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                  uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) override;
  Journal journal;
};

// Journals "result 0 reply some" or "result -2 reply none".
class QuitRecorder : public IDWKRoomQuitCallback {
 public:
  void OnCallback(IDWKRoomQuitCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override;
  Journal journal;
};

tagRoomSvrInfo Loopback(uint16_t port, bool tcp);
std::vector<uint8_t> Bytes(const nskyz::im::groupvideo::access::GroupVideoBodyReq& body);
// A quality push whose network control switches reliable UDP on (1) or off (0).
std::vector<uint8_t> QosBody(uint32_t enable);
// How many lines of `all` contain `text`.
int CountLines(const std::string& all, const std::string& text);

// Journals "state 1>3", "join 11", "delete 11", "update 11", "pos 11", "refused 0x5 -10", "breakup",
// "resume", "kickout 6", "selected 1", "event 2000 0", "roomtype 1>4", "users 3 1 0", "streams",
// "redirect 10.0.0.1 8000 0", "ipstatus 0 1", "switchstart", "switchstatus 0 1001 1", "syncban",
// "devstart mic 0", "devstop mic 0", "switch +11 -", "issue 1"; members by tiny id in array order.
class RecordingSessionSink : public IDWKSessionSink {
 public:
  void RoomLogic_OnStateChanged(EDWKROOM_STATE oldState, EDWKROOM_STATE newState) override;
  void RoomLogic_OnUserDelete(nskyz::av::bi_array* users) override;
  void RoomLogic_OnUserInfoUpdate(nskyz::av::bi_array* users) override;
  void RoomLogic_OnUserJoin(nskyz::av::bi_array* users) override;
  void RoomLogic_OnUserPosChanged(nskyz::av::bi_array* users) override;
  void RoomLogic_OnHelloBegin(uint32_t*, uint16_t*, uint16_t*) override { hellos.fetch_add(1); }
  void RoomLogic_OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code) override;
  void RoomLogic_OnConnectBreakup() override { Note("breakup"); }
  void RoomLogic_OnConnectResume() override { Note("resume"); }
  void RoomLogic_OnServerKickOut(uint8_t clientType) override;
  void RoomLogic_OnSelfAudioBeSelected(bool selected) override;
  void RoomLogic_OnRoomEvent(int eventId, int result, void* data) override;
  void RoomLogic_OnRoomTypeChanged(int oldType, int newType) override;
  void RoomLogic_OnRoomUserUpdate(uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers) override;
  void RoomLogic_OnAudioStreamsNumUpdate() override { Note("streams"); }
  void RoomLogic_OnIpRedirect(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved) override;
  void RoomLogic_OnIpRedirectStatus(int error, int status) override;
  void RoomLogic_OnRoomSwitchStart() override { Note("switchstart"); }
  void RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) override;
  void RoomLogic_OnNeedSyncAudioBanRequest() override { Note("syncban"); }
  void AudioLogic_OnDeviceStart(std::string name, int code) override;
  void AudioLogic_OnDeviceStop(std::string name, int code) override;
  void AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                               std::vector<uint64_t> third, std::vector<uint64_t> fourth) override;
  void AudioLogic_OnDetectAudioDataIssue(uint32_t kind) override;

  Journal journal;
  // Events that came on another thread than the main thread.
  std::atomic<int> offMain{0};
  std::atomic<int> hellos{0};

 private:
  void Note(const std::string& line);
};

// A bridge over the recording engine that journals what the session asks of it: "recv 11 26",
// "udt 1", "reset jitter", "reselect 1", "start internal", "uninit", "sink set", "sink null",
// "netstate"; it answers its ability table with a fixed processor and keeps the sink it was given.
class SpyBridge : public nskyz::av::CMultiMediaEngine {
 public:
  explicit SpyBridge(nskyz::av::PyxoSingletonHelper* holder);
  int SetMediaEngineSink(nskyz::av::IMediaEngineSink* sink) override;
  int ReceiveNetData(uint64_t userId, uint32_t seqA, uint32_t seqB, uint8_t* data, uint32_t length,
                     int* engineOut) override;
  void SetUdtSwitch(uint32_t on) override;
  int ResetJitterBuffer() override;
  void ReselectAudioDevice(uint8_t direction) override;
  int StartEngineInternal() override;
  int UnInitAudEngine() override;
  bool GetLocalAbilityTable(stMediaEngineAbilityDef* out) override;
  void OnRoomUserNetStateNotify(nskyz::av::bi_array* states) override;
  void GetTATimeStamp(uint64_t userId, uint32_t* a, uint32_t* b) override;

  // The sink the session gave last (held), for events after the session is gone.
  AVScopePtr<nskyz::av::IMediaEngineSink> Sink();

  Journal journal;
  std::atomic<int> engineOut{12};
  std::atomic<uint32_t> stampA{0};
  std::atomic<uint32_t> stampB{0};

 private:
  std::mutex m_lock;
  AVScopePtr<nskyz::av::IMediaEngineSink> m_sink;
};

// A session whose Open makes a SpyBridge over the rig's holder, or no bridge when it has none.
class TestSession : public CDWKSession {
 public:
  explicit TestSession(nskyz::av::PyxoSingletonHelper* holder) : m_holder(holder) {}
  // The bridges Open made.
  int made = 0;
  AVScopePtr<SpyBridge> bridge;  // the last one made, held also after the session let it go

 protected:
  bool CreateMediaEngine(IMultiMediaEngine** out) override;

 private:
  nskyz::av::PyxoSingletonHelper* m_holder;
};

// The log captured, the test thread the main thread, the shared tasks on the hand-moved clock, the
// recording engine behind a holder of the test's; a loopback room server that lets every client
// in (room kRoomId) and answers the quit and other requests; one session with its sink.
// The session over the real engine behind the test's holder.
class RealEngineSession : public CDWKSession {
 public:
  explicit RealEngineSession(nskyz::av::PyxoSingletonHelper* holder) : m_holder(holder) {}

 protected:
  bool CreateMediaEngine(IMultiMediaEngine** out) override {
    return nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), out, GetAudioCategory(),
                                             GetRecvMixStreamCount(), GetSpeakerStreamType(),
                                             GetWWisePluginMode(), m_holder) != 0;
  }

 private:
  nskyz::av::PyxoSingletonHelper* m_holder;
};

class SessionRig {
 public:
  explicit SessionRig(bool withEngine = true);
  ~SessionRig();
  SessionRig(const SessionRig&) = delete;
  SessionRig& operator=(const SessionRig&) = delete;

  tagRoomSvrInfo Server(bool tcp = true) const;
  // Open, then Request with the server; true once the session's room logic is in the room.
  bool Enter(int roomType = 1);
  // Request only, with `callback` (may be null); the session's answer.
  bool Request(IDWKRoomRequestCallback* callback, int roomType = 1);
  // The session's current room logic.
  AVScopePtr<CDWKRoomLogic> Logic();
  // Lets the worker task run what is queued and what fell due.
  bool Flush();
  // Closes the session and polls until its proxy is gone (the quit completed).
  bool Leave();
  size_t CountSubCmd(uint32_t subCmd);
  // The packets of `subCmd` the server received, in order.
  std::vector<nskyz::testservice::RoomPacket> Packets(uint32_t subCmd);
  int CountLog(const std::string& text);
  // A protocol-message push to the session's connection (the peer and tiny id of its last packet).
  uint32_t PushPB(uint32_t subCmd, const std::vector<uint8_t>& body);

  kyz_test::LogFileCapture log{"session"};
  kyz_test::ScopedDocumentsDir docs{log.Root() + "/docs"};
  kyz_test::ContextRecorder context;
  kyz_test::FakeClock qosClock{200000};
  kyz_test::StatEngine engine;
  kyz_test::HolderPtr holder;
  std::unique_ptr<nskyz::av::CXPTaskShared> worker;
  nskyz::testservice::RoomServer server;
  AVScopePtr<RecordingSessionSink> sink;
  AVScopePtr<TestSession> session;
  AVScopePtr<RequestRecorder> request;
};

// A media body: the 6-byte header (time stamp, type, flag 1) then `payload` bytes of `fill`.
std::vector<uint8_t> MediaBody(uint32_t stamp, uint8_t type, uint32_t payload, uint8_t fill = 0x5A);
// A stream packet of `sender` carrying `body`.
AVScopePtr<tagStreamPacket> StreamPacket(uint64_t sender, const std::vector<uint8_t>& body, uint32_t seq = 1);

}  // namespace sessiontest
