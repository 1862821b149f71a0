#include "room/support/room_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/str/xp_number_text.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_packet.h"

namespace roomtest {

using nskyz::av::AVCoreContextHooks;

namespace {

// True while this thread is inside PollOnce. The enter callback stores it with each outcome, so a
// test can tell delivery through the main-thread queue from a direct call.
thread_local bool t_inPoll = false;

ContextScript* g_script = nullptr;  // main-thread tests only set it; the hooks read it

int32_t HookState() { return g_script ? g_script->state : 0; }

// Serves the acquire hooks: the object is handed out with one reference added, which the caller
// has to release. Any state other than 2, or an unset object, reads as absent.
template <class T>
T* Referenced(T* object) {
  if (!g_script || g_script->state != 2 || !object) return nullptr;
  return object->AddRef() > 1 ? object : nullptr;
}

nskyz::av::AVCoreRoomMulti* HookRoom() { return Referenced(g_script ? g_script->room : nullptr); }
nskyz::av::AVCoreAudioCtrl* HookAudio() { return Referenced(g_script ? g_script->audio : nullptr); }
nskyz::av::AVRoomMultiInfo* HookInfo() { return Referenced(g_script ? g_script->info : nullptr); }
bool HookStringMode() { return g_script && g_script->stringOpenId; }

AVCoreContextHooks MakeHooks() {
  AVCoreContextHooks h;
  h.getState = &HookState;
  h.acquireRoomMulti = &HookRoom;
  h.acquireAudioCtrl = &HookAudio;
  h.acquireRoomMultiInfo = &HookInfo;
  h.isStringOpenID = &HookStringMode;
  return h;
}

// Registered by address in ContextHooks, so it has static storage and outlives each registration.
const AVCoreContextHooks g_hooks = MakeHooks();

void PollOnce() {
  t_inPoll = true;
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
  t_inPoll = false;
}

// Pushes a marker task and polls until it has run or the wait is over. Tasks pushed while it polls
// can land behind the marker, which is why Settle drains more than once.
void DrainMain() {
  kyz_test::Latch marker;
  nskyz::av::MainThreadHelp::GetInstance()->PushTask(kyz_test::MakeVoidCall([&] { marker.CountDown(); }));
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while (!marker.IsOpen() && std::chrono::steady_clock::now() < deadline) PollOnce();
}

}  // namespace

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> out;
  // The level becomes the first character: level 'E' with message "lost" gives "Elost". Count and
  // LevelOf depend on this layout.
  for (const kyz_test::LogLine& line : m_log.Lines()) out.push_back(line.level + line.message);
  return out;
}

int LogCapture::Count(const std::string& text) const {
  int n = 0;
  // Searching from index 1 keeps the level character from matching. A message counts once, however
  // often it contains the text.
  for (const std::string& m : Messages()) n += m.find(text, 1) != std::string::npos ? 1 : 0;
  return n;
}

char LogCapture::LevelOf(const std::string& text) const {
  for (const std::string& m : Messages()) {
    if (m.find(text, 1) != std::string::npos) return m[0];
  }
  // No message contained the text. Otherwise the first match decides the level.
  return '?';
}

ContextHooks::ContextHooks() {
  g_script = new ContextScript();
  // The script is created before the hooks are registered, and the destructor unregisters them
  // before deleting it, so a hook call does not meet a half-built or deleted script.
  nskyz::av::util::SetAVCoreContextHooks(&g_hooks);
}

ContextHooks::~ContextHooks() {
  nskyz::av::util::SetAVCoreContextHooks(nullptr);
  delete g_script;
  g_script = nullptr;
}

ContextScript& ContextHooks::Script() { return *g_script; }

StringOpenIDManager::StringOpenIDManager(const std::map<std::string, unsigned long long>& pairs)
    : m_toTiny(pairs) {
  // Builds the reverse map. If two open ids share a tiny id, the later one in map order wins.
  for (const auto& p : pairs) m_toOpen[p.second] = p.first;
}

StringOpenIDManager::~StringOpenIDManager() {
  // An instance that was never installed must not unregister another one.
  if (m_installed) nskyz::av::util::SetOpenIDManager(nullptr);
}

void StringOpenIDManager::Install() {
  m_installed = true;
  nskyz::av::util::SetOpenIDManager(this);
}

