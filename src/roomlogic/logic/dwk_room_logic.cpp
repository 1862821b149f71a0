/*
 * Runs the life of one room: it keeps the room's servers and signature, opens a network processor
 * to one server at a time, gives entering and quitting to a state handler and raises what happens
 * to the room sink. The calls go Create, a move to the requesting state, Request, Quit and then
 * Destroy, which has to come before the object is deleted. Reports from a processor come back
 * through a sink delegate that carries the processor's number, so those of a replaced processor
 * can be told apart. The pointers shared between threads sit under m_lock, the jobs under
 * m_jobLock and the state under m_stateLock; a method takes its own reference under m_lock and
 * makes its calls after letting go.
 */
#include "roomlogic/logic/dwk_room_logic.h"

#include <algorithm>
#include <utility>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/net/xpnet.h"
#include "foundation/singleton/ref_count_object_pool.h"
#include "foundation/sys/xp_rand.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "signalling/base/assert_log.h"
#include "signalling/enter/room_pb_request_handler.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/network/multi_room_network_impl.h"
#include "transport/reporthook/av_report_hook.h"
#include "transport/rudp/udt_recv_interface.h"

using nskyz::av::CScopePtr;
using nskyz::av::MainThreadHelp;

namespace {

// Attach takes over the reference the new record is created with, so the returned pointer is its
// single owner.
nskyz::av::CScopePtr<tagRoomInfo> NewRoomInfo() {
  nskyz::av::CScopePtr<tagRoomInfo> room;
  room.Attach(new tagRoomInfo());
  return room;
}

// The heartbeat counters read the room record's clock, which tests may replace after construction.
uint64_t ReadRoomClock(void* room) { return static_cast<tagRoomInfo*>(room)->NowMs(); }

constexpr uint32_t kCustomRecvBufBytes = 512;
// Spaces the possible first custom-data ids 1000 apart: a random remainder of 0 starts at 1, 3 at
// 3001 and 255 at 255001.
constexpr uint32_t kCustomUuidStep = 1000;

}  // namespace

// The room record has to exist before the body runs, because the heartbeat counters and the member
// manager are both built on a bare pointer to it.
CDWKRoomLogic::CDWKRoomLogic()
    : m_pRoomInfo(NewRoomInfo()),
      m_customDataUuid(static_cast<uint32_t>(xp_rand() % 256) * kCustomUuidStep + 1),
      m_customRecvBuf(kCustomRecvBufBytes) {
  KYZ_LOGE_ROUTINE("CDWKRoomLogic::CDWKRoomLogic");
  // Timers run on the worker task, the same task on which DeleteObject cancels them.
  SetTimerTask(m_task.GetTask());
  // State handlers get this proxy instead of the room logic itself. Destroy and the destructor
  // empty it, after which a handler that is still alive no longer finds a room logic behind it.
  m_pSelfProxy.Attach(new CRoomLogicProxy(this));
  m_pUserInfoSink.Attach(new CDWKUserInfoSink<CDWKRoomLogic>(this));
  m_pMergePacketSink.Attach(new Sc0x23_0x24::CMergePacketSink<CDWKRoomLogic>(this));
  m_pUserNetStateSink.Attach(new Sc0x2D_0x2E::CUserNetStateSink<CDWKRoomLogic>(this));
  m_pServerKickOutSink.Attach(new Sc0x62_0x63::CServerKickOutSink<CDWKRoomLogic>(this));
  m_pHelloInfo.Attach(new CHelloInfo(nskyz::av::TickSource{&ReadRoomClock, m_pRoomInfo.Get()}));
  m_pHelloCallback.Attach(new CHelloCallback<CDWKRoomLogic>(this));
  m_pGameReportCallback.Attach(new CDWKGameReportCallback<CDWKRoomLogic>(this));
  m_pUserInfoMgr.Attach(new CDWKUserInfoMgr(m_pRoomInfo.Get()));
  m_pUserInfoMgr->SetSink(m_pUserInfoSink.get());
}

