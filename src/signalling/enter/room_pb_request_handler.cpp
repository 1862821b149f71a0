/*
 * Carries one enter request through one or more server attempts and reports at most one outcome to
 * the caller. Request sends at once on a connected processor or connects first, and then the
 * connection reports lead to SendAttempt. A reply, a lost connection and a failed send may each
 * try to end the same attempt: m_eStage and m_pAttempt, both under m_lock, let TakeAttempt pick
 * one, which runs Finish. Finish goes on to another server through NextServer, or sets the final
 * room state and calls Deliver. A processor must be attached before Request.
 */
#include "signalling/enter/room_pb_request_handler.h"

#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/net/xpnet.h"
#include "foundation/obj/av_weak_ptr.h"
#include "signalling/base/assert_log.h"
#include "signalling/board/dwk_inside_param.h"
#include "signalling/network/multi_room_network_impl.h"
#include "signalling/roomstate/dwk_sdk_util.h"
#include "transport/reporthook/av_report_hook.h"

using nskyz::av::AVReportHook;
using nskyz::av::CScopePtr;
using nskyz::av::multi::room::NetworkImpl;

namespace {

constexpr uint32_t kXpnetInvalidIp = 0xFFFFFFFFu;  // xpnet_strtoip of a text that is no address

// A reported connection state carried to the main thread; it holds the handler until it has run.
class StateChangedCall : public nskyz::av::CRefCountSafe {
 public:
  StateChangedCall(CRoomPBRequestHandler* handler, EDWKCS_STATE oldState, EDWKCS_STATE newState)
      : m_handler(handler), m_old(oldState), m_new(newState) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    m_handler->CsStateChanged_OnMain(m_old, m_new);
    return 0;
  }

 private:
  ~StateChangedCall() override = default;
  AVScopePtr<CRoomPBRequestHandler> m_handler;
  EDWKCS_STATE m_old;
  EDWKCS_STATE m_new;
};

}  // namespace

CRoomPBRequestHandler::CRoomPBRequestHandler() {
  SetRoomState(EDWKROOM_REQUESTING);
  // The caller's callback stays across the attempts; the handler drops it when it delivers.
  m_bAutoReleaseCallback = false;
}

// Each attempt gets its own record because the record's address is what tells attempts apart in
// IsCurrent and TakeAttempt. Only the caller's parameters are copied; the ability option is shared
// with m_pSendData, not duplicated. Call with m_lock held.
CScopePtr<CRoomPBRequestHandler::Send> CRoomPBRequestHandler::NewAttempt() {
  CScopePtr<Send> copy;
  copy.Attach(new Send());
  copy->pAbilityOption = m_pSendData->pAbilityOption;
  copy->nScene = m_pSendData->nScene;
  copy->nTeamId = m_pSendData->nTeamId;
  copy->nGameAudioMode = m_pSendData->nGameAudioMode;
  copy->nRoomType = m_pSendData->nRoomType;
  return copy;
}

void CRoomPBRequestHandler::SetStage(Stage stage) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_eStage = stage;
}

