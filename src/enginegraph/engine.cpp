#include "enginegraph/engine.h"

#include <cstring>

#include "dsp/dump/jdsp_file.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/engine_property.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine_lock.h"
#include "enginegraph/fw_eng_err_str.h"
#include "engineos/full_path.h"
#include "engineos/local_machine_info.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/dev_state_config.h"

namespace PX {

namespace {

uint32_t NowMs() { return static_cast<uint32_t>(xc_get_timestamp_msec()); }

// Scenes in which loopback runs without switching the device state.
bool SceneSuitsLoopback(int scene) { return scene == 1 || scene == 3 || scene == 5; }

constexpr int kAppPathBytes = 512;

// Logs how long a call took, as the engine's timing probes do.
class CTimeConsumption {
 public:
  CTimeConsumption(const char* method, const char* target)
      : m_pMethod(method), m_pTarget(target), m_nBegin(NowMs()) {}
  ~CTimeConsumption() {
    PYXO_LOG(PYXO_LOG_INFO, "[Method - %s] [Target - %s] -- %u (MS).\n", m_pMethod, m_pTarget,
             NowMs() - m_nBegin);
  }
  CTimeConsumption(const CTimeConsumption&) = delete;
  CTimeConsumption& operator=(const CTimeConsumption&) = delete;

 private:
  const char* m_pMethod;
  const char* m_pTarget;
  uint32_t m_nBegin;
};

}  // namespace

CEngine::CEngine(const char* /*name*/, int mode) {
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->EnableEngineStatReport(true);
  if (CPYXODataObserver* observer = CPYXODataObserver::CreateInstance())
    observer->m_sigResume.connect(this, &CEngine::OnBitStreamSwitch);
  stat->sigPlayDelayRTS.connect(this, &CEngine::UpdatePlayDelayRTS);
  stat->OnReportEngineRunState(E_CREATE);
  GetSharedAudioUnitGenericInstance()->SetScene(mode);
}

CEngine::~CEngine() {
  m_oSpkCtrl.SetTopo(nullptr);
  m_oMicCtrl.SetTopo(nullptr);
  m_pTopo.reset();
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->EnableSystemAudioHook(false);
  disconnect_all();
  if (CPYXODataObserver::GetDataObServerInstance()) CPYXODataObserver::DestroyInstance();
  stat->OnReportEngineRunState(E_DESTROY);
  stat->LoadDefaultConfig();
}

// ---- Configuration and interfaces ----

int CEngine::ConfigRealise() {
  CPYXOConfigImpl::ConfigRealise();
  if (m_pTopo) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR]  CEngine::Realise -- Configuration Already Realised !!! \n");
    return -1;
  }
  m_pTopo.reset(new (std::nothrow) CFWTopo(GetWorkingFeatures()));
  if (!m_pTopo) return kFWErrOutOfMemory;
  m_oSpkCtrl.SetTopo(m_pTopo.get());
  m_oMicCtrl.SetTopo(m_pTopo.get());
  m_pTopo->SetNotify(this);
  return 0;
}

void CEngine::MakeSureConfigurationDeterminedAndTopoCreated() {
  if (m_pTopo) return;
  PYXO_LOG(PYXO_LOG_WARNING, "[WARNING] CEngine::MakeSureConfigurationDeterminedAndTopoCreated !!!\n");
  ConfigInit();
  ConfigIncludeCompatibleFeatures();
  ConfigRealise();
  CPYXOEngineStat::GetInstance()->OnReportFWTopoCreate(m_pTopo != nullptr);
}