// Takes both pointers out under the lock and works on them after it, so that stopping the member
// manager's timer does not happen with m_lock held.
CDWKRoomLogic::~CDWKRoomLogic() {
  AVScopePtr<ICoreCsProcessor> processor;
  AVScopePtr<CDWKUserInfoMgr> members;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    processor = std::move(m_pCsProcessor);
    members = std::move(m_pUserInfoMgr);
  }
  if (members) members->KillFetchAllTimer();
  if (processor) KYZ_ASSERT_FAILED();  // Destroy must have run
  // Covers a room logic that goes away in the middle of a quit, before the state came back to
  // none; with no session parked it does nothing.
  UnparkSession();
  m_pSelfProxy->SetObject(nullptr);
  KYZ_LOGE_ROUTINE("CDWKRoomLogic::~CDWKRoomLogic");
}

void CDWKRoomLogic::SetTickSource(nskyz::av::TickSource clock) { m_pRoomInfo->SetTickSource(clock); }

// Deletion has to happen on the worker task, where the timers fire. Called from another thread, it
// queues itself there and returns; the second pass finds itself on the task and goes on. Without a
// task it deletes in place.
void CDWKRoomLogic::DeleteObject() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (task != nullptr && !task->IsCurrentThread()) {
    nskyz::av::CXPTaskBase::PushTask(task,
                                     MakeAsynCall<tag_ac_CDWKRoomLogicDeleteObject>(this, "DeleteObject"));
    return;
  }
  // Timers go first, so that none can fire into a deleted object.
  KillTimer(kAllTimers);
  AVObject::DeleteObject();
}

// Stores what Request needs later and opens no connection. An empty server list, an empty
// signature or one longer than kMaxSignatureBytes is refused before the room id, the servers, the
// session link or the sink is stored.
bool CDWKRoomLogic::Create(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig,
                           uint32_t sigLen, CSessionProxy* session, IDWKRoomSink* sink) {
  KYZ_LOGE_ROUTINE("Create. room id = %d", static_cast<int>(roomId));
  if (!KYZ_CHECK(servers != nullptr && count != 0 && sig != nullptr && sigLen != 0)) return false;
  if (sigLen > kMaxSignatureBytes) {
    KYZ_LOGE("Create refused: signature of %u bytes, at most %u can be framed", sigLen, kMaxSignatureBytes);
    return false;
  }
  if (!KYZ_CHECK(m_pRoomInfo->SetSignature(sig, sigLen))) return false;
  m_pRoomInfo->SetRoomID(roomId);
  AVScopePtr<CSessionProxy> sessionLink(session);
  ICoreSession* raw = nullptr;
  // GetObject hands out a counted reference, which Attach adopts. If the session is already gone,
  // or reports the tiny id 0, the id already in the room record stays.
  if (session != nullptr && session->GetObject(&raw)) {
    AVScopePtr<ICoreSession> held;
    held.Attach(raw);
    const uint64_t self = held->GetSelfTinyId();
    if (self != 0) m_pRoomInfo->SetSelfTinyId(self);
  }
  nskyz::av::CXPLockGuard g(m_lock);
  for (uint32_t i = 0; i < count; ++i) {
    char text[16];
    xpnet_iptostr(servers[i].dwIp, text, sizeof text);
    KYZ_LOGE_ROUTINE(servers[i].bTcp != 0 ? "tcp server %s:%d" : "udp server %s:%d", text,
                     static_cast<int>(servers[i].wPort));
    m_vecServers.push_back(servers[i]);
  }
  // One before the first entry, because CreateCsProcessor steps forward before it picks: its first
  // call uses server 0.
  m_nCurServerIndex = -1;
  m_pSession = std::move(sessionLink);
  m_pRoomSink = sink;
  return true;
}

