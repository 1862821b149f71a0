/*
 * Runs the context from start to stop on the main thread and hands out the audio control, room,
 * room info and session it holds. A start that passes its checks creates the audio control and the
 * device manager, queues the configuration requests for a later poll the first time, and is ended
 * by Start_OnComplete, which tells the callbacks and then resumes a parked enter request. Stop
 * leaves the room first, lets the audio side go, cancels open requests and polls a last time. The
 * state is an atomic, while the held objects are swapped under m_lock and the old ones released
 * after it. Lower layers come in through hooks that read one global pointer.
 */
#include "context/av_context_impl.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "audioctrl/voice_mod_helper.h"
#include "config/hbn_http_channel.h"
#include "config/host_manager.h"
#include "config/i_config_pb_protocol.h"
#include "config/im_channel.h"
#include "context/av_context_engine.h"
#include "context/av_context_enter_room.h"
#include "context/av_context_hops.h"
#include "context/av_context_nodes.h"
#include "context/av_context_session.h"
#include "context/room_quality_bridge.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/str/xp_number_text.h"
#include "foundation/version/version_help.h"
#include "ids/av_config_extension.h"
#include "nodes/pyxo_audio_object.h"
#include "platform/audio/audio_platform.h"
#include "platform/sysinfo/client_info.h"
#include "report/av_func_report_proxy.h"
#include "report/av_node_report.h"
#include "report/av_node_wrapper.h"
#include "report/av_report_hook_impl.h"
#include "report/dwk_quality_statistics.h"
#include "report/kyz_net_diagnose_helper.h"
#include "report/report_instance.h"
#include "report/two_second_report.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "signalling/board/dwk_inside_param.h"
#include "voicemsg/av_ptt_proxy.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kDeviceNameBytes = 1024;
constexpr uint32_t kVirtualDeviceRateBytes = 16;
constexpr int kTimeZoneTextBytes = 64;
constexpr uint32_t kQualityBusinessType = 7;
constexpr uint32_t kQualityRelationType = 6;
constexpr int kSecondsPerHour = 3600;
// Room for one line of GetRoomSvrInfo. With 32-bit values the longest line has 28 fixed characters
// and 10 + 10 + 11 + 11 for the numbers, 70 in all, so it is not cut.
constexpr int kServerLineBytes = 96;

// Stored with release near the end of the constructor and read with acquire, so a hook on another
// thread that sees the pointer also sees the members set up before it. Null means no context, and
// each hook tests for that.
std::atomic<AVContextImpl*> g_context{nullptr};

// Hours east of UTC now, truncated towards zero.
int TimeZoneHours() {
  const time_t now = time(nullptr);
  struct tm local;
  struct tm utc;
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  // mktime reads both structures as local time, so the UTC fields come out shifted by the zone's
  // offset, and the shared daylight flag keeps that hour out of the shift's error. At UTC+5:30 the
  // difference is 19800 seconds, 19800 / 3600 is 5.5, and the cast gives 5.
  utc.tm_isdst = local.tm_isdst;
  const double seconds = difftime(mktime(&local), mktime(&utc));
  return static_cast<int>(seconds / kSecondsPerHour);
}

// The hooks the foundation answers its context shortcuts with.
AVCoreContext* HookContext() { return g_context.load(std::memory_order_acquire); }
int32_t HookState() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? static_cast<int32_t>(c->GetState()) : 0;
}
int32_t HookRoomState() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->GetRoomState() : 0;
}
// Hands out a borrowed pointer with no reference for the caller, so it is good only while the
// context keeps the room. HookAcquireRoomMulti is the variant for a caller that must hold on to
// it.
AVCoreRoomMulti* HookRoomMulti() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->GetAVCoreRoomMulti() : nullptr;
}
AVCoreAudioCtrl* HookAudioCtrl() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->GetAVCoreAudioCtrl() : nullptr;
}
AVAudioDeviceMgr* HookDeviceMgr() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->GetAVAudioDeviceMgr() : nullptr;
}
// The reference is held across IsInited, so the room stays alive even if the main thread lets it
// go meanwhile.
bool HookRoomMultiInited() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  AVCoreRoomMulti* room = nullptr;
  if (!c || !c->GetAVCoreRoomMulti(&room) || !room) return false;
  const bool inited = room->IsInited();
  room->Release();
  return inited;
}
AVCoreRoomMulti* HookAcquireRoomMulti() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  AVCoreRoomMulti* room = nullptr;
  // The two-step getter does not look at the context's state, so started is tested here. On
  // success the reference passes to the caller, who must release it.
  if (!c || c->GetState() != AVContext::kStarted || !c->GetAVCoreRoomMulti(&room)) return nullptr;
  return room;
}
AVCoreAudioCtrl* HookAcquireAudioCtrl() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->AcquireAudioCtrl() : nullptr;
}
AVRoomMultiInfo* HookAcquireRoomMultiInfo() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c ? c->AcquireRoomMultiInfo() : nullptr;
}
// Answers -1 without a context. The local session reference lasts until the state has been read.
int32_t HookRoomLogicState() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  if (!c) return -1;
  AVScopePtr<IDWKSession> session = c->SessionRef();
  return SessionRoomLogicState(session.get());
}
bool HookStringOpenID() {
  AVContextImpl* c = g_context.load(std::memory_order_acquire);
  return c && c->IsStringOpenID();
}

}  // namespace

