#include "context/av_context_proxy.h"

#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "audioctrl/av_audio_recording_impl.h"
#include "config/host_manager.h"
#include "context/av_context_impl.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/adapter/av_room_callback_on_main_thread_proxy.h"
#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/version/version_help.h"
#include "kyz/kyz_limits.h"
#include "report/av_func_report_proxy.h"
#include "report/log_reporter.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kChorusStopSubType = 10;
constexpr int kChorusSubTypeMapped = 6;
constexpr int kChorusSubTypeA = 11;
constexpr int kChorusSubTypeB = 12;
constexpr const char* kChorusErrorCode = "ErrorCode";

// The enter completions that keep the audio member role: success and the state conflicts.
bool KeepsMemberRole(int code) { return code == 0 || code == 1001 || code == 1002 || code == 1003; }

}  // namespace

AVContextProxy* AVContextProxy::s_contextInstance = nullptr;

AVContextProxy* AVContextProxy::CreateInstance() {
  if (!s_contextInstance) {
    KYZ_LOGI("context create.");
    s_contextInstance = new AVContextProxy();
  }
  return s_contextInstance;
}

void AVContextProxy::DestroyInstance() {
  KYZ_LOGI("context destroy.");
  AVContextProxy* facade = s_contextInstance;
  s_contextInstance = nullptr;
  if (facade) facade->Destroy();
}

AVCoreContext* AVContextProxy::GetContext() {
  return s_contextInstance ? s_contextInstance->m_context : nullptr;
}

AVContextProxy::AVContextProxy() : m_asrChannel(AVASRChannel::Create()), m_context(nullptr) {
  m_callbackHolder.Attach(new AVCoreRoomMultiDelegate<AVContextProxy>(this));
  m_roomProxy.Attach(new AVRoomProxy());
  LogWriter::GetInstance()->EnableWriteLog(true);
  m_context = AVCoreContext::GetInstance();
  AVCoreRoomMultiDelegate<AVContextProxy>::Bindings bindings;
  bindings.onEnterRoomComplete = &AVContextProxy::OnEnterRoomComplete;
  bindings.onExitRoomComplete = &AVContextProxy::OnExitRoomComplete;
  bindings.onRoomDisconnect = &AVContextProxy::OnRoomDisconnect;
  bindings.onEndpointsUpdateInfo = &AVContextProxy::OnEndpointsUpdateInfo;
  bindings.onDeviceStateChangedEvent = &AVContextProxy::OnDeviceStateChangedEvent;
  bindings.onRoomEvent = &AVContextProxy::OnRoomEvent;
  bindings.onDisableAudioIssue = &AVContextProxy::OnDisableAudioIssue;
  m_callbackHolder->Bind(bindings);
}

AVContextProxy::~AVContextProxy() {
  // Callbacks still queued for the holder find no target.
  m_callbackHolder->Clear();
  m_callbackHolder.reset();
  m_asrChannel->Release();
  m_hostDelegate.reset();
}

template <class Record, class... A>
bool AVContextProxy::OnMainOrQueue(bool alwaysLater, const char* name, A&&... args) {
  if (!alwaysLater && util::IsOnMainThreadNow()) return true;
  if (AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef()) {
    CScopeCall call = MakeAsynCall<Record>(this, name, std::forward<A>(args)...);
    if (alwaysLater) {
      schedule->PostTask(this, call);
    } else {
      schedule->PushTask(this, call);
    }
  }
  return false;
}

int AVContextProxy::Start(const char* appId, const char* openId) {
  KYZ_LOGI("[API]sdkAppID=%s, identifier=%s", appId ? appId : "(null)", openId ? openId : "(null)");
  const size_t openIdChars = openId ? strlen(openId) : 0;
  if (!openId || openIdChars < 1 || openIdChars > static_cast<size_t>(kMaxOpenIdChars) || !appId) {
    KYZ_LOGE("[API]ret=%d", AV_ERR_INVALID_ARGUMENT);
    return AV_ERR_INVALID_ARGUMENT;
  }
  HostManager* hosts = HostManager::GetInstance();
  // Hosts the host named (a region or its own pair) stay; only without them the app id picks.
  if (!hosts->isSetDomain() && !hosts->isHostSet()) hosts->setRegionByAppid(appId);

  AVContext::StartParam param;
  param.sdk_app_id = static_cast<uint32_t>(atoi(appId));
  param.account_type = "0";
  param.app_id_at3rd = appId;
  param.identifier = util::GetOpenIDManager()->GetStringTinyID(openId);
  param.open_id = openId;
  KYZ_LOGI("[API]tinyID=%s", param.identifier.c_str());

  auto* completion = new AVCallbackSafeOnMainThread();  // reaches nobody: no start event for the host

  // The log upload check waits for the next poll, so hosts set right after Init are the ones asked.
  m_startAppId = appId;
  m_startTinyId = param.identifier;
  m_startLogCheckDone = false;
  OnMainOrQueue<tag_ac_AVContextProxyStartLogCheck>(true, "StartLogCheck");

  const int ret = m_context->Start(param, completion);
  completion->m_switchThread.store(0, std::memory_order_release);
  completion->Release();
  if (ret != 0) KYZ_LOGE("[API]ret=%d", ret);
  return ret;
}