// Cuts the room logic off from everything around it. From here on the getters return null, so Quit
// is refused, commands fail and processor reports are dropped as not current. The pointers are
// moved into locals under the lock, and the objects are released when the function ends, where a
// destructor that calls back in cannot meet a held lock.
void CDWKRoomLogic::Destroy() {
  AVScopePtr<CDWKUserInfoMgr> members;
  AVScopePtr<IDWKRoomSink> sink;
  AVScopePtr<ICoreCsProcessor> processor;
  std::unique_ptr<tagSpeciUDTParam> udtParam;
  CScopePtr<tagDWKAbilityOption> option;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    members = std::move(m_pUserInfoMgr);
    sink = std::move(m_pRoomSink);
    processor = std::move(m_pCsProcessor);
    udtParam = std::move(m_pUdtParam);
    option = std::move(m_pAbilityOption);
  }
  if (members) {
    members->KillFetchAllTimer();
    // The manager may live on through somebody else's reference, so it must stop reporting to a
    // room logic that is being taken down.
    members->SetSink(nullptr);
  }
  m_pSelfProxy->SetObject(nullptr);
  // Locals are destroyed in reverse order of declaration, so these jobs are released before the
  // processor declared above them, then the sink and last the member manager.
  AVScopePtr<Cs0x12B_0x12C::CCsCmdJob> gameReport;
  AVScopePtr<Cs0x209_0x20A::CCsCmdJob> startSharing;
  AVScopePtr<Cs0x20B_0x20C::CCsCmdJob> stopSharing;
  if (processor) {
    nskyz::av::CXPLockGuard g(m_jobLock);
    gameReport = std::move(m_gameReportJob);
    startSharing = std::move(m_startRoomSharingJob);
    stopSharing = std::move(m_stopRoomSharingJob);
  }
  // Released here, outside the locks.
}

// Returns a counted reference copied under the lock, so the object stays alive for the caller even
// if another thread replaces or destroys it meanwhile. Null once Destroy has run; the three
// getters below work the same way.
AVScopePtr<IDWKRoomSink> CDWKRoomLogic::GetRoomSink() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pRoomSink;
}

AVScopePtr<CRoomStateHandler> CDWKRoomLogic::GetStateHandler() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pStateHandler;
}

AVScopePtr<CDWKUserInfoMgr> CDWKRoomLogic::GetUserInfoMgr() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pUserInfoMgr;
}

AVScopePtr<ICoreCsProcessor> CDWKRoomLogic::GetCsProcessor() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pCsProcessor;
}

// True for the processor in use. While CreateCsProcessor is between two processors the number is
// already the new one but the pointer is still empty, so no report counts as current until the new
// processor is installed.
bool CDWKRoomLogic::IsCurrentProcessor(uint32_t processorId) {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_pCsProcessor && processorId == m_nProcessorId;
}

// On true, `out` holds a reference that the caller must release. The link is copied under the lock
// and resolved after it, so the proxy's own work never runs under m_lock.
bool CDWKRoomLogic::GetSession(ICoreSession** out) {
  if (out == nullptr) return false;
  AVScopePtr<CSessionProxy> session;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    session = m_pSession;
  }
  return session && session->GetObject(out);
}

CScopePtr<tagRoomInfo> CDWKRoomLogic::GetRoomInfo() { return m_pRoomInfo; }

uint32_t CDWKRoomLogic::GetRoomID() { return m_pRoomInfo->GetRoomID(); }
void CDWKRoomLogic::SetRoomID(uint32_t roomId) { m_pRoomInfo->SetRoomID(roomId); }
uint32_t CDWKRoomLogic::GetLocation() { return m_pRoomInfo->GetLocation(); }
void CDWKRoomLogic::SetLocation(uint32_t location) { m_pRoomInfo->SetLocation(location); }
uint8_t CDWKRoomLogic::GetAccType() { return m_pRoomInfo->GetAccType(); }

// Joins the high word and the room id into one 64-bit id and keeps the first non-zero result: high
// word 1 and room 5 give 4294967301. A later SetRoomID does not change an id already kept. A
// result of 0 counts as not yet known and is computed again on the next call.
uint64_t CDWKRoomLogic::GetExSDKRoomId() {
  uint64_t id = m_exSdkRoomId.load();
  if (id != 0) return id;
  // The high word is widened before the shift.
  id = static_cast<uint64_t>(m_pRoomInfo->GetExSDKRoomIdHigh()) << 32 | m_pRoomInfo->GetRoomID();
  // If two threads compute at once, the first to store wins; the failed exchange loads the stored
  // id into `expected`, so both return the same value.
  uint64_t expected = 0;
  if (!m_exSdkRoomId.compare_exchange_strong(expected, id)) return expected;
  return id;
}

