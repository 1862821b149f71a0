// The exit road: the state checks of ExitRoom, the exit request on the worker task, the release of
// the session, the room object and the engine on the main thread, the completion to the host and
// the enter request parked meanwhile; and Stop's wait for a room still entered.
#include <chrono>
#include <thread>

#include "audioctrl/voice_mod_helper.h"
#include "context/av_context_hops.h"
#include "context/av_context_impl.h"
#include "context/av_context_nodes.h"
#include "context/av_context_session.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"
#include "report/av_node_report.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "room/multi/av_room_operator_manager.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kPathExit = 40000;
constexpr int kNodeExitAccepted = 40000;
constexpr int kNodeCoreReleaseBegin = 40700;
constexpr int kNodeCoreReleaseEnd = 40800;
constexpr int kNodeExitEnd = 49999;
// Connection fields of the quality statistics written at the exit's completion.
constexpr uint32_t kQualityExitResult = 9;
constexpr uint64_t kQualityExitLeft = 1;
constexpr uint64_t kQualityExitFailed = 2;
constexpr uint32_t kQualityExitTime = 12;  // seconds
constexpr uint32_t kQualityEndResult = 10;
constexpr uint64_t kQualityEndByHost = 121;
constexpr uint32_t kQualityExitCost = 42;  // ms from the exit request to its completion
constexpr int kEventEnterTimes = 100;
constexpr int kSubEventEnterTimes = 1;
constexpr int kStopWaitStepMs = 10;

}  // namespace

void AVContextImpl::SetRoomState(int state) {
  const int old = m_roomState.exchange(state, std::memory_order_acq_rel);
  // A room being left, whether the host asked or the room was refused or kicked out, starts the
  // exit path and describes the room it leaves. Once only: a second call would wipe the exit path.
  if (state != kRoomExiting || old == kRoomExiting) return;
  ResetNodes(kPathExit);
  RecordNode(kPathExit, kNodeExitAccepted, 0);
  SetNodeRecordRoomInfo();
}

int AVContextImpl::ExitRoom() {
  KYZ_LOGE_ROUTINE("******ExitRoom.");
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_ON_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  m_enterResult = 0;
  m_enterMessage.clear();
  if (m_enterRoomRetry.pending) {
    m_enterRoomRetry.pending = false;
    m_enterRoomRetry.retryStatus = kRetryCancelledByExit;
  }
  if (GetState() != AVContext::kStarted) {
    KYZ_LOGE("******ERROR. ExitRoom failed. AV_ERR_CONTEXT_NOT_START state_ = %d.",
             static_cast<int>(GetState()));
    return AV_ERR_HAS_IN_THE_STATE;
  }
  if (GetRoomState() == kRoomExiting) {
    KYZ_LOGE("******ERROR. ExitRoom failed. AV_ERR_REPETITIVE_OPERATION.");
    return AV_ERR_REPETITIVE_OPERATION;
  }
  if (GetRoomState() == kRoomNone) {
    KYZ_LOGE("******ERROR. ExitRoom failed. AV_ERR_HAS_IN_THE_STATE.");
    return AV_ERR_HAS_IN_THE_STATE;
  }
  SetRoomState(kRoomExiting);  // the exit path and the room description
  SetRoomInRecord(false);
  KYZ_LOGE_ROUTINE("******ExitRooming...");
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>()) {
    stats->SetConnectInfo(kQualityEndResult, kQualityEndByHost);
    stats->SetConnectInfo(kQualityExitCost, xp_gettickcount());  // the request's time until the completion
  }
  m_memberCounters[0] = m_memberCounters[1] = 0;
  // The attempt's application-server logic belongs to the main thread: let go here, so an answer
  // still on its way reaches nobody.
  m_appLogic.reset();
  AsyncExitRoomInternal(m_enterSequence.load());
  return 0;
}

void AVContextImpl::AsyncExitRoomInternal(int attempt) {
  if (HopToWorker<tag_ac_AVContextImplAsyncExitRoomInternal>(this, m_workTask, "AsyncExitRoomInternal",
                                                             attempt))
    return;
  // A request left on the worker task by a stop must not end an attempt begun since.
  if (GetRoomState() == kRoomNone || attempt != m_enterSequence.load()) return;
  const int result = RequestToExitRoom(0);
  if (result != 0) OnRoomExitAnswer(attempt, result, std::string());
}