unsigned long long StringOpenIDManager::GetTinyID(const std::string& openId) {
  std::lock_guard<std::mutex> g(m_mu);
  auto it = m_toTiny.find(openId);
  if (it != m_toTiny.end()) return it->second;
  // An unknown open id gets the next free number and is entered in both maps, so asking again
  // returns the same number and GetOpenID can map it back.
  const unsigned long long tiny = m_next++;
  m_toTiny[openId] = tiny;
  m_toOpen[tiny] = openId;
  return tiny;
}

std::string StringOpenIDManager::GetStringTinyID(const std::string& openId) {
  // Takes no lock here, because GetTinyID locks the same non-recursive mutex. An empty id yields
  // empty text and allocates no number.
  return openId.empty() ? std::string() : std::to_string(GetTinyID(openId));
}

std::string StringOpenIDManager::GetOpenID(unsigned long long tinyId) {
  std::lock_guard<std::mutex> g(m_mu);
  auto it = m_toOpen.find(tinyId);
  return it == m_toOpen.end() ? std::string() : it->second;
}

std::string StringOpenIDManager::GetOpenID(const std::string& tinyIdText) {
  unsigned long long tiny = 0;
  nskyz::av::xp_str2uint64(tinyIdText.c_str(), &tiny);
  return GetOpenID(tiny);
}

void StringOpenIDManager::UpdateTinyID(unsigned long long tinyId, const std::string& openId) {
  std::lock_guard<std::mutex> g(m_mu);
  m_toTiny[openId] = tinyId;
  m_toOpen[tinyId] = openId;
  m_tinyUpdates.emplace_back(tinyId, openId);
}

void StringOpenIDManager::UpdateRoomKey(const char* key) {
  std::lock_guard<std::mutex> g(m_mu);
  m_roomKeys.push_back(key ? key : "");
}

std::vector<std::pair<unsigned long long, std::string>> StringOpenIDManager::TinyUpdates() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_tinyUpdates;
}

std::vector<std::string> StringOpenIDManager::RoomKeys() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_roomKeys;
}

void ReportRecorder::SetNodeInternal(int, int path, int node, int64_t) {
  std::lock_guard<std::mutex> g(m_mu);
  // Nodes reported on other paths are dropped, so Nodes() holds the app path alone, in order of
  // arrival.
  if (path == nskyz::av::kNodePathApp) m_nodes.push_back(node);
}

void ReportRecorder::UpdateFuncReport(const std::string& name, bool success) {
  std::lock_guard<std::mutex> g(m_mu);
  m_usages.push_back({name, success});
}

std::vector<ReportRecorder::Usage> ReportRecorder::Usages() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_usages;
}

std::vector<int> ReportRecorder::Nodes() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_nodes;
}

void ReportRecorder::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_usages.clear();
  m_nodes.clear();
}

// Created and installed on the first call and never deleted, so the installed pointer stays valid
// for the process. Tests share it, and Clear drops what an earlier one left.
ReportRecorder& Reports() {
  static ReportRecorder* recorder = [] {
    auto* r = new ReportRecorder();
    nskyz::av::AVReportHook::Install(r);
    return r;
  }();
  return *recorder;
}

void RecordingEnterCallback::OnSuccess(int result, nskyz::av::tag_bi_buf* roomKey,
                                       nskyz::av::RoomServerInfo* servers, unsigned int count) {
  EnterOutcome o;
  o.success = true;
  o.code = result;
  // Copies the key bytes by length, so embedded zeros survive. A null or empty buffer leaves the
  // key empty.
  if (roomKey && roomKey->len) o.key.assign(reinterpret_cast<const char*>(roomKey->data), roomKey->len);
  if (servers) o.servers.assign(servers, servers + count);
  o.inPoll = InPoll();
  outcomes.push_back(o);
}

void RecordingEnterCallback::OnError(int code, const std::string& errorInfo) {
  EnterOutcome o;
  o.code = code;
  o.text = errorInfo;
  o.inPoll = InPoll();
  outcomes.push_back(o);
}

void FakeNetwork::AppCsCmdRequest(nskyz::av::multi::app::CsCmdRequest* request, nskyz::av::CBICmdCodec* codec,
                                  nskyz::av::MultiVideoCsCmdCallback* callback, unsigned int tryIndex,
                                  bool forceRawHttp) {
  Send send;
  nskyz::av::CBIBuffer body;
  // A request that can't be encoded, or encodes to nothing, is still recorded, with an empty body.
  if (codec && request && codec->CodeST(request, body) && body.GetSize()) {
    send.body.assign(reinterpret_cast<const char*>(body.GetNativeBuf()), body.GetSize());
  }
  send.tryIndex = tryIndex;
  send.forceRawHttp = forceRawHttp;
  send.callback = callback;
  sends.push_back(send);
  // Runs after the send is stored, so a handler can answer it at once through the recorded
  // callback.
  if (onSend) onSend(sends.back());
}

