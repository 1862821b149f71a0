/*
 * Joins one room's proxy, its audio logic and the media engine into a session and passes their
 * events to a session sink. Open makes the engine and then the audio logic. Request makes the
 * proxy and sends the enter request from the session task. Close takes the quality figures, shuts
 * the audio down and asks the proxy to quit, and the end of that quit drops the proxy. Shared
 * parts sit behind a lock each and are tested for null before use. Events end in relay methods,
 * which queue themselves to the main thread when called elsewhere and then call the sink.
 */
#include "session/session/dwk_session.h"

#include <cinttypes>
#include <utility>

#include "foundation/context/av_context_info.h"
#include "foundation/log/log_every.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "session/audiologic/dwk_audio_logic.h"
#include "signalling/base/assert_log.h"
#include "signalling/roomstate/dwk_sdk_util.h"
#include "transport/reporthook/av_report_hook.h"

using nskyz::av::CScopePtr;
using nskyz::av::MainThreadHelp;

// These switches are static, so they act on all sessions of the process. GetAudioCategory reads
// them anew on each call and GetRealAudioCategory leaves them out.
std::atomic<bool> ICoreSession::isForceUseMediaVolumeType1{false};
std::atomic<bool> ICoreSession::isForceUseMediaVolumeType2{false};
std::atomic<bool> ICoreSession::isForceUseMediaVolumeRecord{false};

// The names listed here match the tag_ac_CDWKSession types that MakeAsynCall and QueueRelay take
// further down, so a method that is to be queued needs its record in this list.
KYZ_AC_CLASS(CDWKSession);
KYZ_AC_RECORD(CDWKSession, AsynRequest);
KYZ_AC_RECORD(CDWKSession, AsynCheckUserAudio);
KYZ_AC_RECORD(CDWKSession, AsynCheckSelfAudio);
KYZ_AC_RECORD(CDWKSession, AsyncReselectAudioDevice);
KYZ_AC_RECORD(CDWKSession, AsyResumePYXO);
KYZ_AC_RECORD(CDWKSession, OnRoomQuitCallback);
KYZ_AC_RECORD(CDWKSession, Relay_OnStateChanged);
KYZ_AC_RECORD(CDWKSession, Relay_OnUserDelete);
KYZ_AC_RECORD(CDWKSession, Relay_OnUserInfoUpdate);
KYZ_AC_RECORD(CDWKSession, Relay_OnUserJoin);
KYZ_AC_RECORD(CDWKSession, Relay_OnUserPosChanged);
KYZ_AC_RECORD(CDWKSession, Relay_OnServerRefused);
KYZ_AC_RECORD(CDWKSession, Relay_OnConnectBreakup);
KYZ_AC_RECORD(CDWKSession, Relay_OnConnectResume);
KYZ_AC_RECORD(CDWKSession, Relay_OnServerKickOut);
KYZ_AC_RECORD(CDWKSession, Relay_OnSelfAudioBeSelected);
KYZ_AC_RECORD(CDWKSession, Relay_OnRoomEvent);
KYZ_AC_RECORD(CDWKSession, Relay_OnRoomTypeChanged);
KYZ_AC_RECORD(CDWKSession, Relay_OnRoomUserUpdate);
KYZ_AC_RECORD(CDWKSession, Relay_OnAudioStreamsNumUpdate);
KYZ_AC_RECORD(CDWKSession, Relay_OnIpRedirect);
KYZ_AC_RECORD(CDWKSession, Relay_OnIpRedirectStatus);
KYZ_AC_RECORD(CDWKSession, Relay_OnRoomSwitchStart);
KYZ_AC_RECORD(CDWKSession, Relay_OnRoomSwitchStatus);
KYZ_AC_RECORD(CDWKSession, Relay_OnNeedSyncAudioBanRequest);
KYZ_AC_RECORD(CDWKSession, Relay_OnDeviceStart);
KYZ_AC_RECORD(CDWKSession, Relay_OnDeviceStop);
KYZ_AC_RECORD(CDWKSession, Relay_OnUserSwitch);
KYZ_AC_RECORD(CDWKSession, Relay_OnDetectAudioDataIssue);
KYZ_AC_RECORD(CDWKSession, Relay_OnRecvOtherScPush);

namespace {

IDWKSession* MakeSession() { return new CDWKSession(); }

// The library's sessions are made by this factory from the start.
const bool g_registered = [] {
  CDWKSession::RegisterFactory();
  return true;
}();

}  // namespace

void CDWKSession::RegisterFactory() { CDWKSDK::SetSessionFactory(&MakeSession); }

// The helper objects all get a bare pointer to this session. Attach takes over the reference that
// each new object starts with, so none is added here.
CDWKSession::CDWKSession() {
  (void)g_registered;
  m_pOwnQuitCallback.Attach(new CDWKRoomQuitCallback<CDWKSession>(this));
  m_pMediaEngineSink.Attach(new CMediaEngineSink<CDWKSession>(this));
  m_pRoomSinkDelegate.Attach(new DWKRoomSinkDelegate<CDWKSession>(this));
  m_pAudioSink.Attach(new CAudioSink<CDWKSession>(this));
  m_pSessionProxy.Attach(new CSessionProxy(this));
  m_pSelfSpeakingSignal.Attach(new nskyz::av::CXPTaskSignal(
      MakeAsynCall<tag_ac_CDWKSessionAsynCheckSelfAudio>(this, "AsynCheckSelfAudio")));
}

CDWKSession::~CDWKSession() {
  CloseAV();
  // The session proxy is reference counted and was handed to the room logic and the audio logic,
  // so it can outlast the session. Its pointer back to the session is cleared before the session's
  // members go.
  m_pSessionProxy->SetObject(nullptr);
  // One lock at a time: the engine's send thread takes the room lock under the bridge's sink lock,
  // which CloseAV takes under the engine lock.
  DropProxy();
  nskyz::av::CXPLockGuard engine(m_engineLock);
  if (m_pMMEngine) {
    m_pMMEngine->SetMediaEngineSink(nullptr);
    m_pMMEngine.reset();
  }
}

