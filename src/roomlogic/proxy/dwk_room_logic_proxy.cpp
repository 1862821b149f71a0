/*
 * Makes up to three room logics, the origin, a redirect target and a switch target, look like one
 * room to the session. Calls go to the origin and, for streams and custom data, also to a redirect
 * target that is already in its room; events come back through m_pOwnSink and are filtered or
 * handed to the session sink. A move creates a second logic, requests entry and then either swaps
 * it into the origin slot or destroys it, with timers on the proxy's task joining the steps.
 * Slots, sink, move status and pose each have their own lock, and logics and sink are called on
 * strong copies after the lock is released.
 */
#include "roomlogic/proxy/dwk_room_logic_proxy.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_weak_ptr.h"
#include "signalling/base/assert_log.h"

using nskyz::av::CScopePtr;
using nskyz::av::MainThreadHelp;

namespace {

constexpr float kPi = 3.14159265358979323846f;
// The distance handed on when no range is set or the speaker is beyond it.
constexpr float kNoDistance = 10000.0f;
// The receive range is scaled to this length, so a speaker right at the edge of the range comes
// out at 400 whatever the range is.
constexpr float kFullDistance = 400.0f;
// Lengths below this count as zero, which keeps the elevation from dividing by almost nothing.
constexpr float kTiny = 0.0001f;

// No task counts as being on it, so the work then runs in place instead of being posted to a null
// task.
bool OnTask(nskyz::av::CXPTaskBase* task) { return task == nullptr || task->IsCurrentThread(); }

// How an enter request of a redirect or switch logic ended.
enum class RequestOutcome { kTimeOut, kFailed, kUnexpected, kRefused, kEntered };

// The callback result is judged first, and the server's code counts only after a success. A
// time-out that comes with code 1 is therefore still a time-out, not a refusal.
RequestOutcome Outcome(EDWKCALLBACK_RESULT result, int code) {
  if (result == EDWKCALLBACK_TIMEOUT) return RequestOutcome::kTimeOut;
  if (result == EDWKCALLBACK_FAIL) return RequestOutcome::kFailed;
  if (result != EDWKCALLBACK_SUCCESS) return RequestOutcome::kUnexpected;
  return code != 0 ? RequestOutcome::kRefused : RequestOutcome::kEntered;
}

}  // namespace

CDWKRoomLogicProxy::CDWKRoomLogicProxy() {
  SetTimerTask(m_task.GetTask());
  m_pOwnSink.Attach(new DWKRoomSinkDelegate<CDWKRoomLogicProxy>(this));
  // The completion handlers learn which step has ended by comparing callback pointers, so each
  // step that must be told apart needs an object of its own. They hold the proxy weakly, so owning
  // them here makes no reference cycle.
  m_pRedirectRequestCallback.Attach(new RequestCallback(this));
  m_pSwitchRequestCallback.Attach(new RequestCallback(this));
  m_pMovedLogicQuitCallback.Attach(new QuitCallback(this));
  m_pOriginQuitCallback.Attach(new QuitCallback(this));
  m_pPreSwitchQuitCallback.Attach(new QuitCallback(this));
}

CDWKRoomLogicProxy::~CDWKRoomLogicProxy() = default;

// Called off the task, this posts itself and returns with the object still alive; the deletion
// happens later, on the task that runs the timers.
void CDWKRoomLogicProxy::DeleteObject() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (!OnTask(task)) {
    nskyz::av::CXPTaskBase::PushTask(
        task, MakeAsynCall<tag_ac_CDWKRoomLogicProxyDeleteObject>(this, "DeleteObject"));
    return;
  }
  // Timers go first, so that no tick stays due for an object that is already gone.
  KillTimer(kAllTimers);
  AVObject::DeleteObject();
}

// Completions arrive on the main thread while SetTimer is called on the proxy's task, hence the
// hop. A delay of 0 is useful too: it moves a report out of the caller's stack and into OnTimer.
void CDWKRoomLogicProxy::AsynSetTimer(uint32_t elapseMs, uint32_t id) {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (!OnTask(task)) {
    nskyz::av::CXPTaskBase::PushTask(
        task, MakeAsynCall<tag_ac_CDWKRoomLogicProxyAsynSetTimer>(this, "AsynSetTimer", elapseMs, id));
    return;
  }
  SetTimer(elapseMs, id, 1);
}

template <class Record, class... A>
void CDWKRoomLogicProxy::QueueOnMain(const char* name, A&&... args) {
  // The proxy dies on its task, so a call waiting on the main thread could otherwise run into a
  // proxy half destroyed. Once the last reference has gone none can be had: the weak upgrade, unlike
  // a bare AddRef, keeps failing after it failed once. The proxy's own callbacks, which hold it
  // weakly, would drop such a completion anyway.
  AVScopePtr<AVObject> holder;
  if (!GetWeakPtr<AVObject>().GetScopePtr(holder)) {
    KYZ_LOGE("%s dropped: the room logic proxy is being deleted", name);
    return;
  }
  // The holder goes along as the first argument, which the receiving methods declare but do not
  // read. It also keeps the proxy alive here until the call has been queued.
  MainThreadHelp::GetInstance()->PushTask(
      MakeAsynCall<Record>(this, name, holder.get(), std::forward<A>(args)...));
}

// ---- slots

CDWKRoomLogicProxy::Logic CDWKRoomLogicProxy::Origin() {
  // The copy made under the lock holds a reference, so the logic outlives the call even if another
  // thread empties the slot right afterwards. Redirect and Switch work the same way.
  nskyz::av::CXPLockGuard g(m_logicLock);
  return m_pOrigin;
}

CDWKRoomLogicProxy::Logic CDWKRoomLogicProxy::Redirect() {
  nskyz::av::CXPLockGuard g(m_logicLock);
  return m_pRedirect;
}

CDWKRoomLogicProxy::Logic CDWKRoomLogicProxy::Switch() {
  nskyz::av::CXPLockGuard g(m_logicLock);
  return m_pSwitch;
}

// Moving the logic out leaves the slot empty in the same locked step, so of two callers racing to
// tear it down just one gets it and the other gets null.
CDWKRoomLogicProxy::Logic CDWKRoomLogicProxy::Take(Logic CDWKRoomLogicProxy::*slot) {
  nskyz::av::CXPLockGuard g(m_logicLock);
  return std::move(this->*slot);
}

void CDWKRoomLogicProxy::Store(Logic CDWKRoomLogicProxy::*slot, CDWKRoomLogic* logic) {
  Logic kept;
  // A count that does not rise above one belongs to a logic being destroyed.
  if (logic != nullptr) {
    if (logic->AddRef() > 1) {
      kept.Attach(logic);
    } else {
      // Takes back the count just added. The slot is then emptied, just as for a null logic.
      logic->Release();
    }
  }
  // Declared before the guard, so it is destroyed after it. Dropping a last reference with
  // m_logicLock held would run the logic's teardown under the lock, and a path from there back to
  // a slot would meet a lock already taken.
  Logic old;
  nskyz::av::CXPLockGuard g(m_logicLock);
  old = std::move(this->*slot);  // released after the lock
  this->*slot = std::move(kept);
}

