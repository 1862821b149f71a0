// The room logic's handling of server pushes: dispatch (in the room only), acknowledgement after
// handling, the member-list events passing through, and the reliable-UDP switch by the server's
// and the configured parameters.
#include <cinttypes>
#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "signalling/base/assert_log.h"
#include "signalling/push/sc_pb_push_router.h"

using nskyz::av::MainThreadHelp;

namespace {

constexpr uint16_t kMemberPush = 0x19;
constexpr uint16_t kMergedPacketPush = 0x23;
constexpr uint16_t kNetStatePush = 0x2D;
constexpr uint16_t kKickOutPush = 0x62;
constexpr uint16_t kAudioSelectedPush = 0x7F;
constexpr int kC2CDataEvent = 405;
// Used for TimelineDelta when neither the server nor the configuration gives a value.
constexpr uint32_t kTimelineDeltaDefaultMs = 1500;
constexpr uint32_t kMaxLossRate = 10000;  // 1/10000
constexpr uint32_t kMaxPercent = 100;

// A server value in the reliable-UDP layer's 16-bit field (or below `max`), logged when clamped;
// all ones, the value of a field the server left out, saturates without a word.
uint16_t Clamp16(const char* name, uint64_t value, uint32_t max = 0xFFFF) {
  // With the default limit, 1200 passes unchanged and 70000 becomes 65535 with a log line.
  if (value <= max) return static_cast<uint16_t>(value);
  // The quiet case needs the full 16-bit limit. With a smaller one such as kMaxLossRate, an
  // all-ones value is logged and becomes 10000.
  if (value == 0xFFFFFFFFu && max == 0xFFFF) return 0xFFFF;
  KYZ_LOGE("qos_udt %s %" PRIu64 " out of range, clamped to %u", name, value, max);
  return static_cast<uint16_t>(max);
}

// Bits 0-7 and 16-23 of a packed 32-bit field as the low and high byte.
uint16_t Pack16(uint32_t v) { return static_cast<uint16_t>((v & 0xFFu) | ((v >> 8) & 0xFF00u)); }

}  // namespace

// Filters a push by processor and room state, then sends it by sub-command to the member manager,
// to one of the push handlers or, if unknown, to the room sink.
void CDWKRoomLogic::CsSink_OnRecvScPush(uint32_t processorId, tagScPushPacketRecv* push) {
  if (!KYZ_CHECK(push != nullptr)) return;
  // A push from a processor that is not the current one is dropped without a log line, before the
  // room state is looked at.
  if (!IsCurrentProcessor(processorId)) return;
  const EDWKROOM_STATE state = GetRoomState();
  if (state != EDWKROOM_IN_ROOM) {
    KYZ_LOGE("ignore sc push:0x%x room state:%d", push->wSubCmd, static_cast<int>(state));
    return;
  }
  switch (push->wSubCmd) {
    case kMemberPush:
      // If there is no member manager, the push is dropped.
      if (AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr()) members->RecvScPush(push);
      break;
    case kMergedPacketPush:
      Linked(&CDWKRoomLogic::m_mergePacketPushHandler, m_pMergePacketSink.get())->RecvScPush(push);
      break;
    case kNetStatePush:
      Linked(&CDWKRoomLogic::m_userNetStatePushHandler, m_pUserNetStateSink.get())->RecvScPush(push);
      break;
    case kKickOutPush:
      Linked(&CDWKRoomLogic::m_serverKickOutPushHandler, m_pServerKickOutSink.get())->RecvScPush(push);
      break;
    case kAudioSelectedPush:
      // This push is used purely as a signal: its contents are not read and the sink is not told.
      m_bSelfAudioSelected.store(1);
      break;
    default: {
      KYZ_LOGE("RecvScPush. subcmd=%d, u64uin=%s.", push->wSubCmd,
               LogWriter::LogTrimUin(push->ddwTinyId).c_str());
      // Sub-commands not listed above are left to the sink, which gets the push itself.
      if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnRecvOtherScPush(this, push);
      break;
    }
  }
}

// Applies the same null and processor tests as CsSink_OnRecvScPush but does not test the room
// state here; the router picks the handling and is given this object to work on.
void CDWKRoomLogic::CsSink_OnRecvScPBPush(uint32_t processorId, tagPBCmdPacket* packet) {
  if (!KYZ_CHECK(packet != nullptr)) return;
  if (!IsCurrentProcessor(processorId)) return;
  CScPBPushRouter<CDWKRoomLogic>::Route(*this, packet);
}

