#include "roomlogic/support/room_logic_rig.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/framing/sc_push_packet.h"
#include "signalling/records/dwk_user_info.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"

namespace rltest {

namespace {

std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

// "self,11,12": the members' tiny ids in array order, the local user as "self".
std::string Ids(nskyz::av::bi_array* users) {
  std::string text;
  for (int i = 0; users != nullptr && i < users->get_size(); ++i) {
    nskyz::av::bi_object* o = nullptr;
    users->get_object1(i, o);  // with a reference
    const auto* u = static_cast<const tagDWKUserInfo*>(o);
    if (!text.empty()) text += ",";
    text += u == nullptr ? "?" : u->u64Uin == kSelfTinyId ? "self" : std::to_string(u->u64Uin);
    if (o != nullptr) o->Release();
  }
  return text;
}

}  // namespace

FakeSession::FakeSession(uint64_t selfTinyId) : m_selfTinyId(selfTinyId) {
  m_proxy.Attach(new CSessionProxy(this));
}

FakeSession::~FakeSession() { m_proxy->SetObject(nullptr); }

bool FakeSession::QueryAudioLogic(IDWKAudioLogic**) { return false; }

uint32_t FakeSession::GetTarnRoleTypeFromRoomType(int type, uint8_t flag) {
  journal.Add("role " + std::to_string(type) + " " + std::to_string(flag));
  return static_cast<uint32_t>(type + 100);
}

bool FakeSession::FillAbilityOption(tagDWKAbilityOption*) { return true; }

bool FakeSession::SetallUserNum(uint32_t count) { return m_counts[0].exchange(count) != count; }
bool FakeSession::SetaccUserNum(uint32_t count) { return m_counts[1].exchange(count) != count; }
bool FakeSession::SetproxyUserNum(uint32_t count) { return m_counts[2].exchange(count) != count; }

void RecordingRoomSink::OnStateChanged(AVObject*, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) {
  journal.Add("state " + std::to_string(oldState) + ">" + std::to_string(newState));
}

void RecordingRoomSink::OnUserDelete(AVObject*, nskyz::av::bi_array* users) {
  journal.Add("delete " + Ids(users));
}
void RecordingRoomSink::OnUserInfoUpdate(AVObject*, nskyz::av::bi_array* users) {
  journal.Add("update " + Ids(users));
}
void RecordingRoomSink::OnUserJoin(AVObject*, nskyz::av::bi_array* users) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_joinThread = std::this_thread::get_id();
  }
  journal.Add("join " + Ids(users));
}
void RecordingRoomSink::OnUserPosChanged(AVObject*, nskyz::av::bi_array* users) {
  journal.Add(users == nullptr ? "pos null" : "pos " + Ids(users));
}

void RecordingRoomSink::OnChangeAbilityOption(AVObject*, tagDWKAbilityOption*) { journal.Add("ability"); }

void RecordingRoomSink::OnRecvQosPush(AVObject*, tagAudioControl* audio, tagVideoControl* video,
                                      tagNetControl* net) {
  journal.Add(std::string("qos ") + (audio ? "audio" : "-") + " " + (video ? "video" : "-") + " " +
              (net ? "net" : "-"));
}

void RecordingRoomSink::OnUserNetStateNotify(AVObject*, nskyz::av::bi_array* states) {
  journal.Add("netstate " + std::to_string(states != nullptr ? states->get_size() : -1));
}

void RecordingRoomSink::OnRecvOtherScPush(AVObject*, tagScPushPacketRecv* push) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", push->wSubCmd);
  journal.Add(std::string("other ") + text + " " + Hex(push->ddwTinyId));
}

void RecordingRoomSink::OnServerRefused(AVObject*, uint16_t subCmd, EDWKCSRET_CODE code) {
  char text[48];
  snprintf(text, sizeof text, "refused 0x%X %d", subCmd, static_cast<int>(code));
  journal.Add(text);
}

void RecordingRoomSink::OnConnectBreakup(AVObject*) { journal.Add("breakup"); }

void RecordingRoomSink::OnServerKickOut(AVObject*, uint8_t clientType) {
  journal.Add("kickout " + std::to_string(clientType));
}

void RecordingRoomSink::OnRecvIpRedirectScPush(AVObject*, const nskyz::av::xp::strutf8& address,
                                               uint32_t value, uint32_t) {
  journal.Add("redirect " + std::string(address.c_str()) + " " + std::to_string(value));
}

void RecordingRoomSink::OnRoomEvent(AVObject*, int eventId, int, void* data) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_eventThread = std::this_thread::get_id();
    if (eventId == 405 && data != nullptr) m_c2c = *static_cast<nskyz::av::KYZ_C2CDATA*>(data);
  }
  journal.Add("event " + std::to_string(eventId));
}

std::thread::id RecordingRoomSink::EventThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_eventThread;
}

std::thread::id RecordingRoomSink::JoinThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_joinThread;
}

nskyz::av::KYZ_C2CDATA RecordingRoomSink::LastC2CData() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_c2c;
}

void RequestRecorder::OnCallback(IDWKRoomRequestCallback*, EDWKCALLBACK_RESULT result,
                                 tagCsCmdDataReply* reply, uint32_t roomId, bool, uint32_t, int roomType) {
  const std::string ret = reply == nullptr ? "none" : std::to_string(static_cast<int>(reply->dwResult));
  journal.Add("result " + std::to_string(result) + " ret " + ret + " room " + std::to_string(roomId) +
              " type " + std::to_string(roomType));
}

void QuitRecorder::OnCallback(IDWKRoomQuitCallback*, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  journal.Add("result " + std::to_string(result) + " reply " + (reply == nullptr ? "none" : "some"));
}