// On true the caller owns one reference and must release it. On false `*out` is left as it was, so
// it must not be read.
static bool Out(const AVScopePtr<CDWKRoomLogic>& logic, CDWKRoomLogic** out) {
  if (out == nullptr || !logic) return false;
  logic->AddRef();
  *out = logic.get();
  return true;
}

bool CDWKRoomLogicProxy::GetOrginRoomLogic(CDWKRoomLogic** out) { return Out(Origin(), out); }
bool CDWKRoomLogicProxy::GetRedirectRoomLogic(CDWKRoomLogic** out) { return Out(Redirect(), out); }
bool CDWKRoomLogicProxy::GetSwitchRoomLogic(CDWKRoomLogic** out) { return Out(Switch(), out); }
void CDWKRoomLogicProxy::SetOrginRoomLogic(CDWKRoomLogic* logic) {
  Store(&CDWKRoomLogicProxy::m_pOrigin, logic);
}
void CDWKRoomLogicProxy::SetRedirectRoomLogic(CDWKRoomLogic* logic) {
  Store(&CDWKRoomLogicProxy::m_pRedirect, logic);
}
void CDWKRoomLogicProxy::SetSwitchRoomLogic(CDWKRoomLogic* logic) {
  Store(&CDWKRoomLogicProxy::m_pSwitch, logic);
}

// A filled slot is what counts here, from the creation of the logic to the swap or teardown. It
// does not mean that a request is under way: RoomRedirect can leave a logic waiting without one.
bool CDWKRoomLogicProxy::IsRoomRedirecting() { return static_cast<bool>(Redirect()); }
bool CDWKRoomLogicProxy::IsRoomSwitching() { return static_cast<bool>(Switch()); }

// A move target takes over as soon as it is in its room, before the swap. While the redirect
// target is still requesting, the caller gets the origin; once it is in the room, the caller gets
// the target, though the origin may be in its room as well. The origin is the fallback in whatever
// state it is.
bool CDWKRoomLogicProxy::GetRoomLogic(CDWKRoomLogic** out) {
  if (out == nullptr) return false;
  Logic origin, redirect, move;
  {
    // The three slots are read under one lock. Read one by one, a swap in between could show the
    // same logic twice or miss it altogether.
    nskyz::av::CXPLockGuard g(m_logicLock);
    origin = m_pOrigin;
    redirect = m_pRedirect;
    move = m_pSwitch;
  }
  if (InRoom(redirect)) return Out(redirect, out);
  if (InRoom(move)) return Out(move, out);
  return Out(origin, out);
}

AVScopePtr<IDWKRoomSink> CDWKRoomLogicProxy::SessionSink() {
  nskyz::av::CXPLockGuard g(m_sinkLock);
  return m_pSessionSink;
}

// Events that come later find no sink and are dropped, but a thread that took its copy just before
// may still finish one call into the old sink. The slot's reference is released after the lock.
void CDWKRoomLogicProxy::removeRoomSink() {
  AVScopePtr<IDWKRoomSink> old;
  nskyz::av::CXPLockGuard g(m_sinkLock);
  old = std::move(m_pSessionSink);
}

// Looked up through the session at each use, not kept, so callers must expect null when there is
// no session or it has no audio logic. Attach takes over the references handed out by the two
// queries.
AVScopePtr<IDWKAudioLogic> CDWKRoomLogicProxy::AudioLogic() {
  AVScopePtr<IDWKAudioLogic> audio;
  if (!m_pSession) return audio;
  ICoreSession* raw = nullptr;
  if (!m_pSession->GetObject(&raw)) return audio;
  AVScopePtr<ICoreSession> session;
  session.Attach(raw);
  IDWKAudioLogic* logic = nullptr;
  if (session->QueryAudioLogic(&logic) && logic != nullptr) audio.Attach(logic);
  return audio;
}

// ---- creation and close

CDWKRoomLogicProxy::Logic CDWKRoomLogicProxy::NewLogic(uint32_t roomId, tagRoomSvrInfo* servers,
                                                       uint32_t count, const uint8_t* sig, uint32_t sigLen) {
  Logic logic;
  logic.Attach(new CDWKRoomLogic());
  // Set before Create, so the logic does not start on one clock and go on with another.
  if (m_clock.fn != nullptr) logic->SetTickSource(m_clock);
  // The logic gets the proxy's own sink, not the session's. That is what brings its events to the
  // RoomLogic_ methods below, where those of a logic on the move can be held back.
  if (!logic->Create(roomId, servers, count, sig, sigLen, m_pSession.get(), m_pOwnSink.get())) {
    // A logic whose Create failed may be half set up, so it is torn down before its last reference
    // goes.
    logic->Destroy();
    logic.reset();
  }
  return logic;
}

bool CDWKRoomLogicProxy::Create(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig,
                                uint32_t sigLen, CSessionProxy* session, IDWKRoomSink* sink) {
  // Must come before NewLogic, which passes m_pSession on to the logic.
  m_pSession = session;
  Logic logic = NewLogic(roomId, servers, count, sig, sigLen);
  if (!logic) return KYZ_ASSERT_FAILED();
  KYZ_LOGE_ROUTINE("room logic proxy create roomlogic");
  {
    // The sink is in place before the origin slot is filled, and it stays unset when the logic
    // could not be created.
    nskyz::av::CXPLockGuard g(m_sinkLock);
    m_pSessionSink = sink;
  }
  SetOrginRoomLogic(logic.get());
  return true;
}

// The slots are emptied first and the logics destroyed after the lock, so a second call finds
// nothing to do.
void CDWKRoomLogicProxy::Destroy() {
  Logic origin, redirect, move;
  {
    nskyz::av::CXPLockGuard g(m_logicLock);
    origin = std::move(m_pOrigin);
    redirect = std::move(m_pRedirect);
    move = std::move(m_pSwitch);
  }
  for (const Logic& l : {origin, redirect, move}) {
    if (l) l->Destroy();
  }
}

// Returns the state found before closing, which Close needs to tell whether there was anything to
// quit.
EDWKROOM_STATE CDWKRoomLogicProxy::CloseLogic(const Logic& logic, QUIT_REASON reason,
                                              IDWKRoomQuitCallback* callback) {
  const EDWKROOM_STATE state = logic->GetRoomState();
  if (state == EDWKROOM_IN_ROOM) {
    logic->SetFetchAllUserInfoTimer(0, 0);
    logic->Quit(reason, callback);
  } else if (state == EDWKROOM_REQUESTING) {
    // This also cancels a request still waiting for the task, since FireRequest starts a logic
    // only while it is requesting.
    logic->SetRoomState(EDWKROOM_NONE);
  }
  return state;
}