// ---- life

bool CDWKSession::Create(IDWKSessionSink* sink) {
  KYZ_LOGI("CreateSession");
  nskyz::av::CXPLockGuard hold(m_sinkLock);
  // A null sink is accepted: the relays then drop their events and QualityHost_OnHelloBegin
  // returns false.
  m_pSessionSink = sink;
  return true;
}

// The mix count, stream type and plugin mode are read at this moment, and their setters only store
// a number, so a value set after Open does not reach the engine already made. On a first Open
// there is no audio logic yet, so GetAudioCategory gives the listener's value: 7 by default, 2 if
// the audience category is not zero. Success needs both a nonzero result and a pointer in *out.
bool CDWKSession::CreateMediaEngine(IMultiMediaEngine** out) {
  return nskyz::av::CreateMultiMediaEngine(Util::DWKSDK::GetDataDirectory(), out, GetAudioCategory(),
                                           GetRecvMixStreamCount(), GetSpeakerStreamType(),
                                           GetWWisePluginMode()) != 0 &&
         *out != nullptr;
}

void CDWKSession::Open() {
  {
    nskyz::av::CXPLockGuard hold(m_engineLock);
    // A second Open while an engine exists changes nothing. After CloseAV the pointer is empty
    // again and Open makes a new engine.
    if (m_pMMEngine) return;
    IMultiMediaEngine* engine = nullptr;
    if (!CreateMediaEngine(&engine)) return;
    m_pMMEngine.Attach(engine);
    m_pMMEngine->SetMediaEngineSink(m_pMediaEngineSink.get());
    m_pMMEngine->SetUserID(nskyz::av::AVContextInfo::selfTinyId());
  }
  // Asking for the audio logic is what creates it. The session keeps its own reference, so the one
  // returned here is given back at once. The engine lock was released before this step because
  // GetCoreAudioLogic takes it too.
  IDWKAudioLogic* logic = nullptr;
  if (GetAudioLogic(&logic)) logic->Release();
}

// Starts entering a room and returns before the outcome is known. True means the request was
// handed to the session task, and the result comes through the callback. False means no proxy was
// kept from this call.
bool CDWKSession::Request(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t serverCount,
                          tagDWKAbilityOption* ability, const uint8_t* authBuffer, uint32_t authLength,
                          IDWKRoomRequestCallback* callback, int roomType) {
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  {
    nskyz::av::CXPLockGuard hold(m_roomLock);
    // One room at a time: a proxy stays until OnRoomQuitCallback drops it, so a Request made
    // between Close and the end of the quit is refused. Holding the lock over the check and the
    // store keeps two callers from both making a proxy.
    if (m_pRoomLogicProxy) {
      KYZ_ASSERT_FAILED();
      return false;
    }
    proxy.Attach(new CDWKRoomLogicProxy());
    if (m_clock.fn) proxy->SetTickSource(m_clock);
    // The member is set only after Create succeeded, so a proxy that failed is destroyed here
    // without other methods having seen it.
    if (!proxy->Create(roomId, servers, serverCount, authBuffer, authLength, m_pSessionProxy.get(),
                       m_pRoomSinkDelegate.get())) {
      KYZ_ASSERT_FAILED();
      proxy->Destroy();
      return false;
    }
    m_pRoomLogicProxy = proxy;
  }
  // GetRoomLogic hands out a reference, which Attach takes over without adding another. The local
  // proxy and logic pointers keep both objects alive for the rest of the method, even if another
  // thread drops the session's proxy.
  CDWKRoomLogic* raw = nullptr;
  AVScopePtr<CDWKRoomLogic> logic;
  if (proxy->GetRoomLogic(&raw)) logic.Attach(raw);
  if (ability == nullptr || !logic) {
    // A proxy kept here would make every later Request fail.
    KYZ_ASSERT_FAILED();
    DropProxy();
    return false;
  }
  proxy->SaveDWKAbilityOption(ability, callback);
  proxy->SetCustomStreamDataFps(static_cast<uint32_t>(m_nCustomStreamFps.load()));
  {
    // The room logic gets a pointer to the session's own copy, which SetUDTParam can rewrite or
    // free. The lock keeps that from happening during the handover.
    nskyz::av::CXPLockGuard hold(m_udtLock);
    logic->SetUDTParam(m_pUDTParam.get());
  }
  // The state must be set before AsynRequest is called, because that method drops any request
  // whose room logic is not in EDWKROOM_REQUESTING.
  logic->SetRoomState(EDWKROOM_REQUESTING);
  AsynRequest(CScopePtr<tagDWKAbilityOption>(ability), callback, roomType);
  return true;
}

void CDWKSession::AsynRequest(CScopePtr<tagDWKAbilityOption> ability, IDWKRoomRequestCallback* callback,
                              int roomType) {
  // Off the session task the method queues a call to itself with the same arguments and returns.
  // The queued run passes this test and does the work. The other Asyn methods that test
  // OnSessionTask follow the same pattern.
  if (!OnSessionTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_oTask.GetTask(),
                                     MakeAsynCall<tag_ac_CDWKSessionAsynRequest>(
                                         this, "AsynRequest", std::move(ability), callback, roomType));
    return;
  }
  // Time may have passed in the queue, so the room logic is looked up again. If the proxy is gone
  // or the state has moved on, for example through a quit, the request is dropped.
  AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic();
  if (!logic || logic->GetRoomState() != EDWKROOM_REQUESTING) return;
  bool started = false;
  if (FillAbilityOption(ability.Get()))
    started = logic->Request(ability.Get(), callback, GetTarnScene(), roomType);
  // An option that could not be filled and a Request that was refused both end here, and a caller
  // that gave a callback gets EDWKCALLBACK_TIMEOUT.
  if (!started && callback != nullptr)
    logic->Request_AsynCallback(logic.get(), callback, EDWKCALLBACK_TIMEOUT, nullptr, 0, false, 0, 0);
}

