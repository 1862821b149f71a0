// The engine holder's life of the engine: construction, the task, the coalescing requests,
// initialisation and shutdown, start, pause, scene and methods called by name.
#include "session/holder/pyxo_singleton_helper.h"

#include <cstdlib>
#include <thread>

#include "engineos/pyxo_log.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "session/base/av_context_services.h"
#include "session/holder/pyxo_singleton_helper_internal.h"
#include "session/records/pyxo_config.h"

namespace nskyz {
namespace av {

void PYXOLog(int engineLevel, const char* /*engineTag*/, const char* text) {
  const int level = PyxoLevelInLibraryLog(engineLevel);  // the engine's 0 is its error, not "important"
  // The text is passed as an argument to "%s", so percent signs in an engine line are not read as
  // formats.
  LogWriter* writer = LogWriter::GetInstance();
  if (writer && writer->IsLevelOn(level))
    writer->WriteLog(level, "PYXO", __FILE__, __LINE__, "PYXOLog", "%s", text ? text : "");
}

PyxoSingletonHelper* PyxoSingletonHelper::GetInstance() {
  // The initialiser runs once even when threads race for the first call, and m_bProcessHolder is
  // set before any caller receives the pointer.
  static PyxoSingletonHelper* instance = [] {
    auto* holder = new PyxoSingletonHelper(RealPyxoEngineEntries());
    holder->m_bProcessHolder = true;
    return holder;
  }();
  return instance;
}

PyxoSingletonHelper::PyxoSingletonHelper(const PyxoEngineEntries& entries) : m_oEntries(entries) {
  // OnEngineTask dereferences the task without a null check, so the task has to exist before any
  // operation is called.
  m_pEngineTask = new CXPTaskIO("sdk_audio_engine", 1, static_cast<ethread_priority>(1));
  m_pEngineTask->Start();
  // Installed before any instance is created, so lines logged during creation can already reach
  // PYXOLog.
  if (m_oEntries.SetLogFuncEx) m_oEntries.SetLogFuncEx(&PYXOLog);
  m_eInitStatus.store(kPyxoNotInited);
}

PyxoSingletonHelper::~PyxoSingletonHelper() {
  // Calls still queued are dropped with the task; an engine left initialised is shut down here.
  m_pEngineTask->Stop();
  m_pEngineTask->Release();
  m_pEngineTask = nullptr;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  if (GetPyxoInitStatus() == kPyxoInited) ShutDownEngineLocked();
}

// ---- Requests ----

void PyxoSingletonHelper::AsynInitPyxo() { Request(1); }

void PyxoSingletonHelper::AsynUninitPyxo() { Request(0); }

// Records the latest request and queues one call for it; on the task itself the call runs at once,
// under the request lock.
void PyxoSingletonHelper::Request(int state) {
  // Held while queueing too, so that the order of the queued calls matches the order in which the
  // states were recorded. On the task, InitPyxo and UninitPyxo take the engine lock inside this
  // one; code holding the engine lock must therefore not make a request.
  nskyz::av::CXPLockGuard hold(m_requestLock);
  m_nRequestedState = state;
  if (!OnEngineTask()) {
    QueueRequest(state);
  } else if (state == 1) {
    InitPyxo();
  } else {
    UninitPyxo();
  }
}

void PyxoSingletonHelper::QueueRequest(int state) {
  if (state == 1) {
    Queue<tag_ac_PyxoSingletonHelperAsynInitPyxoImpl>("AsynInitPyxoImpl");
  } else {
    Queue<tag_ac_PyxoSingletonHelperAsynUninitPyxoImpl>("AsynUninitPyxoImpl");
  }
}

// A queued request acts only when it still agrees with the latest one.
void PyxoSingletonHelper::AsynInitPyxoImpl() { RunQueuedRequest(1); }

void PyxoSingletonHelper::AsynUninitPyxoImpl() { RunQueuedRequest(0); }

void PyxoSingletonHelper::RunQueuedRequest(int state) {
  if (!OnEngineTask()) {
    QueueRequest(state);
    return;
  }
  int latest = 0;
  {
    // Only the read is locked. A request can thus be recorded while the engine is starting or
    // stopping, and its own queued call then follows this one.
    nskyz::av::CXPLockGuard hold(m_requestLock);
    latest = m_nRequestedState;
  }
  // Example: initialise, shut down, initialise, all requested before the task gets to run. The
  // latest state is 1, so the first call initialises, the shutdown is dropped here, and the last
  // call finds kPyxoInited in InitPyxo and returns.
  if (latest != state) return;
  if (state == 1) {
    InitPyxo();
  } else {
    UninitPyxo();
  }
}

// ---- Initialisation and shutdown ----

void PyxoSingletonHelper::InitPyxo() {
  KYZ_LOGI("InitPyxo enter");
  nskyz::av::CXPLockGuard hold(m_engineLock);
  const int status = GetPyxoInitStatus();
  if (status == kPyxoIniting || status == kPyxoInited) return;
  m_eInitStatus.store(kPyxoIniting);
  LoadPyxoInstance();
  // Without a speech engine this block is skipped, yet the status still becomes kPyxoInited below.
  // Code that passes the status check must still test its interface for null.
  if (PX::CSpeechEngine* e = m_pAudioEngine.load()) {
    e->InitEngine();
    e->SetUserID(0, 0);
    e->SetNotify(nullptr);
    // The result is kept for MediaServiceReset, which restarts only after a non-zero value.
    m_nStartEngineResult = e->StartEngine();
    e->RegisterDeviceEvent(nullptr);
    e->EnableMic(false);
    e->SetNetworkSink(nullptr);
    // Applies the state last given to setSpeakerState, which may have been called before the
    // engine existed. The net stream follows the same flag.
    e->EnableSpeaker(m_bSpeakerOn.load());
    if (auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat))
      stat->EnableNetStream(m_bSpeakerOn.load());
    e->EnableRRStatistics(gPyxoConfig.GetByte(PyxoConfig::kReceiverReportByte) != 0);
    e->GetSpeakerControl(&m_pSpeakerControl);
    e->GetMicControl(&m_pMicControl);
    const std::string model = UserConfigManager::GetInstance()->GetValue("AinsModelFilePath", "");
    if (!model.empty()) e->SetAiNSModelFilePath(model.c_str());
  }
  // Queried afresh on every initialisation, because shutdown clears these pointers and gives up
  // the instance they came from.
  m_pAudDataObserver = Query<CPYXODataInterface>(kFaceData);
  m_pAudioFileAccompyInterface = Query<CPYXOFileAccompyInterface>(kFaceAccompany);
  m_pAudioFileRecordInterface = Query<CPYXOFileRecordInterface>(kFaceRecord);
  m_pAudioEffectInterface = Query<CPYXOEffectInterface>(kFaceEffect);
  m_pArqCtrl = Query<PX::CPYXOArq>(kFaceArq);
  // Stored last: operations test the status before taking the lock, so whoever sees kPyxoInited
  // finds the interfaces already looked up.
  m_eInitStatus.store(kPyxoInited);
  KYZ_LOGI("InitPyxo exit");
}

void PyxoSingletonHelper::LoadPyxoInstance() {
  if (m_pPyxoInstance) return;
  // Text that is empty or not a number parses as 0 and selects 7; "1" selects 2.
  m_nAudioCategory = atoi(GetContextParameter("AudienceAudioCategory").c_str()) == 0 ? 7 : 2;
  KYZ_LOGI("InitAudEngine() gAudioCategory = %d", m_nAudioCategory);
  if (m_oEntries.CreateInstanceConfigStr)
    m_pPyxoInstance = m_oEntries.CreateInstanceConfigStr("", m_nAudioCategory);
  if (!m_pPyxoInstance) return;
  if (auto* stat = Query<PX::CPYXOEngieStatInterface>(kFaceEngineStat)) {
    int count = atoi(GetContextParameterStorage("RecvMixStreamCount").c_str());
    // Zero, which also results from empty or non-numeric text, becomes 12; "6" stays 6.
    if (count == 0) count = 12;
    KYZ_LOGI("CMultiMediaEngine setRecvMixStrmCnt = %d", count);
    stat->setRecvMixStrmCnt(count);
    const int type = atoi(GetContextParameterStorage("SetSpeakerStreamType").c_str());
    // Zero leaves the engine's own stream type in place.
    if (type != 0) {
      KYZ_LOGI("gStreamType = %d", type);
      stat->setSpeakerStreamType(type);
    }
  }
  m_pAudioEngine = Query<PX::CSpeechEngine>(kFaceSpeechEngine);
  if (auto* data = Query<CPYXODataInterface>(kFaceData)) {
    // Both switches need the value 1 exactly; "2" or "true" counts as off.
    data->SetBluetoothUseMediaType(atoi(GetContextParameterStorage("BluetoothUseMedia").c_str()) == 1);
    data->AllowSwitchSpeaker(atoi(GetContextParameterStorage("EnableSpeakerSwitch").c_str()) == 1);
  }
}

void PyxoSingletonHelper::UninitPyxo() {
  KYZ_LOGI("UninitPyxo enter");
  nskyz::av::CXPLockGuard hold(m_engineLock);
  const int status = GetPyxoInitStatus();
  if (status != kPyxoIniting && status != kPyxoInited) {
    KYZ_LOGE_ROUTINE("UninitPyxo failed pyxo state %d", status);
    return;
  }
  ShutDownEngineLocked();
  KYZ_LOGI("UninitPyxo pyxo finish");
}

void PyxoSingletonHelper::ShutDownEngineLocked() {
  // Changed first, so that operations arriving from now on fail their status check instead of
  // waiting for the lock and finding the engine gone.
  m_eInitStatus.store(kPyxoUniniting);
  m_pAudDataObserver = nullptr;
  m_pAudioFileAccompyInterface = nullptr;
  m_pAudioFileRecordInterface = nullptr;
  m_pAudioEffectInterface = nullptr;
  m_pArqCtrl = nullptr;
  m_pSpeakerControl = nullptr;
  m_pMicControl = nullptr;
  if (PX::CSpeechEngine* e = m_pAudioEngine.load()) {
    e->EnableMic(false);
    // m_bSpeakerOn is left as it is, so the next InitPyxo restores the speaker state.
    e->EnableSpeaker(false);
    e->StopEngine();
    e->SetNetworkSink(nullptr);
    e->SetNotify(nullptr);
    e->UninitEngine();
    m_pAudioEngine = nullptr;
  }
  // The instance goes last, since the speech engine used above was obtained from it.
  if (m_pPyxoInstance) {
    if (m_oEntries.DestroyInstance) m_oEntries.DestroyInstance(m_pPyxoInstance);
    m_pPyxoInstance = nullptr;
  }
  m_eInitStatus.store(kPyxoNotInited);
}

// ---- Task operations ----

void PyxoSingletonHelper::OnCheckPyxoInitStatus(int code, AVCallback* cb) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperOnCheckPyxoInitStatus>("OnCheckPyxoInitStatus", code, cb);
    return;
  }
  if (cb) cb->OnComplete(code, std::string());
}