// The origin alone gets the caller's callback and the move targets get null, so closing three
// logics does not answer the caller three times. The slots stay filled; emptying them is left to
// Destroy.
bool CDWKRoomLogicProxy::Close(QUIT_REASON reason, IDWKRoomQuitCallback* callback) {
  if (Logic redirect = Redirect()) {
    KYZ_LOGE("Close Redirect Room");
    CloseLogic(redirect, reason, nullptr);
  }
  if (Logic origin = Origin()) {
    KYZ_LOGE_ROUTINE("Close Room");
    if (CloseLogic(origin, reason, callback) == EDWKROOM_NONE && callback != nullptr) {
      // Answered in a later poll, as a quit would be.
      QueueOnMain<tag_ac_CDWKRoomLogicProxyRoomQuitCallBack_AsyncFire>("RoomQuitCallBack_AsyncFire", callback,
                                                                       static_cast<int>(reason));
    }
  }
  if (Logic move = Switch()) {
    KYZ_LOGE("Close Switch Room");
    CloseLogic(move, reason, nullptr);
  }
  return true;
}

void CDWKRoomLogicProxy::RoomQuitCallBack_AsyncFire(AVObject*, IDWKRoomQuitCallback* callback, int result) {
  // The copy queued by Close is already on the main thread when it gets here. The check serves a
  // direct call from another thread, which goes round once through the queue.
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    QueueOnMain<tag_ac_CDWKRoomLogicProxyRoomQuitCallBack_AsyncFire>("RoomQuitCallBack_AsyncFire", callback,
                                                                     result);
    return;
  }
  if (callback != nullptr) callback->OnCallback(callback, static_cast<EDWKCALLBACK_RESULT>(result), nullptr);
}

void CDWKRoomLogicProxy::RequestTimeout_SafeCallback(AVObject*, IDWKRoomRequestCallback* callback) {
  // FireRequest calls this on the proxy's task, so the first pass queues the call and the second,
  // on the main thread, delivers it.
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    QueueOnMain<tag_ac_CDWKRoomLogicProxyRequestTimeout_SafeCallback>("RequestTimeout_SafeCallback",
                                                                      callback);
    return;
  }
  // The answer has no reply and room id 0. The proxy's own handlers cope with that because Outcome
  // looks at the time-out before the code.
  if (callback != nullptr) callback->OnCallback(callback, EDWKCALLBACK_TIMEOUT, nullptr, 0, false, 0, 0);
}

// ---- the ability option

bool CDWKRoomLogicProxy::SaveDWKAbilityOption(tagDWKAbilityOption* option,
                                              IDWKRoomRequestCallback* callback) {
  if (option == nullptr) return false;
  nskyz::av::CXPLockGuard g(m_stateLock);
  // Set even when the option carries no text. This flag, not the text, is what lets RoomRedirect
  // and SwitchRoom send their request on their own.
  m_bAbilitySaved = true;
  m_bAbilityTextSaved = (option->dwMask & tagDWKAbilityOption::kMaskItem12) != 0;
  // Of the option just this text is kept; FireRequest has the session fill the option before it is
  // sent. Saving again without the text bit makes the earlier text unused.
  if (m_bAbilityTextSaved) m_savedAbilityText = option->strItem12;
  m_pSavedRequestCallback = callback;
  return true;
}

bool CDWKRoomLogicProxy::GetDWKAbilityOption(tagDWKAbilityOption* option) {
  nskyz::av::CXPLockGuard g(m_stateLock);
  // False means that nothing was ever saved. RoomRedirect and SwitchRoom then stop after creating
  // the logic and leave the request to their caller.
  if (!m_bAbilitySaved) return false;
  if (option != nullptr && m_bAbilityTextSaved) {
    // Merged into the caller's option: its other mask bits stay as they are.
    option->dwMask |= tagDWKAbilityOption::kMaskItem12;
    option->strItem12 = m_savedAbilityText;
  }
  return true;
}

// ---- routing

bool CDWKRoomLogicProxy::SendStream(const uint8_t* head, uint32_t headLen, const uint8_t* data,
                                    uint32_t length, uint32_t timeStamp, uint8_t mediaType) {
  // The origin gets the packet in whatever state it is, the redirect target only once in its room,
  // so during the handover both rooms are fed. A switch target gets nothing here until it has
  // become the origin. The return value is true in each case and tells nothing about delivery.
  if (Logic origin = Origin()) origin->SendStream(head, headLen, data, length, timeStamp, mediaType);
  Logic redirect = Redirect();
  if (InRoom(redirect)) redirect->SendStream(head, headLen, data, length, timeStamp, mediaType);
  return true;
}

void CDWKRoomLogicProxy::SetSpecialInfo(EAVSPECIAL_INFO_TYPE type, void* info) {
  if (Logic origin = Origin()) origin->SetSpecialInfo(type, info);
  Logic redirect = Redirect();
  if (InRoom(redirect)) redirect->SetSpecialInfo(type, info);
}

void CDWKRoomLogicProxy::resetCustomSeqCache(uint64_t tinyId) {
  if (Logic origin = Origin()) origin->resetCustomSeqCache(tinyId);
  Logic redirect = Redirect();
  if (InRoom(redirect)) redirect->resetCustomSeqCache(tinyId);
}

int CDWKRoomLogicProxy::SendCustomData(const char* data, int size, int repeatCount) {
  Logic origin = Origin();
  int result = nskyz::av::AV_ERR_ROOM_LOGIC_NOT_EXIST;
  if (origin) result = origin->SendCustomData(data, size, repeatCount);
  Logic redirect = Redirect();
  // The redirect target's answer replaces the origin's: if the origin fails and the target returns
  // 0, the caller sees 0. Without an origin nothing is sent, even when the target is in its room.
  if (origin && InRoom(redirect)) result = redirect->SendCustomData(data, size, repeatCount);
  return result;
}

int CDWKRoomLogicProxy::StopSendCustomData() {
  Logic origin = Origin();
  int result = nskyz::av::AV_ERR_ROOM_LOGIC_NOT_EXIST;
  if (origin) result = origin->StopSendCustomData();
  Logic redirect = Redirect();
  if (origin && InRoom(redirect)) result = redirect->StopSendCustomData();
  return result;
}

void CDWKRoomLogicProxy::StartHello() {
  // A redirect target starts its own hello when it enters its room, in RoomLogic_OnStateChanged,
  // so a call made during the redirect does nothing.
  if (Redirect()) return;
  if (Logic origin = Origin()) origin->StartHello();
}

EDWKROOM_STATE CDWKRoomLogicProxy::GetRoomState() {
  Logic origin, redirect, move;
  {
    nskyz::av::CXPLockGuard g(m_logicLock);
    origin = m_pOrigin;
    redirect = m_pRedirect;
    move = m_pSwitch;
  }
  // While a move is under way the answer is EDWKROOM_NONE, even if the origin is still in its
  // room. SetRoomState ignores its call in the same cases.
  if (redirect || move || !origin) return EDWKROOM_NONE;
  return origin->GetRoomState();
}

void CDWKRoomLogicProxy::SetRoomState(EDWKROOM_STATE state) {
  Logic origin, redirect, move;
  {
    nskyz::av::CXPLockGuard g(m_logicLock);
    origin = m_pOrigin;
    redirect = m_pRedirect;
    move = m_pSwitch;
  }
  if (redirect || move || !origin) return;
  origin->SetRoomState(state);
}