void CDWKSession::Close(int reason, IDWKRoomQuitCallback* callback) {
  KYZ_LOGI("CloseSession, this=%p, m_pRoomQuitCallback=%p", static_cast<void*>(this),
           static_cast<void*>(callback));
  // The figures are taken before CloseAV. The quality component reads them through the QualityHost
  // methods, which report failure once the audio logic and the engine are gone.
  DWKQuality_SetAudioStat();
  if (AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic()) {
    nskyz::av::AVReportHook::WithQualityRoomContent(
        [&](DWKReportContent::tagDWKAllReportContent& content) { logic->GetAVQulityInfo(&content); });
  }
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  {
    nskyz::av::CXPLockGuard hold(m_roomLock);
    // The caller's callback is stored before the proxy is told to quit, so the completion finds it
    // however soon it comes. A further Close before then replaces it.
    m_pRoomQuitCallback = callback;
    proxy = m_pRoomLogicProxy;
  }
  // Clears the stored parameters here and in the room logic, so a later Request starts without
  // them unless SetUDTParam is called again.
  SetUDTParam(nullptr);
  CloseAV();
  if (proxy) {
    // The proxy gets the session's own callback, not the caller's. The completion runs through
    // RoomQuit_OnCallback and OnRoomQuitCallback, which drops the proxy first and then tells the
    // caller.
    proxy->Close(static_cast<QUIT_REASON>(reason), m_pOwnQuitCallback.get());
  } else {
    // Nothing to quit: the caller hears at once instead of never.
    AVScopePtr<IDWKRoomQuitCallback> pending;
    {
      nskyz::av::CXPLockGuard hold(m_roomLock);
      // Moving the callback out empties the member, so it can be called only once, and the call
      // itself happens after the lock is released.
      pending = std::move(m_pRoomQuitCallback);
    }
    if (pending) pending->OnCallback(pending.get(), EDWKCALLBACK_SUCCESS, nullptr);
  }
  KYZ_LOGI("CloseSession end, this=%p", static_cast<void*>(this));
}

// Can be called repeatedly, as Close and then the destructor do, because each part is emptied as
// it is shut down and tested first.
void CDWKSession::CloseAV() {
  AVScopePtr<CDWKAudioLogic> logic;
  {
    nskyz::av::CXPLockGuard hold(m_audioLogicLock);
    // Once the member is empty, AudioLogic returns null to other threads, and Destroy can run
    // without the lock. The audio logic goes before the engine because it was created with a
    // pointer to it.
    logic = std::move(m_pAudioLogic);
  }
  if (logic) {
    KYZ_LOGI("Close Audio.");
    logic->Destroy();
    logic.reset();
  }
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (m_pMMEngine) {
    // The sink is detached first, so the engine no longer reports into the session while its audio
    // shuts down.
    m_pMMEngine->SetMediaEngineSink(nullptr);
    m_pMMEngine->UnInitAudEngine();
    m_pMMEngine.reset();
  }
}

// Keeps the session's own copy of the struct, so the room logic never points at the caller's.
// Later calls overwrite the same allocation, so the pointer given out stays the same until a null
// clears it. Without a room the copy waits for the next Request.
bool CDWKSession::SetUDTParam(tagSpeciUDTParam* param) {
  tagSpeciUDTParam* copy;
  {
    nskyz::av::CXPLockGuard hold(m_udtLock);
    if (param == nullptr) {
      m_pUDTParam.reset();
    } else {
      if (!m_pUDTParam) m_pUDTParam = std::make_unique<tagSpeciUDTParam>();
      *m_pUDTParam = *param;
    }
    copy = m_pUDTParam.get();
    if (AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic()) logic->SetUDTParam(copy);
  }
  return true;
}

void CDWKSession::RoomQuit_OnCallback(IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                                      tagCsCmdDataReply* reply) {
  KYZ_LOGI("room quit");
  // Only the completion of a quit that Close started with the session's own callback counts;
  // anything else is ignored.
  if (callback != m_pOwnQuitCallback.get()) return;
  // Queued even when already on the main thread: the handler destroys the proxy, and that must not
  // happen inside the call by which the quit is being reported.
  MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_CDWKSessionOnRoomQuitCallback>(
      this, "OnRoomQuitCallback", Self(), static_cast<int>(result), CScopePtr<tagCsCmdDataReply>(reply)));
}

void CDWKSession::OnRoomQuitCallback(AVObject*, int result, CScopePtr<tagCsCmdDataReply> reply) {
  KYZ_LOGI("room quit");
  AVScopePtr<IDWKRoomQuitCallback> pending;
  // The proxy goes before the caller is told, so the caller may start a new Request from within
  // its callback. With the old proxy still in place that Request would be refused.
  DropProxy();
  {
    nskyz::av::CXPLockGuard hold(m_roomLock);
    pending = std::move(m_pRoomQuitCallback);
  }
  if (pending) pending->OnCallback(pending.get(), static_cast<EDWKCALLBACK_RESULT>(result), reply.Get());
}

// The proxy is moved out under the lock and destroyed outside it. If two threads get here
// together, one receives the proxy and the other an empty pointer, so Destroy is called from here
// once per proxy.
bool CDWKSession::DropProxy() {
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  {
    nskyz::av::CXPLockGuard hold(m_roomLock);
    proxy = std::move(m_pRoomLogicProxy);
  }
  if (!proxy) return false;
  proxy->Destroy();
  return true;
}

// ---- reaching the parts

AVScopePtr<CDWKRoomLogicProxy> CDWKSession::Proxy() {
  // The lock covers only the copying of the pointer. The returned copy holds its own reference, so
  // the proxy object stays in memory while the caller uses it, though DropProxy may call Destroy
  // on it meanwhile.
  nskyz::av::CXPLockGuard hold(m_roomLock);
  return m_pRoomLogicProxy;
}

bool CDWKSession::HasRoomLogicProxy() { return static_cast<bool>(Proxy()); }