bool CRoomPBRequestHandler::Request(tagRoomInfo* room, tagDWKAbilityOption* ability,
                                    IDWKRoomRequestCallback* callback, int scene, long teamId,
                                    int gameAudioMode, int roomType) {
  if (!KYZ_CHECK(room != nullptr && ability != nullptr)) return false;
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  if (!KYZ_CHECK(logic)) return false;
  AVScopePtr<IDWKCsProcessor> processor;
  if (!KYZ_CHECK(m_pCsProcessor.GetScopePtr(processor))) return false;
  if (!KYZ_CHECK(logic->GetRoomState() == EDWKROOM_REQUESTING)) return false;

  SetRoomInfo(room);
  CScopePtr<Send> send;
  send.Attach(new Send());
  send->pAbilityOption = ability;
  send->nScene = scene;
  send->nTeamId = teamId;
  send->nGameAudioMode = gameAudioMode;
  send->nRoomType = roomType;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // Only an idle handler takes a request: a second call during a request, or after kDone, is
    // refused. A send that could not start puts the stage back to idle.
    if (!KYZ_CHECK(m_eStage == Stage::kIdle)) return false;
    m_pSendData = send;
  }
  SetCallback(callback);

  switch (processor->GetCsState()) {
    case EDWKCS_STATE_CONNECTING:
      return KYZ_ASSERT_FAILED();
    case EDWKCS_STATE_CLOSED:
      AVReportHook::SetNode(NetworkImpl::kNodePathEnterRoom, kNodeConnectStart, 0);
      logic->SetRoomState(EDWKROOM_REQUESTING);
      SetStage(Stage::kWaitConnect);  // before the connection can be reported
      processor->Connect();
      return true;
    case EDWKCS_STATE_CONNECTED:
    default: {
      Util::DWKSDK::FillLinkType(logic.get(), ability);
      // Already so; set before the send, since the reply may complete before the send returns.
      logic->SetRoomState(EDWKROOM_REQUESTING);
      CScopePtr<Send> attempt;
      {
        nskyz::av::CXPLockGuard g(m_lock);
        attempt = NewAttempt();
        // Record and stage change together under the lock and before the send, so that an early
        // completion already finds its attempt.
        m_pAttempt = attempt;
        m_eStage = Stage::kWaitReply;
      }
      if (SendPBCsCmd(attempt.Get(), true)) return true;
      nskyz::av::CXPLockGuard g(m_lock);
      // A lost connection reported meanwhile took the attempt over: the request goes on from there.
      if (m_eStage != Stage::kWaitReply || m_pAttempt.Get() != attempt.Get()) return true;
      // Nothing else has ended the attempt, so it is withdrawn here; a completion that still came
      // for it would fail TakeAttempt and be dropped.
      m_pAttempt.Reset();
      m_eStage = Stage::kIdle;
      return false;
    }
  }
}

// Handles the report on the main thread, in place or as a queued call. The weak pointer is tried
// first because a handler already being destroyed must not be given new references; self then
// keeps it alive while Finish makes the room logic let go of it.
void CRoomPBRequestHandler::OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) {
  AVScopePtr<CRoomPBRequestHandler> self;
  if (!GetWeakPtr<CRoomPBRequestHandler>().GetScopePtr(self)) return;  // already being destroyed
  nskyz::av::MainThreadHelp* main = nskyz::av::MainThreadHelp::GetInstance();
  if (main->IsMainThread()) {
    CsStateChanged_OnMain(oldState, newState);
    return;
  }
  auto* call = new StateChangedCall(this, oldState, newState);
  main->PushTask(nskyz::av::CScopeCall(call, call, &StateChangedCall::Run, nullptr));
  call->Release();
}

void CRoomPBRequestHandler::CsStateChanged_OnMain(EDWKCS_STATE oldState, EDWKCS_STATE newState) {
  // A processor let go may have passed the room logic's check before it moved on, and its report
  // then comes after those of the next processor: only a state the attempt's processor is in now
  // is its own.
  AVScopePtr<IDWKCsProcessor> processor;
  // A late CLOSED from the old server may arrive while the new processor is CONNECTING: the states
  // differ, own is false and the attempt goes on. With no processor left to ask, the report is
  // accepted.
  const bool own = !m_pCsProcessor.GetScopePtr(processor) || processor->GetCsState() == newState;
  enum { kNothing, kSend, kLost } action = kNothing;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // CONNECTING must be seen first: it sets the flag, then CONNECTED leads to a send and another
    // state to a lost attempt. A CLOSED that comes before the flag is set is ignored.
    if (m_eStage == Stage::kWaitConnect) {
      if (newState == EDWKCS_STATE_CONNECTING) {
        m_bConnectingSeen = true;
      } else if (m_bConnectingSeen && own) {
        action = newState == EDWKCS_STATE_CONNECTED ? kSend : kLost;
      }
    } else if (m_eStage == Stage::kWaitReply && newState == EDWKCS_STATE_CLOSED && own) {
      action = kLost;
    }
    // Any other report is the connection that carries the request, or one of a processor let go.
  }
  KYZ_LOGE_ROUTINE("Request: connection state %u -> %u%s", static_cast<unsigned>(oldState),
                   static_cast<unsigned>(newState), action == kNothing ? " (no action)" : "");
  // Acted on after the lock is released, since SendAttempt, TakeAttempt and Finish take it
  // themselves.
  if (action == kSend) {
    SendAttempt();
  } else if (action == kLost && TakeAttempt(nullptr)) {
    {
      nskyz::av::CXPLockGuard g(m_lock);
      // Makes Finish report the connect step, not the reply step, if no server is left. It is set
      // for a connection lost in either waiting stage.
      m_bWaitConnect = true;
    }
    Finish(EDWKCALLBACK_TIMEOUT, nullptr);
  }
}