bool CDWKRoomLogicProxy::ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply) {
  // The order differs from GetRoomLogic: the origin comes first here, so with both origin and
  // redirect target in their rooms the origin sends the reply.
  for (const Logic& l : {Origin(), Redirect(), Switch()}) {
    if (InRoom(l)) return l->ReplyScPush(push, reply);
  }
  return false;
}

// ---- custom stream data

int CDWKRoomLogicProxy::SetCustomStreamDataFps(uint32_t fps) {
  // A rate of 0 or above the maximum falls back to the default instead of failing, and the call
  // still returns 0. The store is atomic because sending reads the rate without a lock.
  m_customStreamFps.store(fps >= 1 && fps <= kMaxCustomStreamFps ? fps : kDefaultCustomStreamFps);
  return 0;
}

uint32_t CDWKRoomLogicProxy::SendCustomStreamData(const uint8_t* data, uint32_t length) {
  // A packet that can never go is refused before the pacing, which would otherwise answer 0 for it.
  if (length > kMaxCustomStreamBytes) return kCustomStreamTooLong;
  // A null pointer is accepted with length 0, which sends a packet that has just the head.
  if (data == nullptr && length != 0) return kCustomStreamTooLong;
  const uint64_t now = m_clock.Now();
  const uint32_t fps = m_customStreamFps.load();
  // A start of 0 means that no window is open yet. The call that opens one is held back by the
  // next check, since its frame count of 1 puts the first send one step later.
  if (m_windowStart == 0) {
    m_windowStart = now;
    m_windowFrames = 1;
  }
  // The next send is due at the window's start plus frames * 1000 / (fps + 1). With fps 9 that is
  // a step of 100 ms: a window started at 5000 lets a packet go at 5100, then at 5200. A call that
  // comes too early is dropped and also returns 0, so 0 does not prove that a packet went out.
  if (now < m_windowStart + m_windowFrames * 1000u / (fps + 1)) return 0;
  if (now - m_windowStart <= 1000) {
    ++m_windowFrames;
  } else {
    // Steps missed inside a window can be caught up by calls in quick succession, but a window
    // older than 1000 ms starts afresh at this packet. After a pause of five seconds there is thus
    // no burst to make up for it.
    m_windowStart = now;
    m_windowFrames = 1;
  }
  KYZ_LOG(LOG_LEVEL_DEBUG, "SendStreamData %d TS=%" PRIu64 ", Diff=%" PRIu64,
          static_cast<int>(++m_customStreamCalls), now, now - m_lastCustomStreamSend);
  m_lastCustomStreamSend = now;
  const uint32_t tick = static_cast<uint32_t>(now);
  // The tick goes in with its lowest byte first: 0x01020304 becomes 04 03 02 01. Just the low 32
  // bits of the clock are sent, so the value wraps.
  const uint8_t head[CDWKRoomLogic::kMediaHeadBytes] = {static_cast<uint8_t>(tick),
                                                        static_cast<uint8_t>(tick >> 8),
                                                        static_cast<uint8_t>(tick >> 16),
                                                        static_cast<uint8_t>(tick >> 24),
                                                        kMediaCustomStream,
                                                        1};
  uint8_t buffer[kMaxCustomStreamBytes];
  // The length check at the top is what bounds this copy. The test for 0 keeps a null source away
  // from memcpy.
  if (length != 0) std::memcpy(buffer, data, length);
  SendStream(head, sizeof head, buffer, length, tick, kMediaCustomStream);
  return 0;
}

// ---- redirect

void CDWKRoomLogicProxy::SetRedirectStatusBit() {
  nskyz::av::CXPLockGuard g(m_stateLock);
  // Set again at several steps of a redirect, which does no harm as it is a single bit.
  // OnTimerRedirectSuccess and OnTimerRedirectError clear it when the redirect ends.
  m_redirectStatus |= kRedirectRunning;
}

bool CDWKRoomLogicProxy::RoomRedirect(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count,
                                      tagDWKAbilityOption* option, const uint8_t* sig, uint32_t sigLen) {
  if (Redirect()) {
    KYZ_LOGE("Room Redirect is processing");
    return KYZ_ASSERT_FAILED();
  }
  KYZ_LOGE("Room Redirect");
  Logic logic = NewLogic(roomId, servers, count, sig, sigLen);
  if (!logic) {
    KYZ_LOGE("Room Redirect create room error");
    return KYZ_ASSERT_FAILED();
  }
  SetRedirectRoomLogic(logic.get());
  // The target does not fetch the user list while it is on its way; OnTimerRedirectSuccess starts
  // that once it has become the origin.
  logic->SetFetchAllUserInfoTimer(0, 0);
  // True here means that the logic is created and waits in its slot. The caller then has to go on
  // with RedirectRequest.
  if (!GetDWKAbilityOption(option)) return true;
  return RedirectRequest(option, m_pRedirectRequestCallback.get());
}

bool CDWKRoomLogicProxy::RedirectRequest(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback) {
  Logic logic = Redirect();
  if (!logic || option == nullptr) return KYZ_ASSERT_FAILED();
  KYZ_LOGE("Room Redirect request");
  SetRedirectStatusBit();
  // Must come before the request is fired, because FireRequest turns away a logic in any other
  // state.
  logic->SetRoomState(EDWKROOM_REQUESTING);
  Request_AsyncFire(CScopePtr<tagDWKAbilityOption>(option), callback);
  return true;
}

bool CDWKRoomLogicProxy::SwitchRoomRequest(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback) {
  Logic logic = Switch();
  if (!logic || option == nullptr) return KYZ_ASSERT_FAILED();
  KYZ_LOGE("Room Switch request");
  // As in RedirectRequest, the state has to be set before firing. The redirect status bit is left
  // alone, since a switch reports through its own fields.
  logic->SetRoomState(EDWKROOM_REQUESTING);
  SwitchRoomRequest_AsyncFire(CScopePtr<tagDWKAbilityOption>(option), callback);
  return true;
}

void CDWKRoomLogicProxy::Request_AsyncFire(CScopePtr<tagDWKAbilityOption> option,
                                           IDWKRoomRequestCallback* callback) {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (!OnTask(task)) {
    nskyz::av::CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_CDWKRoomLogicProxyRequest_AsyncFire>(
                                               this, "Request_AsyncFire", option, callback));
    return;
  }
  // The slot is read on the task, not when the call was queued, so a redirect torn down in the
  // meantime gives a null logic and nothing is sent.
  FireRequest(Redirect(), true, option.Get(), callback);
}

void CDWKRoomLogicProxy::SwitchRoomRequest_AsyncFire(CScopePtr<tagDWKAbilityOption> option,
                                                     IDWKRoomRequestCallback* callback) {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (!OnTask(task)) {
    nskyz::av::CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_CDWKRoomLogicProxySwitchRoomRequest_AsyncFire>(
                                               this, "SwitchRoomRequest_AsyncFire", option, callback));
    return;
  }
  FireRequest(Switch(), false, option.Get(), callback);
}