// Returns null both when there is no proxy and when the proxy has no room logic, so callers need
// one test for the two cases.
AVScopePtr<CDWKRoomLogic> CDWKSession::CurrentRoomLogic() {
  AVScopePtr<CDWKRoomLogic> logic;
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  CDWKRoomLogic* raw = nullptr;
  if (proxy && proxy->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

AVScopePtr<CDWKAudioLogic> CDWKSession::AudioLogic() {
  nskyz::av::CXPLockGuard hold(m_audioLogicLock);
  return m_pAudioLogic;
}

AVScopePtr<IDWKSessionSink> CDWKSession::Sink() {
  nskyz::av::CXPLockGuard hold(m_sinkLock);
  return m_pSessionSink;
}

// With no task object the calling thread counts as the session task, so the Asyn methods run in
// place instead of pushing to a null task.
bool CDWKSession::OnSessionTask() {
  nskyz::av::CXPTaskBase* task = m_oTask.GetTask();
  return task == nullptr || task->IsCurrentThread();
}

// On success the caller owns one reference and must release it. On failure *out is left as it was.
bool CDWKSession::GetRoomLogic(CDWKRoomLogic** out) {
  if (out == nullptr) return false;
  AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic();
  if (!logic) return false;
  *out = logic.Detach();
  return true;
}

EDWKROOM_STATE CDWKSession::GetRoomState() {
  AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy();
  return proxy ? proxy->GetRoomState() : EDWKROOM_NONE;
}

// Creates the audio logic if there is none, whereas QueryAudioLogic only returns one that exists.
// The local pointer is needed because the address of an IDWKAudioLogic pointer cannot be passed
// where an ICoreAudioLogic one is expected. The reference goes on to the caller.
bool CDWKSession::GetAudioLogic(IDWKAudioLogic** out) {
  ICoreAudioLogic* logic = nullptr;
  if (out == nullptr || !GetCoreAudioLogic(&logic)) return false;
  *out = logic;
  return true;
}

bool CDWKSession::QueryAudioLogic(IDWKAudioLogic** out) {
  ICoreAudioLogic* logic = nullptr;
  if (out == nullptr || !QueryCoreAudioLogic(&logic)) return false;
  *out = logic;
  return true;
}

bool CDWKSession::GetCoreAudioLogic(ICoreAudioLogic** out) {
  if (out == nullptr) {
    KYZ_ASSERT_FAILED();
    return false;
  }
  // The engine is copied and its lock released before the audio-logic lock is taken. Open holds
  // the engine lock while GetAudioCategory takes the audio-logic lock, so holding both here in the
  // opposite order could deadlock.
  AVScopePtr<IMultiMediaEngine> engine;
  {
    nskyz::av::CXPLockGuard hold(m_engineLock);
    engine = m_pMMEngine;
  }
  nskyz::av::CXPLockGuard hold(m_audioLogicLock);
  // The lock stays held from this test to the store, so two callers cannot each make an audio
  // logic. A result of 0 from Create means failure; the new object is then destroyed and the
  // member stays empty, so a later call tries again.
  if (!m_pAudioLogic) {
    AVScopePtr<CDWKAudioLogic> logic;
    logic.Attach(new CDWKAudioLogic());
    if (logic->Create(engine.get(), m_pSessionProxy.get(), m_pAudioSink.get()) == 0) {
      KYZ_ASSERT_FAILED();
      logic->Destroy();
      return false;
    }
    m_pAudioLogic = logic;
  }
  // This reference is the caller's, added under the lock so that CloseAV cannot take the last one
  // away first.
  m_pAudioLogic->AddRef();
  *out = m_pAudioLogic.get();
  return true;
}

// Never creates anything, so the quality component can ask for figures before the audio starts or
// after it has closed without bringing an audio logic into being.
bool CDWKSession::QueryCoreAudioLogic(ICoreAudioLogic** out) {
  if (out == nullptr) {
    KYZ_ASSERT_FAILED();
    return false;
  }
  nskyz::av::CXPLockGuard hold(m_audioLogicLock);
  if (!m_pAudioLogic) return false;
  m_pAudioLogic->AddRef();
  *out = m_pAudioLogic.get();
  return true;
}

bool CDWKSession::GetCoreMediaEngine(IMultiMediaEngine** out) {
  if (out == nullptr) return false;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) return false;
  // The reference is added under the lock, so a CloseAV on another thread cannot free the engine
  // between the test and the return. The caller must release it.
  m_pMMEngine->AddRef();
  *out = m_pMMEngine.get();
  return true;
}

// ---- engine figures

uint32_t CDWKSession::GetAudioEngineErrorCode() {
  nskyz::av::tagMEAudioErrorInfoDef info;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  // A result of 0 can also mean that there is no engine.
  if (!m_pMMEngine) return 0;
  m_pMMEngine->GetAudioErrorInfo(&info);
  return info.uErrorCode;
}

void CDWKSession::GetAudioBreakNum(uint32_t& big, uint32_t& small) {
  nskyz::av::tagMEAudioErrorInfoDef info;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  // Without an engine both arguments keep the values the caller gave them.
  // QualityHost_GetAudioBreakNum reads the same figures but reports this case by returning false.
  if (!m_pMMEngine) return;
  m_pMMEngine->GetAudioErrorInfo(&info);
  big = info.uBigBreak;
  small = info.uSmallBreak;
}

uint32_t CDWKSession::GetRSGroupeFail() {
  nskyz::av::tagMEAudioErrorInfoDef info;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) return 0;
  m_pMMEngine->GetAudioErrorInfo(&info);
  return info.uRSGroupFail;
}

int CDWKSession::InitSpatializer(bool enable, const std::string& modelPath) {
  // The room logic gets the flag even if the engine turns out to be missing. The engine is given
  // only the model path, whether the flag is on or off.
  if (AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic()) logic->Enable3DVoice(enable);
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) {
    KYZ_LOGE("m_pMMEngine==NULL");
    return kUnknownError;
  }
  return m_pMMEngine->InitSpatializer(modelPath);
}

// ---- role, category and settings