void CRoomPBRequestHandler::SendAttempt() {
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  CScopePtr<Send> attempt;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // The stage may have moved on since CsStateChanged_OnMain released the lock; sending then
    // would start an attempt nobody waits for.
    if (m_eStage != Stage::kWaitConnect) return;
    // The option carries the TCP flag of the server now connected.
    if (logic) Util::DWKSDK::FillLinkType(logic.get(), m_pSendData->pAbilityOption.Get());
    m_bWaitConnect = false;
    attempt = NewAttempt();
    m_pAttempt = attempt;
    m_eStage = Stage::kWaitReply;
  }
  if (SendPBCsCmd(attempt.Get(), true)) return;
  // If the failed send has also completed through Callback, the attempt is gone and Finish must
  // not run a second time.
  if (TakeAttempt(attempt.Get())) Finish(EDWKCALLBACK_TIMEOUT, nullptr);
}

bool CRoomPBRequestHandler::IsCurrent(Send* send) {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_eStage == Stage::kWaitReply && send != nullptr && send == m_pAttempt.Get();
}

// Ends the attempt for one caller only. A null send stands for whatever is under way, even before
// anything was sent; otherwise the record must be the current one. For example, a lost connection
// takes the attempt with null and sets kDeciding, and a timeout the same send reports afterwards
// gets false and is dropped.
bool CRoomPBRequestHandler::TakeAttempt(Send* send) {
  nskyz::av::CXPLockGuard g(m_lock);
  const bool waiting = send == nullptr ? m_eStage == Stage::kWaitConnect || m_eStage == Stage::kWaitReply
                                       : m_eStage == Stage::kWaitReply && send == m_pAttempt.Get();
  if (!waiting) return false;
  m_eStage = Stage::kDeciding;
  m_pAttempt.Reset();
  return true;
}

// Judges the reply and stores the room's values but leaves the stage alone, so that Callback can
// still take the attempt. The incoming result is replaced whenever the attempt is current.
void CRoomPBRequestHandler::HandleReplyData(EDWKCALLBACK_RESULT& result, Send* send, Reply* reply) {
  if (!IsCurrent(send)) return;  // left behind on a processor let go: Callback drops it too
  CScopePtr<tagRoomInfo> room = RoomInfo();
  if (reply == nullptr || !room) {
    KYZ_ASSERT_FAILED();
    result = EDWKCALLBACK_FAIL;
    return;
  }
  result = EDWKCALLBACK_SUCCESS;
  // A refusal by the server is a failure, not a timeout: Finish then tries another server only for
  // kServerOverload.
  if (reply->dwResult != 0) {
    result = EDWKCALLBACK_FAIL;
    return;
  }
  if (reply->dwRoomId == 0) {
    KYZ_ASSERT_FAILED();
    result = EDWKCALLBACK_FAIL;
    return;
  }
  room->SetRoomID(reply->dwRoomId);
  room->SetLocation(reply->dwLocation);
  room->SetExSDKRoomIdHigh(reply->dwExSDKRoomId);
  room->SetAccType(reply->cAccType);
  AVReportHook::SetRoomContent(nskyz::av::kRoomContentRoomId, reply->dwRoomId);
  if (tagAbilityOptionRes* res = reply->pAbilityOptionRes.get())
    CDWKInsideParam::GetInstance()->SetSkipInfoTables(*res);
}

void CRoomPBRequestHandler::Callback(EDWKCALLBACK_RESULT result, Send* send, Reply* reply) {
  if (!TakeAttempt(send)) {
    KYZ_LOGE("Request: completion %d of an attempt already ended dropped", static_cast<int>(result));
    return;
  }
  Finish(result, reply);
}

// False means that no processor could be had; the stage is then still kDeciding and Finish must
// close it. After true the request lives on and nothing has been delivered.
bool CRoomPBRequestHandler::NextServer(ICoreRoomLogic& logic, bool afterTimeOut) {
  IDWKCsProcessor* raw = nullptr;
  if (!logic.CreateCsProcessor(afterTimeOut, &raw)) return false;
  AVScopePtr<IDWKCsProcessor> next;
  next.Attach(raw);
  if (!KYZ_CHECK(next)) return false;
  SetCsProcessor(next.get());
  // The attempt left behind may still complete (a lost connection reports both ways): the template
  // must take the next send meanwhile.
  m_bMultiSend = true;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // Set before Connect, so that its first report finds the stage ready. Clearing
    // m_bConnectingSeen makes a CLOSED still on its way from the old processor count for nothing
    // until a CONNECTING has come.
    m_eStage = Stage::kWaitConnect;
    m_bConnectingSeen = false;
  }
  next->Connect();
  return true;
}