AVCoreContext* AVCoreContext::GetInstance() { return AVContextImpl::GetInstance(); }

// Asks without side effects, whereas GetInstance would build the context.
bool AVContextImpl::Exists() { return g_context.load(std::memory_order_acquire) != nullptr; }

AVContextImpl* AVContextImpl::GetInstance() {
  // The language makes the first initialisation of a local static safe when several threads arrive
  // together, so one context is built.
  static AVContextImpl* instance = new AVContextImpl();  // kept until unload
  return instance;
}

AVContextImpl::AVContextImpl() : m_startDelegate(new StartDelegate<AVContextImpl>()) {
  m_sinkMgr.Attach(new CDWKSessionSinkAdapterMgr());
  m_sinkAdapter.Attach(new CDWKSessionSinkAdapter<AVContextImpl>());

  m_logConfig.Read();
  m_reportConfig.Read();
  LogWriter* writer = LogWriter::GetInstance();
  // A level written in the log configuration goes to both file and console, and SetLogLevel
  // refuses later changes for as long as the configuration has one.
  if (m_logConfig.IsLevelStringExits()) writer->SetLogLevel(m_logConfig.GetLevel(), m_logConfig.GetLevel());
  writer->EnableWriteXpLog(m_logConfig.GetXplatformDetail());
  CDWKInsideParam::GetInstance()->SetUdtLogDetail(m_logConfig.GetUdtDetail());
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>()) {
    stats->SetReportLevel(m_reportConfig.GetLevel());
  }

  m_state.store(AVContext::kStopped);
  SetRoomState(0);

  // The adapter gets its host before it joins the manager, so a session event passed on through it
  // finds this context.
  m_sinkAdapter->SetAdapterHost(this);
  m_sinkMgr->AddSink(m_sinkAdapter.get());
  MainThreadHelp::GetInstance()->Init();
  m_startDelegate->SetAdapterHost(this);

  // What the lower layers reach the context through.
  static const AVCoreContextHooks hooks = [] {
    // The setter below is given the table's address, and static storage keeps that address valid
    // after the constructor returns.
    AVCoreContextHooks h;
    h.getContext = HookContext;
    h.getState = HookState;
    h.getRoomState = HookRoomState;
    h.getRoomMulti = HookRoomMulti;
    h.getAudioCtrl = HookAudioCtrl;
    h.getAudioDeviceMgr = HookDeviceMgr;
    h.isRoomMultiInited = HookRoomMultiInited;
    h.acquireRoomMulti = HookAcquireRoomMulti;
    h.acquireAudioCtrl = HookAcquireAudioCtrl;
    h.acquireRoomMultiInfo = HookAcquireRoomMultiInfo;
    h.isStringOpenID = HookStringOpenID;
    h.getRoomLogicState = HookRoomLogicState;
    return h;
  }();
  // The pointer is published before the table is installed; in the other order a hook called in
  // between would answer as if there were no context.
  g_context.store(this, std::memory_order_release);
  util::SetAVCoreContextHooks(&hooks);
  SetAVContextServices(this);
  SetAVRoomContextServices(&m_roomServices);
  AVReportHookImpl::InstallOnce();
  InstallRoomQualityBridge();
  CRoomLogicHooks::InstallInterfaceTrace([](uint32_t ip, bool afterTimeOut) {
    KYZNetDiagnoseHelper::getInstance()->DoInterfaceTraceAysn(ip, afterTimeOut);
  });
  OpenIDManager::GetInstance()->SetModeSource(this);

  CheckAudioVirtualDeviceStateForMac();
}

AVContextImpl::~AVContextImpl() {
  if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>()) report->Uninit();
  m_state.store(AVContext::kStopped);
  // From here GetSession, GetRoomLogic and GetAudioLogic refuse, so nobody new gets hold of the
  // session while the context is taken apart.
  m_destroying.store(1);
  KYZ_LOGE("AVContextImpl::~AVContextImpl");
  OpenIDManager::GetInstance()->SetModeSource(nullptr);
  SetAVContextServices(nullptr);
  // Cleared only if the services are still this context's own, so a replacement installed by
  // someone else stays.
  if (GetAVRoomContextServices() == &m_roomServices) SetAVRoomContextServices(nullptr);
  AVContextImpl* self = this;
  // The exchange succeeds only while the global pointer still names this object, and the hooks are
  // removed only in that case. The local copy is needed because a failed exchange overwrites its
  // expected value.
  if (g_context.compare_exchange_strong(self, nullptr)) util::SetAVCoreContextHooks(nullptr);
  // The worker task is kept as a plain pointer, so its reference is given back by hand.
  if (m_workTask) m_workTask->Release();
  m_startDelegate->Release();
}