int CEngine::GetInterface(const char* name, void** out) {
  if (out) *out = nullptr;
  if (!name || !out) return kFWErrNullPointer;
  if (strcmp(name, "pyxo_config") == 0) {
    *out = static_cast<CPYXOConfiguration*>(this);
    return 0;
  }
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  if (strcmp(name, "pyxo_engine_stat_interface_id") == 0) {
    *out = static_cast<CPYXOEngieStatInterface*>(stat);
    return 0;
  }
  MakeSureConfigurationDeterminedAndTopoCreated();
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  const struct {
    const char* name;
    void* face;
  } faces[] = {
      {"pyxo_fw", static_cast<CSpeechEngine*>(this)},
      {"pyxo_apv", static_cast<CPYXOHookSystemVolume*>(this)},
      {"pyxo_SpeechBreakDetect", static_cast<CPYXOSpeechBreakDetect*>(this)},
      {"pyxo_ModuleReport", static_cast<CPYXOModuleReport*>(this)},
      {"pyxo_rsfec", static_cast<CPYXORsFEC*>(this)},
      {"pyxo_ios_audio_route", static_cast<CPYXOiOSAudioRoute*>(this)},
      {"pyxo_codec_config", static_cast<CPYXOCodecConfig*>(this)},
      {"pyxo_JitterInfo", static_cast<CPYXOJitterCtrl*>(this)},
      {"pyxo_InfoRecv", static_cast<CPYXOInfoRecv*>(this)},
      {"pyxo_AecInfo", static_cast<CPYXOAecCtrl*>(this)},
      {"pyxo_DSPctrl", static_cast<CPYXODSPCtrl*>(this)},
      {"pyxo_fecconfig", static_cast<CPYXOFecConfig*>(this)},
      {"pyxo_do", observer ? static_cast<CPYXODataInterface*>(observer) : nullptr},
      {"pyxo_fileAccompany", observer ? static_cast<CPYXOFileAccompyInterface*>(observer) : nullptr},
      {"pyxo_EFFECT", observer ? static_cast<CPYXOEffectInterface*>(observer) : nullptr},
      {"pyxo_fileRecord", observer ? static_cast<CPYXOFileRecordInterface*>(observer) : nullptr},
      {"pyxo_enable_speaker_by_id", static_cast<CPYXOEnableSpeakerByUid*>(this)},
      {"pyxo_loopback", static_cast<CPYXOLoopback*>(this)},
      {"pyxo_RecvNetStream", static_cast<CPYXORecvNetStream*>(stat)},
      {"pyxo_methods", static_cast<CPYXOMethods*>(this)},
      {"pyxo_spatializer", static_cast<CPYXOSpatializer*>(this)},
      {"pyxo_arq", static_cast<CPYXOArq*>(this)},
      {"pyxo_energyreport", static_cast<CPYXOEnergyReport*>(this)},
  };
  for (const auto& f : faces) {
    if (strcmp(name, f.name) == 0) {
      *out = f.face;
      return 0;
    }
  }
  return kFWErrItemNotFound;
}

// ---- Starting and stopping ----

int CEngine::InternalInitEngine() {
  const tagLocalMachineInfo* machine = GetLocalMachineInfo();
  const char* desc = machine && machine->szDesc[0] ? machine->szDesc : "NULL";
  PYXO_LOG(PYXO_LOG_INFO, "PYXO Version: [%s]\n", kPyxoVersionText);
  PYXO_LOG(PYXO_LOG_INFO, "PYXO: InitEngine() [%p]\n", static_cast<void*>(this));
  PYXO_LOG(PYXO_LOG_INFO, "Firmware: [%s][0x%08X]\n", desc,
           machine ? static_cast<unsigned>(machine->nOsVersion) : 0u);
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportPhoneName("Linux", desc);
  stat->OnReportEngineRunState(E_INIT);
  const int r = m_pTopo->Init();
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->Init() return error [%s]\n", FWEngErrStr(r));
    PYXO_LOG(PYXO_LOG_ERROR, "InternalInitEngine Failed\n");
  }
  return r;
}