uint32_t CDWKSession::GetTarnRoleTypeFromRoomType(int roomType, uint8_t force) {
  // A nonzero force picks the speaking role without asking the audio logic; with 0 it depends on
  // whether the recording device is on. Room type 2 with force 0 and the device off gives 3, and
  // with the device on gives 2. An unknown type, such as the initial -1, gives 1 either way.
  bool speaking = force != 0;
  if (!speaking) {
    AVScopePtr<CDWKAudioLogic> logic = AudioLogic();
    speaking = logic && logic->IsRecDeviceEnabled();
  }
  switch (roomType) {
    case 3:
      return speaking ? 5 : 6;
    case 2:
      return speaking ? 2 : 3;
    case 1:
      return speaking ? 1 : 4;
    default:
      return 1;
  }
}

// Role is worked out with force 1, so it is 5, 2 or 1 for room types 3, 2 and anything else. While
// recording, type 3 gives 5, type 2 gives 6 and the rest 8. The record switch turns 6 and 8 into
// 5, and the Type2 and Type1 switches do so for their own role. When not recording, neither the
// role nor the switches matter.
int CDWKSession::GetAudioCategory() {
  const uint32_t role = GetTarnRoleTypeFromRoomType(m_nRoomType.load(), 1);
  AVScopePtr<CDWKAudioLogic> logic = AudioLogic();
  if (logic && logic->IsRecDeviceEnabled()) {
    const bool record = ICoreSession::isForceUseMediaVolumeRecord.load();
    if (role == 5) return 5;
    if (role == 2) return record || ICoreSession::isForceUseMediaVolumeType2.load() ? 5 : 6;
    if (role == 1) return record || ICoreSession::isForceUseMediaVolumeType1.load() ? 5 : 8;
    return 8;
  }
  return m_nAudienceAudioCategory.load() != 0 ? 2 : 7;
}

// The same choice without the forcing switches. Recording in room type 2 with the Type2 switch on,
// GetAudioCategory gives 5 and this gives 6.
int CDWKSession::GetRealAudioCategory() {
  const uint32_t role = GetTarnRoleTypeFromRoomType(m_nRoomType.load(), 1);
  AVScopePtr<CDWKAudioLogic> logic = AudioLogic();
  if (logic && logic->IsRecDeviceEnabled()) return role == 5 ? 5 : role == 2 ? 6 : 8;
  return m_nAudienceAudioCategory.load() != 0 ? 2 : 7;
}

void CDWKSession::SetRoomType(int roomType) {
  KYZ_LOGI("SetRoomType m_nRoomType=%d roomType= %d", m_nRoomType.load(), roomType);
  // Only the number is stored. Role and category are worked out from it at the next query, and
  // nothing is pushed to a running engine.
  m_nRoomType.store(roomType);
}

void CDWKSession::SetRecvMixStreamCount(int count) {
  KYZ_LOGI("SetRecvMixStreamCount m_nRecvMixStreamCount=%d new= %d", m_nRecvMixStreamCount.load(), count);
  m_nRecvMixStreamCount.store(count);
}

void CDWKSession::SetSpeakerStreamType(int type) {
  KYZ_LOGI("SetSpeakerStreamType m_nSpeakerStreamType=%d new= %d", m_nSpeakerStreamType.load(), type);
  m_nSpeakerStreamType.store(type);
}

void CDWKSession::SetDefaultAudienceAudioCategory(int category) {
  KYZ_LOGI("SetDefaultAudienceAudioCategory m_nAudienceAudioCategory=%d new= %d",
           m_nAudienceAudioCategory.load(), category);
  // Only zero or not zero matters to the category methods: any other value makes a listener's
  // category 2 instead of 7.
  m_nAudienceAudioCategory.store(category);
}

uint64_t CDWKSession::GetSelfTinyId() { return nskyz::av::AVContextInfo::selfTinyId(); }

// ---- what the quality component asks of the session

bool CDWKSession::QualityHost_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) {
  // Called directly on the asking thread and not through a relay, because the sink fills the three
  // outputs and the caller reads them on return.
  AVScopePtr<IDWKSessionSink> sink = Sink();
  if (!sink) return false;
  sink->RoomLogic_OnHelloBegin(clientTimeMs, appCpu, systemCpu);
  return true;
}

uint32_t CDWKSession::QualityHost_GetUserCount(AVObject* sender) {
  // A null sender, or one that is not a room logic, makes the cast give null and the count 0.
  auto* logic = dynamic_cast<CDWKRoomLogic*>(sender);
  return logic != nullptr ? logic->GetUserCount() : 0;
}

bool CDWKSession::QualityHost_GetRoomStat(tagDWKRoomStat* out) {
  AVScopePtr<CDWKRoomLogic> logic = CurrentRoomLogic();
  return logic && logic->GetStat(out);
}

bool CDWKSession::QualityHost_SetAudioBandwidth(uint32_t bitsPerSecond) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  // False tells the quality component that the value went nowhere: it is not stored for an engine
  // made later.
  if (!m_pMMEngine) return false;
  m_pMMEngine->SetAudioBandwidth(bitsPerSecond);
  return true;
}

bool CDWKSession::QualityHost_SetAudioNetStatus(uint32_t status) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) return false;
  m_pMMEngine->SetAudioNetStatus(status);
  return true;
}

bool CDWKSession::QualityHost_GetAudioQuality(uint64_t& first, uint64_t& second, uint64_t& third) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) return false;
  m_pMMEngine->GetAudioQuality(first, second, third);
  return true;
}

bool CDWKSession::QualityHost_GetAudioBreakNum(uint32_t& big, uint32_t& small) {
  nskyz::av::tagMEAudioErrorInfoDef info;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (!m_pMMEngine) return false;
  m_pMMEngine->GetAudioErrorInfo(&info);
  big = info.uBigBreak;
  small = info.uSmallBreak;
  return true;
}

// ---- engine events

