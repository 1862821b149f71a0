// stand_in_context.h: the stand-in core context the room object's tests enter rooms with. It
// installs the foundation's context hooks and the room object's context services, fans the room
// session's sink out to the sinks registered with it, answers the room state, parameters, role
// lookups and open-id lookups (numeric, or string mode through a lookup the test answers), and
// records what the room object reports to its delegate. It enters as the core context does: the
// real engine initialised by an engine holder of its own (speaker off, the virtual device on its
// hand-moved clock), the session and the room object made on the worker task, EnterRoom on the
// test thread (the main thread), the enter completion held behind the holder's initialisation
// barrier, then the audio logic's engine preparation. The room server is the loopback one; the
// room logic runs on the shared tasks' hand-moved clock.
// Threads: the test thread is the main thread; journals may be written from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "room/app/av_multi_app_logic.h"
#include "room/info/av_room_multi_info.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_multi_impl.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/session/dwk_session.h"
#include "support/io_task.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"
#include "tools/testservice/host/fan_out_sink.h"
#include "tools/testservice/host/holder_session.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace roomtest {

using kyztest::Journal;

// Journals "enter 0 ", "exit", "disconnect 10007 room dissolved because of overuse",
// "members 1 a,b", "event 450 0", "event 400 2 type 3" (the room type of a 400).
class RecordingDelegate : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  // Held behind the holder's initialisation barrier, as the core context does.
  void OnEnterRoomComplete(int result, const std::string& message) override;
  void OnExitRoomComplete() override { journal.Add("exit"); }
  void OnRoomDisconnect(int result, const std::string& message) override;
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override;
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {}
  void OnRoomEvent(int type, int subType, void* data) override;
  void OnDisableAudioIssue() override {}
  // The values of the last 450 event, the code of the last 401 or 402, the data of the last event.
  // Event 500 comes from the worker task, the others on the main thread.
  std::atomic<uint32_t> users[3] = {{0}, {0}, {0}};
  std::atomic<int> lastCode{-1};
  std::atomic<void*> lastData{nullptr};
  Journal journal;
  // The enter completions and room events in the order the room object called them.
  Journal calls;
  // Room events 403 and 406 with their JSON data: "403 0 {json}".
  Journal jsonEvents;
  nskyz::av::PyxoSingletonHelper* holder = nullptr;
  AVWeakPtr<CDWKSession> session;
};

// A session whose media-engine bridge sits on the stand-in's own engine holder.
using StandInSession = nskyz::testservice::HolderSession;

// Keeps the last completion as "<result> <text>".
class RecordingCompletion : public nskyz::av::AVCallback {
 public:
  void OnComplete(int result, const std::string& text) override;
  std::string Line();

 private:
  std::mutex m_lock;
  std::string m_line;
};

// A room object that records the peer data it hands to the chorus and the room-operator messages:
// "chorus 178 {json}", "manager 178 {json}".
class RecordingRoom : public nskyz::av::AVRoomMultiImpl {
 public:
  using AVRoomMultiImpl::AVRoomMultiImpl;
  void HandleChorusC2CData(nskyz::av::KYZ_C2CDATA& data, Json::Value& message) override;
  void HandleRoomManagerData(nskyz::av::KYZ_C2CDATA& data, Json::Value& message) override;
  Journal peerData;

 protected:
  ~RecordingRoom() override = default;
};

// Forwards every session notification to the registered sinks.
using FanOutSink = nskyz::testservice::FanOutSink;

// String open ids: "user-<tiny id>" once the test has answered a lookup for it.
class FakeOpenIDs : public nskyz::av::IOpenIDManager {
 public:
  unsigned long long GetTinyID(const std::string& openId) override;
  std::string GetStringTinyID(const std::string& openId) override;
  std::string GetOpenID(unsigned long long tinyId) override;
  std::string GetOpenID(const std::string& tinyIdText) override;
  void UpdateTinyID(unsigned long long tinyId, const std::string& openId) override;
  void UpdateRoomKey(const char*) override {}
  void Remove(uint64_t tinyId);
  void Clear();

 private:
  std::mutex m_lock;
  std::map<uint64_t, std::string> m_byTiny;
};

class StandInContext : public nskyz::av::IAVRoomContextServices {
 public:
  static constexpr uint64_t kSelfTinyId = 0xA1;

  // `stringOpenIds`: open ids come from the fake lookup, else they are the tiny ids in decimal.
  explicit StandInContext(bool stringOpenIds = false);
  ~StandInContext() override;
  StandInContext(const StandInContext&) = delete;
  StandInContext& operator=(const StandInContext&) = delete;