void PyxoSingletonHelper::StartEngine() {
  // The pattern of the task operations: off the task the method queues a call to itself and
  // returns; when the task runs that call, this test passes and the work is done.
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperStartEngine>("StartEngine");
    return;
  }
  StartEngineInternal();
}

void PyxoSingletonHelper::StartEngineInternal() {
  nskyz::av::CXPLockGuard hold(m_engineLock);
  KYZ_LOGI(" StartEngineInternal m_pAudioEngine: %p", static_cast<void*>(m_pAudioEngine));
  // Does nothing before initialisation or after shutdown. The result is not stored, so
  // MediaServiceReset still judges by the last start it or InitPyxo made.
  if (PX::CSpeechEngine* e = m_pAudioEngine.load()) e->StartEngine();
}

int PyxoSingletonHelper::PauseEngine() {
  KYZ_LOGI("PauseEngine");
  PauseEngineInner();
  return 0;
}

void PyxoSingletonHelper::PauseEngineInner() {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperPauseEngineInner>("PauseEngineInner");
    return;
  }
  CallPyxoMethodWithoutArg("PauseEngine");
}

int PyxoSingletonHelper::PauseEngineFromPtt() { return CallPyxoMethodWithoutArg("PauseEngine"); }

int PyxoSingletonHelper::MediaServiceReset() {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return -1;
  }
  if (m_nStartEngineResult == 0) return -1;
  // The wait comes before the lock, so other operations can use the engine meanwhile. A shutdown
  // may also slip in, which is why the engine pointer is read only once the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  nskyz::av::CXPLockGuard hold(m_engineLock);
  PX::CSpeechEngine* e = m_pAudioEngine.load();
  if (!e) return -1;
  e->InitEngine();
  // A failed restart still returns 0 from this method, but the stored result lets a later call try
  // again.
  m_nStartEngineResult = e->StartEngine();
  return 0;
}