void CDWKSession::OnMEEvent(uint32_t index, uint32_t event, uint32_t param0, uint64_t param1) {
  // The limiter is a function static, so all sessions share it and events of one can hold back the
  // log line of another.
  static nskyz::av::LogEvery s_eventLog(500);
  if (s_eventLog.Due())
    KYZ_LOGI("MediaEngine Event. event = %d, index = %d, param0 = %d, param1 = %" PRIu64 ".", event, index,
             param0, param1);
  switch (event) {
    case kEventMemberSpeaking: {
      // For this event param1 carries the address of the member's id. The id is read here and
      // passed on by value, so the queued check does not depend on how long the engine keeps that
      // memory.
      const uint64_t* id = reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(param1));
      if (id == nullptr) return;
      KYZ_LOGI("MediaEngine MEEvt_MemberSpeeking. uin = %" PRIu64 ".", *id);
      AsynCheckUserAudio(*id);
      return;
    }
    case kEventSelfSpeaking:
      // On the capture thread, with every speech notification: no allocation and no log line here.
      if (OnSessionTask()) {
        AsynCheckSelfAudio();
      } else {
        nskyz::av::CXPTaskBase::RaiseSignal(m_oTask.GetTask(), m_pSelfSpeakingSignal.get());
      }
      return;
    case kEventDeviceChange:
      // The test inverts the parameter: param0 of 0 becomes true and reaches the engine as 1,
      // while any other value reaches it as 0.
      AsyncReselectAudioDevice(param0 == 0);
      return;
    case kEventEngineReady:
      KYZ_LOGI("MEEvt_AudEngReady");
      Relay_OnRoomEvent(Self(), kRoomEventEngineReady, 0, nullptr);
      return;
    case kEventAudioDataNull:
    case kEventAudioDataLess: {
      if (event == kEventAudioDataNull) {
        KYZ_LOGI("MEEvt_AudioDataNull");
      } else {
        KYZ_LOGI("MEEvt_AudioDataLess");
      }
      // Missing data is passed on as kind 0 and too little as kind 1. The audio logic is called on
      // the engine's thread, and the session hears back through AudioLogic_OnDetectAudioDataIssue.
      if (AVScopePtr<CDWKAudioLogic> logic = AudioLogic())
        logic->OnDetectAudioDataIssue(event == kEventAudioDataNull ? 0 : 1);
      return;
    }
    default:
      return;
  }
}

void CDWKSession::AsynCheckUserAudio(uint64_t tinyId) {
  if (!OnSessionTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_oTask.GetTask(), MakeAsynCall<tag_ac_CDWKSessionAsynCheckUserAudio>(
                                                            this, "AsynCheckUserAudio", tinyId));
    return;
  }
  // The audio logic is looked up when the call runs, not when it is queued, so a check that
  // arrives after CloseAV does nothing.
  if (AVScopePtr<CDWKAudioLogic> logic = AudioLogic()) logic->CheckUserAudio(tinyId);
}

// Unlike its neighbours it does not test the thread or queue itself; the caller must be on the
// session task or raise the signal. The signal carries no id, so the session's own is fetched
// here.
void CDWKSession::AsynCheckSelfAudio() {
  const uint64_t self = nskyz::av::AVContextInfo::selfTinyId();
  KYZ_LOGI("MediaEngine MEEvt_SelfSpeeking. uin = %" PRIu64 ".", self);
  if (AVScopePtr<CDWKAudioLogic> logic = AudioLogic()) logic->CheckUserAudio(self);
}

void CDWKSession::AsyncReselectAudioDevice(bool flag) {
  if (!OnSessionTask()) {
    nskyz::av::CXPTaskBase::PushTask(
        m_oTask.GetTask(),
        MakeAsynCall<tag_ac_CDWKSessionAsyncReselectAudioDevice>(this, "AsyncReselectAudioDevice", flag));
    return;
  }
  // The local reference keeps the engine alive while the device is reselected without the lock, so
  // other engine calls need not wait for it.
  AVScopePtr<IMultiMediaEngine> engine;
  {
    nskyz::av::CXPLockGuard hold(m_engineLock);
    engine = m_pMMEngine;
  }
  if (engine) engine->ReselectAudioDevice(flag ? 1 : 0);
}

void CDWKSession::OnAsyResumePYXO() { AsyResumePYXO(); }

void CDWKSession::AsyResumePYXO() {
  if (!OnSessionTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_oTask.GetTask(),
                                     MakeAsynCall<tag_ac_CDWKSessionAsyResumePYXO>(this, "AsyResumePYXO"));
    return;
  }
  // Here the lock is held through the call, so CloseAV cannot shut the engine down while it is
  // being started. If the engine has already gone, the resume is dropped.
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (m_pMMEngine) m_pMMEngine->StartEngineInternal();
}

// ---- room-logic events

void CDWKSession::RoomLogic_OnStateChanged(AVObject*, EDWKROOM_STATE oldState, EDWKROOM_STATE newState) {
  // Holds a reference so that the session lives to the end of this method, whatever the calls
  // below set off.
  SessionRef hold(this);
  if (newState == EDWKROOM_IN_ROOM) {
    if (AVScopePtr<CDWKRoomLogicProxy> proxy = Proxy()) {
      // StartHello is called before the relay, so it has already run when the sink learns that the
      // room was entered.
      proxy->StartHello();
      nskyz::av::CXPLockGuard stat(m_recvStatLock);
      m_oQuality.RecvStat().UpdateStat();
    }
  }
  Relay_OnStateChanged(Self(), oldState, newState);
}

void CDWKSession::RoomLogic_OnUserDelete(AVObject*, nskyz::av::bi_array* users) {
  // The scope pointer keeps the user list alive until the relay has run, which may be later on the
  // main thread. The next three methods do the same.
  Relay_OnUserDelete(Self(), AVScopePtr<nskyz::av::bi_array>(users));
}
void CDWKSession::RoomLogic_OnUserInfoUpdate(AVObject*, nskyz::av::bi_array* users) {
  Relay_OnUserInfoUpdate(Self(), AVScopePtr<nskyz::av::bi_array>(users));
}
void CDWKSession::RoomLogic_OnUserJoin(AVObject*, nskyz::av::bi_array* users) {
  Relay_OnUserJoin(Self(), AVScopePtr<nskyz::av::bi_array>(users));
}
void CDWKSession::RoomLogic_OnUserPosChanged(AVObject*, nskyz::av::bi_array* users) {
  Relay_OnUserPosChanged(Self(), AVScopePtr<nskyz::av::bi_array>(users));
}

