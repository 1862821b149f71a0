/*
 * Brings one member into a room through the room logic proxy and shows a test what that member
 * receives. Enter takes the proxy from creation to the in-room state; the sink journals state,
 * join and QoS notices and passes QoS pushes and stream packets to replaceable hooks. The
 * destructor undoes this in order, then polls until the proxy and the room logics it noted are
 * gone.
 */
#include "session/support/room_member.h"

#include <arpa/inet.h>

#include <atomic>

#include "roomlogic/logic/dwk_room_logic.h"
#include "signalling/records/dwk_user_info.h"
#include "signalling/records/room_svr_info.h"
#include "support/sched_test_support.h"
#include "transport/binary/bi_object.h"

namespace kyz_test {

MemberSession::MemberSession(uint64_t tinyId) : m_uTinyId(tinyId) { m_proxy.Attach(new CSessionProxy(this)); }

// The proxy is reference counted and may outlive this session, so its raw pointer back is cleared
// here.
MemberSession::~MemberSession() { m_proxy->SetObject(nullptr); }

void MemberSession::SetAudioLogic(IDWKAudioLogic* logic) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_pAudioLogic = logic;
}

bool MemberSession::QueryAudioLogic(IDWKAudioLogic** out) {
  std::lock_guard<std::mutex> hold(m_oLock);
  if (out == nullptr || !m_pAudioLogic) return false;
  // The reference is added under the lock, so SetAudioLogic(nullptr) on another thread cannot free
  // the object between the check and the hand-over. The caller must release it; on failure out is
  // left untouched.
  m_pAudioLogic->AddRef();
  *out = m_pAudioLogic.get();
  return true;
}

void MemberRoomSink::SetStreamHook(StreamHook hook) {
  // OnRecvStream calls the hook under this same lock, so setting null returns only when no call is
  // running, and what the hook captured can then be destroyed. A hook must not replace itself, as
  // that would deadlock.
  std::lock_guard<std::mutex> hold(m_oStreamLock);
  m_fnStream = std::move(hook);
}

void MemberRoomSink::SetQosHook(QosHook hook) {
  std::lock_guard<std::mutex> hold(m_oQosLock);
  m_fnQos = std::move(hook);
}

void MemberRoomSink::OnStateChanged(AVObject*, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) {
  journal.Add("state " + std::to_string(oldState) + ">" + std::to_string(newState));
}

void MemberRoomSink::OnUserJoin(AVObject*, nskyz::av::bi_array* users) {
  std::string ids;
  for (int i = 0; users != nullptr && i < users->get_size(); ++i) {
    nskyz::av::bi_object* o = nullptr;
    users->get_object1(i, o);  // with a reference
    const auto* user = dynamic_cast<const tagDWKUserInfo*>(o);
    // Users 7 and 9 in one notice give "join 7,9". A null entry or one of another type shows as
    // "?", and a null array leaves the list empty.
    ids += (ids.empty() ? "" : ",") + (user == nullptr ? std::string("?") : std::to_string(user->u64Uin));
    if (o != nullptr) o->Release();
  }
  journal.Add("join " + ids);
}

void MemberRoomSink::OnRecvQosPush(AVObject*, tagAudioControl* audio, tagVideoControl*, tagNetControl*) {
  {
    std::lock_guard<std::mutex> hold(m_oQosLock);
    if (m_fnQos && audio != nullptr) m_fnQos(audio);
  }
  journal.Add(audio != nullptr ? "qos audio" : "qos -");
}

void MemberRoomSink::OnRecvStream(AVObject*, tagStreamPacket* packet, int* audioDelay) {
  std::lock_guard<std::mutex> hold(m_oStreamLock);
  if (m_fnStream && packet != nullptr) m_fnStream(packet, audioDelay);
}

// Journals nothing: the member only waits for the outcome and reads the room state.
class RoomMember::Request : public IDWKRoomRequestCallback {
 public:
  void OnCallback(IDWKRoomRequestCallback*, EDWKCALLBACK_RESULT, tagCsCmdDataReply*, uint32_t, bool, uint32_t,
                  int) override {
    done.store(true);
  }
  std::atomic<bool> done{false};

