/*
 * Runs a real room client against a loopback room server and records what comes out. The
 * constructor starts the server and the engine and installs the hooks; Make then builds the
 * session and the room on the worker task, and EnterRoom starts the enter on the test thread. The
 * completion travels from the delegate through a barrier on the engine holder to the main thread,
 * where it is journalled. The hooks reach the context through the static s_current, so one context
 * can exist at a time. The destructor takes things down in dependency order, draining the queues
 * between steps.
 */
#include "room/support/stand_in_context.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>

#include "foundation/context/av_context_info.h"
#include "room/multi/av_room_operator_manager.h"
#include "room/multi/av_room_operator_poll_callback.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/session/dwk_session.h"
#include "signalling/records/dwk_user_info.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"

namespace roomtest {

using nskyz::av::bi_array;

namespace {

// The enter completion once the engine's initialisation queued before it has run: reported, then
// (on the main thread) the audio logic prepares the engine for the room.
class EnterBarrier : public nskyz::av::AVCallback {
 public:
  EnterBarrier(RecordingDelegate* delegate, std::string line) : m_delegate(delegate), m_line(std::move(line)) {}
  void OnComplete(int, const std::string&) override {
    // The session is held weakly, so a completion still waiting here does not keep it alive.
    AVWeakPtr<CDWKSession> session = m_delegate->session;
    RecordingDelegate* delegate = m_delegate.get();
    // The main-thread call may run after this barrier and its scope pointer are gone. It therefore
    // carries a reference of its own, released as its last step.
    delegate->AddRef();
    const std::string line = m_line;
    nskyz::av::MainThreadHelp::GetInstance()->PushTask(kyz_test::MakeVoidCall([delegate, session, line] {
      AVScopePtr<CDWKSession> s;
      IDWKAudioLogic* audio = nullptr;
      // If the session has already gone, the engine preparation is skipped but the line is still
      // journalled, so a waiting test sees the completion.
      if (session.GetScopePtr(s) && s->QueryAudioLogic(&audio)) {
        audio->InitAudEngine();
        audio->Release();
      }
      // Journalled after InitAudEngine, so whoever sees this line in the journal knows that the
      // preparation has been called.
      delegate->journal.Add(line);
      delegate->Release();
    }));
  }

 private:
  AVScopePtr<RecordingDelegate> m_delegate;
  std::string m_line;
};

class HolderDrained : public nskyz::av::AVCallback {
 public:
  // Runs once the holder reaches this entry and releases the destructor waiting on the latch.
  void OnComplete(int, const std::string&) override { done.CountDown(); }
  kyz_test::Latch done;
};

}  // namespace

// Result 0 with no message gives "enter 0 " with its trailing space, the exact text Enter compares
// with.
void RecordingDelegate::OnEnterRoomComplete(int result, const std::string& message) {
  const std::string line = "enter " + std::to_string(result) + " " + message;
  calls.Add(line);
  // Without a holder there is nothing to wait for, and the line is journalled at once.
  if (holder == nullptr) return journal.Add(line);
  auto* barrier = new EnterBarrier(this, line);
  holder->OnCheckPyxoInitStatus(result, barrier);
  // Drops only the creator's reference; from here the barrier lives as long as the holder keeps
  // it.
  barrier->Release();
}
void RecordingDelegate::OnRoomDisconnect(int result, const std::string& message) {
  journal.Add("disconnect " + std::to_string(result) + " " + message);
}
void RecordingDelegate::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) {
  std::string line = "members " + std::to_string(eventId) + " ";
  // A comma goes before each id but the first. An empty list leaves the line ending in a space.
  for (size_t i = 0; i < ids.size(); ++i) line += (i ? "," : "") + ids[i];
  journal.Add(line);
}
// The event number decides what `data` points to, so each cast below is valid only for the types
// its condition names.
void RecordingDelegate::OnRoomEvent(int type, int subType, void* data) {
  // Only the address is kept. Nothing here keeps the object behind it alive after the call.
  lastData = data;
  if ((type == 403 || type == 406) && data != nullptr) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    jsonEvents.Add(std::to_string(type) + " " + std::to_string(subType) + " " +
                   Json::writeString(writer, *static_cast<const Json::Value*>(data)));
  }
  if ((type == 401 || type == 402) && data != nullptr) lastCode = *static_cast<const int*>(data);
  // Event 450 points to three consecutive 32-bit counts: 5, 3, 2 ends up as users[0] = 5, users[1]
  // = 3, users[2] = 2.
  if (type == 450 && data != nullptr) {
    const auto* counts = static_cast<const uint32_t*>(data);
    for (int i = 0; i < 3; ++i) users[i] = counts[i];
  }
  std::string line = "event " + std::to_string(type) + " " + std::to_string(subType);
  if (type == 400 && data != nullptr) line += " type " + std::to_string(*static_cast<const int32_t*>(data));
  // An event that arrives while the enter completion waits at the barrier comes after "enter ..."
  // in `calls` but before it in `journal`.
  calls.Add(line);
  journal.Add(line);
}