int CEngine::StartEngine() {
  CSysAutoLock hold(&g_lockEngine);
  CTimeConsumption probe("CEngine::StartEngine", "StartEngine");
  char folder[kAppPathBytes];
  KYZ_setappfilepath_JDSP(GetFullPath(kPathDocuments, "", folder, sizeof(folder)));

  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  if (observer && observer->IsEnginePause()) {
    if (GetSharedAudioUnitGenericInstance()->AcquireAudioDevice(false) != 0) {
      PYXO_LOG(PYXO_LOG_ERROR, "AcquireAudioDevice Failed,Pause to Start Fail\n");
      return -1;
    }
    observer->Resume();
    stat->OnReportEngineRunState(E_RESUME);
    return 0;
  }
  if (m_bEngineReady.load()) {
    PYXO_LOG(PYXO_LOG_INFO, "Has Started\n");
    return 0;
  }
  if (!m_pTopo) return kFWErrNullPointer;
  const int init = InternalInitEngine();
  if (init != 0) return init;
  m_nStartTimeMs = NowMs();
  const int r = m_pTopo->Start();
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->Start() return error [%s]\n", FWEngErrStr(r));
  m_bJitterReady = true;
  CheckEngineReadyState(kEventStarted, 0, false);
  HandleEngineEvent(kEventStarted, 0, 0);
  stat->OnReportEngineRunState(E_START);
  return r;
}

int CEngine::InternalUninitEngine() {
  CSysAutoLock hold(&g_lockEngine);
  PYXO_LOG(PYXO_LOG_INFO, "PYXO: UninitEngine() [%p]\n", static_cast<void*>(this));
  if (CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance()) {
    for (int src = 0; src < CPYXODataObserver::kSrcCount; ++src) observer->unreg_all(src);
  }
  const int r = m_pTopo->Uninit();
  CPYXOEngineStat::GetInstance()->OnReportEngineRunState(E_UNINIT);
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] %s -- return error [%s]\n", "InternalUninitEngine", FWEngErrStr(r));
  return r;
}

int CEngine::StopEngine() {
  CSysAutoLock hold(&g_lockEngine);
  KYZ_fcloseall_JDSP();
  if (!m_pTopo) {
    PYXO_LOG(PYXO_LOG_INFO, "StopEngine, m_pTopo == NULL, do nothing");
    return 0;
  }
  CPYXOEngineStat::GetInstance()->OnReportEngineRunState(E_STOP);
  const int r = m_pTopo->Stop();
  if (r != 0) PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- StopEngine return error [%s]\n", FWEngErrStr(r));
  {
    CSysAutoLock ready(&m_oReadyLock);
    m_bJitterReady = false;
    m_bCapReady = false;
    m_bRndReady = false;
    m_bEngineReady = false;
  }
  const int u = InternalUninitEngine();
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  unit->ClearAllState();
  unit->RecoverAudioSessionParam();
  return r | u;
}

// ---- Events ----

int CEngine::CheckEngineReadyState(uint32_t event, uint32_t p2, bool fromNode) {
  CSysAutoLock hold(&m_oReadyLock);
  const bool started = m_pTopo && m_pTopo->IsStarted();
  PYXO_LOG(
      PYXO_LOG_INFO,
      "CALL nEvent:%d m_pTopo:%p isEngineReady:%s isJitterReady:%s isCapReady:%s isRndReady:%s started:%s\n",
      static_cast<int>(event), static_cast<void*>(m_pTopo.get()), YesNo(m_bEngineReady),
      YesNo(m_bJitterReady), YesNo(m_bCapReady), YesNo(m_bRndReady), YesNo(started));
  if (m_bEngineReady || !m_bJitterReady || !m_bCapReady || !m_bRndReady) return 0;
  if (fromNode && !started) return 0;
  m_bEngineReady = true;
  const uint32_t elapsed = NowMs() - m_nStartTimeMs.load();
  PYXO_LOG(PYXO_LOG_INFO, "onReportDevCostTime nDeviceTotalTime: %u", elapsed);
  return SendNotify(kNotifyReady, elapsed, p2);
}

int CEngine::HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) {
  switch (event) {
    case kEventVoiceActivity:
      return SendNotify(kNotifyVoiceActivity, p1, p2);
    case kEventJitterReady:
    case kEventCaptureReady:
    case kEventRenderReady:
      if (event == kEventJitterReady) m_bJitterReady = true;
      if (event == kEventCaptureReady) m_bCapReady = true;
      if (event == kEventRenderReady) m_bRndReady = true;
      return CheckEngineReadyState(event, p2, true);
    case kEventSilentCapture:
      return SendNotify(kNotifySilentCapture, p1, p2);
    case kEventWeakCapture:
      return SendNotify(kNotifyWeakCapture, p1, p2);
    case kEventStarted:
      return SendNotify(kNotifyStarted, 0, 0);
    case kEventChannel:
      return SendNotify(kNotifyChannel, p1, p2);
    case kEventUserSending:
      return SendNotify(kNotifyHeartBeat, p1, p2);
    default:
      return 0;
  }
}