int PyxoSingletonHelper::CallPyxoMethodWithoutArg(const char* name) {
  // Tested before the lock, which InitPyxo holds throughout: a call made during initialisation
  // gets -1 at once rather than waiting.
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return -1;
  }
  if (!m_pPyxoInstance) return -1;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  // If the engine was shut down between the checks above and the lock, Query gives null and the
  // answer is -1.
  auto* methods = Query<PX::CPYXOMethods>(kFaceMethods);
  return methods ? methods->call_method_name_noarg(name) : -1;
}

int PyxoSingletonHelper::CallPyxoMethodWithArg(const char* name, void* arg, int len) {
  if (GetPyxoInitStatus() != kPyxoInited) {
    KYZ_LOGE("Pyxo is not inited");
    return -1;
  }
  if (!m_pPyxoInstance) return -1;
  nskyz::av::CXPLockGuard hold(m_engineLock);
  auto* methods = Query<PX::CPYXOMethods>(kFaceMethods);
  return methods ? methods->call_method_name(name, arg, len) : -1;
}

void PyxoSingletonHelper::AsynCallPyxoMethodWithoutArg(const char* name) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperAsynCallPyxoMethodWithoutArg>("AsynCallPyxoMethodWithoutArg", name);
    return;
  }
  CallPyxoMethodWithoutArg(name);
}