void RecordingCompletion::OnComplete(int result, const std::string& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_line = std::to_string(result) + " " + text;
}
// Empty until the first completion. After that it holds at least a number and a space, so the two
// cases can be told apart.
std::string RecordingCompletion::Line() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_line;
}

// The base handler is not called: the message is recorded and goes no further.
void RecordingRoom::HandleChorusC2CData(nskyz::av::KYZ_C2CDATA& data, Json::Value& message) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  peerData.Add("chorus " + std::to_string(data.u64SrcUin) + " " + Json::writeString(writer, message));
}
void RecordingRoom::HandleRoomManagerData(nskyz::av::KYZ_C2CDATA& data, Json::Value& message) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  peerData.Add("manager " + std::to_string(data.u64SrcUin) + " " + Json::writeString(writer, message));
}

// ---- open ids

unsigned long long FakeOpenIDs::GetTinyID(const std::string& openId) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& entry : m_byTiny)
    if (entry.second == openId) return entry.first;
  return 0;
}
// Takes no lock itself, because GetTinyID locks the same non-recursive mutex. An unknown open id
// becomes the text "0".
std::string FakeOpenIDs::GetStringTinyID(const std::string& openId) { return std::to_string(GetTinyID(openId)); }
std::string FakeOpenIDs::GetOpenID(unsigned long long tinyId) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_byTiny.find(tinyId);
  return it == m_byTiny.end() ? std::string() : it->second;
}
std::string FakeOpenIDs::GetOpenID(const std::string& tinyIdText) {
  // Text that does not start with a number parses as 0 and is looked up as that id.
  return GetOpenID(std::strtoull(tinyIdText.c_str(), nullptr, 10));
}
void FakeOpenIDs::UpdateTinyID(unsigned long long tinyId, const std::string& openId) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_byTiny[tinyId] = openId;
}
void FakeOpenIDs::Remove(uint64_t tinyId) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_byTiny.erase(tinyId);
}
void FakeOpenIDs::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_byTiny.clear();
}

// ---- the context

StandInContext* StandInContext::s_current = nullptr;

StandInContext::StandInContext(bool stringOpenIds) : m_stringOpenIds(stringOpenIds) {
  kyz_test::InitSchedTestProcess();
  // The own identity is set before any session or room exists. 0xA1 is 161, so the identifier is
  // "161".
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(kSelfTinyId);
  {
    nskyz::av::AVContextStartParam identity;
    identity.identifier = std::to_string(kSelfTinyId);
    nskyz::av::AVContextInfoInternal::SetStartParam(identity);
  }
  // Set before the hooks are installed, since they look the context up through it on each call.
  s_current = this;
  worker = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  // The enter answer and the default script are in place before the server starts, so the first
  // request already finds them.
  members.Install(nskyz::testservice::MinimalEnterAnswer());
  server.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric());
  server.Start();
  // The engine started with the speaker off, as the context starts it for a room.
  holder = new nskyz::av::PyxoSingletonHelper(nskyz::av::RealPyxoEngineEntries());
  holder->setSpeakerState(false);
  // Only queues the initialisation. The engine may not be up when the constructor returns, which
  // is why the enter completion waits at the barrier.
  holder->AsynInitPyxo();
  fanOut.Attach(new FanOutSink());
  delegate.Attach(new RecordingDelegate());
  delegate->holder = holder;
  m_hooks.getState = [] { return 2; };
  m_hooks.getRoomState = [] { return s_current ? s_current->roomState : 0; };
  m_hooks.getRoomMulti = []() -> nskyz::av::AVCoreRoomMulti* { return s_current ? s_current->room.get() : nullptr; };
  m_hooks.isRoomMultiInited = [] { return s_current && s_current->room && s_current->room->IsInited(); };
  // Answers -1 both without a context and without a room logic.
  m_hooks.getRoomLogicState = []() -> int32_t {
    if (!s_current) return -1;
    AVScopePtr<CDWKRoomLogic> logic = s_current->Logic();
    return logic ? static_cast<int32_t>(logic->GetRoomState()) : -1;
  };
  m_hooks.isStringOpenID = [] { return s_current && s_current->m_stringOpenIds; };
  // The room-operator messages send through the room object.
  m_hooks.acquireRoomMulti = []() -> nskyz::av::AVCoreRoomMulti* {
    nskyz::av::AVCoreRoomMulti* r = s_current ? s_current->room.get() : nullptr;
    // The caller gets a reference of its own to release, unlike getRoomMulti, which hands out the
    // bare pointer.
    if (r != nullptr) r->AddRef();
    return r;
  };
  // The hooks are registered by address and m_hooks is a member, so the destructor has to
  // unregister them before the object goes.
  nskyz::av::util::SetAVCoreContextHooks(&m_hooks);
  nskyz::av::SetAVRoomContextServices(this);
  if (m_stringOpenIds) {
    // The context knows its own open id from the start.
    m_openIds.UpdateTinyID(kSelfTinyId, "user-" + std::to_string(kSelfTinyId));
    nskyz::av::util::SetOpenIDManager(&m_openIds);
  }
}