// False, with `out` untouched, for a null pointer and before the first processor was created, when
// the index is still -1.
bool CDWKRoomLogic::GetServerInfo(tagRoomSvrInfo* out) {
  nskyz::av::CXPLockGuard g(m_lock);
  if (out == nullptr || m_nCurServerIndex < 0 ||
      static_cast<size_t>(m_nCurServerIndex) >= m_vecServers.size())
    return false;
  *out = m_vecServers[static_cast<size_t>(m_nCurServerIndex)];
  return true;
}

EDWKROOM_STATE CDWKRoomLogic::GetRoomState() {
  nskyz::av::CXPLockGuard g(m_stateLock);
  return m_eRoomState;
}

// Returns the state before the call. Setting the current state again ends here without any side
// effect or event. The lock covers just the swap, so the sink can ask for the state, or set
// another, from inside its callback.
EDWKROOM_STATE CDWKRoomLogic::SetRoomState(EDWKROOM_STATE state) {
  EDWKROOM_STATE old;
  {
    nskyz::av::CXPLockGuard g(m_stateLock);
    old = m_eRoomState;
    if (old == state) return old;
    m_eRoomState = state;
  }
  KYZ_LOGE_ROUTINE("Room State Changed - OldState = %u, NewState = %u", static_cast<unsigned>(old),
                   static_cast<unsigned>(state));
  // The session is parked before the sink hears of the quit and unparked before it hears of its
  // end. A quit for an error or a redirect that has a callback goes straight from in-room to none,
  // so it parks nothing.
  if (state == EDWKROOM_QUITTING) ParkSession();
  if (state == EDWKROOM_IN_ROOM) {
    m_audioSendStat.UpdateStat();
    m_totalSendStat.UpdateStat();
    AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
    if (processor) {
      processor->SetUDTRoomState(EDWKROOM_IN_ROOM);
    } else {
      KYZ_LOGE("SetRoomState_fail: m_pCsProcessor is NULL!");
    }
  }
  if (state == EDWKROOM_NONE && old == EDWKROOM_QUITTING) UnparkSession();
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  if (sink) sink->OnStateChanged(this, old, state);
  return old;
}

// Puts the session into the shared object pool for the length of a quit and remembers which object
// it was. Without a living session or a pool nothing is parked.
void CDWKRoomLogic::ParkSession() {
  AVScopePtr<ICoreSession> session;
  ICoreSession* raw = nullptr;
  if (!GetSession(&raw)) return;
  session.Attach(raw);
  AVScopePtr<nskyz::av::RefCountObjectPool> pool;
  nskyz::av::RefCountObjectPool* rawPool = nullptr;
  if (!nskyz::av::RefCountObjectPool::GetInstance(&rawPool)) return;
  pool.Attach(rawPool);
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // Claiming the slot under the lock makes a repeated call harmless: the second one finds it
    // taken and adds nothing to the pool.
    if (m_pParkedSession != nullptr) return;
    m_pParkedSession = session.get();
  }
  // Done outside the lock; the local reference keeps the session alive until the pool has it.
  pool->AddObject(session.get());
}

// The swap empties the slot in one step, so of two callers at most one removes the session from
// the pool. The bare pointer serves to find the pool entry again.
void CDWKRoomLogic::UnparkSession() {
  AVObject* parked = nullptr;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    std::swap(parked, m_pParkedSession);
  }
  if (parked == nullptr) return;
  nskyz::av::RefCountObjectPool* rawPool = nullptr;
  if (!nskyz::av::RefCountObjectPool::GetInstance(&rawPool)) return;
  AVScopePtr<nskyz::av::RefCountObjectPool> pool;
  pool.Attach(rawPool);
  pool->RemoveObject(parked);
}