AVCoreAudioCtrl* AVContextImpl::GetAVCoreAudioCtrl() {
  // The control exists from kStarting on, because SetState creates it there, but callers get null
  // until the start has succeeded. The pointer is borrowed; AcquireAudioCtrl gives one with a
  // reference.
  if (GetState() != AVContext::kStarted) return nullptr;
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_audioCtrl.get();
}

AVAudioDeviceMgr* AVContextImpl::GetAVAudioDeviceMgr() { return m_audioDeviceMgr.get(); }

AVCoreRoomMulti* AVContextImpl::GetAVCoreRoomMulti() {
  if (GetState() != AVContext::kStarted) return nullptr;
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_roomMulti.get();
}

// The copy takes its reference under the lock, so the room cannot be freed between reading the
// pointer and counting it. Detach then passes that reference to the caller, who must call Release
// after a true result. With no room, *out is set to null and the answer is false. The state is not
// tested, which lets the exit road reach the room whatever the context's state.
bool AVContextImpl::GetAVCoreRoomMulti(AVCoreRoomMulti** out) {
  if (!out) return false;
  nskyz::av::CXPLockGuard guard(m_lock);
  AVScopePtr<AVCoreRoomMulti> held = m_roomMulti;
  *out = held.Detach();
  return *out != nullptr;
}

AVRoomMultiInfo* AVContextImpl::GetAVRoomMultiInfo() {
  if (GetState() != AVContext::kStarted) return nullptr;
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_roomInfo.get();
}

// Same hand-over as the two-step room getter, with the started test added: a non-null result
// carries a reference the caller must release.
AVCoreAudioCtrl* AVContextImpl::AcquireAudioCtrl() {
  if (GetState() != AVContext::kStarted) return nullptr;
  nskyz::av::CXPLockGuard guard(m_lock);
  AVScopePtr<AVCoreAudioCtrl> held = m_audioCtrl;
  return held.Detach();
}

AVRoomMultiInfo* AVContextImpl::AcquireRoomMultiInfo() {
  if (GetState() != AVContext::kStarted) return nullptr;
  nskyz::av::CXPLockGuard guard(m_lock);
  AVScopePtr<AVRoomMultiInfo> held = m_roomInfo;
  return held.Detach();
}

void AVContextImpl::LogStartBanner() {
  if (!m_appVersion.empty()) KYZ_LOG(LOG_LEVEL_IMPORTANT, "App %s", m_appVersion.c_str());
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "SDK Version = %s(%u).", VersionHelp::GetVersionText()->c_str(),
          VersionHelp::GetVersion());
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "Server Environment Type = %s.",
          HostManager::GetInstance()->isTestEnv() ? "Test Env" : "Publish Env");
  const ClientInfo* client = ClientInfo::GetInstance();
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "ClientInfo: os=%s %s, device=%s, cpu=%d", client->getOSTypeString().c_str(),
          client->getOSVersion().c_str(), client->getDeviceName().c_str(), client->getCpuNumber());
  char zone[kTimeZoneTextBytes];
  snprintf(zone, sizeof(zone), "TimeZone: UTC%d.", TimeZoneHours());
  KYZ_LOG(LOG_LEVEL_IMPORTANT, "%s", zone);
}

void AVContextImpl::StartWorkerTask() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = InstanceOf<AVWorkerThreadTaskSchedule>();
  if (!schedule) return;
  KYZ_LOGE_ROUTINE("******CXPTaskBase Start StartTask");
  schedule->StartTask();
  // Fetched once and kept across stops, so a later start restarts the schedule but goes on with
  // the same task pointer.
  if (!m_workTask) schedule->GetWorkTask(&m_workTask);
}

void AVContextImpl::SetUpReports() {
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>()) {
    report->SetAppVersion(m_appVersion);
    report->Init(nullptr, dir);
    report->SetReportLevel(m_reportConfig.GetLevel());
  }
  if (AVScopePtr<TwoSecondReport> twoSecond = InstanceOf<TwoSecondReport>()) {
    twoSecond->SetReportLevel(m_reportConfig.GetLevel());
    twoSecond->SetDir(dir);
  }
}