int AVContextProxy::Stop() {
  const int ret = m_context->Stop();
  if (ret != 0) KYZ_LOGE("[API]ret=%d", ret);
  return ret;
}

int AVContextProxy::Resume() {
  const int ret = m_audioCtrlProxy.ResumeAudio();
  if (ret != 0) KYZ_LOGE("[API]ret=%d", ret);
  return ret;
}

int AVContextProxy::Poll() {
  // The queue holds main-thread work: drained on another thread, that work (and the host's events)
  // would run there. Before the first Init no main thread is known and nothing is refused.
  if (MainThreadHelp::GetInstance()->GetMainThreadId() != 0 && !util::IsOnMainThreadNow()) {
    static std::atomic<bool> s_logged{false};
    if (!s_logged.exchange(true)) KYZ_LOGE("[API]Poll called off the main thread: refused");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  m_pollCount++;
  LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire);
  if (writer) {
    writer->WriteLogByCalledTimes(LOG_LEVEL_INFO, kPollLogEvery - 1, 0, "KYZ", __FILE__, __LINE__,
                                  __FUNCTION__, "[API]KYZPoll:[%llu]",
                                  static_cast<unsigned long long>(m_pollCount / kPollLogEvery));
  }
  return m_context->Poll();
}

int AVContextProxy::EnterRoom(const char* roomId, int roomType, const char* authBuffer, int bufferLen,
                              IAVCoreRoomMultiDelegate* delegate) {
  // An over-long room id is not even read for the log line.
  const bool roomIdTooLong = roomId && strnlen(roomId, KYZ_MAX_ID_LENGTH + 1) > KYZ_MAX_ID_LENGTH;
  if (roomIdTooLong) {
    KYZ_LOGE("EnterRoom: roomId is longer than %d bytes", KYZ_MAX_ID_LENGTH);
  } else {
    KYZ_LOGI("[API]roomid=%s, roomtype=%d, buffLen=%d", roomId ? roomId : "(null)", roomType, bufferLen);
  }
  if (!util::IsOnMainThreadNow()) {
    // Checked before anything is parked or changed: an enter held back behind a pending start
    // would otherwise go on later on the main thread as if it had been called there.
    KYZ_LOGE("[API]EnterRoom called off the main thread: refused");
    RefuseEnterOffMain(AVScopePtr<IAVCoreRoomMultiDelegate>(delegate));
    return 0;
  }
  auto* completion = new AVRoomCallbackOnMainThreadProxy(m_callbackHolder.get());
  m_hostDelegate = delegate;
  if (!roomId || !*roomId || roomIdTooLong || !authBuffer || bufferLen < 1 ||
      bufferLen > kMaxAuthBufferBytes) {
    completion->OnEnterRoomComplete(AV_ERR_INVALID_ARGUMENT, AV_ERR_INVALID_ARGUMENT_INFO);
    completion->Release();
    return 0;
  }
  if (m_context->GetRoomState() == 0) {
    m_asrChannel->setRoomid(roomId);
    m_asrChannel->setAuthBuffer(authBuffer, bufferLen);
  }
  AVCoreRoomMulti::EnterParam param;
  param.relationId = roomId;
  param.authBits = kAllAuthBits;
  param.authBuffer.assign(authBuffer, static_cast<size_t>(bufferLen));
  param.roomType = roomType;
  param.bussType = kEnterBussType;
  param.relationType = kEnterRelationType;
  param.forceRawHttp = false;
  m_context->EnterRoom(completion, param);
  completion->m_switchThread.store(0, std::memory_order_release);
  completion->Release();
  return 0;
}

int AVContextProxy::ExitRoom() {
  m_asrChannel->Close();
  const int ret = m_context->ExitRoom();
  if (ret != 0) KYZ_LOGE("[API]ret=%d", ret);
  return ret;
}

int AVContextProxy::SetRangeAudioMode(int mode) { return m_context->SetRangeAudioMode(mode); }

int AVContextProxy::SetRangeAudioTeamID(int teamId) {
  const int ret = m_context->SetRangeAudioTeamID(teamId);
  AVFuncReportProxy::GetInstance()->updateKYZFuncReportMap("SetRangeAudioTeamID", ret == 0);
  return ret;
}