bool CDWKRoomLogic::ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  // A missing processor trips the check here, while ReplyScPBPush treats it as an ordinary false.
  if (!KYZ_CHECK(processor)) return false;
  return processor->ReplyScPush(push, reply, nullptr);
}

bool CDWKRoomLogic::ReplyScPBPush(tagPBCmdPacket* packet, tagScPushDataReply* reply,
                                  nskyz::av::CBICmdCodec* codec) {
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (!processor) return false;
  return processor->ReplyScPBPush(packet, reply, codec);
}

// The answer holds for the moment of the call. The methods here that use the sink fetch their own
// AVScopePtr and test it again.
bool CDWKRoomLogic::HasRoomSink() { return static_cast<bool>(GetRoomSink()); }

void CDWKRoomLogic::OnRecvQosPush(tagAudioControl* audio, tagVideoControl* video, tagNetControl* net) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnRecvQosPush(this, audio, video, net);
}

void CDWKRoomLogic::OnRecvIpRedirectScPush(nskyz::av::xp::strutf8 address, uint32_t value,
                                           uint32_t reserved) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink())
    sink->OnRecvIpRedirectScPush(this, address, value, reserved);
}

void CDWKRoomLogic::OnC2CDataEvent(AVObject* sender, int result, int unused,
                                   const nskyz::av::KYZ_C2CDATA& data) {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  // Off the main thread the call is queued with its arguments and runs again there, so the sink
  // gets this event on the main thread.
  if (!main->IsMainThread()) {
    main->PushTask(MakeAsynCall<tag_ac_CDWKRoomLogicOnC2CDataEvent>(this, "OnC2CDataEvent", sender, result,
                                                                    unused, data));
    return;
  }
  // The sink takes a non-const pointer while `data` is const, so it gets a local copy. The copy
  // ends with this call, so the pointer must not be kept.
  nskyz::av::KYZ_C2CDATA copy = data;
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnRoomEvent(this, kC2CDataEvent, result, &copy);
}

// Closes the loop for merged packets: the content goes back into the processor, which takes it in
// as received data.
void CDWKRoomLogic::MergePacket_OnNotify(const uint8_t* data, uint32_t length) {
  if (AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor()) processor->RecvMergedPacket(data, length);
}

void CDWKRoomLogic::UserNetState_OnNotify(nskyz::av::bi_array* states) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnUserNetStateNotify(this, states);
}

void CDWKRoomLogic::ServerKickOut_OnNotify(uint8_t clientType) {
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  // Without a sink nothing happens at all: the decode stall is not cleared and no line is logged.
  if (!sink) return;
  m_pRoomInfo->ClearDecodeStall();
  KYZ_LOGE("CDWKRoomLogic::OnServerKickOutNotify(cClientType=%u)", clientType);
  sink->OnServerKickOut(this, clientType);
}

void CDWKRoomLogic::OnUserInfoUpdate(nskyz::av::bi_array* users) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnUserInfoUpdate(this, users);
}

void CDWKRoomLogic::OnUserJoin(nskyz::av::bi_array* users) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnUserJoin(this, users);
}

void CDWKRoomLogic::OnUserDelete(nskyz::av::bi_array* users) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnUserDelete(this, users);
}

void CDWKRoomLogic::OnUserPosChanged(nskyz::av::bi_array* users) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnUserPosChanged(this, users);
}

// The caller must set *out to null beforehand: when the room is not entered, it is left untouched.
void CDWKRoomLogic::OnNeedFetchAll(Cs0x0B_0x0C::CCsCmdJob** out) {
  if (out == nullptr || GetRoomState() != EDWKROOM_IN_ROOM) return;
  auto* job = new Cs0x0B_0x0C::CCsCmdJob();
  job->SetCsProcessor(GetCsProcessor().get());
  *out = job;  // the creation reference is the caller's
}

void CDWKRoomLogic::OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code) {
  // Off the timer's task thread this only queues the kill, so the sink may hear of the refusal
  // before the timer has stopped.
  KillHelloTimer();
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnServerRefused(this, subCmd, code);
}

void CDWKRoomLogic::KillHelloTimer() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  // The timer is killed on its task's own thread; from another thread the call is queued there and
  // comes through here again. With no task there is nowhere to queue it, so KillTimer runs
  // directly.
  if (task != nullptr && !task->IsCurrentThread()) {
    nskyz::av::CXPTaskBase::PushTask(
        task, MakeAsynCall<tag_ac_CDWKRoomLogicKillHelloTimer>(this, "KillHelloTimer"));
    return;
  }
  KillTimer(kHelloTimerId);
}