int AVContextImpl::Start(const AVContext::StartParam& param, AVCallback* callback) {
  LogStartBanner();
  // Stop turned this off; without it, work that should wait for a poll would still be done on the
  // spot.
  MainThreadHelp::GetInstance()->SetPolled(true);  // the host polls again, as before its last stop
  StartWorkerTask();

  unsigned long long identifier = 0;
  // The identifier must parse as an unsigned 64-bit number and must not be 0, so "0" is refused
  // although it parses. This refusal reaches the caller through the return value.
  if (!xp_str2uint64(param.identifier.c_str(), &identifier) || identifier == 0)
    return AV_ERR_INVALID_ARGUMENT;

  SetUpReports();

  std::string text;
  // Each check runs only while the code is still 0, so `code` and `text` both belong to the first
  // check that failed. The callback then hears the same pair before this call returns.
  int code = util::IsOnMainThreadNow(text);
  if (code == 0) code = AVContextStart::CheckState(GetState(), text);
  if (code == 0) code = AVContextStart::CheckStartParam(param, text);
  if (code != 0) {
    KYZ_LOGE("AVContext::Start() complete:result=%d, error_info=%s", code, text.c_str());
    if (callback) callback->OnComplete(code, text);
    return code;
  }

  // Past the checks nothing here returns an error; a failure found later is reported through
  // Start_OnComplete.
  AVPTTProxy::GetInstance()->start();
  AVContextInfoInternal::SetStartParam(param);
  KYZ_LOGE_ROUTINE("AVContext::Start():sdk_app_id=%u, account_type=%s, app_id_at3rd=%s, identifier=%s",
                   param.sdk_app_id, param.account_type.c_str(), param.app_id_at3rd.c_str(),
                   AVContextInfo::selfIdentifier().c_str());

  ResetBasicInfoRecord();
  ResetRoomInfoRecord();
  ResetNodes(kResetIdStart);
  RecordNode(kNodePathStart, kNodeStartBegin, 0);

  // Callbacks left from an earlier start go before the state changes, so the completion of this
  // start cannot reach them.
  DropStartCallbacks();
  // This must come before any completion, since Start_OnComplete ignores one that finds another
  // state. It also creates the audio control for this start.
  SetState(AVContext::kStarting);
  AVMultiCallback* callbacks = nullptr;
  AVMultiCallback::CreateInstance(&callbacks);
  m_startCallbacks.Attach(callbacks);
  if (m_startCallbacks) m_startCallbacks->AddCallback(callback);
  KYZ_LOGE_ROUTINE("AVContext::Start()...");

  InitAudioDevice();

  // The sequencer is created by the first start and survives a stop, so its presence marks a later
  // one. Such a start completes inside this call: the state is kStarted and the callback has been
  // told before Start returns.
  if (m_contextStart) {
    // A later start of the process: the configuration is here already, or its requests go out now.
    Start_OnComplete(0, "");
    if (m_startRequestsPending)
      PostToMain<tag_ac_AVContextImplFirstStartRequests>(this, "FirstStartRequests", param);
  } else {
    FirstStart(param);
  }
  m_startedFlag = true;
  // For a first start, 0 says only that it was accepted; the outcome comes through the callback.
  return 0;
}

// Builds the objects that live on across stops and only queues the requests, so the host still
// gets control back between Start and the first network traffic.
void AVContextImpl::FirstStart(const AVContext::StartParam& param) {
  AVConfigExtension* extension = nullptr;
  AVConfigExtension::CreateInstance(&extension);
  m_configExtension.Attach(extension);
  AVCoreCloudTarnEngineCtrl* engine = nullptr;
  if (AVCoreCloudTarnEngineCtrl::CreateInstance(param, &engine)) m_cloudEngine.Attach(engine);
  AVContextStart* sequencer = nullptr;
  AVContextStart::CreateInstance(&sequencer);
  // From now on Start treats any further start as a later one.
  m_contextStart.Attach(sequencer);

  // The start's requests go out in the next poll: hosts the host names right after Init are theirs.
  PostToMain<tag_ac_AVContextImplFirstStartRequests>(this, "FirstStartRequests", param);
}

// Sends the start's requests once per process. If the host starts and stops without polling, the
// queued call runs in Stop's last poll, finds kStopped and sets the pending flag; the next start
// queues it again, and that run clears the flag, so a third start sends nothing.
void AVContextImpl::FirstStartRequests(const AVContext::StartParam& param) {
  if (!m_contextStart) return;
  // Stopped before the poll: the next start sends them.
  m_startRequestsPending = GetState() == AVContext::kStopped;
  if (m_startRequestsPending) return;
  // The switch is 1 only while loadLocalConfig runs and is back at 0 before the sequencer starts.
  // The sink is set first, so an answer given during the loading already has somewhere to go.
  auto* safe = new AVCallbackSafeOnMainThread();
  safe->SetSink(m_startDelegate);
  safe->m_switchThread.store(1, std::memory_order_release);
  IConfigPBProtocol::GetInstance()->loadLocalConfig(safe);
  safe->m_switchThread.store(0, std::memory_order_release);

  m_contextStart->Start(m_configExtension.get(), m_cloudEngine.get(), param, nullptr);
  safe->Release();
}

// Lets waiting callbacks go without a completion. The member is emptied before the list is
// cleared, so code reached from the clearing finds no half-cleared list there.
void AVContextImpl::DropStartCallbacks() {
  AVScopePtr<AVMultiCallback> old = std::move(m_startCallbacks);
  if (old) old->RemoveAllCallbacks();
}

