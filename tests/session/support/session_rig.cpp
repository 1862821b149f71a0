/*
 * Runs one room session against a loopback room server and turns what it reports and asks for into
 * journal lines that tests can compare. SessionRig brings up the server, the worker task and the
 * clocks, and its session gets a SpyBridge through TestSession::CreateMediaEngine. Session events
 * end in RecordingSessionSink, request results in RequestRecorder and calls towards the media
 * engine in SpyBridge, each with its own journal. Enter polls until the request journal grows,
 * Leave until the session's proxy is gone. The remaining helpers build bodies and packets to feed
 * in, or pick out what the server received.
 */
#include "session/support/session_rig.h"

#include <arpa/inet.h>

#include <cstring>

#include "signalling/framing/stream_packet.h"
#include "signalling/records/dwk_user_info.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_media_relay.h"

namespace sessiontest {

namespace {

// Users 11 and 12 give "11,12". A null array gives "null", an empty one an empty string, and an
// entry without an object a "?", so the three cases stay apart in a journal line.
std::string Members(nskyz::av::bi_array* users) {
  if (users == nullptr) return "null";
  std::string s;
  for (int i = 0; i < users->get_size(); ++i) {
    nskyz::av::bi_object* o = nullptr;
    users->get_object1(i, o);  // with a reference
    const auto* u = static_cast<const tagDWKUserInfo*>(o);
    s += (s.empty() ? "" : ",") + (u == nullptr ? std::string("?") : std::to_string(u->u64Uin));
    // The id has been copied into the string by now, so the reference from get_object1 can go;
    // without this each journaled user would leak.
    if (o != nullptr) o->Release();
  }
  return s;
}

std::string Ids(const std::vector<uint64_t>& v) {
  std::string s;
  for (uint64_t id : v) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

}  // namespace

// ---- small helpers

void RequestRecorder::OnCallback(IDWKRoomRequestCallback*, EDWKCALLBACK_RESULT result,
                                 tagCsCmdDataReply* reply, uint32_t roomId, bool, uint32_t, int roomType) {
  // "none" keeps a missing reply apart from a reply whose result is 0.
  const std::string ret = reply == nullptr ? "none" : std::to_string(static_cast<int>(reply->dwResult));
  journal.Add("result " + std::to_string(result) + " ret " + ret + " room " + std::to_string(roomId) +
              " type " + std::to_string(roomType));
}

void QuitRecorder::OnCallback(IDWKRoomQuitCallback*, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  journal.Add("result " + std::to_string(result) + " reply " + (reply == nullptr ? "none" : "some"));
}

tagRoomSvrInfo Loopback(uint16_t port, bool tcp) {
  tagRoomSvrInfo s;
  // The address is put in network byte order here, while the port is stored just as the caller
  // passes it.
  s.dwIp = htonl(INADDR_LOOPBACK);
  s.wPort = port;
  s.bTcp = tcp ? 1 : 0;
  return s;
}

std::vector<uint8_t> Bytes(const nskyz::im::groupvideo::access::GroupVideoBodyReq& body) {
  const std::string s = body.SerializeAsString();
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> QosBody(uint32_t enable) {
  nskyz::im::groupvideo::access::GroupVideoBodyReq body;
  body.mutable_select_ability_req()->mutable_net_control()->mutable_udt_param()->set_field_9(enable);
  return Bytes(body);
}

// Counts lines, not occurrences: "ab" in "abab\ncab\nx" gives 2. Empty input gives 0.
int CountLines(const std::string& all, const std::string& text) {
  int n = 0;
  size_t begin = 0;
  while (begin < all.size()) {
    size_t end = all.find('\n', begin);
    // A last line without a newline still counts; begin then becomes size + 1, which ends the
    // loop.
    if (end == std::string::npos) end = all.size();
    if (all.substr(begin, end - begin).find(text) != std::string::npos) ++n;
    begin = end + 1;
  }
  return n;
}

// ---- the sink

void RecordingSessionSink::Note(const std::string& line) {
  // The count is raised before the line is added, so a test that has waited for the line finds the
  // count already up to date.
  if (!nskyz::av::MainThreadHelp::GetInstance()->IsMainThread()) offMain.fetch_add(1);
  journal.Add(line);
}

void RecordingSessionSink::RoomLogic_OnStateChanged(EDWKROOM_STATE o, EDWKROOM_STATE n) {
  Note("state " + std::to_string(o) + ">" + std::to_string(n));
}
void RecordingSessionSink::RoomLogic_OnUserDelete(nskyz::av::bi_array* u) { Note("delete " + Members(u)); }
void RecordingSessionSink::RoomLogic_OnUserInfoUpdate(nskyz::av::bi_array* u) {
  Note("update " + Members(u));
}
void RecordingSessionSink::RoomLogic_OnUserJoin(nskyz::av::bi_array* u) { Note("join " + Members(u)); }
void RecordingSessionSink::RoomLogic_OnUserPosChanged(nskyz::av::bi_array* u) { Note("pos " + Members(u)); }
void RecordingSessionSink::RoomLogic_OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code) {
  char text[48];
  // The longest text is 10 characters of prefix, 4 hex digits, a space and 11 characters of a
  // 32-bit int, which with the terminator makes 27 of the 48 bytes.
  std::snprintf(text, sizeof text, "refused 0x%X %d", subCmd, static_cast<int>(code));
  Note(text);
}
// to_string promotes the byte to int, so 6 is written as the digit and not as a character code.
void RecordingSessionSink::RoomLogic_OnServerKickOut(uint8_t t) { Note("kickout " + std::to_string(t)); }
void RecordingSessionSink::RoomLogic_OnSelfAudioBeSelected(bool s) {
  Note(std::string("selected ") + (s ? "1" : "0"));
}
void RecordingSessionSink::RoomLogic_OnRoomEvent(int id, int result, void*) {
  Note("event " + std::to_string(id) + " " + std::to_string(result));
}
void RecordingSessionSink::RoomLogic_OnRoomTypeChanged(int o, int n) {
  Note("roomtype " + std::to_string(o) + ">" + std::to_string(n));
}
void RecordingSessionSink::RoomLogic_OnRoomUserUpdate(uint32_t a, uint32_t b, uint32_t c) {
  Note("users " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}
void RecordingSessionSink::RoomLogic_OnIpRedirect(nskyz::av::xp::strutf8 address, uint32_t value,
                                                  uint32_t reserved) {
  Note(std::string("redirect ") + address.c_str() + " " + std::to_string(value) + " " +
       std::to_string(reserved));
}
void RecordingSessionSink::RoomLogic_OnIpRedirectStatus(int error, int status) {
  Note("ipstatus " + std::to_string(error) + " " + std::to_string(status));
}
void RecordingSessionSink::RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) {
  Note("switchstatus " + std::to_string(result) + " " + std::to_string(roomId) + " " +
       std::to_string(roomType));
}
void RecordingSessionSink::AudioLogic_OnDeviceStart(std::string name, int code) {
  Note("devstart " + name + " " + std::to_string(code));
}
void RecordingSessionSink::AudioLogic_OnDeviceStop(std::string name, int code) {
  Note("devstop " + name + " " + std::to_string(code));
}
void RecordingSessionSink::AudioLogic_OnUserSwitch(std::vector<uint64_t> started,
                                                   std::vector<uint64_t> stopped, std::vector<uint64_t>,
                                                   std::vector<uint64_t>) {
  // The third and fourth lists are left out of the line, so a change in them alone does not show
  // in the journal.
  Note("switch +" + Ids(started) + " -" + Ids(stopped));
}
void RecordingSessionSink::AudioLogic_OnDetectAudioDataIssue(uint32_t kind) {
  Note("issue " + std::to_string(kind));
}

// ---- the bridge

SpyBridge::SpyBridge(nskyz::av::PyxoSingletonHelper* holder)
    : CMultiMediaEngine(nskyz::av::xp::strutf16(), holder) {}

int SpyBridge::SetMediaEngineSink(nskyz::av::IMediaEngineSink* sink) {
  journal.Add(sink ? "sink set" : "sink null");
  // A null sink is journaled and passed to the base class, but m_sink keeps the last real one, so
  // Sink() still works after the session has cleared its own.
  if (sink) {
    // The lock covers the assignment only; it is free again when the base class is called, so a
    // call to Sink() from there would not deadlock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_sink = sink;
  }
  return CMultiMediaEngine::SetMediaEngineSink(sink);
}

AVScopePtr<nskyz::av::IMediaEngineSink> SpyBridge::Sink() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sink;
}

// The data stops here and does not reach the base class. Only the sender and length are journaled,
// and the caller gets engineOut, which is 12 until a test stores another value.
int SpyBridge::ReceiveNetData(uint64_t userId, uint32_t, uint32_t, uint8_t*, uint32_t length, int* out) {
  journal.Add("recv " + std::to_string(userId) + " " + std::to_string(length));
  if (out) *out = engineOut.load();
  return 0;
}
void SpyBridge::SetUdtSwitch(uint32_t on) { journal.Add("udt " + std::to_string(on)); }
int SpyBridge::ResetJitterBuffer() {
  journal.Add("reset jitter");
  return 0;
}
void SpyBridge::ReselectAudioDevice(uint8_t direction) {
  journal.Add("reselect " + std::to_string(direction));
}
// Answers 0 without calling the base class, so the journal line is all that a start leaves behind.
int SpyBridge::StartEngineInternal() {
  journal.Add("start internal");
  return 0;
}
int SpyBridge::UnInitAudEngine() {
  journal.Add("uninit");
  return 0;
}
// Fixed values make the table the same on every machine the tests run on.
bool SpyBridge::GetLocalAbilityTable(stMediaEngineAbilityDef* out) {
  out->cpu.clock = 2400;
  out->cpu.family = 6;
  out->cpu.cores = 8;
  out->cpu.l2CacheBytes = 1 << 20;
  out->cpu.brand = "Test CPU";
  return true;
}
void SpyBridge::OnRoomUserNetStateNotify(nskyz::av::bi_array*) { journal.Add("netstate"); }
// Every user gets the same two stamps, 0 until a test stores others. Both pointers must be valid,
// as they are written unconditionally.
void SpyBridge::GetTATimeStamp(uint64_t, uint32_t* a, uint32_t* b) {
  *a = stampA.load();
  *b = stampB.load();
}

bool TestSession::CreateMediaEngine(IMultiMediaEngine** out) {
  // A rig built with withEngine false passes a null holder and ends here, with made and *out
  // untouched.
  if (m_holder == nullptr) return false;
  ++made;
  bridge.Attach(new SpyBridge(m_holder));
  // Two owners need two references: bridge took over the one from new, and this one goes to the
  // caller with the raw pointer.
  bridge->AddRef();
  *out = bridge.get();
  return true;
}

// ---- the rig

SessionRig::SessionRig(bool withEngine) {
  kyz_test::InitSchedTestProcess();
  nskyz::av::SetQosTickSource(qosClock.Source());
  kyz_test::StatEngine::Install(&engine);
  holder = kyz_test::MakeHolder(kyz_test::StatEngine::Entries());
  worker = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  // Enter, quit and hello have answers of their own and other sub-commands get the generic one.
  // All are set before Start, so even the first packet finds its answer.
  server.SetScript(0x109,
                   nskyz::testservice::RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer()));
  server.SetScript(0x11, nskyz::testservice::RoomServer::AnswerQuit(0));
  server.SetScript(0x115, nskyz::testservice::AnswerHello(1));
  server.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric());
  server.Start();
  sink = New<RecordingSessionSink>();
  request = New<RequestRecorder>();
  session.Attach(new TestSession(withEngine ? holder.get() : nullptr));
  // Set before Create, so whatever Create reads from the clock is already on hand-moved time.
  session->SetTickSource(kyz_test::SharedTaskClock().Source());
  session->Create(sink.get());
}