// The room goes before its session, the session before the server and the worker task, and the
// holder after them. Hooks and services are removed last, because calls still draining may use
// them.
StandInContext::~StandInContext() {
  if (room) DestroyRoom();
  nskyz::av::IMManager::GetInstance()->QuiteGroup();
  if (session) {
    AVScopePtr<CDWKRoomLogic> logic = Logic();
    // Close is for a logic that is in the room; CloseAV follows whether or not the enter
    // succeeded.
    if (logic && logic->GetRoomState() == EDWKROOM_IN_ROOM) session->Close(0, nullptr);
    session->CloseAV();
    // Taken before the reset so that the loop below can tell when the last reference is gone.
    AVWeakPtr<CDWKSession> weak = session->GetWeakPtr<CDWKSession>();
    session.reset();
    // The last reference may ride in a call still queued for the main thread or the worker task.
    kyz_test::PollUntil([&] {
      Settle();
      AVScopePtr<CDWKSession> alive;
      return !weak.GetScopePtr(alive);
    });
  }
  Settle();
  server.Stop();
  worker.reset();
  // Whatever the holder's task still holds runs before the holder (and the engine) goes.
  auto* drained = new HolderDrained();
  holder->OnCheckPyxoInitStatus(0, drained);
  drained->done.Wait();
  drained->Release();
  holder->Release();
  // The engine's playout ran a thread of the virtual device: it ended with the engine and is joined
  // here (the clock mode stays as it was).
  const vad::ClockMode mode = vad::GetClockMode();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetClockMode(mode);
  nskyz::av::SetAVRoomContextServices(nullptr);
  nskyz::av::util::SetOpenIDManager(nullptr);
  nskyz::av::util::SetAVCoreContextHooks(nullptr);
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
  nskyz::av::AVContextInfoInternal::SetStartParam(nskyz::av::AVContextStartParam());
  s_current = nullptr;
}

// ---- what the room client hands the context: host events and speech-recognition hand-offs

void StandInContext::OnRoomEvent(int eventId, int subType, void* data) {
  std::string line = "room event " + std::to_string(eventId) + " " + std::to_string(subType);
  if (eventId == nskyz::av::IMManagerPollCallBack::kRoomOperatorEvent && data != nullptr) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    line += " " + Json::writeString(writer, *static_cast<const Json::Value*>(data));
  }
  contextEvents.Add(line);
}
void StandInContext::StopRealTimeASR() { asr.Add("stop"); }
void StandInContext::SetASRAuthBuff(const char* buffer, int length) {
  // Copies by length, not up to a terminator, so zero bytes inside the buffer are kept. A null
  // buffer or a length of 0 or less gives "auth ".
  asr.Add("auth " + (buffer != nullptr && length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string()));
}
void StandInContext::SetASRRoomID(const char* roomId) { asr.Add(std::string("room ") + (roomId ? roomId : "")); }