void AVContextImpl::Start_OnComplete(int result, const std::string& text) {
  // A completion that arrives after a stop, or a second one for the same start, finds another
  // state and is dropped here, so callbacks are told at most once.
  if (GetState() != AVContext::kStarting) return;
  // The state changes before anyone is told, so a callback that asks for it, or enters a room at
  // once, already finds the context started.
  SetState(result == 0 ? AVContext::kStarted : AVContext::kStopped);
  KYZ_LOGE_ROUTINE("AVContext::Start() complete:result=%d, error_info=%s", result, text.c_str());
  AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>();
  if (report) report->Report(AVNodeReport::kSdkBackup);

  if (result == 0) {
    // Stays 0 when there is no channel, and that 0 is then stored, replacing the id of an earlier
    // start.
    uint64_t tinyId = 0;
    IMChannel* channel = nullptr;
    if (IMChannel::GetInstance(&channel) && channel) {
      tinyId = channel->GetSelfTinyId();
      channel->Release();
    }
    KYZ_LOGE_ROUTINE("AVContext::Start() selfTinyId = %s", LogWriter::LogTrimUin(tinyId).c_str());
    AVContextInfoInternal::SetSelfTinyId(tinyId);
  }
  // Comes after SetSelfTinyId because the record copies the tiny id from the context info.
  SetNodeRecordBasicInfo();
  RecordNode(kNodePathStart, kNodeStartEnd, result);
  if (result != 0) {
    if (report) report->Report(AVNodeReport::kSdkCurrent);
    // Undoes the InitAudioDevice made by Start; the audio control is already gone through
    // SetState(kStopped).
    UninitAudioDevice();
    UninitVoiceChanger();
  } else if (report) {
    report->Save(AVNodeReport::kSdkCurrent, false);
  }

  // The list is moved out before it runs. A callback may call Stop or Start, both of which drop
  // the member's list, and must not clear the one being walked.
  AVScopePtr<AVMultiCallback> callbacks = std::move(m_startCallbacks);
  if (callbacks) {
    callbacks->OnComplete(result, text);
    callbacks->RemoveAllCallbacks();
  }
  // Last, so the host hears the result of the start before anything about the room it asked for
  // meanwhile.
  ResumeParkedEnterRequest(result, text);
}

void AVContextImpl::ResumeParkedEnterRequest(int result, const std::string& text) {
  EnterRoomRetry& retry = m_enterRoomRetry;
  if (retry.pending) {
    KYZ_LOGE_ROUTINE("******Context start complete and enterroom.");
    // Cleared before EnterRoom, so a request parked anew by that call is not wiped afterwards.
    retry.pending = false;
    retry.retryStatus = kRetryResumedAfterStart;
    // This reference keeps the delegate alive even if the call below replaces the one kept in
    // `retry`.
    AVScopePtr<IAVCoreRoomMultiDelegate> delegate = retry.delegate;
    // A failed start answers the parked request with its own code and text, since the room can no
    // longer be entered.
    if (result != 0) {
      if (delegate) delegate->OnEnterRoomComplete(result, text);
    } else {
      EnterRoom(delegate.get(), retry.param);
    }
    return;
  }
  // ExitRoom called while the context was starting only marked the parked request as cancelled and
  // returned an error code. Its delegate learns here, once the start has ended either way, that
  // the exit is complete.
  if (retry.retryStatus == kRetryCancelledByExit) {
    // Delivered once: a later start must not tell the same delegate again.
    retry.retryStatus = 0;
    AVScopePtr<IAVCoreRoomMultiDelegate> delegate = std::move(retry.delegate);
    if (delegate) delegate->OnExitRoomComplete();
  }
}

int AVContextImpl::Stop() {
  KYZ_LOGE_ROUTINE("******StopContext");
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_ON_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  // Must run while the context is still kStarted, because ExitRoom refuses any other state. It
  // waits a limited time and then releases the room without its answer.
  ExitRoomBeforeStop();
  if (GetState() == AVContext::kStopped) return AV_ERR_HAS_IN_THE_STATE;

  // Also has to precede SetState(kStopped): AsynStopAudioEngine does nothing on a stopped context,
  // and the engine would be left running.
  AsynStopAudioEngine();
  UninitAudioDevice();
  UninitVoiceChanger();
  SetState(AVContext::kStopped);
  DropStartCallbacks();
  // The model path outlives a single room but not a stop; after the next start InitSpatializer has
  // to be called again.
  m_spatializerPath.clear();
  m_spatializerInited = false;

  ResetNodes(kResetIdStop);
  RecordNode(kNodePathStop, kNodeStopBegin, 0);
  RecordNode(kNodePathStop, kNodeStopEnd, 0);
  if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>())
    report->Save(AVNodeReport::kSdkCurrent, false);

  if (AVScopePtr<AVWorkerThreadTaskSchedule> schedule = InstanceOf<AVWorkerThreadTaskSchedule>()) {
    KYZ_LOGE_ROUTINE("******CXPTaskBase StopContext StopTask");
    schedule->StopTask();
  }
  // Nobody polls the main thread after the stop, so the end of a request still unanswered could never
  // come back: it is ended here, its callback told, its server not waited for. The reports the stop
  // sends below still go out.
  HBNHttpChannel::CancelAll();
  m_startedFlag = false;
  AVFuncReportProxy::GetInstance()->AsyUnInit();
  AVPTTProxy::GetInstance()->stop();
  // From here on the host may never poll again: what would only wait in the queue to end an object is
  // done where it is asked for. What is queued already runs in this last poll.
  MainThreadHelp::GetInstance()->SetPolled(false);
  // A Stop made by a call the poll runs must not poll again inside it: the queue is being run.
  if (!m_inPoll) MainThreadHelp::GetInstance()->Poll();
  return 0;
}