int AVContextImpl::RequestToExitRoom(int reason) {
  KYZ_LOGE_ROUTINE("RequestToExitRoom. reason = %d.", reason);
  // With a reference taken under the lock: the main thread may let the room go meanwhile.
  AVCoreRoomMulti* room = nullptr;
  if (!GetAVCoreRoomMulti(&room)) {
    KYZ_LOGE("ERROR. RequestToExitRoom failed. ret_code = %d.", AV_ERR_ROOM_NOT_EXIST);
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const int result = room->ExitRoom(reason);
  room->Release();
  KYZ_LOGE_ROUTINE("RequestToExitRoom. reason = %d ret_code = %d.", reason, result);
  return result;
}

void AVContextImpl::OnRoomExitAnswer(int attempt, int code, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplOnRoomExitAnswer>(this, "OnRoomExitAnswer", attempt, code, text)) return;
  if (attempt != m_enterSequence.load()) {
    KYZ_LOGE("OnRoomExitAnswer: a room of attempt %d left with %d; attempt %d is current.", attempt, code,
             m_enterSequence.load());
    return;
  }
  OnExitRoomCompleteInternal(code, text);
}

void AVContextImpl::OnExitRoomComplete() { OnExitRoomCompleteInternal(0, std::string()); }

void AVContextImpl::OnExitRoomCompleteInternal(int code, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplOnExitRoomCompleteInternal>(this, "OnExitRoomCompleteInternal", code,
                                                                text))
    return;
  if (GetRoomState() == kRoomNone) return;
  IMManager::GetInstance()->QuiteGroup();
  const int result = code == AV_ERR_ROOM_NOT_EXIST ? 0 : code;
  m_appLogic.reset();
  UninitULMKITCore();
  CVoiceModHelper::GetInstance()->SetVoiceName("");
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate = std::move(m_roomDelegate);
  m_heldRoomCalls.clear();
  m_memberCounters[0] = m_memberCounters[1] = 0;
  SetRoomMultiInfo(nullptr);
  SetRoomState(kRoomNone);
  ReadEnterSummary();
  if (result == 0) {
    KYZ_LOGE_ROUTINE("******ExitRoom OK. ret_code = %d, roomState_ = %d.", result, GetRoomState());
  } else {
    KYZ_LOGE("******ERROR. ExitRoom failed. ret_code = %d, roomState_ = %d.", result, GetRoomState());
  }
  if (delegate) delegate->OnRoomEvent(kEventEnterTimes, kSubEventEnterTimes, nullptr);
  RecordNode(kPathExit, kNodeExitEnd, result);
  if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>())
    report->Report(AVNodeReport::kRoomCurrent);
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>()) {
    stats->SetConnectInfo(kQualityExitResult, result == 0 ? kQualityExitLeft : kQualityExitFailed);
    stats->SetConnectInfo(kQualityExitTime, static_cast<uint64_t>(xp_time()));
    const uint64_t requested = stats->ConnectInfoValue(kQualityExitCost);
    const uint64_t now = xp_gettickcount();
    stats->SetConnectInfo(kQualityExitCost, requested != 0 && requested <= now ? now - requested : 0);
    stats->SetSdkVersion(VersionHelp::GetVersion());
    stats->DoReport();
  }
  if (delegate) {
    if (result == 0)
      delegate->OnExitRoomComplete();
    else
      delegate->OnRoomDisconnect(result, text);
  }
  ResumeParkedEnterAfterExit();
}

void AVContextImpl::ResumeParkedEnterAfterExit() {
  if (!m_enterRoomRetry.pending) return;
  m_enterRoomRetry.pending = false;
  m_enterRoomRetry.retryStatus = kRetryResumedAfterExit;
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate = m_enterRoomRetry.delegate;
  EnterRoom(delegate.get(), m_enterRoomRetry.param);
}

void AVContextImpl::UninitULMKITCore() {
  KYZ_LOGE_ROUTINE("UninitULMKITCore");
  RecordNode(kPathExit, kNodeCoreReleaseBegin, 0);
  AVScopePtr<IDWKSession> session = SessionRef();
  SetSession(nullptr);
  AVCoreRoomMulti* room = nullptr;
  if (GetAVCoreRoomMulti(&room)) {
    // Destroy finds the room object still the context's, then it goes.
    room->Destroy();
    SetRoomMulti(nullptr);
    room->Release();
  }
  CloseContextSession(session.get());
  session.reset();
  RecordNode(kPathExit, kNodeCoreReleaseEnd, 0);
  AsynStopAudioEngine();
}

void AVContextImpl::ExitRoomBeforeStop() {
  if (GetRoomState() == kRoomNone) return;
  KYZ_LOGE("******ERROR. StopContext ExitRoom first. roomState_ = %d.", GetRoomState());
  ExitRoom();
  const uint64_t start = m_clock.Now();
  while (GetRoomState() == kRoomExiting) {
    // Inside a poll the queue the completion comes through cannot run: nothing to wait for.
    if (m_inPoll || m_clock.Now() - start >= kStopExitWaitMs) {
      KYZ_LOGE("StopContext: the room did not leave in time; released without its answer.");
      OnExitRoomCompleteInternal(AV_ERR_TIMEOUT, "exit room timeout");
      return;
    }
    MainThreadHelp::GetInstance()->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopWaitStepMs));
  }
}

}  // namespace av
}  // namespace nskyz