void CDWKRoomLogicProxy::FireRequest(const Logic& logic, bool redirect, tagDWKAbilityOption* option,
                                     IDWKRoomRequestCallback* callback) {
  // A logic closed while the request waited is no longer requesting, so the request ends here,
  // without a call to `callback`.
  if (!logic || logic->GetRoomState() != EDWKROOM_REQUESTING) return;
  AVScopePtr<ICoreSession> session;
  ICoreSession* raw = nullptr;
  if (m_pSession && m_pSession->GetObject(&raw)) session.Attach(raw);
  // Stays false when there is no session, when the option cannot be filled or when the logic
  // refuses the request. All three end in the same answer below.
  bool started = false;
  if (session && session->FillAbilityOption(option)) {
    Logic origin = Origin();
    if (origin) {
      // The target takes over the origin's settings, so the user's choices survive the move. These
      // are in place before Request; the 3D voice flags and the receive range follow after it,
      // whether or not it started.
      if (redirect) logic->UpdateCustomData(origin.get());
      logic->SetGameAudioMode(origin->GetGameAudioMode());
      logic->SetTeamId(origin->GetTeamId());
    }
    started = logic->Request(option, callback, session->GetTarnScene(), session->GetRoomType());
    if (origin) {
      logic->Enable3DVoice(origin->IsEnable3DVoice());
      logic->EnableTeam3DVoice(origin->IsEnableTeam3DVoice());
      logic->UpdateAudioRecvRange(origin->GetAudioRecvRange());
    }
  }
  // Not started: answered as a time-out.
  if (!started && callback != nullptr) RequestTimeout_SafeCallback(this, callback);
}

void CDWKRoomLogicProxy::RoomRequest_OnCallback(IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                                                tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom,
                                                uint32_t, int roomType) {
  // Only the proxy's own callbacks lead on from here, and an unknown one is ignored. Someone who
  // passes another callback to RedirectRequest gets the answer there, and the handlers below do
  // not run for it.
  if (callback == m_pRedirectRequestCallback.get()) {
    OnRoomRedirectRequestCallback(result, reply, roomId, newRoom);
  } else if (callback == m_pSwitchRequestCallback.get()) {
    OnSwitchRoomRequestCallback(result, reply, roomId, newRoom, roomType);
  }
}

void CDWKRoomLogicProxy::OnRoomRedirectRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                                                       uint32_t roomId, bool newRoom) {
  // A missing reply counts as code 1, so a success without a reply ends as a refusal and not as an
  // entered room.
  const int code = reply != nullptr ? static_cast<int>(reply->dwResult) : 1;
  KYZ_LOGE("Room Redirect call back roomid = %u eresult = %d retcode = %d bnewroom = %d", roomId,
           static_cast<int>(result), code, newRoom ? 1 : 0);
  SetRedirectStatusBit();
  switch (Outcome(result, code)) {
    case RequestOutcome::kTimeOut:
      KYZ_LOGE("Room Redirect request time out");
      RoomRedirectError(kErrorTimeOut);
      break;
    case RequestOutcome::kFailed:
      KYZ_LOGE("Room Redirect callback fail");
      RoomRedirectError(kErrorFailed);
      break;
    case RequestOutcome::kUnexpected:
      KYZ_LOGE("Room Redirect request anou err");
      KYZ_ASSERT_FAILED();
      break;
    case RequestOutcome::kRefused:
      KYZ_LOGE("Room Redirect callback error retCode=%d", code);
      RoomRedirectError(kErrorFailed);
      break;
    case RequestOutcome::kEntered:
      if (AVScopePtr<IDWKAudioLogic> audio = AudioLogic())
        audio->SetCheckTimer(kCheckTimerPeriodMs, kCheckTimerCount);
      KYZ_LOGE("Room Redirect request success");
      RoomRedirectSuccess(kRedirectWaitMs);
      break;
  }
}

void CDWKRoomLogicProxy::RaiseIpRedirectStatus() {
  int error = 0;
  uint32_t status = 0;
  {
    // Both values are copied under one lock so that they belong together, and the sink is called
    // after it, free to call back into the proxy.
    nskyz::av::CXPLockGuard g(m_stateLock);
    error = m_redirectError;
    status = m_redirectStatus;
  }
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink())
    sink->OnIpRedirectStatus(error, static_cast<int>(status));
}

void CDWKRoomLogicProxy::RoomRedirectSuccess(uint32_t waitMs) {
  if (Logic origin = Origin()) {
    const EDWKROOM_STATE state = origin->GetRoomState();
    KYZ_LOGE("Room Redirect Success!, State[%u], WaitTime[%u]", static_cast<unsigned>(state), waitMs);
    switch (state) {
      case EDWKROOM_REQUESTING:
        // The origin's own pending entry is given up; the redirect target takes its place.
        origin->SetRoomState(EDWKROOM_NONE);
        AsynSetTimer(waitMs, kTimerRedirectSuccess);
        break;
      case EDWKROOM_NONE:
      case EDWKROOM_QUITTING:
        AsynSetTimer(waitMs, kTimerRedirectSuccess);
        break;
      case EDWKROOM_IN_ROOM:
        // An origin still in its room must leave first, so this path is longer: the timer leads to
        // OnTimerQuitOrigin, its completion sets kTimerRedirectSuccess, and that tick does the
        // swap. Until then both rooms are live.
        AsynSetTimer(waitMs, kTimerQuitOrigin);
        break;
      default:
        break;
    }
  }
  // The session hears of the success now, while the swap itself follows in a later tick.
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnIpRedirectStatus(0, 0);
}

void CDWKRoomLogicProxy::RoomRedirectError(int code) {
  {
    nskyz::av::CXPLockGuard g(m_stateLock);
    // Stored before anything else, since OnTimerRedirectError reports it later through
    // RaiseIpRedirectStatus.
    m_redirectError = code;
  }
  Logic logic = Redirect();
  if (!logic) {
    RaiseIpRedirectStatus();
    return;
  }
  KYZ_LOGE("Room Redirect Close Room");
  switch (logic->GetRoomState()) {
    case EDWKROOM_REQUESTING:
      logic->SetRoomState(EDWKROOM_NONE);
      AsynSetTimer(kRedirectWaitMs, kTimerRedirectError);
      break;
    case EDWKROOM_NONE:
    case EDWKROOM_QUITTING:
      AsynSetTimer(kRedirectWaitMs, kTimerRedirectError);
      break;
    case EDWKROOM_IN_ROOM:
      logic->SetFetchAllUserInfoTimer(0, 0);
      // In the room, the teardown has to wait for the quit: its completion in RoomQuit_OnCallback
      // sets the same error timer that the other states set directly.
      logic->Quit(QUIT_REASON_REDIRECT, m_pMovedLogicQuitCallback.get());
      break;
    default:
      break;
  }
}