int AVContextImpl::Poll() {
  // A poll asked for by a call the poll runs is left to the running one.
  if (m_inPoll) return AV_POLL_WORK_LEFT;
  // Stop and ExitRoomBeforeStop read this flag too: inside a poll they must neither poll again nor
  // wait for an answer that only the queue can bring.
  m_inPoll = true;
  const bool drained = MainThreadHelp::GetInstance()->Poll();
  m_inPoll = false;
  return drained ? 0 : AV_POLL_WORK_LEFT;
}

AVContext::State AVContextImpl::GetState() {
  return static_cast<AVContext::State>(m_state.load(std::memory_order_acquire));
}

void AVContextImpl::SetState(AVContext::State state) {
  // Without this return a repeated kStarting would replace the audio control already handed out.
  if (state == GetState()) return;
  // Stored before the control is touched, so on a stop the getters already refuse while the old
  // control is being taken away. kStarted changes nothing but the state.
  m_state.store(state, std::memory_order_release);
  AVScopePtr<AVCoreAudioCtrl> old;  // released outside the lock
  nskyz::av::CXPLockGuard guard(m_lock);
  if (state == AVContext::kStarting) {
    // Emptied before the creation, so a failed CreateInstance leaves no control rather than the
    // one from the last start.
    old = std::move(m_audioCtrl);
    AVCoreAudioCtrl* created = nullptr;
    if (AVAudioCtrlImpl::CreateInstance(&created, nullptr)) m_audioCtrl.Attach(created);
  } else if (state == AVContext::kStopped) {
    old = std::move(m_audioCtrl);
  }
}

int AVContextImpl::GetRoomID(std::string& out) {
  // Cleared first, so a refused call leaves an empty string and not an earlier room's id.
  out.clear();
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_IN_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  if (GetRoomState() != 2 || !m_roomInfo) {
    KYZ_LOGE("GetRoomID: no room entered");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  out = m_roomInfo->GetRelationId();
  return 0;
}

void AVContextImpl::SetAppVersion(std::string version) { m_appVersion = std::move(version); }

int AVContextImpl::GetRoomState() { return m_roomState.load(std::memory_order_acquire); }

// The copy made under the lock counts as a reference, so the session outlives a SetSession made by
// another thread while the caller uses it.
AVScopePtr<IDWKSession> AVContextImpl::SessionRef() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_session;
}

bool AVContextImpl::GetSession(IDWKSession** out) {
  // After a refusal here *out is left as it was; past this point it is written, with null when
  // there is no session.
  if (!out || m_destroying.load()) return false;
  AVScopePtr<IDWKSession> held = SessionRef();
  *out = held.Detach();
  return *out != nullptr;
}

bool AVContextImpl::GetRoomLogic(IDWKRoomLogic** out) {
  if (!out || m_destroying.load()) return false;
  // Holds the session for the length of the query, without holding m_lock while the session runs
  // its own code.
  AVScopePtr<IDWKSession> held = SessionRef();
  return held && GetSessionRoomLogic(held.get(), out);
}

bool AVContextImpl::GetAudioLogic(IDWKAudioLogic** out) {
  if (!out || m_destroying.load()) return false;
  AVScopePtr<IDWKSession> held = SessionRef();
  return held && held->QueryAudioLogic(out);
}

int AVContextImpl::InitSpatializer(const std::string& modelPath) {
  // Kept for the room entered next, whether or not a session is there now.
  m_spatializerInited = true;
  m_spatializerPath = modelPath;
  return InitSessionSpatializer(m_session.get(), true, modelPath, AV_ERR_ROOM_NOT_EXIST);
}

// Locals are destroyed in reverse order, so the guard goes first and `old` after it. The
// declaration order matters: swapped, the last release of a session would run its teardown under
// m_lock. Null lets the session go, as the exit does.
void AVContextImpl::SetSession(IDWKSession* session) {
  AVScopePtr<IDWKSession> old;  // released outside the lock
  nskyz::av::CXPLockGuard guard(m_lock);
  old = std::move(m_session);
  m_session = session;
}