// Call only after TakeAttempt returned true, and with a reference to the handler held:
// SetStateHandler(nullptr) may drop the room logic's, and Deliver still uses members.
void CRoomPBRequestHandler::Finish(EDWKCALLBACK_RESULT result, Reply* reply) {
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  if (!logic) {
    SetStage(Stage::kDone);
    return;
  }
  uint32_t roomId = 0;
  bool newRoom = false;
  uint32_t exSdkRoomId = 0;
  int roomType = 0;
  if (logic->GetRoomState() != EDWKROOM_REQUESTING) {
    // A quit (or a close) took over: reported as it came, without the room's values; no state change.
    SetStage(Stage::kDone);
    Deliver(*logic, result, reply, roomId, newRoom, exSdkRoomId, roomType);
    return;
  }
  if (result == EDWKCALLBACK_SUCCESS && reply != nullptr) {
    newRoom = reply->dwExistedRoom == 0;
    roomId = reply->dwRoomId;
    exSdkRoomId = reply->dwExSDKRoomId;
    roomType = static_cast<int>(reply->dwRoomType);
    SetStage(Stage::kDone);
    logic->SetStateHandler(nullptr);
    logic->SetRoomState(EDWKROOM_IN_ROOM);
    // An unknown address (empty, or not an address) is recorded as none, not as 255.255.255.255.
    const std::string publicIp = AVReportHook::GetPublicIp();
    const uint32_t ip = publicIp.empty() ? kXpnetInvalidIp : xpnet_strtoip(publicIp.c_str());
    NetworkImpl::SetClientConnInfo(ip != kXpnetInvalidIp ? ip : 0, 0);
  } else if (result == EDWKCALLBACK_TIMEOUT) {
    if (NextServer(*logic, true)) return;
    bool waitConnect = true;
    {
      nskyz::av::CXPLockGuard g(m_lock);
      waitConnect = m_bWaitConnect;
      m_eStage = Stage::kDone;
    }
    if (waitConnect) {
      AVReportHook::SetNode(NetworkImpl::kNodePathEnterRoom, NetworkImpl::kNodeChannelConnected,
                            nskyz::av::AV_ERR_UNKNOWN);
    } else {
      AVReportHook::SetNode(NetworkImpl::kNodePathEnterRoom, NetworkImpl::kNodeEnterReplyReceived,
                            nskyz::av::AV_ERR_TIMEOUT);
    }
    logic->SetStateHandler(nullptr);
    logic->SetRoomState(EDWKROOM_NONE);
  } else {
    // Of the failures only an overload goes on to another server, with afterTimeOut false; a null
    // reply ends the request here.
    if (reply != nullptr && static_cast<int32_t>(reply->dwResult) == kServerOverload) {
      KYZ_LOGE("ERROR!!!server overload");
      if (NextServer(*logic, false)) {
        KYZ_LOGE("creat new processor");
        return;
      }
      KYZ_LOGE("ERROR!!!creat new processor failed!");
    }
    SetStage(Stage::kDone);
    logic->SetStateHandler(nullptr);
    logic->SetRoomState(EDWKROOM_NONE);
  }
  // Comes last, so that the callback finds the room logic already in its new state, in the room or
  // back at none.
  Deliver(*logic, result, reply, roomId, newRoom, exSdkRoomId, roomType);
}

// GetCallback(true) lets the stored callback go, so it is called once at most; without a callback
// nothing is logged or reported. The logged code is 1 when there is no reply.
void CRoomPBRequestHandler::Deliver(ICoreRoomLogic& logic, EDWKCALLBACK_RESULT result, Reply* reply,
                                    uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) {
  AVScopePtr<IDWKRoomRequestCallback> callback = GetCallback(true);
  if (!callback) return;
  KYZ_LOGE_ROUTINE("Request Callback(eResult=%d, nRetCode=%d, dwRoomID=%u, bNewRoom=%u, dwRoomType=%d)",
                   static_cast<int>(result), reply != nullptr ? static_cast<int>(reply->dwResult) : 1, roomId,
                   newRoom ? 1u : 0u, roomType);
  logic.Request_AsynCallback(&logic, callback.get(), result, reply, roomId, newRoom, exSdkRoomId, roomType);
}