int AVContextProxy::CheckMic() { return m_context->CheckMic(); }

int AVContextProxy::CheckMicPermission() { return m_context->CheckMicPermission(); }

int AVContextProxy::SetHost(const char* chatHost, const char* pttHost) {
  KYZ_LOGI("[API]setHost, chatHost=%s , PTTHost = %s", chatHost ? chatHost : "", pttHost ? pttHost : "");
  // Hosts are "name:port"; the library adds the scheme itself, so one given here would never work.
  for (const char* host : {chatHost, pttHost}) {
    if (host && std::strstr(host, "://")) {
      KYZ_LOGE("[API]setHost refused: a host is a name and a port, without a scheme: %s", host);
      return AV_ERR_INVALID_ARGUMENT;
    }
  }
  HostManager::GetInstance()->setHost(chatHost ? chatHost : "", pttHost ? pttHost : "");
  // A start whose log upload check went out already asks again, of these hosts.
  if (m_startLogCheckDone && m_context && m_context->GetState() != AVContext::kStopped) StartLogCheck();
  return 0;
}

void AVContextProxy::StartLogCheck() {
  if (m_startAppId.empty()) return;
  m_startLogCheckDone = true;
  const std::string version = VersionHelp::GetVersionText()->c_str();
  if (!HostManager::GetInstance()->isAwsRegion()) {
    LogReporter::GetInstance()->SetAppInfo(m_startAppId, m_startTinyId, version);
    LogReporter::GetInstance()->ReportLog();
  } else {
    LogReporterForS3::GetInstance()->SetAppInfo(m_startAppId, m_startTinyId, version);
    LogReporterForS3::GetInstance()->ReportLog();
  }
}

void AVContextProxy::SetAppVersion(const char* version) { m_context->SetAppVersion(version ? version : ""); }

void AVContextProxy::SetLogLevelBeforeFacade(int levelWrite, int levelPrint) {
  if (s_contextInstance) return;
  LogWriter::GetInstance()->SetLogLevel(levelWrite, WriterPrintLevel(levelPrint));
}

int AVContextProxy::SetLogLevel(int levelWrite, int levelPrint) {
  // The host's print level "none" (0) prints nothing; the writer's 0 is its "important" level.
  const int print = WriterPrintLevel(levelPrint);
  const int ret = m_context->SetLogLevel(levelWrite, print);
  KYZ_LOGI("[API]levelWrite=%d,levelPrint=%d", levelWrite, levelPrint);
  return ret;
}

int AVContextProxy::SetLogDir(const char* dir) {
  if (!dir) return AV_ERR_INVALID_ARGUMENT;
  const int ret = m_context->SetLogDir(dir);
  if (ret == 0 && !HostManager::GetInstance()->isAwsRegion()) {
    LogReporter::GetInstance()->LogReportInitiativeForLogPathChange();
  }
  return ret;
}

const char* AVContextProxy::GetLogDir() {
  m_logDirText = m_context->GetLogDir();
  return m_logDirText.c_str();
}

int AVContextProxy::StartAudioEngine(bool isSpeakerOn) {
  KYZ_LOGI("[API]isSpeakerOn: %s", isSpeakerOn ? "on" : "off");
  return m_context->AsynStartAudioEngine(isSpeakerOn);
}

int AVContextProxy::StopAudioEngine() { return m_context->AsynStopAudioEngine(); }

int AVContextProxy::StartRealTimeASR(const char* language) {
  HostManager* hosts = HostManager::GetInstance();
  if (!hosts->isDefaultRegion() && !hosts->isSGGlobalRegion()) return 1006;
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  AVContextImpl* impl = dynamic_cast<AVContextImpl*>(m_context);
  const std::string logging = impl ? impl->GetParameter("OpenASRLog") : std::string();
  m_asrChannel->setLogging(!logging.empty() && logging != "0");
  m_asrChannel->setCallBack(m_hostDelegate.get());
  m_asrChannel->startNetThread();
  m_asrChannel->Connect(hosts->getASRUrl(), language ? language : "");
  return m_audioCtrlProxy.StartRealTimeASR(m_asrChannel);
}

int AVContextProxy::StopRealTimeASR() {
  HostManager* hosts = HostManager::GetInstance();
  if (!hosts->isDefaultRegion() && !hosts->isSGGlobalRegion()) return 1006;
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  KYZ_LOGI("StopRealTimeASR ret :%d", m_audioCtrlProxy.StopRealTimeASR());
  m_asrChannel->Close();
  return 0;
}

void AVContextProxy::SetASRAuthBuff(const char* buffer, int length) {
  m_asrChannel->setAuthBuffer(buffer, length);
}