SessionRig::~SessionRig() {
  if (session) {
    // The quit needs an answer, so the room is left while the server and the worker still run.
    if (session->GetRoomState() == EDWKROOM_IN_ROOM) Leave();
    session->CloseAV();
    // Taken before the reset, since afterwards only a weak pointer can tell whether the session
    // still exists without keeping it alive itself.
    AVWeakPtr<CDWKSession> weak = session->GetWeakPtr<CDWKSession>();
    session.reset();
    // The last reference may ride in a call still queued for the main thread or the worker task.
    kyz_test::PollUntil([&] {
      kyz_test::SettleMainAndWorker();
      // Declared inside the poll, so a strong reference gained in one try is dropped before the
      // next; held longer, it would keep the session alive.
      AVScopePtr<CDWKSession> alive;
      return !weak.GetScopePtr(alive);
    });
  }
  kyz_test::SettleMainAndWorker();
  server.Stop();
  worker.reset();
  holder.reset();
  // engine and qosClock are members that die after this body, so the global hooks that refer to
  // them are taken back here.
  kyz_test::StatEngine::Install(nullptr);
  nskyz::av::SetQosTickSource(nskyz::av::TickSource());
}

tagRoomSvrInfo SessionRig::Server(bool tcp) const {
  return Loopback(tcp ? server.TcpPort() : server.UdpPort(), tcp);
}