void CDWKRoomLogicProxy::OnTimerQuitOrigin() {
  KYZ_LOGE("Timer: Room Redirect Quit Origin Room");
  if (Logic origin = Origin()) {
    // The callback's identity brings the answer to the branch of RoomQuit_OnCallback that
    // schedules the swap. The origin's change to quitting is not shown to the session while the
    // redirect target is in its room.
    origin->Quit(QUIT_REASON_REDIRECT, m_pOriginQuitCallback.get());
    origin->SetFetchAllUserInfoTimer(0, 0);
  }
}

void CDWKRoomLogicProxy::OnTimerRedirectSuccess() {
  KYZ_LOGE("Timer: Room Redirect Success");
  Logic old;
  Logic logic;
  {
    nskyz::av::CXPLockGuard g(m_logicLock);
    // Both slots must be filled, or neither is touched. A tick that comes again after the swap
    // finds no redirect target and does not throw away the new origin.
    if (m_pOrigin && m_pRedirect) {
      old = std::move(m_pOrigin);
      logic = std::move(m_pRedirect);
      // Done in the same locked step as the two moves, so no other thread sees the origin missing
      // or one logic in two slots.
      m_pOrigin = logic;
    }
  }
  if (logic) {
    KYZ_LOGE("Swap Room Logic");
    logic->SetFetchAllUserInfoTimer(kFetchAllIntervalMs, kFetchAllMaxTimeOut);
  }
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnNeedSyncAudioBanRequest();
  // The old origin has left its room; its events and connection end here.
  if (old) old->Destroy();
  // The redirect ends here, so the next one starts with a clean status. The lock is taken last,
  // after the calls to the sink and the old logic.
  nskyz::av::CXPLockGuard g(m_stateLock);
  m_redirectStatus = 0;
  m_redirectError = 0;
}

void CDWKRoomLogicProxy::OnTimerRedirectError() {
  KYZ_LOGE("Timer: Room Redirect Error");
  Logic logic = Take(&CDWKRoomLogicProxy::m_pRedirect);
  // A second tick finds the slot already emptied and leaves, so the error is not reported twice.
  if (!logic) return;
  logic->Destroy();
  // Reported before the reset below; the other way round the sink would be told error 0 and status
  // 0.
  RaiseIpRedirectStatus();
  nskyz::av::CXPLockGuard g(m_stateLock);
  m_redirectStatus = 0;
  m_redirectError = 0;
}

// ---- room switch

bool CDWKRoomLogicProxy::QuitRoomBeforeRoomSwitch() {
  if (Switch()) {
    KYZ_LOGE("Room Switch is processing");
    return KYZ_ASSERT_FAILED();
  }
  Logic origin = Origin();
  if (!origin) {
    KYZ_LOGE("Switch Room OrginRoom == NULL.");
    return false;
  }
  origin->Quit(QUIT_REASON_NORMAL, m_pPreSwitchQuitCallback.get());
  origin->SetFetchAllUserInfoTimer(0, 0);
  // This timer, not the quit's answer, carries the switch on: RoomQuit_OnCallback has no branch
  // for m_pPreSwitchQuitCallback. A quit that is never answered therefore cannot hold up the
  // switch.
  AsynSetTimer(kSwitchStartWaitMs, kTimerSwitchStart);
  return true;
}

bool CDWKRoomLogicProxy::SwitchRoom(tagRoomSvrInfo* servers, uint32_t count, tagDWKAbilityOption* option,
                                    const uint8_t* sig, uint32_t sigLen) {
  if (Switch()) {
    KYZ_LOGE("Room Switch is processing");
    return KYZ_ASSERT_FAILED();
  }
  KYZ_LOGE("Room Switch");
  // The room is not known yet, so the logic starts with id 0. The id given to the session later is
  // the one that comes with the request's completion.
  Logic logic = NewLogic(0, servers, count, sig, sigLen);
  if (!logic) {
    KYZ_LOGE("Room Switch create room error");
    return KYZ_ASSERT_FAILED();
  }
  SetSwitchRoomLogic(logic.get());
  // The user list stays unfetched until RoomSwitchSuccess has made this logic the origin.
  logic->SetFetchAllUserInfoTimer(0, 0);
  if (!GetDWKAbilityOption(option)) return true;
  return SwitchRoomRequest(option, m_pSwitchRequestCallback.get());
}

void CDWKRoomLogicProxy::OnSwitchRoomRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                                                     uint32_t roomId, bool newRoom, int roomType) {
  // As for a redirect, a missing reply counts as a refusal.
  const int code = reply != nullptr ? static_cast<int>(reply->dwResult) : 1;
  KYZ_LOGE("Switch Room call back roomid = %u eresult = %d retcode = %d bnewroom = %d", roomId,
           static_cast<int>(result), code, newRoom ? 1 : 0);
  switch (Outcome(result, code)) {
    case RequestOutcome::kTimeOut:
      KYZ_LOGE("Room Switch request time out");
      RoomSwitchError(kErrorTimeOut);
      break;
    case RequestOutcome::kFailed:
      KYZ_LOGE("Room Switch callback fail");
      RoomSwitchError(kErrorFailed);
      break;
    case RequestOutcome::kUnexpected:
      KYZ_LOGE("Room Switch request anou err");
      KYZ_ASSERT_FAILED();
      break;
    case RequestOutcome::kRefused:
      RoomSwitchError(kErrorFailed);
      KYZ_LOGE("Room Switch request error retCode=%d", code);
      break;
    case RequestOutcome::kEntered:
      if (AVScopePtr<IDWKAudioLogic> audio = AudioLogic())
        audio->SetCheckTimer(kCheckTimerPeriodMs, kCheckTimerCount);
      RoomSwitchSuccess(roomId, roomType);
      KYZ_LOGE("Room Switch request success");
      break;
  }
}

void CDWKRoomLogicProxy::RoomSwitchSuccess(uint32_t roomId, int roomType) {
  if (Logic origin = Origin()) {
    KYZ_LOGE("Room Switch Success!, State[%u]", static_cast<unsigned>(origin->GetRoomState()));
    // Leaving the requesting state makes FireRequest drop a request of the old logic that has not
    // been sent yet.
    if (origin->GetRoomState() == EDWKROOM_REQUESTING) origin->SetRoomState(EDWKROOM_NONE);
    Logic old;
    Logic logic;
    {
      nskyz::av::CXPLockGuard g(m_logicLock);
      // Unlike a redirect, the swap is done at once, with no waiting timer, because the old room
      // was quit before the switch began.
      if (m_pSwitch) {
        old = std::move(m_pOrigin);
        logic = std::move(m_pSwitch);
        m_pOrigin = logic;
      }
    }
    if (logic) {
      // The old room's users are cleared before the new origin starts to fetch its own list, so
      // the two do not mix.
      old->ClearAllUserInfo();
      KYZ_LOGE("Switch Room Swap Room Logic");
      logic->SetFetchAllUserInfoTimer(kFetchAllIntervalMs, kFetchAllMaxTimeOut);
      // The old room has been left before the switch; its events and connection end here.
      old->Destroy();
    }
    if (AVScopePtr<IDWKAudioLogic> audio = AudioLogic()) audio->Blacklist_Clear();
  }
  {
    nskyz::av::CXPLockGuard g(m_stateLock);
    m_switchResult = 0;
    m_switchRoomId = roomId;
    m_switchRoomType = roomType;
  }
  // The outcome is only stored above; the tick reads it and tells the sink, so the sink is called
  // from the proxy's task and not from inside this completion.
  AsynSetTimer(0, kTimerSwitchStatus);
}