bool StandInContext::Make(int roomType) {
  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = "room-one";
  param.roomType = roomType;
  nskyz::av::AVRoomMultiInfo* rawInfo = nullptr;
  nskyz::av::AVRoomMultiInfo::CreateInstance(param, &rawInfo);
  info.Attach(rawInfo);
  // This local hides the member `server` for the rest of the function.
  tagRoomSvrInfo server = Server();
  nskyz::av::RoomServerInfo entry;
  entry.ip = server.dwIp;
  entry.port = server.wPort;
  entry.isTcp = 1;
  info->SetServerInfoList(&entry, 1);
  const uint8_t key[] = {0xAB, 0xCD};
  nskyz::av::tag_bi_buf keyBuf(key, sizeof key);
  info->SetRoomKey(&keyBuf);
  // The lambda captures locals by reference, so the worker task has to finish it before Make
  // returns.
  return kyz_test::RunOn(worker->GetTask(), [&] {
    session.Attach(new StandInSession(holder));
    // The tick source is set before Create, so that the session runs on the hand-moved clock from
    // its start.
    session->SetTickSource(kyz_test::SharedTaskClock().Source());
    session->Create(fanOut.get());
    // EnterBarrier reads this pointer. Were it unset, the engine preparation would be skipped.
    delegate->session = session->GetWeakPtr<CDWKSession>();
    nskyz::av::AVCoreRoomMulti* made = nullptr;
    // Read only here, so the flag has to be set before Make.
    if (recordPeerData)
      made = new RecordingRoom(info.get(), nullptr, session.get(), delegate.get());
    else
      nskyz::av::AVCoreRoomMulti::CreateInstance(info.get(), nullptr, session.get(), delegate.get(), &made);
    room.Attach(static_cast<nskyz::av::AVRoomMultiImpl*>(made));
  });
}

void StandInContext::EnterRoom() {
  // Set before the call, because the room can ask for the state while it is entering.
  roomState = 1;
  room->EnterRoom();
}

// Returns false at the first step that fails, and roomState then stays 1 if the enter had already
// begun.
bool StandInContext::Enter(int roomType) {
  if (!Make(roomType)) return false;
  EnterRoom();
  if (!PollUntil([&] { return !delegate->calls.Lines().empty(); })) return false;
  // The completion has to be the first entry: a room event reported before it counts as failure
  // too.
  if (delegate->calls.Lines()[0] != "enter 0 ") return false;
  // `calls` fills as soon as the room reports; the journal line comes after the barrier and the
  // engine preparation.
  if (!PollUntil([&] { return delegate->journal.Count("enter 0 ") == 1; })) return false;
  roomState = 2;
  // As the context does after a successful enter.
  nskyz::av::IMManager::GetInstance()->SetServerRoomID(room->GetRoomId());
  return nskyz::av::IMManager::GetInstance()->EnterGroup(info->GetRelationId()) == 0;
}

std::vector<std::string> StandInContext::RoomLines() {
  std::vector<std::string> out;
  for (const std::string& line : delegate->journal.Lines())
    if (line.rfind("members ", 0) != 0 && line != "event 451 0" && line != "event 2000 0") out.push_back(line);
  return out;
}

// Waits for at least n lines, so extra lines do not make it fail.
bool StandInContext::WaitRoomLines(size_t n) {
  return PollUntil([&] { return RoomLines().size() >= n; });
}

// `done` can run twice in a pass, before and after the worker task is flushed, so it should only
// look and not change anything.
bool StandInContext::PollUntil(const std::function<bool()>& done) {
  return kyz_test::PollUntil([&] {
    if (done()) return true;
    kyz_test::FlushTask(worker->GetTask(), 1);
    return done();
  });
}

// Needs a room, as there is no null check. Settling after the last reference is dropped lets
// queued calls from the room run out.
void StandInContext::DestroyRoom() {
  room->Destroy();
  room.reset();
  Settle();
}