int CEngine::SendNotify(int event, unsigned p1, unsigned p2) {
  CSysAutoLock hold(&m_oNotifyLock);
  if (event == 0 || !m_pNotify) return kFWErrNullPointer;
  if (event == kNotifyReady)
    PYXO_LOG(PYXO_LOG_INFO, " CALL CheckEngineReadyState: SpeechNotify ENGINE_READY\n");
  return m_pNotify->SpeechNotify(event, p1, p2);
}

int CEngine::SetNotify(CSpeechNotify* sink) {
  PYXO_LOG(PYXO_LOG_INFO, "CEngine::SetNotify %p\n", static_cast<void*>(sink));
  if (!m_pTopo) PYXO_LOG(PYXO_LOG_INFO, "SetNotify, m_pTopo == NULL, kept for the graph");
  CSysAutoLock hold(&m_oNotifyLock);
  m_pNotify = sink;
  return 0;
}

// ---- Packets ----

int CEngine::ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                              unsigned capTimeStamp, unsigned sendSeq) {
  if (!m_pTopo || !m_pTopo->IsStarted() || !m_bEngineReady.load()) return 0;
  const int r = m_pTopo->ReceiveNetPacket(buf, len, uidLow, uidHigh, playDelay, capTimeStamp, sendSeq);
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_ERROR,
             "[ERROR] Engine -- m_pTopo->ReceiveNetPacket(buf, nLen, nUIDLo, nUIDHi, nPlayDelayRTS, "
             "nAudioCapTimeStamp,nSendSeq) return error [%s]\n",
             FWEngErrStr(r));
  }
  return r;
}

int CEngine::ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                              unsigned capTimeStamp) {
  if (!m_pTopo || !m_pTopo->IsStarted() || !m_bEngineReady.load()) return 0;
  const int r = m_pTopo->ReceiveNetPacket(buf, len, uidLow, uidHigh, playDelay, capTimeStamp);
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_ERROR,
             "[ERROR] Engine -- m_pTopo->ReceiveNetPacket(buf, nLen, nUIDLo, nUIDHi, nPlayDelayRTS, "
             "nAudioCapTimeStamp) return error [%s]\n",
             FWEngErrStr(r));
  }
  return r;
}

int CEngine::ReceiveEOS(unsigned uidLow, unsigned uidHigh) {
  if (!m_pTopo || !m_pTopo->IsStarted() || !m_bEngineReady.load()) return 0;
  const int r = m_pTopo->ReceiveEOS(uidLow, uidHigh);
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->ReceiveEOS(nUIDLo, nUIDHi) return error [%s]\n",
             FWEngErrStr(r));
  return r;
}

int CEngine::ReceiveNetPacket(unsigned char* buf, int len) {
  if (!m_pTopo) return kFWErrNullPointer;
  if (!m_pTopo->IsStarted() || !m_bEngineReady.load()) return 0;
  const int r = m_pTopo->ReceiveNetPacket(buf, len);
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->ReceiveNetPacket(buf, nLen) return error [%s]\n",
             FWEngErrStr(r));
  return r;
}

int CEngine::ReceiveEOS(unsigned uid) {
  if (!m_pTopo) return kFWErrNullPointer;
  if (!m_pTopo->IsStarted() || !m_bEngineReady.load()) return 0;
  const int r = m_pTopo->ReceiveEOS(uid);
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->ReceiveEOS(nUID) return error [%s]\n",
             FWEngErrStr(r));
  return r;
}

// ---- Loopback and the observer's signals ----

bool CEngine::IsEnableLoopback() {
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  return observer && observer->isenable(kLoopbackSource);
}

int CEngine::GetLoopbackBufCapacity() {
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  return observer ? observer->GetRingbufSize(kLoopbackSource) : 0;
}