void CDWKRoomLogicProxy::RoomSwitchError(int code) {
  if (Logic logic = Switch()) {
    KYZ_LOGE("Room Switch Close Room");
    const EDWKROOM_STATE state = logic->GetRoomState();
    if (state == EDWKROOM_IN_ROOM) {
      logic->Quit(QUIT_REASON_NORMAL, m_pMovedLogicQuitCallback.get());
      logic->SetFetchAllUserInfoTimer(0, 0);
    } else if (state == EDWKROOM_REQUESTING) {
      logic->SetRoomState(EDWKROOM_NONE);
    }
    KYZ_LOGE("Timer: Room Switch Error");
    // The slot is emptied before Destroy. A quit completion that arrives later then finds no
    // switch target and does not lead back into this method.
    Take(&CDWKRoomLogicProxy::m_pSwitch);
    logic->Destroy();
  }
  {
    nskyz::av::CXPLockGuard g(m_stateLock);
    m_switchResult = code;
    // A failed switch reports room id 0 and room type -1, so values of an earlier switch cannot be
    // taken for this one's.
    m_switchRoomId = 0;
    m_switchRoomType = -1;
  }
  AsynSetTimer(0, kTimerSwitchStatus);
}

// ---- completions and timers

void CDWKRoomLogicProxy::RoomQuit_OnCallback(IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                                             tagCsCmdDataReply*) {
  // Redirect and switch share this callback, and the filled slot tells which of them has quit. If
  // the slot has been emptied by then, there is nothing left to do.
  if (callback == m_pMovedLogicQuitCallback.get()) {
    if (Redirect()) {
      KYZ_LOGE("Room Redirect Redirect room quit room callback");
      AsynSetTimer(kRedirectWaitMs, kTimerRedirectError);
    }
    if (Switch()) {
      KYZ_LOGE("Room Switch quit room callback");
      RoomSwitchError(static_cast<int>(result));
    }
  } else if (callback == m_pOriginQuitCallback.get()) {
    KYZ_LOGE("Room Redirect Origin room quit room callback");
    // Second half of the way out of the origin's room: with the quit answered, the next tick swaps
    // the logics.
    if (Origin()) AsynSetTimer(kRedirectWaitMs, kTimerRedirectSuccess);
  }
}

void CDWKRoomLogicProxy::OnTimer(unsigned int id) {
  AVScopePtr<CDWKRoomLogicProxy> self(this);  // alive for the tick
  switch (id) {
    case kTimerRedirectSuccess:
      OnTimerRedirectSuccess();
      break;
    case kTimerRedirectError:
      OnTimerRedirectError();
      break;
    case kTimerQuitOrigin:
      OnTimerQuitOrigin();
      break;
    case kTimerSwitchStart:
      if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnRoomSwitchStart();
      break;
    // The fields hold one outcome only, so if a second one is stored before the tick, the later
    // one is reported. They are copied together under the lock and passed on after it.
    case kTimerSwitchStatus: {
      int result = 0;
      uint32_t roomId = 0;
      int roomType = 0;
      {
        nskyz::av::CXPLockGuard g(m_stateLock);
        result = m_switchResult;
        roomId = m_switchRoomId;
        roomType = m_switchRoomType;
      }
      if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnRoomSwitchStatus(result, roomId, roomType);
      break;
    }
    default:
      break;
  }
}

// ---- events of the room logics

void CDWKRoomLogicProxy::RoomLogic_OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState,
                                                  EDWKROOM_STATE newState) {
  Logic origin, redirect, move;
  {
    nskyz::av::CXPLockGuard g(m_logicLock);
    origin = m_pOrigin;
    redirect = m_pRedirect;
    move = m_pSwitch;
  }
  // State changes of a logic on the move do not reach the session from here. It follows the move
  // through OnIpRedirectStatus or OnRoomSwitchStatus instead.
  if (Is(redirect, sender) || Is(move, sender)) {
    if (newState != EDWKROOM_IN_ROOM) return;
    const bool isRedirect = Is(redirect, sender);
    const Logic& logic = isRedirect ? redirect : move;
    // Called on the logic itself, because the proxy's StartHello does nothing during a redirect
    // and would address the origin during a switch.
    logic->StartHello();
    if (isRedirect) {
      KYZ_LOGE("Room Redirect start hello");
      KYZ_LOGE("Room Redirect connected");
      SetRedirectStatusBit();
    } else {
      KYZ_LOGE("Switch Room start hello");
      KYZ_LOGE("Switch Room connected");
    }
    return;
  }
  // The origin leaving while its successor is in the room is the successor's business.
  if (Is(origin, sender) && (newState == EDWKROOM_NONE || newState == EDWKROOM_QUITTING) &&
      (InRoom(move) || InRoom(redirect))) {
    return;
  }
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnStateChanged(sender, oldState, newState);
}

// These events go through unfiltered, whichever logic sent them, with the sender passed along so
// the sink can tell them apart. With no sink they are dropped, and output arguments such as the
// delay of OnRecvStream stay as the sender set them.
#define KYZ_PROXY_PASS_ON(Name, Params, Args)                           \
  void CDWKRoomLogicProxy::RoomLogic_##Name Params {                    \
    if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->Name Args; \
  }
KYZ_PROXY_PASS_ON(OnUserDelete, (AVObject * s, nskyz::av::bi_array* u), (s, u))
KYZ_PROXY_PASS_ON(OnUserInfoUpdate, (AVObject * s, nskyz::av::bi_array* u), (s, u))
KYZ_PROXY_PASS_ON(OnUserJoin, (AVObject * s, nskyz::av::bi_array* u), (s, u))
KYZ_PROXY_PASS_ON(OnUserPosChanged, (AVObject * s, nskyz::av::bi_array* u), (s, u))
KYZ_PROXY_PASS_ON(OnChangeAbilityOption, (AVObject * s, tagDWKAbilityOption* o), (s, o))
KYZ_PROXY_PASS_ON(OnHelloBegin, (AVObject * s, tagHelloSend* h), (s, h))
KYZ_PROXY_PASS_ON(OnRecvQosPush, (AVObject * s, tagAudioControl* a, tagVideoControl* v, tagNetControl* n),
                  (s, a, v, n))