std::string AnswerPacket(const std::string& roomKey, const std::vector<std::string>& dottedServers,
                         uint32_t hashType, uint32_t result, const std::string& message) {
  nskyz::testservice::EnterAnswer answer;
  answer.roomKey = roomKey;
  answer.hashType = hashType;
  answer.result = result;
  answer.message = message;
  for (const std::string& dotted : dottedServers) {
    nskyz::testservice::RoomServerEntry entry;
    unsigned a = 0, b = 0, c = 0, d = 0, port = 0;
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u:%u", &a, &b, &c, &d, &port) != 5) ADD_FAILURE() << dotted;
    const unsigned parts[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) entry.address[i] = static_cast<uint8_t>(parts[i]);
    entry.port = static_cast<uint16_t>(port);
    answer.servers.push_back(entry);
  }
  nskyz::testservice::AppRequestPacket request;
  request.headerWord2 = 462;
  return nskyz::testservice::BuildEnterAnswerPacket(request, answer);
}

void Answer(FakeNetwork::Send& send, const std::string& packet) {
  nskyz::av::CBIBuffer reply;
  reply.CopyFrom(reinterpret_cast<const unsigned char*>(packet.data()), static_cast<uint32_t>(packet.size()));
  // The callback runs directly on the calling thread, before Answer returns.
  send.callback->OnSuccess(reply);
}

void AnswerError(FakeNetwork::Send& send, int code, const std::string& text) {
  send.callback->OnError(code, text);
}

void InitProcess() {
  kyz_test::InitSchedTestProcess();
  // Reports and WorkerTask are called for what their first call does: installing the recorder and
  // creating the shared task.
  Reports();
  WorkerTask();
}

nskyz::av::CXPTaskBase* WorkerTask() {
  // Held for the process, so the task and its clock outlive every test.
  static nskyz::av::CXPTaskShared* shared = new nskyz::av::CXPTaskShared(nskyz::av::XPTaskManager::kDefault);
  return shared->GetTask();
}

// Work hops between the two queues: the worker posts to the main thread, whose tasks can post
// again or hand work back. The alternating flushes follow such a chain to its end, and the last
// drain delivers what the final worker pass posted.
void Settle() {
  EXPECT_TRUE(kyz_test::FlushTask(WorkerTask()));
  DrainMain();
  DrainMain();
  // A request's holder let go on the main thread deletes its client on the worker task.
  EXPECT_TRUE(kyz_test::FlushTask(WorkerTask()));
  DrainMain();
}

void Advance(uint64_t ms) {
  Settle();  // timers asked for so far are armed at the old time
  kyz_test::SharedTaskClock().Advance(ms);
  // Runs the timers that the new time made due and delivers their results.
  Settle();
}

// Leaves the main-thread queue unpolled, so what a due timer posts there stays pending. A test can
// then act between the timeout and its delivery.
void AdvanceWorkerOnly(uint64_t ms) {
  EXPECT_TRUE(kyz_test::FlushTask(WorkerTask()));
  kyz_test::SharedTaskClock().Advance(ms);
  EXPECT_TRUE(kyz_test::FlushTask(WorkerTask()));
}

bool PollUntil(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  // The condition is checked before the first poll, so one that already holds returns true without
  // running any main-thread task.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PollOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool InPoll() { return t_inPoll; }

// Everything except the relation id and auth buffer is fixed, so tests can compare requests with
// known values. The complement of zero sets all 64 auth bits.
AVScopePtr<nskyz::av::AVRoomMultiInfo> MakeRoomInfo(const std::string& relationId,
                                                    const std::string& authBuffer) {
  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = relationId;
  param.authBits = ~uint64_t{0};
  param.authBuffer = authBuffer;
  param.roomType = 2;
  param.bussType = 7;
  param.relationType = 6;
  nskyz::av::AVRoomMultiInfo* raw = nullptr;
  nskyz::av::AVRoomMultiInfo::CreateInstance(param, &raw);
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info;
  info.Attach(raw);
  return info;
}

}  // namespace roomtest