AVScopePtr<CDWKRoomLogic> StandInContext::Logic() {
  AVScopePtr<CDWKRoomLogic> logic;
  if (!session) return logic;
  CDWKRoomLogic* raw = nullptr;
  // GetRoomLogic hands over a reference, which Attach takes without adding another. Without a
  // session or a logic the result is null.
  if (session->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

AVScopePtr<tagDWKUserInfo> StandInContext::User(uint64_t tinyId, uint8_t flag) {
  AVScopePtr<tagDWKUserInfo> user;
  user.Attach(new tagDWKUserInfo());
  user->u64Uin = tinyId;
  user->cFlag = flag;
  return user;
}

AVScopePtr<bi_array> StandInContext::Users(const std::vector<AVScopePtr<tagDWKUserInfo>>& users) {
  AVScopePtr<bi_array> array;
  bi_array* raw = nullptr;
  nskyz::av::bi_create_array(&raw);
  array.Attach(raw);
  // Inserting at the current size appends, so the array keeps the order of `users`.
  for (const auto& user : users) array->insert_object1(array->get_size(), user.get());
  return array;
}

int StandInContext::GetCodecTypeFromRoomType(int roomType) {
  auto it = codecByRoomType.find(roomType);
  // Room types the test has not put in the map get 4100.
  return it == codecByRoomType.end() ? 4100 : it->second;
}

bool StandInContext::RequestOpenID(const std::vector<uint64_t>& tinyIds, nskyz::av::IOpenIDCallback* callback, void*,
                                   uint32_t& sequence) {
  // An empty request is refused before anything is recorded, and `sequence` keeps its value.
  if (tinyIds.empty()) return false;
  lookups.push_back(tinyIds);
  m_pending.insert(m_pending.end(), tinyIds.begin(), tinyIds.end());
  m_lookupCallback = AVScopePtr<nskyz::av::IOpenIDCallback>(callback);
  // The sequence is the number of lookups so far: the first gets 1, the second 2.
  sequence = static_cast<uint32_t>(lookups.size());
  return true;
}

void StandInContext::AnswerLookups() {
  std::vector<nskyz::av::OpenIDInfo> infos;
  for (uint64_t tinyId : m_pending) {
    // The table is filled before the callback runs, so a GetOpenID from inside it already finds
    // the name. Id 178 becomes "user-178".
    m_openIds.UpdateTinyID(tinyId, "user-" + std::to_string(tinyId));
    infos.push_back({tinyId, "user-" + std::to_string(tinyId)});
  }
  // Cleared before the callback, so that ids requested from inside it stay pending for the next
  // answer.
  m_pending.clear();
  // The answer comes on another thread than the main thread.
  if (m_lookupCallback)
    kyz_test::RunOn(worker->GetTask(), [&] { m_lookupCallback->OnOpenIDCallback(0, 1, infos, nullptr); });
}

void StandInContext::Cue(const std::vector<nskyz::testservice::RoomMemberChange>& changes) {
  // Uses the room id of the same answer the constructor installed, so the changes reach the room
  // the client entered.
  members.Cue(nskyz::testservice::MinimalEnterAnswer().roomId.value_or(0), changes);
}

void StandInContext::RemoveOpenIDUsers(const std::vector<uint64_t>& tinyIds) {
  removedOpenIds.insert(removedOpenIds.end(), tinyIds.begin(), tinyIds.end());
  for (uint64_t tinyId : tinyIds) m_openIds.Remove(tinyId);
}

bool StandInContext::ReadQualityStatistics(nskyz::av::StatisticsParam& content) {
  // Without statistics the caller's structure is left untouched.
  if (haveStatistics) content = statistics;
  return haveStatistics;
}

void StandInContext::ClearOpenIDs() {
  ++clears;
  m_openIds.Clear();
}

tagRoomSvrInfo StandInContext::Server() const {
  tagRoomSvrInfo info;
  info.dwIp = htonl(INADDR_LOOPBACK);
  info.wPort = server.TcpPort();
  info.bTcp = 1;
  return info;
}

size_t StandInContext::CountSubCmd(uint32_t subCmd) {
  size_t n = 0;
  for (const auto& p : server.Received()) n += p.subCmd == subCmd;
  return n;
}

int StandInContext::CountLog(const std::string& text) {
  int n = 0;
  // Counts matching log lines, not occurrences: a line that contains the text twice adds 1.
  for (const kyz_test::LogLine& line : log.Lines()) n += line.message.find(text) != std::string::npos;
  return n;
}

void StandInContext::Settle() {
  // Work can hop between the two queues. A worker call that posts to the main thread, which posts
  // back, is finished in the second round; the third covers one more hop each way.
  for (int i = 0; i < 3; ++i) {
    kyz_test::PollAll();
    kyz_test::FlushTask(worker->GetTask());
  }
}

}  // namespace roomtest
