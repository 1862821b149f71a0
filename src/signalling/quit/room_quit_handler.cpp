#include "signalling/quit/room_quit_handler.h"

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_weak_ptr.h"
#include "signalling/base/assert_log.h"
#include "signalling/network/multi_room_network_impl.h"
#include "transport/reporthook/av_report_hook.h"

using nskyz::av::CScopePtr;
using nskyz::av::multi::room::NetworkImpl;

CRoomQuitHandler::CRoomQuitHandler() {
  SetRoomState(EDWKROOM_QUITTING);
  // The caller's callback is dropped when the quit is delivered, not after each completion.
  m_bAutoReleaseCallback = false;
}

bool CRoomQuitHandler::Quit(tagRoomInfo* room, QUIT_REASON reason, IDWKRoomQuitCallback* callback) {
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  if (!KYZ_CHECK(logic && logic->GetRoomState() == EDWKROOM_IN_ROOM)) return false;
  SetRoomInfo(room);
  CScopePtr<Send> send;
  send.Attach(new Send(static_cast<uint32_t>(reason)));
  {
    nskyz::av::CXPLockGuard g(m_lock);
    if (!KYZ_CHECK(m_eStage == Stage::kIdle)) return false;
    m_pSendData = send;
  }
  SetCallback(callback);
  // Quitting before anything can end the quit (a reply may come before the send returns, a close
  // at any time): whatever ends it finds the room logic quitting and leaves it idle.
  logic->SetRoomState(EDWKROOM_QUITTING);
  SetStage(Stage::kPending);
  AVScopePtr<IDWKCsProcessor> processor;
  if (!KYZ_CHECK(m_pCsProcessor.GetScopePtr(processor) &&
                 processor->GetCsState() == EDWKCS_STATE_CONNECTED)) {
    EndWithoutReply();
    return false;
  }
  if (SendCsCmd(send.Get(), true)) return true;
  EndWithoutReply();
  return false;
}

void CRoomQuitHandler::OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) {
  AVScopePtr<CRoomQuitHandler> self;
  if (!GetWeakPtr<CRoomQuitHandler>().GetScopePtr(self)) return;  // already being destroyed
  KYZ_LOGE("Quit: connection state %u -> %u", static_cast<unsigned>(oldState),
           static_cast<unsigned>(newState));
  if (newState == EDWKCS_STATE_CONNECTED) {
    Resend();
  } else if (newState == EDWKCS_STATE_CLOSED) {
    EndWithoutReply();
  }
}

void CRoomQuitHandler::Resend() {
  CScopePtr<Send> copy;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    if (m_eStage != Stage::kPending) return;
    copy.Attach(new Send(m_pSendData->dwQuitReason));
  }
  // The request still with the processor rides on this connection: nothing to send again.
  if (IsSending()) return;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    m_pResend = copy;
  }
  // Completes on the network task; the room logic carries the outcome to the main thread.
  if (SendCsCmd(copy.Get(), false)) return;
  EndWithoutReply();
}

void CRoomQuitHandler::SetStage(Stage stage) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_eStage = stage;
}

bool CRoomQuitHandler::TakeQuit(Send* send) {
  nskyz::av::CXPLockGuard g(m_lock);
  if (m_eStage != Stage::kPending) return false;
  if (send != nullptr && send != m_pSendData.Get() && send != m_pResend.Get()) return false;
  m_eStage = Stage::kDone;
  return true;
}

void CRoomQuitHandler::EndWithoutReply() {
  if (!TakeQuit(nullptr)) return;
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  if (logic) {
    logic->SetStateHandler(nullptr);
    logic->SetRoomState(EDWKROOM_NONE);
  }
  Deliver(logic.get(), EDWKCALLBACK_TIMEOUT, nullptr);
}

void CRoomQuitHandler::HandleReplyData(EDWKCALLBACK_RESULT& result, Send*, Reply* reply) {
  result = reply != nullptr && reply->dwResult == 0 ? EDWKCALLBACK_SUCCESS : EDWKCALLBACK_FAIL;
}

void CRoomQuitHandler::Callback(EDWKCALLBACK_RESULT result, Send* send, Reply* reply) {
  if (!TakeQuit(send)) {
    KYZ_LOGE("Quit: completion %d of a quit already ended dropped", static_cast<int>(result));
    return;
  }
  AVScopePtr<ICoreRoomLogic> logic = RoomLogic();
  // Whatever the result, a quitting room logic is idle now.
  if (logic && logic->GetRoomState() == EDWKROOM_QUITTING) {
    logic->SetStateHandler(nullptr);
    logic->SetRoomState(EDWKROOM_NONE);
  }
  if (result == EDWKCALLBACK_TIMEOUT) {
    nskyz::av::AVReportHook::SetNode(NetworkImpl::kNodePathExitRoom, NetworkImpl::kNodeQuitReplyReceived,
                                     kTimeoutValue);
  }
  Deliver(logic.get(), result, reply);
}

void CRoomQuitHandler::Deliver(ICoreRoomLogic* logic, EDWKCALLBACK_RESULT result, Reply* reply) {
  AVScopePtr<IDWKRoomQuitCallback> callback = GetCallback(true);
  if (logic == nullptr || !callback) return;
  CScopePtr<tagRoomInfo> room = RoomInfo();
  KYZ_LOGE_ROUTINE("Quit Callback(eResult=%d, nRetCode=%d, dwRoomID=%u)", static_cast<int>(result),
                   reply != nullptr ? static_cast<int>(reply->dwResult) : 1, room ? room->GetRoomID() : 0u);
  logic->Quit_AsynCallback(logic, callback.get(), result, reply);
}