void PyxoSingletonHelper::AsynCallPyxoMethodWithArg(const char* name, void* arg, int len) {
  const uint8_t* bytes = static_cast<const uint8_t*>(arg);
  std::vector<uint8_t> block;
  // A null argument or a length of 0 or less gives an empty block, which reaches the engine as
  // null with length 0.
  if (bytes && len > 0) block.assign(bytes, bytes + len);
  CallPyxoMethodWithBlock(name, block);
}

void PyxoSingletonHelper::CallPyxoMethodWithBlock(const char* name, const std::vector<uint8_t>& block) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperCallPyxoMethodWithBlock>("AsynCallPyxoMethodWithArg", name, block);
    return;
  }
  // The engine method takes a mutable pointer while the block is const, so it gets a copy it may
  // write to.
  std::vector<uint8_t> copy(block);
  CallPyxoMethodWithArg(name, copy.empty() ? nullptr : copy.data(), static_cast<int>(copy.size()));
}

void PyxoSingletonHelper::SetScene(int scene) {
  if (!OnEngineTask()) {
    Queue<tag_ac_PyxoSingletonHelperSetScene>("SetScene", scene);
    return;
  }
  auto* methods = Query<PX::CPYXOMethods>(kFaceMethods);
  // A scene set while there is no engine instance is dropped; it is not kept for a later
  // initialisation.
  if (!methods) {
    KYZ_LOGE("SetScene failed methods is null");
    return;
  }
  methods->call_method_name("SetScene", &scene, 4);
}

bool PyxoSingletonHelper::GetEngineInterface(const char* name, void** out) {
  if (out) *out = nullptr;
  if (!m_pPyxoInstance || !out) return false;
  m_pPyxoInstance.load()->GetInterface(name, out);
  // True means only that the instance was asked. The caller must still check *out, which was
  // cleared beforehand.
  return true;
}

}  // namespace av
}  // namespace nskyz