KYZ_PROXY_PASS_ON(OnUserNetStateNotify, (AVObject * s, nskyz::av::bi_array* u), (s, u))
KYZ_PROXY_PASS_ON(OnRecvStream, (AVObject * s, tagStreamPacket* p, int* delay), (s, p, delay))
KYZ_PROXY_PASS_ON(OnServerRefused, (AVObject * s, uint16_t cmd, EDWKCSRET_CODE code), (s, cmd, code))
KYZ_PROXY_PASS_ON(OnConnectBreakup, (AVObject * s), (s))
KYZ_PROXY_PASS_ON(OnConnectResume, (AVObject * s), (s))
KYZ_PROXY_PASS_ON(OnServerKickOut, (AVObject * s, uint8_t type), (s, type))
KYZ_PROXY_PASS_ON(OnRoomEvent, (AVObject * s, int id, int result, void* data), (s, id, result, data))
KYZ_PROXY_PASS_ON(OnRoomTypeChanged, (AVObject * s, int o, int n), (s, o, n))
KYZ_PROXY_PASS_ON(OnRoomUserUpdate, (AVObject * s, uint32_t all, uint32_t acc, uint32_t proxy),
                  (s, all, acc, proxy))
KYZ_PROXY_PASS_ON(OnAudioStreamsNumUpdate, (AVObject * s), (s))
#undef KYZ_PROXY_PASS_ON

void CDWKRoomLogicProxy::RoomLogic_OnHelloEnd(AVObject* sender, uint32_t rttMs, uint32_t lossRate) {
  // Round trip and loss of a redirect target are held back so they do not mix with the origin's.
  // After the swap the slot is empty and the same logic's figures pass.
  if (Is(Redirect(), sender)) return;
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnHelloEnd(sender, rttMs, lossRate);
}

void CDWKRoomLogicProxy::RoomLogic_OnSelfAudioBeSelected(AVObject* sender, uint8_t selected) {
  const Logic redirect = Redirect();
  const Logic move = Switch();
  // A move target counts only once it is in its room; before that its selection would overlay the
  // one of the room still in use.
  if ((Is(redirect, sender) && !InRoom(redirect)) || (Is(move, sender) && !InRoom(move))) return;
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnSelfAudioBeSelected(sender, selected);
}

void CDWKRoomLogicProxy::RoomLogic_OnRecvOtherScPush(AVObject* sender, tagScPushPacketRecv* push) {
  const Logic redirect = Redirect();
  if (Is(redirect, sender) && !InRoom(redirect)) return;
  if (AVScopePtr<IDWKRoomSink> sink = SessionSink()) sink->OnRecvOtherScPush(sender, push);
}

void CDWKRoomLogicProxy::RoomLogic_OnRecvIpRedirectScPush(AVObject* sender,
                                                          const nskyz::av::xp::strutf8& address,
                                                          uint32_t value, uint32_t reserved) {
  AVScopePtr<IDWKRoomSink> sink = SessionSink();
  if (!sink) return;
  const Logic move = Switch();
  // During a switch the old room is being left, so just the switch target may start a redirect.
  if (move && !Is(move, sender)) return;
  SetRedirectStatusBit();
  KYZ_LOGE("recv roomlogic ip redirect scpush");
  // One redirect runs at a time, so a push during it is not passed on, though it has already set
  // the status bit above.
  if (Redirect()) {
    KYZ_LOGE("redirecting. igrone ip redirect scpush");
    return;
  }
  KYZ_LOGE("notify ip redirect scpush");
  const nskyz::av::xp::strutf8 copy(address);
  sink->OnRecvIpRedirectScPush(sender, copy, value, reserved);
}

void CDWKRoomLogicProxy::RoomLogic_OnSelfPositionChanged(const float position[3], const float forward[3],
                                                         const float right[3], const float up[3],
                                                         uint32_t range) {
  // The pose is replaced as a whole under the lock, so a position computed at the same time does
  // not mix old and new axes.
  nskyz::av::CXPLockGuard g(m_poseLock);
  std::memcpy(m_selfPosition, position, sizeof m_selfPosition);
  std::memcpy(m_selfForward, forward, sizeof m_selfForward);
  std::memcpy(m_selfRight, right, sizeof m_selfRight);
  std::memcpy(m_selfUp, up, sizeof m_selfUp);
  // A value too large for a signed 32-bit number turns negative here and then counts, like 0, as
  // no range set.
  m_selfRange = static_cast<int32_t>(range);
}

void CDWKRoomLogicProxy::RoomLogic_OnUinPositionChanged(uint64_t tinyId, float dx, float dy, float dz) {
  float forward[3], right[3], up[3];
  int32_t range = 0;
  {
    nskyz::av::CXPLockGuard g(m_poseLock);
    std::memcpy(forward, m_selfForward, sizeof forward);
    std::memcpy(right, m_selfRight, sizeof right);
    std::memcpy(up, m_selfUp, sizeof up);
    range = m_selfRange;
  }
  // Turns the offset into the listener's own view: a is forward, b right, c up. The offset is
  // already relative, so m_selfPosition is not needed. The axes must have length 1, or the
  // distance below is scaled with them.
  const float a = forward[0] * dx + forward[1] * dy + forward[2] * dz;
  const float b = right[0] * dx + right[1] * dy + right[2] * dz;
  const float c = up[0] * dx + up[1] * dy + up[2] * dz;
  float distance = kNoDistance;
  if (range >= 1) {
    const float length = std::sqrt(a * a + b * b + c * c);
    // With range 200, a speaker 50 away gives 50 * 400 / 200 = 100. One 250 away gives 500, which
    // is beyond 400 and becomes 10000.
    distance = static_cast<float>(static_cast<double>(length) * kFullDistance / static_cast<int64_t>(range));
    if (distance > kFullDistance) distance = kNoDistance;
  }
  float azimuth = 0.0f;
  // The azimuth is 0 straight ahead, positive to the right and pi behind. Sideways offsets of 0
  // are handled first because the general case divides by b. There, a = 1 and b = 1 give pi/2 -
  // pi/4, or 45 degrees; a = -1 and b = 1 give 135 degrees; a = -1 and b = -1 give -135 degrees.
  if (b == 0.0f) {
    azimuth = a < 0.0f ? kPi : 0.0f;
  } else if (a == 0.0f) {
    azimuth = b > 0.0f ? kPi / 2 : -kPi / 2;
  } else {
    azimuth = (b > 0.0f ? kPi / 2 : -kPi / 2) - std::atan(a / b);
  }
  const float h = std::sqrt(a * a + b * b);
  float elevation = 0.0f;
  // With almost no horizontal offset the division by h is avoided, and the sign of c alone gives
  // straight up, straight down or level. Otherwise h = 1 and c = 1 give 45 degrees.
  if (h > kTiny) {
    elevation = std::atan(c / h);
  } else {
    elevation = c > 0.0f ? kPi / 2 : (c == 0.0f ? 0.0f : -kPi / 2);
  }
  // A speaker at the listener's own spot has no direction, so it is placed straight ahead at
  // distance 1 instead of 0. This needs a set range, as without one the distance is 10000.
  if (distance < kTiny) {
    azimuth = 0.0f;
    elevation = 0.0f;
    distance = 1.0f;
  }
  // The angles were computed in radians and are passed on in degrees, so pi/2 arrives as 90.
  // Without an audio logic the result is dropped.
  if (AVScopePtr<IDWKAudioLogic> audio = AudioLogic())
    audio->UpdateSpatializer(tinyId, azimuth * 180.0f / kPi, elevation * 180.0f / kPi, distance);
}