// Null clears the handler. `old` is declared before the guard and therefore destroyed after it,
// which keeps the handler's destructor out of the lock.
void CDWKRoomLogic::SetStateHandler(CRoomStateHandler* handler) {
  AVScopePtr<CRoomStateHandler> old;
  nskyz::av::CXPLockGuard g(m_lock);
  old = std::move(m_pStateHandler);  // released after the lock
  m_pStateHandler = handler;
}

// Moves on to the next server in the list and builds a processor for it. With two servers the
// first call uses index 0, the second index 1, and the third returns false and leaves the current
// processor in place. If creation itself fails, the old processor is already gone and the index
// has advanced, so the next call tries the server after it.
bool CDWKRoomLogic::CreateCsProcessor(bool afterTimeOut, IDWKCsProcessor** out) {
  AVScopePtr<ICoreCsProcessor> old;
  tagRoomSvrInfo server;
  uint32_t processorId = 0;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    const int32_t next = m_nCurServerIndex + 1;
    // The check for less than -1 keeps `next` from being negative, which the cast to size_t would
    // turn into a huge index.
    if (m_nCurServerIndex < -1 || static_cast<size_t>(next) >= m_vecServers.size()) return false;
    old = std::move(m_pCsProcessor);
    m_nCurServerIndex = next;
    processorId = ++m_nProcessorId;
    server = m_vecServers[static_cast<size_t>(next)];
  }
  // Lets go of the old processor outside the lock and before the new one is built.
  old.reset();
  CRoomLogicHooks::InterfaceTrace(server.dwIp, afterTimeOut);
  AVScopePtr<CsSinkDelegate> delegate;
  delegate.Attach(new CsSinkDelegate(this, processorId));
  ICoreCsProcessor* raw = nullptr;
  // The delegate gets the number drawn above, which is how IsCurrentProcessor recognises this
  // processor's reports.
  if (!ICoreCsProcessor::CreateInstance(m_pRoomInfo.Get(), &server, delegate.get(), &raw)) return false;
  AVScopePtr<ICoreCsProcessor> processor;
  processor.Attach(raw);
  std::unique_ptr<tagSpeciUDTParam> udtParam;
  AVScopePtr<CDWKUserInfoMgr> members;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    m_pCsProcessor = processor;
    members = m_pUserInfoMgr;
    // A copy, because SetUDTParam takes m_lock itself and Destroy may take the stored block away
    // in the meantime.
    if (m_pUdtParam) udtParam = std::make_unique<tagSpeciUDTParam>(*m_pUdtParam);
  }
  // The member manager and the jobs still point at the old processor and have to be moved over, or
  // their next command would go to it.
  if (members) members->SetCsProcessor(processor.get());
  RelinkJobs(processor.get());
  // Gives the new processor the reliable-UDP setting received earlier; with none stored the
  // pointer is null and the call changes nothing.
  SetUDTParam(udtParam.get());
  if (out != nullptr) {
    // The caller gets a reference of its own and must release it.
    processor->AddRef();
    *out = processor.get();
  }
  return true;
}

void CDWKRoomLogic::RelinkJobs(ICoreCsProcessor* processor) {
  nskyz::av::CXPLockGuard g(m_jobLock);
  // A generic lambda, since each slot has its own job type; empty slots are skipped.
  auto relink = [processor](auto& slot) {
    if (slot) slot->SetCsProcessor(processor);
  };
  relink(m_changeAbilityJob);
  relink(m_reportMicStatusJob);
  relink(m_gameAudioModeJob);
  relink(m_gameReportJob);
  relink(m_changeRoomTypeJob);
  relink(m_changeBlackListJob);
  relink(m_changeTeamIdJob);
  for (auto& job : m_c2cJobs) relink(job.second);
  relink(m_mergePacketPushHandler);
  relink(m_userNetStatePushHandler);
  relink(m_serverKickOutPushHandler);
}