// Converts the server's settings into send and receive parameters, stores the enable flag and the
// queue figures, then switches reliable UDP. The parameters reach the processor only when the
// server enables it and a processor exists.
void CDWKRoomLogic::OnReceiveUDTParamPb(tagNetControl* net) {
  if (net == nullptr) return;
  tagUDTSendParams send;
  send.wQueuePeriod = Clamp16("sendq", net->dwSendq);
  send.wResendMin = Clamp16("min_resend", net->dwMinResend);
  send.wResendMax = Clamp16("max_resend", net->dwMaxResend);
  send.wRTTDelta = Clamp16("RTTDelta", net->dwRTTDelta);
  send.wMaxResendCnt = Clamp16("max_resend_cnt", net->dwMaxResendCnt);
  send.wTimerResendCnt = Clamp16("timer_resend_cnt", net->dwTimerResendCnt);
  send.wCalcSendLossTime = 0;
  send.bCongestion = net->dwCongestion != 0 ? 1 : 0;
  send.CwndLossRate = Clamp16("CwndLossRate", net->dwCwndLossRate, kMaxLossRate);
  // The server sends a percentage, while the field counts in 1/10000: 5 becomes 500, and 150
  // becomes 15000 and is clamped to 10000. The 64-bit product matters, since in 32 bits 42949673 *
  // 100 would wrap to 4 and pass as valid.
  send.CwndLossRateAfterUDT =
      Clamp16("CwndLossRateAfterUDT", static_cast<uint64_t>(net->dwCwndLossRateAfterUDT) * 100, kMaxLossRate);
  send.CwndDownFactor = Clamp16("CwndDownFactor", net->dwCwndDownFactor, kMaxPercent);
  send.SetCwndUpTable(net->u64CwndUpTable);
  send.CwndMin = Clamp16("CwndMin", net->dwCwndMin);
  send.minCwndMax = Clamp16("minCwndMax", net->dwMinCwndMax);
  send.RTOFactor = Clamp16("RTOFactor", net->dwRTOFactor);
  send.CongestinLen = Clamp16("CongestinLen", net->dwCongestinLen);
  send.Mode = Clamp16("Mode", net->dwMode);

  uint32_t configuredDelta = 0;
  {
    // m_lock is held just long enough to read the configured value through the pointer.
    nskyz::av::CXPLockGuard g(m_lock);
    if (m_pUdtParam) configuredDelta = m_pUdtParam->dwField13;
  }
  // The server's minimum delay wins, then the configured value, then the default. With a minimum
  // delay of 0 and 800 configured the result is 800; with both 0 it is 1500.
  const uint32_t timelineDelta = net->dwMinDelay != 0
                                     ? net->dwMinDelay
                                     : (configuredDelta != 0 ? configuredDelta : kTimelineDeltaDefaultMs);
  tagUDTRecvParams recv;
  recv.TimelineDeltaMax = Clamp16("recvq", net->dwRecvq);
  recv.FirstReGetTime = Clamp16("reget1", net->dwReget1);
  recv.RequestInterval = Clamp16("reget2", net->dwReget2);
  recv.wUnused = Clamp16("get_timeout", net->dwGetTimeout);
  recv.CalcTimer = 0;
  recv.TimelineDelta = Clamp16("TimelineDelta", timelineDelta);
  recv.OutDelay = Clamp16("OutDelay", net->dwOutDelay);
  // Keeps the server's own value, so it can be 0 while TimelineDelta above has taken a fallback.
  recv.MinDelay = Clamp16("MinDelay", net->dwMinDelay);
  recv.Mode = Clamp16("Mode", net->dwMode);
  recv.PushGopN = Clamp16("PushGopN", net->dwPushGopN);
  // Comes from the receive side's own field, although it is logged under the same name as the send
  // side's count.
  recv.MaxResendCnt = Clamp16("max_resend_cnt", net->dwRecvMaxResendCnt);
  recv.ResendScanTime = Clamp16("scan_time", net->dwScanTime);
  recv.ResendTimeDelta = Clamp16("time_delta", net->dwTimeDelta);
  recv.m_dwMinLossOfResend = Clamp16("minLoss_resend", net->dwMinLossResend);
  // Packed, not clamped: 0x00120034 gives 0x1234, and bits 8-15 and 24-31 are dropped.
  recv.FirstReqLimitCnt = Pack16(net->dwResendCtrl);
  recv.CalcTimelineChangeRange = Clamp16("change_range", net->dwChangeRange);
  recv.CalcTimelineChangValue = Clamp16("change_val", net->dwChangeVal);
  recv.BufExtBigDelta = Clamp16("ext_big", net->dwExtBig);
  recv.BufExtSmallDelta = Clamp16("ext_small", net->dwExtSmall);
  recv.BufJitterFactor = Clamp16("jitt_factor", net->dwJittFactor);
  // Passed on as the server sent it, without clamping or packing.
  recv.BufExWaitFactor = net->dwExWaitFactor;
  recv.BufFastSlowFactor = Pack16(net->dwStepFactor);
  recv.ResetTimelineValue = Clamp16("reset_tl_val", net->dwResetTlVal);
  recv.NormalDelay = Clamp16("NormalDelay", net->dwNormalDelay);

  // Stored before anything is switched, so the server's choice is remembered even if there is no
  // processor.
  m_bServerUdtEnable.store(net->dwEnable != 0 ? 1 : 0);
  {
    // The server's raw values are kept, not the clamped ones, and under m_reportLock instead of
    // m_lock.
    nskyz::av::CXPLockGuard g(m_reportLock);
    m_qosSendQueue = net->dwSendq;
    m_qosRecvQueue = net->dwRecvq;
    m_qosMode = net->dwMode;
  }
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  // When the server disables reliable UDP, the parameters built above are discarded and only the
  // switch is made.
  if (net->dwEnable == 0) {
    KYZ_LOGE("qos_udt: Enable %u", net->dwEnable);
    KYZ_LOGD("qos_udt enable, close udt...");
    SwitchUdt(false);
    return;
  }
  // The values logged are those after clamping, except CwndLossRateAfterUDT, which is the server's
  // percentage before the factor of 100, and CwndUpTable, which is the raw 64-bit field.
  KYZ_LOGE(
      "qos_udt send: Enable %u sendq %u min_resend %u max_resend %u RTTDelta %u max_resend_cnt %u "
      "timer_resend_cnt %u bCongestion %d CwndLossRate %u CwndLossRateAfterUDT %d CwndDownFactor %u "
      "CwndUpTable 0x%" PRIx64 " CwndMin %u minCwndMax %u RTOFactor %d CongestinLen %u Mode %u",
      net->dwEnable, send.wQueuePeriod, send.wResendMin, send.wResendMax, send.wRTTDelta, send.wMaxResendCnt,
      send.wTimerResendCnt, send.bCongestion, send.CwndLossRate,
      static_cast<int>(net->dwCwndLossRateAfterUDT), send.CwndDownFactor, net->u64CwndUpTable, send.CwndMin,
      send.minCwndMax, send.RTOFactor, send.CongestinLen, send.Mode);
  KYZ_LOGE(
      "qos_udt recv: Enable %u recvq %u reget1 %u reget2 %u get_timeout %u TimelineDelta %u OutDelay %u "
      "MinDelay %u PushGopN %u max_resend_cnt %d scan_time %d time_delta %d minLoss_resend %d resend_ctrl "
      "0x%x "
      "change_range %d change_val %d ext_big %d ext_small %d jitt_factor %d exWaitFactor 0x%x step_factor "
      "0x%x "
      "reset_tl_val %d NormalDelay %u Mode %u",
      net->dwEnable, recv.TimelineDeltaMax, recv.FirstReGetTime, recv.RequestInterval, recv.wUnused,
      recv.TimelineDelta, recv.OutDelay, recv.MinDelay, recv.PushGopN, recv.MaxResendCnt, recv.ResendScanTime,
      recv.ResendTimeDelta, recv.m_dwMinLossOfResend, recv.FirstReqLimitCnt, recv.CalcTimelineChangeRange,
      recv.CalcTimelineChangValue, recv.BufExtBigDelta, recv.BufExtSmallDelta, recv.BufJitterFactor,
      recv.BufExWaitFactor, recv.BufFastSlowFactor, recv.ResetTimelineValue, recv.NormalDelay, recv.Mode);
  KYZ_LOGD("qos_udt enable, open udt...");
  // Without a processor the switch is not made either, though the enable flag and queue figures
  // have already been updated.
  if (!processor) return;
  SwitchUdt(true);
  // The parameters follow the switch, and are passed as pointers to locals that end with this
  // method.
  processor->SetUDTParams(&send, &recv);
}
