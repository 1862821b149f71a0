/*
 * Runs the enter, switch and redirect requests as a timed series of sends. Enter and switch fill
 * the one request object and redirect edits what they left in it; all three then start a series,
 * which sends at once and arms a timer. Ticks lead to the next send or to the timeout, while
 * answers come in through the base class. A send count of 0 means that no series is running, and
 * both answer handlers check it first. Init must have bound the room record before an enter or
 * switch can succeed.
 */
#include "room/app/cs_cmd_0x01_0x02_job.h"

#include <cinttypes>

#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/error/error_base.h"
#include "foundation/hash/base64.h"
#include "foundation/hash/blizzard_hash.h"
#include "foundation/hash/kyz_spooky_hash.h"
#include "foundation/hash/md5_hash.h"
#include "foundation/hash/murmur3.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"

// Every step of a series is logged at the error level, so that it reaches the default log.
// The enter request's progress: at the error level in the file, on the console from print level info.
#define KYZ_JOB_LOG(format, ...) KYZ_LOGE_ROUTINE(format, ##__VA_ARGS__)

namespace nskyz {
namespace av {
namespace multi {
namespace app {
namespace CsCmd0x01_0x02 {

namespace {

constexpr uint32_t kSeriesMask = 0x0FFFFFFF;  // the series bits a tick id holds
constexpr uint32_t kTickKindMask = 0x0F;
constexpr int kRoomKeyTextBytes = 1024;  // a key of at most 255 bytes always fits

// By hash type (kHashMurmur3 to kHashMd5).
using IdHash = uint64_t (*)(const void*, unsigned long);
// Indexed directly by the answer's hash type, so the order must follow the kHash constants. The
// assertion below catches a wrong number of entries, not two that are swapped.
constexpr IdHash kIdHashes[] = {murmur3_hash, spooky2_hash, blizzard_hash, md5_hash};
static_assert(sizeof(kIdHashes) / sizeof(kIdHashes[0]) == kHashMd5 + 1, "one hash per type");

bool OwnTinyIdHash(uint32_t type, const std::string& openId, uint64_t& tinyId) {
  if (type >= sizeof(kIdHashes) / sizeof(kIdHashes[0])) return false;
  tinyId = kIdHashes[type](openId.data(), openId.size());
  return true;
}

}  // namespace

uint32_t Job::kEnterRoomReqIndex = 0;

// The timer gets the delegate's proxy rather than the job, because it can outlive the job.
Job::Job() : m_timerDelegate(new AVCallbackOnMainThreadOnTimerDelegate<Job>(this, &Job::OnTimerMainThread)) {
  m_timer.Attach(new CsCmdJobTimer(m_timerDelegate->GetProxy()));
}

Job::~Job() {
  // Queued behind any set, so no tick of this job is armed once the task gets there.
  AsynKillTimer(CsCmdJobTimer::kAllTimers);
}

void Job::DeleteObject() {
  if (util::IsOnMainThreadNow()) {
    delete this;
    return;
  }
  // The job stays alive until the task runs; the task calls DeleteObject again, which then takes
  // the branch above.
  MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_JobDeleteObject>(this, "DeleteObject"));
}

bool Job::EnterRoom(EnterRoomCallback* cb) {
  if (!cb || !m_roomInfo) return false;
  BeginRequest();
  const std::string* auth = m_roomInfo->GetAuthBuffer();
  tag_bi_buf authBuffer;
  if (auth && !auth->empty()) {
    authBuffer.assign(reinterpret_cast<const unsigned char*>(auth->data()), static_cast<int>(auth->size()));
  }
  // An empty auth buffer is passed as null, so BuildCommon writes no TLV for it, unlike in a
  // switch.
  if (!BuildCommon(m_roomInfo->GetRelationId(), 1, authBuffer.len ? &authBuffer : nullptr)) return false;
  if (util::IsStringOpenID()) {
    const std::string openId = AVContextInfo::selfOpenID();
    m_request->SetTlv(kTagOpenId, openId.data(), static_cast<uint32_t>(openId.size()));
  }
  return StartSeries(cb);
}

bool Job::SwitchRoom(tag_bi_buf& authBuffer, const std::string& relationId, bool audioSendEnabled,
                     EnterRoomCallback* cb) {
  if (!cb || !m_roomInfo) return false;
  BeginRequest();
  // The auth buffer is written also when empty.
  if (!BuildCommon(relationId, audioSendEnabled ? 0 : 1, &authBuffer)) return false;
  return StartSeries(cb);
}

void Job::BeginRequest() {
  KYZ_JOB_LOG("[enterroom req] MultiReqIpList: On");
  m_firstResendMs = kResendIntervalMs;
  m_secondResendMs = kResendIntervalMs;
  KYZ_JOB_LOG("Job::EnterRoom bussType(%d) authType(%d) extraLength()",
              static_cast<int>(m_roomInfo->GetBussType()), static_cast<int>(m_roomInfo->GetRelationType()));
}

bool Job::BuildCommon(const std::string& relationId, uint8_t audioOff, const tag_bi_buf* authBuffer) {
  // Checked before anything is written, so a refusal leaves the request and a series still running
  // as they were.
  if (authBuffer && authBuffer->len > kMaxTlvValueBytes) {
    KYZ_JOB_LOG("[enterroom req] an auth buffer of %u bytes does not fit its TLV, nothing is sent",
                authBuffer->len);
    return false;
  }
  CsCmd0x01_0x02::Request& r = *m_request;
  r.wRelationType = static_cast<uint16_t>(m_roomInfo->GetRelationType());
  m_seriesStartMs = xp_gettickcount();
  // The request carries only the low 32 bits, while the full value is kept for the elapsed time: a
  // tick count of 0x100000005 is sent as 5.
  r.dwTimestamp = static_cast<uint32_t>(m_seriesStartMs);
  r.SetTlvU8(kTagOne, 1);
  // A longer id is cut, not refused: of 200 bytes the first 127 are sent.
  const size_t idLength = relationId.size() < kMaxRelationIdBytes ? relationId.size() : kMaxRelationIdBytes;
  r.SetTlv(kTagRelationId, relationId.data(), static_cast<uint32_t>(idLength));
  r.SetTlvU8(kTagAudioOff, audioOff);
  r.SetTlvU8(kTagBussType, static_cast<uint8_t>(m_roomInfo->GetBussType()));
  r.SetTlvU8(kTagFive, 1);
  if (const uint32_t appId = AVContextInfo::sdkAppId()) r.SetTlvU32(kTagAppId, appId);
  r.SetTlvU64(kTagAuthBits, m_roomInfo->GetAuthBits());
  r.SetTlvU8(kTagRequestKind, kRequestKindEnter);
  if (authBuffer) r.SetTlv(kTagAuthBuffer, authBuffer->data, authBuffer->len);
  r.SetTlvU8(kTagTwentyOne, 1);
  r.SetTlvU32(kTagVersion, VersionHelp::GetVersion());
  return true;
}

// Relation id, audio flag, version and the other TLVs stay as the last build wrote them; the auth
// buffer, request kind and time stamp are renewed, and the auth bits are left out.
bool Job::Redirect(tag_bi_buf& authBuffer, EnterRoomCallback* cb) {
  if (!cb || m_inFlight) return false;
  CsCmd0x01_0x02::Request& r = *m_request;
  r.RemoveTlv(kTagAuthBits);
  r.RemoveTlv(kTagAuthBuffer);
  if (authBuffer.len == 0) return false;
  if (!r.SetTlv(kTagAuthBuffer, authBuffer.data, authBuffer.len)) {
    KYZ_JOB_LOG("[enterroom req] an auth buffer of %u bytes does not fit its TLV, nothing is sent",
                authBuffer.len);
    return false;
  }
  // Only BuildCommon adds this tag, so its absence shows that no enter or switch has filled the
  // request yet.
  if (!r.HasTlv(kTagRequestKind)) return false;
  r.SetTlvU8(kTagRequestKind, kRequestKindRedirect);
  m_seriesStartMs = xp_gettickcount();
  r.dwTimestamp = static_cast<uint32_t>(m_seriesStartMs);
  return StartSeries(cb);
}

bool Job::ResetCallback() {
  // The series number does not change here, so a late answer still passes the base class's check;
  // the send count of 0 set by the next call is what stops it.
  m_callback.reset();
  return ClearLastTimerReqData();
}

bool Job::StartSeries(EnterRoomCallback* cb) {
  // Must come before the first send, which needs the count at 0 to become send 1. The new number
  // then makes answers and ticks of the previous series recognisable as old.
  ClearLastTimerReqData();
  NewSeries();
  if (cb != m_callback.get()) m_callback = cb;  // a callback being destroyed is not kept
  return SendNextTimerReq();
}

bool Job::SendNextTimerReq() {
  if (m_sendCount > kMaxSends) {
    KYZ_JOB_LOG("[enterroom req] trytimes:%d not need try again!", static_cast<int>(m_sendCount));
    return false;
  }
  // Raised before the send because Request passes the count on as the try index: 1, 2, then 3,
  // which selects the retry host.
  ++m_sendCount;
  // Each send gets a fresh index, whereas the packet's sequence number stays the same through all
  // re-sends.
  m_request->dwRequestIndex = ++kEnterRoomReqIndex;
  Request(false, m_roomInfo && m_roomInfo->IsForceUseRawHttp());
  KYZ_JOB_LOG("[enterroom req] req times:%d", static_cast<int>(m_sendCount));
  m_stopped = false;
  // Each timer fires once and the next send arms another. With 6500 ms intervals the sends go out
  // at 0, 6.5 and 13 s, and the timeout comes at 19.5 s.
  if (m_sendCount == 1) {
    AsynSetTimer(m_firstResendMs, TickId(kResendTimerId, Series()), true);
  } else if (m_sendCount == 2) {
    AsynSetTimer(m_secondResendMs, TickId(kResendTimerId, Series()), true);
  } else if (m_sendCount == kMaxSends) {
    // The last send gets as long as the others to be answered; then the series fails.
    AsynSetTimer(m_secondResendMs, TickId(kSeriesTimeoutTimerId, Series()), true);
  }
  return true;
}

bool Job::Request(bool /*unused*/, bool forceRawHttp) {
  AppRequestInternal(m_sendCount, forceRawHttp);
  return true;
}

// Undoes TickId: in series 5 the re-send timer carries (5 << 4) | 1 = 81, and here 81 >> 4 gives
// series 5 and 81 & 15 gives kind 1. The series is masked to 28 bits because the shift dropped its
// upper four.
void Job::OnTimerMainThread(unsigned int tickId) {
  if ((tickId >> kTickKindBits) != (Series() & kSeriesMask)) return;  // armed by an earlier series
  // Killing a timer does not recall a tick already on its way. Until a new series starts, such a
  // tick still carries the current number, so these two fields have to stop it.
  if (m_sendCount < 1 || m_stopped) return;
  switch (tickId & kTickKindMask) {
    case kResendTimerId:
      KYZ_JOB_LOG("[enterroom req] timer on main thread, times:%d", static_cast<int>(m_sendCount));
      SendNextTimerReq();
      break;
    case kSeriesTimeoutTimerId:
      KYZ_JOB_LOG("[enterroom req] no answer %u ms after send %d, timeelapse:%" PRIu64, m_secondResendMs,
                  static_cast<int>(m_sendCount), ElapsedMs());
      EndSeriesWithError(AV_ERR_TIMEOUT, AV_ERR_TIMEOUT_INFO);
      break;
    default:
      break;
  }
}

void Job::HandleResponse(int result, Response* response) {
  // Sends of one series share its number, so when two of them are answered, the second answer gets
  // this far and is dropped here.
  if (m_sendCount == 0) {
    KYZ_JOB_LOG("[enterroom req] HandleResponse, not request | last request has responsed");
    return;
  }
  KYZ_JOB_LOG("[enterroom req] HandleResponse, retrytime:%d, responsetime:%d", static_cast<int>(m_sendCount),
              static_cast<int>(m_answerCount));
  // The server list decides between success and error, not the result code, which is merely passed
  // on.
  if (!response || response->servers.empty()) {
    const char* text =
        response && response->strErrMsg.len > 0 ? response->strErrMsg.c_str() : AV_ERR_SERVER_FAIL_INFO;
    HandleError(result, text);
    return;
  }
  char keyText[kRoomKeyTextBytes];
  int keyTextLength = kRoomKeyTextBytes;
  // 255 key bytes become 340 characters, well within the buffer. If the encoding fails, only this
  // key update is skipped and the answer still counts.
  if (YB_base64_encode(response->bufRoomKey.data, static_cast<int>(response->bufRoomKey.len), keyText,
                       &keyTextLength) == 0) {
    util::GetOpenIDManager()->UpdateRoomKey(keyText);
  }
  ++m_answerCount;
  uint64_t tinyId = 0;
  const std::string openId = AVContextInfo::selfOpenID();
  // A hash type of 4 or more makes the helper return false, and the tiny id stays as it is.
  if (util::IsStringOpenID() && OwnTinyIdHash(response->dwHashType, openId, tinyId)) {
    AVContextInfoInternal::SetSelfTinyId(tinyId);
    util::GetOpenIDManager()->UpdateTinyID(tinyId, openId);
  }
  KYZ_JOB_LOG("[enterroom req] Job::EnterRoom succ, timeelapse:%" PRIu64 ", trytimes:%d", ElapsedMs(),
              static_cast<int>(m_sendCount));
  // The series is closed and the callback moved out before the call, so the callback may start a
  // new series from inside; clearing afterwards would wipe out that series and its callback.
  ClearLastTimerReqData();
  AVScopePtr<EnterRoomCallback> cb = std::move(m_callback);
  if (cb) {
    // The key and the server array belong to the response, which the base class lets go after this
    // method returns, so the callback must take what it needs during the call.
    cb->OnSuccess(result, &response->bufRoomKey, response->servers.data(),
                  static_cast<unsigned int>(response->servers.size()));
  }
}

void Job::HandleError(int code, const std::string& errorInfo) {
  if (m_sendCount == 0) {
    KYZ_JOB_LOG("[enterroom req] handleerror, not request | last request has responsed");
    return;
  }
  ++m_answerCount;
  KYZ_JOB_LOG("[enterroom req] handleerror, responsetime:%d retrytimes:%d result:%d errinfo:%s",
              static_cast<int>(m_answerCount), static_cast<int>(m_sendCount), code, errorInfo.c_str());
  // The first two error answers are only counted, and the timer goes on with the next send. The
  // third ends the series and reports its own code and text; those of the earlier two are just
  // logged.
  if (m_answerCount < kErrorAnswersToFail) return;
  KYZ_JOB_LOG("[enterroom req] handleerror, timeelapse:%" PRIu64, ElapsedMs());
  EndSeriesWithError(code, errorInfo);
}

void Job::EndSeriesWithError(int code, const std::string& errorInfo) {
  // Same order as on success: state first, callback last, so that a retry begun inside OnError
  // survives.
  ClearLastTimerReqData();
  AVScopePtr<EnterRoomCallback> cb = std::move(m_callback);
  if (cb) cb->OnError(code, errorInfo);
}

bool Job::ClearLastTimerReqData() {
  m_sendCount = 0;
  m_answerCount = 0;
  m_stopped = true;
  // Nothing is awaited once a series is over; its late answers are ignored.
  m_inFlight = false;
  AsynKillTimer(CsCmdJobTimer::kAllTimers);
  return true;
}

// Counted from the building of the request, so it spans all sends of the series.
uint64_t Job::ElapsedMs() const { return xp_gettickcount() - m_seriesStartMs; }

void Job::AsynSetTimer(uint32_t intervalMs, uint32_t id, bool once) {
  if (m_timer) m_timer->AsynSetTimer(m_timer.get(), intervalMs, id, once);
}

void Job::AsynKillTimer(uint32_t id) {
  if (m_timer) m_timer->AsynKillTimer(m_timer.get(), id);
}

}  // namespace CsCmd0x01_0x02
}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