void CDWKSession::RoomLogic_OnChangeAbilityOption(AVObject*, tagDWKAbilityOption* option) {
  // Fills the option in place before returning, so the room logic can use it straight after the
  // call; that rules out queuing it.
  FillAbilityOption(option);
}

void CDWKSession::RoomLogic_OnHelloBegin(AVObject* sender, tagHelloSend* hello) {
  m_oQuality.RoomLogic_OnHelloBegin(sender, hello);
}

void CDWKSession::RoomLogic_OnHelloEnd(AVObject* sender, uint32_t rttMs, uint32_t value) {
  // Only the low 16 bits of the value are passed on: 65541 would arrive as 5.
  m_oQuality.RoomLogic_OnHelloEnd(sender, rttMs, static_cast<uint16_t>(value));
}

void CDWKSession::RoomLogic_OnUserNetStateNotify(AVObject*, nskyz::av::bi_array* states) {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  // Goes to the engine and not to the sink, and is dropped if there is no engine.
  if (m_pMMEngine) m_pMMEngine->OnRoomUserNetStateNotify(states);
}

void CDWKSession::RoomLogic_OnSelfAudioBeSelected(AVObject*, uint8_t selected) {
  Relay_OnSelfAudioBeSelected(Self(), selected != 0);
}

void CDWKSession::RoomLogic_OnRecvOtherScPush(AVObject*, tagScPushPacketRecv*) {
  Relay_OnRecvOtherScPush(Self());
}

void CDWKSession::RoomLogic_OnServerRefused(AVObject*, uint16_t subCmd, EDWKCSRET_CODE code) {
  Relay_OnServerRefused(Self(), subCmd, code);
}

void CDWKSession::RoomLogic_OnConnectBreakup(AVObject*) {
  KYZ_LOGI("Connect Breakup.");
  Relay_OnConnectBreakup(Self());
}

void CDWKSession::RoomLogic_OnConnectResume(AVObject*) {
  KYZ_LOGI("Connect Resume.");
  // False means not yet queued. The relay then queues itself even on the main thread, this time
  // with true, and the queued run calls the sink. Were the second call to carry false as well, it
  // would queue itself again without end. RoomLogic_OnIpRedirectStatus uses its last argument in
  // the same way.
  Relay_OnConnectResume(Self(), false);
}

void CDWKSession::RoomLogic_OnServerKickOut(AVObject*, uint8_t clientType) {
  Relay_OnServerKickOut(Self(), clientType);
}

void CDWKSession::RoomLogic_OnRecvIpRedirectScPush(AVObject*, const nskyz::av::xp::strutf8& address,
                                                   uint32_t value, uint32_t reserved) {
  Relay_OnIpRedirect(Self(), address, value, reserved);
}

void CDWKSession::RoomLogic_OnIpRedirectStatus(int error, int status) {
  Relay_OnIpRedirectStatus(Self(), error, status, false);
}
void CDWKSession::RoomLogic_OnRoomSwitchStart() { Relay_OnRoomSwitchStart(Self()); }
void CDWKSession::RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType) {
  Relay_OnRoomSwitchStatus(Self(), result, roomId, roomType);
}
void CDWKSession::RoomLogic_OnNeedSyncAudioBanRequest() { Relay_OnNeedSyncAudioBanRequest(Self()); }
void CDWKSession::RoomLogic_OnRoomEvent(AVObject*, int eventId, int result, void* data) {
  // The data pointer crosses to the main thread as it is, with nothing to keep its target alive,
  // so whatever it points to must last until the relay has run.
  Relay_OnRoomEvent(Self(), eventId, result, data);
}
void CDWKSession::RoomLogic_OnRoomTypeChanged(AVObject*, int oldType, int newType) {
  Relay_OnRoomTypeChanged(Self(), oldType, newType);
}
void CDWKSession::RoomLogic_OnRoomUserUpdate(AVObject*, uint32_t allUsers, uint32_t accUsers,
                                             uint32_t proxyUsers) {
  Relay_OnRoomUserUpdate(Self(), allUsers, accUsers, proxyUsers);
}
void CDWKSession::RoomLogic_OnAudioStreamsNumUpdate(AVObject*) { Relay_OnAudioStreamsNumUpdate(Self()); }

// ---- audio-logic events

void CDWKSession::AudioLogic_OnDeviceStart(std::string name, int code) {
  Relay_OnDeviceStart(Self(), std::move(name), code);
}
void CDWKSession::AudioLogic_OnDeviceStop(std::string name, int code) {
  Relay_OnDeviceStop(Self(), std::move(name), code);
}
void CDWKSession::AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                                          std::vector<uint64_t> third, std::vector<uint64_t> fourth) {
  Relay_OnUserSwitch(Self(), std::move(started), std::move(stopped), std::move(third), std::move(fourth));
}
void CDWKSession::AudioLogic_OnDetectAudioDataIssue(uint32_t kind) {
  Relay_OnDetectAudioDataIssue(Self(), kind);
}

// ---- relays

template <class Record, class... A>
bool CDWKSession::QueueRelay(bool always, const char* name, A&&... args) {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  // A relay must return when this gives true, or the event would be delivered twice. An event
  // raised on the main thread is delivered at once, so it can overtake earlier ones from other
  // threads that still wait in the queue.
  if (!always && main->IsMainThread()) return false;
  // Self fills the relay's first parameter, which the relays do not use. They pass their named
  // parameters, so the queued call gets copies of the values.
  main->PushTask(MakeAsynCall<Record>(this, name, Self(), std::forward<A>(args)...));
  return true;
}