void AVContextImpl::SetRoomMultiInfo(AVRoomMultiInfo* info) {
  AVScopePtr<AVRoomMultiInfo> old;  // released outside the lock
  nskyz::av::CXPLockGuard guard(m_lock);
  old = std::move(m_roomInfo);
  m_roomInfo = info;
}

bool AVContextImpl::IsIntNumberic(const std::string& text, int& value) {
  int parsed = 0;
  if (!xp_str2int(text.c_str(), &parsed)) {
    KYZ_LOGE("IsIntNumberic isSuccessful == NO , stringNumber = %s", text.c_str());
    return false;
  }
  // Written only after a successful parse, so on false the caller's value is unchanged.
  value = parsed;
  return true;
}

std::string AVContextImpl::GetRoomSvrInfo() {
  AVScopePtr<AVRoomMultiInfo> info;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    // Taking a reference under the lock lets the text be built outside it, while the info and its
    // server list stay alive.
    info = m_roomInfo;
  }
  const std::vector<RoomServerInfo>* servers = info ? info->GetServerInfoList() : nullptr;
  if (!servers || servers->empty()) return std::string();
  std::string text = "IP list:";
  for (const RoomServerInfo& server : *servers) {
    char line[kServerLineBytes];
    snprintf(line, sizeof(line), "\n ip:%u, port:=%u, isTcp=%d, isOc=%d", server.ip,
             static_cast<unsigned>(server.port), server.isTcp, server.isOc);
    text += line;
  }
  return text;
}

// Shared by the four count getters below. Without an entered room the answer is an empty string,
// which a caller can tell from "0". The counters are passed as lambdas without captures, since
// only those convert to a plain function pointer, and the room's reference is held until the count
// is text.
std::string AVContextImpl::RoomCountText(int (*count)(AVCoreRoomMulti*)) {
  if (GetRoomState() != kRoomEntered) return std::string();
  AVCoreRoomMulti* room = nullptr;
  if (!GetAVCoreRoomMulti(&room)) return std::string();
  // Written whole: a cut to four characters would misreport a large room.
  const std::string text = std::to_string(count(room));
  room->Release();
  return text;
}

std::string AVContextImpl::GetRoomNumberofAudioStreams() {
  return RoomCountText([](AVCoreRoomMulti* r) { return r->GetNumberofAudioStreams(); });
}

std::string AVContextImpl::GetRoomAllUserNum() {
  return RoomCountText([](AVCoreRoomMulti* r) { return static_cast<int>(r->GetAllUserNum()); });
}

std::string AVContextImpl::GetRoomAccUserNum() {
  return RoomCountText([](AVCoreRoomMulti* r) { return static_cast<int>(r->GetAccUserNum()); });
}

std::string AVContextImpl::GetRoomProxyUserNum() {
  return RoomCountText([](AVCoreRoomMulti* r) { return static_cast<int>(r->GetProxyUserNum()); });
}

std::string AVContextImpl::GetPlayVoiceMessageDeviceType() {
  return std::to_string(AVPTTProxy::GetInstance()->GetPlayVoiceMessageDeviceType());
}

void AVContextImpl::AddSessionSink(IDWKSessionSink* sink) { m_sinkMgr->AddSink(sink); }

void AVContextImpl::RemoveSessionSink(IDWKSessionSink* sink) { m_sinkMgr->RemoveSink(sink); }

int AVContextImpl::SetLogLevel(int fileLevel, int consoleLevel) {
  if (m_logConfig.IsLevelStringExits()) {
    KYZ_LOGE("can not set log level");
    return AV_ERR_UNKNOWN;
  }
  return LogWriter::GetInstance()->SetLogLevel(fileLevel, consoleLevel);
}

int AVContextImpl::SetLogDir(std::string dir) { return LogWriter::GetInstance()->SetLogPath(dir); }

std::string AVContextImpl::GetLogDir() { return LogWriter::GetInstance()->GetLogFileDir(); }

int AVContextImpl::AsynStartAudioEngine(bool speakerOn) {
  if (GetState() == AVContext::kStopped) return AV_ERR_CONTEXT_NOT_START;
  AVScopePtr<AVCallback> old;  // released outside the lock
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    // A callback still waiting from an earlier engine start is dropped without being called. The
    // inner block ends the lock before ContextInitEngine, so the engine start does not run under
    // it.
    old = std::move(m_pyxoInitCallback);
  }
  ContextInitEngine(speakerOn);
  return 0;
}

int AVContextImpl::AsynStopAudioEngine() {
  // A Stop with a room entered comes here twice, once through the release of the room and once
  // from Stop itself, so ContextUninitEngine has to bear a repeated call.
  if (GetState() == AVContext::kStopped) return AV_ERR_CONTEXT_NOT_START;
  ContextUninitEngine();
  return 0;
}

bool AVContextImpl::IsStringOpenID() { return m_isStringOpenID.load(std::memory_order_acquire); }