bool SessionRig::Request(IDWKRoomRequestCallback* callback, int roomType) {
  tagRoomSvrInfo servers[] = {Server()};
  const uint8_t sig[] = {0xAB, 0xCD};
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  return session->Request(0, servers, 1, option.Get(), sig, sizeof sig, callback, roomType);
}

bool SessionRig::Enter(int roomType) {
  session->Open();
  // Counted before the request so that an earlier result is not taken for this one: with 1 line
  // already there, the poll waits for the second.
  const size_t before = request->journal.Lines().size();
  if (!Request(request.get(), roomType)) return false;
  if (!kyz_test::PollUntil([&] { return request->journal.Lines().size() > before; })) return false;
  AVScopePtr<CDWKRoomLogic> logic = Logic();
  // A new journal line may also report a failure, so the logic's state decides.
  return logic && logic->GetRoomState() == EDWKROOM_IN_ROOM;
}

AVScopePtr<CDWKRoomLogic> SessionRig::Logic() {
  CDWKRoomLogic* raw = nullptr;
  AVScopePtr<CDWKRoomLogic> logic;
  // Attach takes over the reference that came with the raw pointer; without a logic the result
  // stays null.
  if (session->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

bool SessionRig::Flush() { return kyz_test::FlushTask(worker->GetTask()); }

bool SessionRig::Leave() {
  // No quit callback is passed, so completion shows only in the proxy going away; false means the
  // poll gave up first.
  session->Close(0, nullptr);
  return kyz_test::PollUntil([&] { return !session->HasRoomLogicProxy(); });
}

size_t SessionRig::CountSubCmd(uint32_t subCmd) {
  size_t n = 0;
  for (const auto& p : server.Received()) n += p.subCmd == subCmd;
  return n;
}

std::vector<nskyz::testservice::RoomPacket> SessionRig::Packets(uint32_t subCmd) {
  std::vector<nskyz::testservice::RoomPacket> out;
  for (auto& p : server.Received()) {
    if (p.subCmd == subCmd) out.push_back(std::move(p));
  }
  return out;
}

uint32_t SessionRig::PushPB(uint32_t subCmd, const std::vector<uint8_t>& body) {
  std::vector<nskyz::testservice::RoomPacket> all = server.Received();
  // The peer is known only from packets already received, so before the first one nothing is
  // pushed and the result is 0.
  if (all.empty()) return 0;
  nskyz::testservice::RoomPBHead head;
  head.subCmd = subCmd;
  head.tinyId = all.back().tinyId;
  head.roomId = kRoomId;
  return server.PushPB(all.back().peer, head, body);
}

int SessionRig::CountLog(const std::string& text) { return CountLines(log.Text(), text); }

std::vector<uint8_t> MediaBody(uint32_t stamp, uint8_t type, uint32_t payload, uint8_t fill) {
  // A payload of 20 gives 26 bytes: the stamp in host byte order at 0 to 3, the type at 4, the
  // flag at 5 and the fill from 6 on.
  std::vector<uint8_t> body(6 + payload, fill);
  std::memcpy(body.data(), &stamp, 4);
  body[4] = type;
  body[5] = 1;
  return body;
}

AVScopePtr<tagStreamPacket> StreamPacket(uint64_t sender, const std::vector<uint8_t>& body, uint32_t seq) {
  AVScopePtr<tagStreamPacket> packet;
  packet.Attach(new tagStreamPacket());
  packet->ddwTinyId = sender;
  packet->dwSeq = seq;
  // An empty vector's data() need not be null, so the empty body is passed explicitly as null with
  // length 0.
  packet->bufBody.assign(body.empty() ? nullptr : body.data(), static_cast<int>(body.size()));
  return packet;
}

}  // namespace sessiontest