// Starts entering the room on the next server. The caller must have set the requesting state and
// given a sink in Create, otherwise the call fails before a processor is made. True means that the
// request has started; its outcome comes through `callback`.
bool CDWKRoomLogic::Request(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback, int scene,
                            int roomType) {
  nskyz::av::AVReportHook::SetConnectInfo(kConnectEnterErrorCode, kEnterRequestStarted);
  if (GetStateHandler()) KYZ_ASSERT_FAILED();
  if (!KYZ_CHECK(GetRoomState() == EDWKROOM_REQUESTING && GetRoomSink())) return false;
  if (!KYZ_CHECK(CreateCsProcessor(false, nullptr))) return false;
  AVScopePtr<CRoomPBRequestHandler> handler;
  handler.Attach(new CRoomPBRequestHandler());
  nskyz::av::multi::room::NetworkImpl::ResetConnRes();
  {
    nskyz::av::CXPLockGuard g(m_lock);
    m_pAbilityOption = option;
  }
  handler->SetRoomLogic(m_pSelfProxy.get());
  handler->SetCsProcessor(GetCsProcessor().get());
  // Installed before the request starts, because connection changes are passed to whichever
  // handler is set here; one that arrived during the start would otherwise miss it.
  SetStateHandler(handler.get());
  if (handler->Request(m_pRoomInfo.Get(), option, callback, scene, static_cast<long>(m_nTeamId.load()),
                       m_nGameAudioMode.load(), roomType)) {
    KYZ_LOGE_ROUTINE("Request Start");
    return true;
  }
  KYZ_LOGE("Request Error");
  // A request that did not start must not leave its handler behind to receive later connection
  // changes.
  SetStateHandler(nullptr);
  return KYZ_ASSERT_FAILED();
}

// Leaves the room. The packet counters are cleared first, even when the call is then refused
// because the room logic is not in a room or has no sink.
bool CDWKRoomLogic::Quit(QUIT_REASON reason, IDWKRoomQuitCallback* callback) {
  m_sendAudPkgCnt.store(0);
  m_sendVidPkgCnt.store(0);
  m_sendSubVidPkgCnt.store(0);
  {
    nskyz::av::CXPLockGuard g(m_pkgStatLock);
    m_pkgStatistics.clear();
  }
  if (GetRoomState() != EDWKROOM_IN_ROOM || !GetRoomSink()) return false;
  // An error is reported to the callback as a timeout, a redirect as a failure. On the main thread
  // the callback runs before the state becomes none; from another thread it is queued, so the
  // state may have changed by then. Without a callback these two reasons take the ordinary path
  // with a quit command.
  if ((reason == QUIT_REASON_ERROR || reason == QUIT_REASON_REDIRECT) && callback != nullptr) {
    // Left locally: no quit command.
    Quit_AsynCallback(this, callback, reason == QUIT_REASON_ERROR ? EDWKCALLBACK_TIMEOUT : EDWKCALLBACK_FAIL,
                      nullptr);
    SetRoomState(EDWKROOM_NONE);
    return true;
  }
  AVScopePtr<CRoomQuitHandler> handler;
  handler.Attach(new CRoomQuitHandler());
  handler->SetRoomLogic(m_pSelfProxy.get());
  handler->SetCsProcessor(GetCsProcessor().get());
  SetStateHandler(handler.get());
  if (handler->Quit(m_pRoomInfo.Get(), reason, callback)) {
    KYZ_LOGE_ROUTINE("Quit Start(dwRoomID=%u)", GetRoomID());
    return true;
  }
  KYZ_LOGE("Quit Error");
  SetStateHandler(nullptr);
  return KYZ_ASSERT_FAILED();
}

// Brings the outcome of entering to the main thread: called there, the callback runs before this
// returns, from another thread it runs later.
void CDWKRoomLogic::Request_AsynCallback(AVObject* sender, IDWKRoomRequestCallback* callback,
                                         EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                                         uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) {
  // Holds the reply by reference, so that it outlives the caller when the call is queued.
  CScopePtr<tagCsCmdDataReply> held(reply);
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (main->IsMainThread()) {
    Request_OnMain(sender, callback, result, held, roomId, newRoom, exSdkRoomId, roomType);
    return;
  }
  main->PushTask(MakeAsynCall<tag_ac_CDWKRoomLogicRequest_OnMain>(
      this, "Request_AsynCallback", sender, callback, result, held, roomId, newRoom, exSdkRoomId, roomType));
}