int AVContextImpl::InitAudioDevice() {
  RecordNode(kNodePathDevice, kNodeDeviceInit, 0);
  // An existing manager is kept, so pointers handed out by GetAVAudioDeviceMgr survive a repeated
  // call; UninitAudioDevice is what ends them.
  if (!m_audioDeviceMgr) m_audioDeviceMgr.Attach(new AVAudioDeviceMgr());
  return 0;
}

int AVContextImpl::UninitAudioDevice() {
  RecordNode(kNodePathDeviceUninit, kNodeDeviceUninitBegin, 0);
  m_audioDeviceMgr.reset();
  RecordNode(kNodePathDeviceUninit, kNodeDeviceUninitEnd, 0);
  return 0;
}

int AVContextImpl::UninitVoiceChanger() { return CVoiceModHelper::GetInstance()->UnInit(); }

// Runs at the end of the constructor. Whatever fails here is only logged, so a missing or
// unreadable device does not keep the context from being built.
void AVContextImpl::CheckAudioVirtualDeviceStateForMac() {
  const int count = PyxoAudioObjectOutputDevicesNumber();
  if (count <= 0) return;
  std::vector<AudioObjectID> ids(static_cast<size_t>(count), 0);
  const OSStatus listed = PyxoAudioObjectOutputDeviceIDs(ids.data(), count);
  if (listed != 0) {
    KYZ_LOGE("getVirturalDevice -- PyxoAudioObjectOutputDeviceIDs failed %d\n", static_cast<int>(listed));
    return;
  }
  for (int i = 0; i < count; ++i) {
    char name[kDeviceNameBytes];
    memset(name, 0, sizeof(name));
    const OSStatus named = PyxoAudioObjectOutputDeviceName(ids[static_cast<size_t>(i)], name, sizeof(name));
    if (named != 0) {
      KYZ_LOGE("getVirturalDevice -- %d:PyxoAudioObjectOutputDeviceName failed error code:%d\n", i,
               static_cast<int>(named));
      // One device without a readable name does not end the search; the rest of the list is still
      // looked at.
      continue;
    }
    KYZ_LOGE_ROUTINE("getVirturalDevice -- %d:%s \n", i, name);
    // The whole name has to match, case included; a device that merely begins with it is passed
    // over.
    if (strcmp(name, kVirtualDeviceName) != 0) continue;
    const AudioObjectPropertyAddress address = {kAudioSelectorNominalRate, kAudioScopeGlobal,
                                                kAudioElementMain};
    const uint8_t zeros[kVirtualDeviceRateBytes] = {0};
    if (AudioObjectSetPropertyData(ids[static_cast<size_t>(i)], &address, 0, nullptr, sizeof(zeros), zeros) !=
        0) {
      KYZ_LOGE("AudioObjectSetPropertyData Failed");
    }
  }
}

void AVContextImpl::SetNodeRecordBasicInfo() {
  AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>();
  if (!wrapper) return;
  wrapper->ResetBasicInfo();
  const ClientInfo* client = ClientInfo::GetInstance();
  AVBasicInfoRecord::tagBasicInfo record;
  record.sdkversion = VersionHelp::GetVersionText()->c_str();
  record.sdkversionI = static_cast<int>(VersionHelp::GetVersion());
  record.devicename = client->getDeviceName();
  record.osversion = client->getOSVersion();
  record.cpuscore = client->getCpuNumber();
  record.sdkappid = static_cast<int>(AVContextInfo::sdkAppId());
  // atoi stops at the first character that is not a digit and reports no error: "12x" is recorded
  // as 12 and "abc" as 0.
  record.appid3rd = atoi(AVContextInfo::appIdAt3rd().c_str());
  record.accounttype = atoi(AVContextInfo::accountType().c_str());
  record.identifierstr = AVContextInfo::selfIdentifier();
  record.tinyid = AVContextInfo::selfTinyId();
  record.hardware = client->getOSTypeString();
  record.device_identifier = client->getDeviceIdentifier();
  record.package_name = client->getPackageName();
  wrapper->SetNodeInternal(record);
}

void AVContextImpl::InitDWKQualityStatisticsAppInfo() {
  AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
  if (!stats) {
    KYZ_LOGE("DWKQualityStatistics::GetInstance failed");
    return;
  }
  // Comes before SetAppInfo so that values of an earlier room are gone; after it, the reset would
  // take the new information along.
  stats->Reset();
  DWKQualityStatistics::AppInfo info;
  info.app_id_at3rd = AVContextInfo::appIdAt3rd();
  info.identifier = AVContextInfo::selfIdentifier();
  info.tinyId = AVContextInfo::selfTinyId();
  info.businessType = kQualityBusinessType;
  info.relationType = kQualityRelationType;
  info.sdkAppId = AVContextInfo::sdkAppId();
  info.flag = 1;
  stats->SetAppInfo(info);
}

}  // namespace av
}  // namespace nskyz