tagRoomSvrInfo Loopback(uint16_t port, bool tcp) {
  tagRoomSvrInfo s;
  s.dwIp = htonl(INADDR_LOOPBACK);
  s.wPort = port;
  s.bTcp = tcp ? 1 : 0;
  return s;
}

tagRoomSvrInfo RefusingServer() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) close(fd);
  return Loopback(port);
}

RoomLogicRig::RoomLogicRig() {
  kyz_test::InitSchedTestProcess();
  session.Attach(new FakeSession());
  sink = New<RecordingRoomSink>();
  request = New<RequestRecorder>();
  logic.Attach(new CDWKRoomLogic());
  logic->SetTickSource(kyz_test::SharedTaskClock().Source());
}

RoomLogicRig::~RoomLogicRig() {
  AVWeakPtr<CDWKRoomLogic> weak = logic->GetWeakPtr<CDWKRoomLogic>();
  logic->Destroy();
  logic.reset();
  // The last reference may be held by a completion still queued for the main thread.
  PollUntil([&] {
    AVScopePtr<CDWKRoomLogic> alive;
    return !weak.GetScopePtr(alive);
  });
  kyz_test::PollAll();
  server.Stop();
}

bool RoomLogicRig::Create(std::vector<tagRoomSvrInfo> servers) {
  const uint8_t sig[] = {0xAB, 0xCD};
  return logic->Create(kRoomId, servers.data(), static_cast<uint32_t>(servers.size()), sig, sizeof sig,
                       session->Proxy(), sink.get());
}

bool RoomLogicRig::CreateWithServer() {
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  answer.exSdkRoomId = 5;
  server.SetScript(0x109, nskyz::testservice::RoomServer::AnswerEnter(answer));
  server.SetScript(0x11, nskyz::testservice::RoomServer::AnswerQuit(0));
  server.SetScript(0x0D, nskyz::testservice::RoomServer::AnswerGeneric());
  if (!server.Start()) return false;
  return Create({Loopback(server.TcpPort())});
}

bool RoomLogicRig::Enter(int roomType) {
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  const size_t before = request->journal.Lines().size();
  logic->SetRoomState(EDWKROOM_REQUESTING);
  if (!logic->Request(option.Get(), request.get(), 0, roomType)) return false;
  if (!PollUntil([&] { return request->journal.Lines().size() > before; })) return false;
  if (logic->GetRoomState() != EDWKROOM_IN_ROOM) return false;
  peer = Peer();
  return true;
}

bool RoomLogicRig::PollUntil(const std::function<bool()>& pred) { return kyz_test::PollUntil(pred); }

bool RoomLogicRig::WaitForSubCmd(uint32_t subCmd, size_t count) {
  // Polling: some sends wait for a connection report carried to the main thread.
  return PollUntil([&] { return CountSubCmd(subCmd) >= count; });
}

size_t RoomLogicRig::CountSubCmd(uint32_t subCmd) {
  size_t n = 0;
  for (const auto& p : server.Received()) n += p.subCmd == subCmd;
  return n;
}

nskyz::testservice::RoomPacket RoomLogicRig::LastOf(uint32_t subCmd) {
  nskyz::testservice::RoomPacket last;
  for (const auto& p : server.Received()) {
    if (p.subCmd == subCmd) last = p;
  }
  return last;
}

int RoomLogicRig::Peer() {
  if (!server.WaitForPeerEvent(nskyz::testservice::RoomPeerEventKind::kConnected)) return 0;
  int last = 0;
  for (const auto& e : server.PeerEvents()) {
    if (e.kind == nskyz::testservice::RoomPeerEventKind::kConnected) last = e.peer;
  }
  return last;
}

void RoomLogicRig::Advance(uint64_t ms) { kyz_test::SharedTaskClock().Advance(ms); }

int RoomLogicRig::CountLog(const std::string& text) {
  std::stringstream all(log.Text());
  int n = 0;
  for (std::string line; std::getline(all, line);) n += line.find(text) != std::string::npos;
  return n;
}

namespace {

class RoundTripCallback : public IDWKCsCmdCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT, tagCsCmdDataSend*, tagCsCmdDataReply*) override { done.store(true); }
  std::atomic<bool> done{false};
};

}  // namespace

bool RoomLogicRig::Settle() {
  for (int i = 0; i < 2; ++i) {
    nskyz::av::CScopePtr<tagCsCmdDataSend> send;
    send.Attach(new tagCsCmdDataSend());
    send->wSubCmd = 0x0D;
    send->wReplySubCmd = 0x0E;
    auto callback = New<RoundTripCallback>();
    if (!logic->SendCsCmd(send.Get(), callback.get())) return false;
    if (!PollUntil([&] { return callback->done.load(); })) return false;
  }
  return true;
}

uint32_t RoomLogicRig::Push(uint16_t subCmd, const std::vector<uint8_t>& body) {
  return server.Push(peer, subCmd, kSelfTinyId, kRoomId, body);
}

uint32_t RoomLogicRig::PushPB(uint32_t subCmd, const std::vector<uint8_t>& body) {
  nskyz::testservice::RoomPBHead head;
  head.subCmd = subCmd;
  head.tinyId = kSelfTinyId;
  head.roomId = kRoomId;
  return server.PushPB(peer, head, body);
}

size_t RoomLogicRig::AcksOf(uint32_t seq) {
  size_t n = 0;
  for (const auto& p : server.Received()) {
    n += (p.kind == nskyz::testservice::RoomPacketKind::kPushAck ||
          p.kind == nskyz::testservice::RoomPacketKind::kPBPushAck) &&
         p.seq == seq;
  }
  return n;
}

}  // namespace rltest