void CDWKRoomLogic::Request_OnMain(AVObject*, IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                                   CScopePtr<tagCsCmdDataReply> reply, uint32_t roomId, bool newRoom,
                                   uint32_t exSdkRoomId, int roomType) {
  KYZ_LOGE_ROUTINE("Request_AsynCallback dwRoomType=%d", roomType);
  // The callback receives itself as first argument; the sender is not passed on.
  if (callback != nullptr)
    callback->OnCallback(callback, result, reply.Get(), roomId, newRoom, exSdkRoomId, roomType);
}

// The quit counterpart of Request_AsynCallback, with the same rule: direct on the main thread,
// queued from elsewhere, the reply held until then.
void CDWKRoomLogic::Quit_AsynCallback(AVObject* sender, IDWKRoomQuitCallback* callback,
                                      EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  CScopePtr<tagCsCmdDataReply> held(reply);
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (main->IsMainThread()) {
    Quit_OnMain(sender, callback, result, held);
    return;
  }
  main->PushTask(MakeAsynCall<tag_ac_CDWKRoomLogicQuit_OnMain>(this, "Quit_AsynCallback", sender, callback,
                                                               result, held));
}

void CDWKRoomLogic::Quit_OnMain(AVObject*, IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                                CScopePtr<tagCsCmdDataReply> reply) {
  if (callback != nullptr) callback->OnCallback(callback, result, reply.Get());
}

// Sends with the generic codec. The codec belongs to the processor once the send is accepted;
// after a refusal it is still owned here and has to be deleted.
bool CDWKRoomLogic::SendCsCmd(tagCsCmdDataSend* send, IDWKCsCmdCallback* callback) {
  auto* codec = new Cs0xXX_0xXX::CCmdCodec();
  if (InternalSendCsCmd(send, codec, true, callback)) return true;
  delete codec;
  return false;
}

// On false the codec stays with the caller, also when there is no processor to send through.
bool CDWKRoomLogic::InternalSendCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                                      bool safeCallback, IDWKCsCmdCallback* callback) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!KYZ_CHECK(processor)) return false;
  return processor->SendCsCmd(send, codec, safeCallback, callback);
}

bool CDWKRoomLogic::SendCsCmd_RemoveCallback(IDWKCsCmdCallback* callback) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!KYZ_CHECK(processor)) return false;
  return processor->RemoveCsCmdCallback(callback);
}

bool CDWKRoomLogic::SendUdtCmd(tagCsCmdDataSend* send, IDWKCsCmdCallback* callback) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!processor) return false;
  return processor->SendUDTCsCmd(send, nullptr, true, callback);
}

// Asks for lost packets of one member to be sent again, one record per sequence number. Numbers
// beyond kMaxArqRecords are dropped, and `flag` keeps its low 8 bits, so 0x102 becomes 2. Null
// `seqs` is accepted with a count of 0. The result is true even when no processor took the
// request.
bool CDWKRoomLogic::ARQRequest(uint64_t tinyId, uint32_t flag, const uint32_t* seqs, uint32_t count) {
  if (!KYZ_CHECK(seqs != nullptr || count == 0)) return false;
  const uint32_t n = std::min(count, kMaxArqRecords);
  std::vector<tagLossReqInfo> records(n, tagLossReqInfo{});
  for (uint32_t i = 0; i < n; ++i) {
    records[i].llAccount = tinyId;
    records[i].bySubType = static_cast<uint8_t>(flag);
    records[i].dwSenerSeq = seqs[i];
  }
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  // The processor's reliable-UDP event entry.
  auto* events = dynamic_cast<IUDTRecvEventCallBack*>(processor.get());
  // The cast also gives null when there is no processor. The length passed is the number of
  // records, not of bytes.
  if (events != nullptr)
    events->UdtRecvHandleEvent(kUDTRecvEventLossRequest, reinterpret_cast<uint8_t*>(records.data()), n, 1, 1);
  return true;
}