// Each relay: queued when off the main thread, else straight to the sink (when one is set).
#define KYZ_SESSION_RELAY(Relay, Slot, Params, Args, Always, QueuedArgs)                              \
  void CDWKSession::Relay Params {                                                                    \
    if (QueueRelay<tag_ac_CDWKSession##Relay>(Always, #Relay KYZ_SESSION_UNPAREN QueuedArgs)) return; \
    if (AVScopePtr<IDWKSessionSink> sink = Sink()) sink->Slot Args;                                   \
  }
// Strips the parentheses from the queued arguments: (, o, n) becomes a comma and two arguments
// after the relay's name, and () becomes nothing, so no stray comma is left. It may stand after
// the macro that uses it because macros are expanded only where they are used.
#define KYZ_SESSION_UNPAREN(...) __VA_ARGS__

// For this first relay, a call off the main thread queues Relay_OnStateChanged with o and n, and
// the queued run calls RoomLogic_OnStateChanged(o, n) on the sink. The sink is looked up at that
// moment, so one replaced in the meantime gets the event. In the user-list relays the sink gets a
// bare pointer, kept valid during the call by the relay's own parameter.
KYZ_SESSION_RELAY(Relay_OnStateChanged, RoomLogic_OnStateChanged,
                  (AVObject*, EDWKROOM_STATE o, EDWKROOM_STATE n), (o, n), false, (, o, n))
KYZ_SESSION_RELAY(Relay_OnUserDelete, RoomLogic_OnUserDelete, (AVObject*, AVScopePtr<nskyz::av::bi_array> u),
                  (u.get()), false, (, u))
KYZ_SESSION_RELAY(Relay_OnUserInfoUpdate, RoomLogic_OnUserInfoUpdate,
                  (AVObject*, AVScopePtr<nskyz::av::bi_array> u), (u.get()), false, (, u))
KYZ_SESSION_RELAY(Relay_OnUserJoin, RoomLogic_OnUserJoin, (AVObject*, AVScopePtr<nskyz::av::bi_array> u),
                  (u.get()), false, (, u))
KYZ_SESSION_RELAY(Relay_OnUserPosChanged, RoomLogic_OnUserPosChanged,
                  (AVObject*, AVScopePtr<nskyz::av::bi_array> u), (u.get()), false, (, u))
KYZ_SESSION_RELAY(Relay_OnServerRefused, RoomLogic_OnServerRefused,
                  (AVObject*, uint16_t cmd, EDWKCSRET_CODE code), (cmd, code), false, (, cmd, code))
KYZ_SESSION_RELAY(Relay_OnConnectBreakup, RoomLogic_OnConnectBreakup, (AVObject*), (), false, ())
// The resume always reaches the sink in a later poll.
KYZ_SESSION_RELAY(Relay_OnConnectResume, RoomLogic_OnConnectResume, (AVObject*, bool queued), (), !queued,
                  (, true))
KYZ_SESSION_RELAY(Relay_OnServerKickOut, RoomLogic_OnServerKickOut, (AVObject*, uint8_t type), (type), false,
                  (, type))
KYZ_SESSION_RELAY(Relay_OnSelfAudioBeSelected, RoomLogic_OnSelfAudioBeSelected, (AVObject*, bool selected),
                  (selected), false, (, selected))
KYZ_SESSION_RELAY(Relay_OnRoomEvent, RoomLogic_OnRoomEvent, (AVObject*, int id, int result, void* data),
                  (id, result, data), false, (, id, result, data))
KYZ_SESSION_RELAY(Relay_OnRoomTypeChanged, RoomLogic_OnRoomTypeChanged, (AVObject*, int o, int n), (o, n),
                  false, (, o, n))
KYZ_SESSION_RELAY(Relay_OnRoomUserUpdate, RoomLogic_OnRoomUserUpdate,
                  (AVObject*, uint32_t all, uint32_t acc, uint32_t proxy), (all, acc, proxy), false,
                  (, all, acc, proxy))
KYZ_SESSION_RELAY(Relay_OnAudioStreamsNumUpdate, RoomLogic_OnAudioStreamsNumUpdate, (AVObject*), (), false,
                  ())
KYZ_SESSION_RELAY(Relay_OnIpRedirect, RoomLogic_OnIpRedirect,
                  (AVObject*, nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved),
                  (address, value, reserved), false, (, address, value, reserved))
// The redirect outcome always reaches the sink in a later poll.
KYZ_SESSION_RELAY(Relay_OnIpRedirectStatus, RoomLogic_OnIpRedirectStatus,
                  (AVObject*, int error, int status, bool queued), (error, status), !queued,
                  (, error, status, true))
KYZ_SESSION_RELAY(Relay_OnRoomSwitchStart, RoomLogic_OnRoomSwitchStart, (AVObject*), (), false, ())
KYZ_SESSION_RELAY(Relay_OnRoomSwitchStatus, RoomLogic_OnRoomSwitchStatus,
                  (AVObject*, int result, uint32_t roomId, int roomType), (result, roomId, roomType), false,
                  (, result, roomId, roomType))
KYZ_SESSION_RELAY(Relay_OnNeedSyncAudioBanRequest, RoomLogic_OnNeedSyncAudioBanRequest, (AVObject*), (),
                  false, ())
KYZ_SESSION_RELAY(Relay_OnDeviceStart, AudioLogic_OnDeviceStart, (AVObject*, std::string name, int code),
                  (name, code), false, (, name, code))
KYZ_SESSION_RELAY(Relay_OnDeviceStop, AudioLogic_OnDeviceStop, (AVObject*, std::string name, int code),
                  (name, code), false, (, name, code))
KYZ_SESSION_RELAY(Relay_OnUserSwitch, AudioLogic_OnUserSwitch,
                  (AVObject*, std::vector<uint64_t> a, std::vector<uint64_t> b, std::vector<uint64_t> c,
                   std::vector<uint64_t> d),
                  (a, b, c, d), false, (, a, b, c, d))
KYZ_SESSION_RELAY(Relay_OnDetectAudioDataIssue, AudioLogic_OnDetectAudioDataIssue, (AVObject*, uint32_t kind),
                  (kind), false, (, kind))

#undef KYZ_SESSION_RELAY
#undef KYZ_SESSION_UNPAREN

void CDWKSession::Relay_OnRecvOtherScPush(AVObject*) {
  // Off the main thread this queues one more run of itself. On the main thread QueueRelay returns
  // false and nothing follows, so the sink is not told of such pushes.
  QueueRelay<tag_ac_CDWKSessionRelay_OnRecvOtherScPush>(false, "Relay_OnRecvOtherScPush");
}