int CEngine::GetLoopbackBuffedSize() {
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  return observer ? observer->GetRingbufBuffedSize(kLoopbackSource) : 0;
}

int CEngine::EnableLoopback(bool on) {
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  if (!observer) return 0;
  if (observer->isenable(kLoopbackSource) == on) {
    PYXO_LOG(PYXO_LOG_INFO, " Loopback is in this state %s\n", OnOffCapitalized(on));
    return 1;
  }
  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  const int scene = unit->GetScene();
  const bool suitable = SceneSuitsLoopback(scene);
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  bool switched = false;
  if (!suitable && (!pyxo_force_Use_SrcLoop_Back.load() || !stat->isHeadSetOn())) {
    switched = true;
  } else {
    const int state = unit->CaluDevState(scene, unit->GetCurrentDevState(), on, unit->IsEnableWWise());
    constexpr bool kSynchronous = false;  // asyn
    constexpr bool kUnforced = false;     // force
    switched = state != -1 && unit->SwitchToDevState(state, scene, kSynchronous, kUnforced) == 0;
  }
  if (!switched) {
    PYXO_LOG(PYXO_LOG_INFO,
             " Loopback only open at MediaPlayAndRecord and MediaPlayAndRecordHighQuality scece,%s\n",
             unit->GetDevStateDescription());
    return 0;
  }
  observer->enable(kLoopbackSource, on);
  stat->onReportLoopbackStat(on);
  return 1;
}

void CEngine::OnBitStreamSwitch() {
  if (!m_pTopo) return;
  m_pTopo->EnableMic(m_pTopo->IsMicEnabled());
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  if (observer && observer->NeedEnableBitStream()) {
    m_pTopo->EnableVAD(false);
    m_pTopo->EnableCapTimer(true);
  } else {
    m_pTopo->EnableVAD(m_bVAD.load());
    m_pTopo->EnableCapTimer(false);
  }
}

void CEngine::UpdatePlayDelayRTS(int ms) {
  if (m_pTopo) m_pTopo->UpdatePlayDelayRTS(ms);
}

// ---- Properties ----

int CEngine::SendProperty(const char* node, const char* property, int flag, const char* a, const char* b,
                          const char* c) {
  PyxoPropertyRequest_t request;
  memset(&request, 0, sizeof(request));
  request.head.nSize = sizeof(request);
  request.head.nId = CPropertyParam::kAllIds;
  snprintf(request.head.szName, sizeof(request.head.szName), "%s", node);
  snprintf(request.szProperty, sizeof(request.szProperty), "%s", property);
  request.nFlag = flag;
  const char* texts[PyxoPropertyRequest_t::kTexts] = {a, b, c};
  for (int i = 0; i < PyxoPropertyRequest_t::kTexts; ++i) {
    if (texts[i]) snprintf(request.szText[i], sizeof(request.szText[i]), "%s", texts[i]);
  }
  return SetProperty(&request);
}

int CEngine::SetProperty(void* request) {
  if (!m_pTopo) return kFWErrNullPointer;
  const int r = m_pTopo->GetCtx()->SetProperty(static_cast<CPropertyParam*>(request));
  if (r != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] Engine -- m_pTopo->GetCtx()->SetProperty(p) return error [%s]\n",
             FWEngErrStr(r));
  return r;
}

int CEngine::EnableDumpInputWave(bool on) {
  return SendProperty("prep", "EnableInputDump", on, nullptr, nullptr, nullptr);
}

int CEngine::EnableDumpOutputWave(bool on) {
  return SendProperty("mix", "EnableOutputDump", on, nullptr, nullptr, nullptr);
}

int CEngine::EnableDumpVADData(bool on) {
  return SendProperty("prep", "EnableDataDump", on, nullptr, nullptr, nullptr);
}

int CEngine::SetupOutputDump(const char* a, const char* b, const char* c) {
  return SendProperty("mix", "SetupOutputDump", 0, a, b, c);
}

int CEngine::SetDebugOutputPath(const char* path) {
  if (!m_pTopo) return kFWErrNullPointer;
  m_pTopo->GetCtx()->SetDebugOutputPath(path);
  return 0;
}

}  // namespace PX