 protected:
  ~Request() override = default;
};

RoomMember::RoomMember(uint64_t id) : tinyId(id) {
  InitSchedTestProcess();
  worker = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  session.Attach(new MemberSession(id));
  sink.Attach(new MemberRoomSink());
  proxy.Attach(new CDWKRoomLogicProxy());
  proxy->SetTickSource(SharedTaskClock().Source());
  m_pRequest.Attach(new Request());
}

RoomMember::~RoomMember() {
  sink->SetStreamHook(nullptr);
  sink->SetQosHook(nullptr);
  CDWKRoomLogic* origin = nullptr;
  if (proxy->GetOrginRoomLogic(&origin)) {
    // Only a weak pointer is kept, and the reference obtained here is released at once; holding it
    // would keep the room logic alive and the wait below could not succeed.
    m_vSeen.push_back(origin->GetWeakPtr<CDWKRoomLogic>());
    origin->Release();
  }
  proxy->Destroy();
  // Taken while proxy still holds its reference, since the object may be gone after the reset.
  AVWeakPtr<CDWKRoomLogicProxy> weak = proxy->GetWeakPtr<CDWKRoomLogicProxy>();
  proxy.reset();
  // The last references may be held by completions still queued for the main thread.
  PollUntil([&] {
    AVScopePtr<CDWKRoomLogicProxy> p;
    // Getting a strong pointer means the object is still alive, so the poll goes on. The temporary
    // references end with each pass and do not prolong its life.
    if (weak.GetScopePtr(p)) return false;
    for (AVWeakPtr<CDWKRoomLogic>& w : m_vSeen) {
      AVScopePtr<CDWKRoomLogic> l;
      if (w.GetScopePtr(l)) return false;
    }
    return true;
  });
  PollAll();
  session->SetAudioLogic(nullptr);
}

AVScopePtr<CDWKRoomLogic> RoomMember::Current() {
  CDWKRoomLogic* raw = nullptr;
  AVScopePtr<CDWKRoomLogic> logic;
  // Attach takes over the reference GetRoomLogic gave; without a room logic the result is an empty
  // pointer.
  if (proxy->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

// Stops at the first step that fails and returns false, leaving the earlier steps in place for the
// destructor to clean up.
bool RoomMember::Enter(uint16_t tcpPort, tagDWKAbilityOption* option) {
  tagRoomSvrInfo server;
  // The address is stored in network byte order, while the port is passed on as given.
  server.dwIp = htonl(INADDR_LOOPBACK);
  server.wPort = tcpPort;
  server.bTcp = 1;
  const uint8_t sig[] = {0xAB, 0xCD};
  if (!proxy->Create(kMemberRoomId, &server, 1, sig, sizeof sig, session->Proxy(), sink.get())) return false;
  AVScopePtr<Request> saved;
  saved.Attach(new Request());  // whatever it hears is not the enter's outcome
  if (!proxy->SaveDWKAbilityOption(option, saved.get())) return false;
  AVScopePtr<CDWKRoomLogic> logic = Current();
  if (!logic) return false;
  // Noted so that the destructor also waits for this room logic, even if the proxy no longer
  // returns it by then.
  m_vSeen.push_back(logic->GetWeakPtr<CDWKRoomLogic>());
  // Set before the request goes out; set afterwards, it could overwrite the state a quick answer
  // had already produced.
  logic->SetRoomState(EDWKROOM_REQUESTING);
  if (!logic->Request(option, m_pRequest.get(), 0, 1)) return false;
  if (!PollUntil([&] { return m_pRequest->done.load(); })) return false;
  // The callback marks any outcome as done, so success is read from the room state, and the timer
  // must be accepted too.
  return logic->GetRoomState() == EDWKROOM_IN_ROOM && logic->SetFetchAllUserInfoTimer(600000, 0);
}

bool RoomMember::Flush() { return FlushTask(worker->GetTask()); }

}  // namespace kyz_test