  // The session and the room object made on the worker task, with the loopback server as the room
  // server and `roomType` asked for; then EnterRoom on the main thread. True once made.
  bool Make(int roomType = 1);
  // Make's room object is a RecordingRoom from now on.
  bool recordPeerData = false;
  void EnterRoom();
  // Enters and waits for the completion; true for "enter 0 ". Then joins the room-operator group as
  // the context does (left when the stand-in goes).
  bool Enter(int roomType = 1);
  // What the delegate heard but the member events, the stream count (the room lists us too) and the
  // session's engine-ready event, which comes whenever the engine is.
  std::vector<std::string> RoomLines();
  bool WaitRoomLines(size_t n);
  // Polls the main thread and the worker task until `done` or the bound.
  bool PollUntil(const std::function<bool()>& done);
  // The room object's Destroy, then its last reference.
  void DestroyRoom();
  // Answers every lookup asked so far: each tiny id gets "user-<tiny id>".
  void AnswerLookups();
  // Cues other members' changes in the entered room (1 joined, 2 left, 3 updated).
  void Cue(const std::vector<nskyz::testservice::RoomMemberChange>& changes);
  AVScopePtr<CDWKRoomLogic> Logic();
  // A member record of `tinyId` with media state `flag`.
  static AVScopePtr<tagDWKUserInfo> User(uint64_t tinyId, uint8_t flag = 0);
  static AVScopePtr<nskyz::av::bi_array> Users(const std::vector<AVScopePtr<tagDWKUserInfo>>& users);

  // ---- IAVRoomContextServices ----
  void AddSessionSink(IDWKSessionSink* sink) override { fanOut->Add(sink); }
  void RemoveSessionSink(IDWKSessionSink* sink) override { fanOut->Remove(sink); }
  int GetRoomState() override { return roomState; }
  void SetRoomState(int state) override { roomState = state; }
  int GetCodecTypeFromRoomType(int roomType) override;
  std::map<std::string, int> GetRoleInfoByRoomType(int) override { return {}; }
  std::string GetRoleNameByRoomType(int) override { return "user"; }
  void FillAVAbility(int roomType) override { filledAbility.push_back(roomType); }
  bool RequestOpenID(const std::vector<uint64_t>& tinyIds, nskyz::av::IOpenIDCallback* callback,
                     void* userData, uint32_t& sequence) override;
  void RemoveOpenIDUsers(const std::vector<uint64_t>& tinyIds) override;
  void ClearOpenIDs() override;
  bool ReadQualityStatistics(nskyz::av::StatisticsParam& content) override;
  // Journals "room event 6000 <type> <message>" (other events without data) and the recognition
  // hand-offs "stop", "auth <buffer>", "room <id>".
  void OnRoomEvent(int eventId, int subType, void* data) override;
  void StopRealTimeASR() override;
  void SetASRAuthBuff(const char* buffer, int length) override;
  void SetASRRoomID(const char* roomId) override;
  Journal contextEvents;
  Journal asr;

  // The quality statistics' content the stand-in reports, when set.
  bool haveStatistics = false;
  nskyz::av::StatisticsParam statistics;

  int roomState = 0;
  std::map<int, int> codecByRoomType;
  std::vector<int> filledAbility;
  std::vector<std::vector<uint64_t>> lookups;  // tiny ids of each lookup
  std::vector<uint64_t> removedOpenIds;
  int clears = 0;
  tagRoomSvrInfo Server() const;
  // Drains the main thread and the worker task in turn.
  void Settle();
  size_t CountSubCmd(uint32_t subCmd);
  int CountLog(const std::string& text);

  // ---- Room moves: entering through the application server ----
  // With it set, Make enters through the application server the client is pointed at (as the
  // context does: the room's servers and key come from its answer) and hands the logic to the room.
  bool withAppLogic = false;
  bool MakeAppLogic();
  AVScopePtr<nskyz::av::AVMultiAppLogic> appLogic;

  kyz_test::LogFileCapture log{"room"};
  kyz_test::ScopedDocumentsDir docs{log.Root() + "/docs"};
  nskyz::av::PyxoSingletonHelper* holder = nullptr;
  std::unique_ptr<nskyz::av::CXPTaskShared> worker;
  nskyz::testservice::RoomServer server;
  // The room's member list on the server: entering joins it, the test cues other members' changes.
  nskyz::testservice::RoomMembers members{server};
  AVScopePtr<StandInSession> session;
  AVScopePtr<FanOutSink> fanOut;
  AVScopePtr<RecordingDelegate> delegate;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info;
  AVScopePtr<nskyz::av::AVRoomMultiImpl> room;

 private:
  static StandInContext* s_current;
  bool m_stringOpenIds;
  FakeOpenIDs m_openIds;
  nskyz::av::AVCoreContextHooks m_hooks;
  AVScopePtr<nskyz::av::IOpenIDCallback> m_lookupCallback;
  std::vector<uint64_t> m_pending;
};

}  // namespace roomtest