void AVContextProxy::SetASRRoomID(const char* roomId) { m_asrChannel->setRoomid(roomId); }

int AVContextProxy::GetState() { return static_cast<int>(m_context->GetState()); }

const char* AVContextProxy::GetVersion() {
  m_versionText = VersionHelp::GetVersionText()->c_str();
  return m_versionText.c_str();
}

void AVContextProxy::OnEnterRoomComplete(int code, const std::string& info) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnEnterRoomComplete>(false, "OnEnterRoomComplete", code, info))
    return;
  KYZ_LOGI("[API]code=%d, info=%s, delegate=%p", code, info.c_str(),
           static_cast<void*>(m_hostDelegate.get()));
  if (code == 0) m_audioCtrlProxy.SetHardWareDelay();
  if (!KeepsMemberRole(code)) m_audioCtrlProxy.SetAudioMemberRole(0);
  if (m_hostDelegate) m_hostDelegate->OnEnterRoomComplete(code, info);
}

void AVContextProxy::RefuseEnterOffMain(AVScopePtr<IAVCoreRoomMultiDelegate> delegate) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyRefuseEnterOffMain>(false, "RefuseEnterOffMain", delegate)) return;
  // The host's delegate is only ever changed here, on the main thread.
  if (delegate) m_hostDelegate = delegate;
  OnEnterRoomComplete(AV_ERR_NOT_ON_MAIN_THREAD, util::kNotOnMainThreadText);
}

void AVContextProxy::OnExitRoomComplete() {
  // Always in a later poll, even when raised on the main thread.
  OnMainOrQueue<tag_ac_AVContextProxyOnExitRoomCompleteOnMain>(true, "OnExitRoomCompleteOnMain");
}

void AVContextProxy::OnExitRoomCompleteOnMain() {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnExitRoomCompleteOnMain>(false, "OnExitRoomCompleteOnMain"))
    return;
  KYZ_LOGI("[API]delegate=%p", static_cast<void*>(m_hostDelegate.get()));
  AVAudioRecordingImpl::DestroyRecordingTask();
  m_audioCtrlProxy.SetAudioMemberRole(0);
  if (m_hostDelegate) m_hostDelegate->OnExitRoomComplete();
}

void AVContextProxy::OnRoomDisconnect(int code, const std::string& info) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnRoomDisconnect>(false, "OnRoomDisconnect", code, info)) return;
  KYZ_LOGI("[API]code=%d, info=%s, delegate=%p", code, info.c_str(),
           static_cast<void*>(m_hostDelegate.get()));
  m_audioCtrlProxy.SetAudioMemberRole(0);
  AVAudioRecordingImpl::DestroyRecordingTask();
  StopRealTimeASR();
  if (m_hostDelegate) m_hostDelegate->OnRoomDisconnect(code, info);
}

void AVContextProxy::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& openIds) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnEndpointsUpdateInfo>(false, "OnEndpointsUpdateInfo", eventId,
                                                                 openIds)) {
    return;
  }
  if (m_hostDelegate) m_hostDelegate->OnEndpointsUpdateInfo(eventId, std::vector<std::string>(openIds));
}

void AVContextProxy::OnDeviceStateChangedEvent(int type, const std::string& name, bool flag) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnDeviceStateChangedEvent>(false, "OnDeviceStateChangedEvent", type,
                                                                     name, flag)) {
    return;
  }
  if (m_hostDelegate) m_hostDelegate->OnDeviceStateChangedEvent(type, std::string(name), flag);
}

void AVContextProxy::OnRoomEvent(int eventId, int subType, void* data) {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnRoomEvent>(false, "OnRoomEvent", eventId, subType, data)) return;
  if (eventId == kChorusEvent) {
    auto* value = static_cast<Json::Value*>(data);
    if (subType == kChorusStopSubType && value && value->isObject() && value->isMember(kChorusErrorCode) &&
        (*value)[kChorusErrorCode].isInt() && (*value)[kChorusErrorCode].asInt() == 0) {
      (*value)[kChorusErrorCode] = m_roomProxy->StopChorusVocalAccompainement();
    }
    if (subType == kChorusSubTypeA) {
      subType = kChorusSubTypeMapped;
    } else if (subType == kChorusSubTypeB) {
      subType = kChorusStopSubType;
    }
  }
  if (m_hostDelegate) m_hostDelegate->OnRoomEvent(eventId, subType, data);
}

void AVContextProxy::OnDisableAudioIssue() {
  if (!OnMainOrQueue<tag_ac_AVContextProxyOnDisableAudioIssue>(false, "OnDisableAudioIssue")) return;
  if (m_hostDelegate) m_hostDelegate->OnDisableAudioIssue();
}

}  // namespace av
}  // namespace nskyz