// Without a processor nothing changes, not even the send flag.
void CDWKRoomLogic::SwitchUdt(bool open) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!processor) return;
  m_bUdtSendEnabled.store(open ? 1 : 0);
  processor->CanStartUDT(open);
  processor->EnableUDTSend(open);
}

// Stores the parameters and applies them at once: a dwFlag of 1 or more opens reliable UDP, 0
// closes it. They are kept even when there is no processor yet, and CreateCsProcessor applies them
// to each one it makes. Null leaves the stored setting alone and counts as success.
bool CDWKRoomLogic::SetUDTParam(tagSpeciUDTParam* param) {
  if (param == nullptr) return true;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    if (!m_pUdtParam) m_pUdtParam = std::make_unique<tagSpeciUDTParam>();
    *m_pUdtParam = *param;
  }
  const bool open = param->dwFlag >= 1;
  KYZ_LOGE_ROUTINE(open ? "qos_udt webconfig enable , open udt..."
                        : "qos_udt webconfig enable , close udt...");
  SwitchUdt(open);
  return true;
}

// Copies the stored parameters into the option of an enter request. False, with the option
// untouched, when none were ever stored.
bool CDWKRoomLogic::FillUDTLimit(tagDWKAbilityOption* option) {
  if (option == nullptr) return false;
  tagSpeciUDTParam copy;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    if (!m_pUdtParam) return false;
    copy = *m_pUdtParam;
  }
  // Set in the copy alone; the stored parameters keep their own value.
  copy.dwSwitch = 1;
  if (!option->speciParam.pUDTParam) option->speciParam.pUDTParam = std::make_unique<tagSpeciUDTParam>();
  *option->speciParam.pUDTParam = copy;
  KYZ_LOGE_ROUTINE(
      "FillUDTSpeciLimit Sendq:%d MinResend:%d MaxResend:%d Rtt:%d Reget1:%d Reget2:%d Timeout:%d Recvq:%d "
      "Flag:%d ResendCnt:%d TimerResendCnt:%d",
      copy.dwSendq, copy.dwMinResend, copy.dwMaxResend, copy.dwRtt, copy.dwReget1, copy.dwReget2,
      copy.dwTimeout, copy.dwRecvq, copy.dwFlag, copy.dwResendCnt, copy.dwTimerResendCnt);
  return true;
}

// One direction is enough: receiving or sending over reliable UDP counts as enabled.
bool CDWKRoomLogic::IsEnableUDT() {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!processor) return false;
  return processor->IsUDTRecv() || processor->IsUDTSend();
}

void CDWKRoomLogic::CsSink_OnCsStateChanged(uint32_t processorId, EDWKCS_STATE oldState,
                                            EDWKCS_STATE newState) {
  KYZ_LOGE_ROUTINE("CDWKRoomLogic::CsSink_OnCsStateChanged - OldState = %u, NewState = %u",
                   static_cast<unsigned>(oldState), static_cast<unsigned>(newState));
  // A processor that was replaced may still report its closing; passed on, that would look like
  // the loss of the new connection.
  if (!IsCurrentProcessor(processorId)) return;
  // The handler hears of the change before the state is read below, so a state it sets during this
  // call already counts for the break-up check.
  AVScopePtr<CRoomStateHandler> handler = GetStateHandler();
  if (handler) handler->OnCsStateChanged(oldState, newState);
  // A break-up is a connection lost in the room. Not while entering or quitting: a close that ends
  // the enter or the quit request may have moved the room logic on (on the main thread) before its
  // report arrives here.
  if (oldState == EDWKCS_STATE_CONNECTED && newState == EDWKCS_STATE_CLOSED &&
      GetRoomState() == EDWKROOM_IN_ROOM) {
    m_pRoomInfo->ClearDecodeStall();
    AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
    if (sink) sink->OnConnectBreakup(this);
  }
}

// Passes the event straight up. No processor number comes with it, so unlike a state change it is
// not checked against the current processor; after Destroy there is no sink and it is dropped.
void CDWKRoomLogic::CsSink_OnRoomEvent(int eventId, int result, void* data) {
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  if (sink) sink->OnRoomEvent(this, eventId, result, data);
}
