#include "engine/stat/pyxo_engine_stat.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "engine/device/i_system_audio_hooker.h"
#include "engine/stat/engine_stat_names.h"
#include "engineos/log_trace.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

namespace {

constexpr const char* kVersionText = "2.9.13_kyz";
constexpr int kDefaultRecvMixStrmCnt = 6;
constexpr int kDefaultScene = 8;

// Copies text (or "unknown" for null) into a field of kDeviceTextChars.
void CopyDeviceText(char (&dst)[CPYXOEngineStat::kDeviceTextChars], const char* text, const char* fallback) {
  strncpy(dst, text ? text : fallback, sizeof dst - 1);
  dst[sizeof dst - 1] = '\0';
}

}  // namespace

CPYXOEngineStat* CPYXOEngineStat::GetInstance() {
  // Never destroyed, so reporters running while the process exits still find it.
  static CPYXOEngineStat* s_instance = new CPYXOEngineStat();
  return s_instance;
}

CPYXOEngineStat::CPYXOEngineStat() {
  m_nCreateMs = NowMs();
  LoadDefaultConfig();
}

uint32_t CPYXOEngineStat::NowMs() const { return static_cast<uint32_t>(xc_tick_count()); }

void CPYXOEngineStat::ResetDecChannel(DecChannel_t& ch) {
  ch = DecChannel_t{};
  ch.nCodec = m_nInitDecCodec;
  ch.nSampleRate = m_nInitDecRate;
  ch.nChannels = m_nInitDecChannels;
  ch.bSyncReport = true;
}

void CPYXOEngineStat::LoadDefaultConfig() {
  m_bReportEnabled = false;
  m_nReportEnabledMs = m_nCreateMs.Get();
  m_nRunState = E_UNKOWN;
  m_nEngineRef = 0;
  m_pEngineInstance = nullptr;
  m_bTopoCreated = false;
  m_nTopoCreatedMs = 0;
  m_bLowEndMachine = false;
  m_bWin10 = false;
  m_nCoreNum = 1;
  m_nCoreFreq = 0;
  m_bBackground = false;
  m_nInterruptOwner = eAudioInterruptOwnerSDK;
  m_nRecvMixStrmCnt = kDefaultRecvMixStrmCnt;
  m_nSpeakerStreamType = 0;
  m_nBypassMode = 1;
  m_nScene = kDefaultScene;
  m_bPaused = false;

  for (auto& on : m_aRunStat) on = false;
  m_bHardwareAEC = false;
  m_bHowlingNow = false;
  m_nHowlingCount = -1;
  m_bRnnEnabled = false;
  m_nRnnState = -1;
  m_nPLCKind = 0;
  m_nExSoftAECParam = -1;
  m_bServerMix = false;

  for (int i = 0; i < 3; ++i) {
    m_aAecRate[i] = -1;
    m_aAecChannels[i] = -1;
  }
  m_nMixRate = -1;
  m_nMixChannels = -1;
  for (int i = 0; i < 2; ++i) {
    m_aCapRate[i] = -1;
    m_aCapChannels[i] = -1;
    m_aRndRate[i] = -1;
    m_aRndChannels[i] = -1;
  }
  m_nEncCodec = -1;
  m_nEncRate = -1;
  m_nEncChannels = -1;
  m_nEncBitRate = -1;
  m_fAgcGain = -1.0f;
  m_fAgcNoise = -1.0f;
  m_fAgcMax = -1.0f;
  m_fAgcExtra = -1.0f;
  m_fCapGain = 1.0f;
  m_fRndGain = 1.0f;
  m_nInitDecCodec = -1;
  m_nInitDecRate = -1;
  m_nInitDecChannels = -1;

  for (int i = 0; i < kMeterValues; ++i) {
    m_aCapMeter[i] = 0;
    m_aRndMeter[i] = 0;
  }
  m_bFirstRndMeterLogged = false;
  m_nPrepMeter = 0;
  m_nPrepMeterMs = 0;
  m_nSendMeter = 0;
  m_nSendMeterMs = 0;
  m_bMicOn = false;
  m_nMicChangeMs = 0;
  m_nMicOnTotalMs = 0;
  m_bSpeakerOn = false;
  m_nSpeakerChangeMs = 0;
  m_bLoopbackOn = false;

  m_nDecodeDelay = 0;
  m_nPlayDelay = 0;
  m_nCapRTS = 0;
  m_nSysBufferMs = 0;
  m_nAdaptorBufferMs = 0;
  m_fIoBufferSec = 0.0f;
  m_fInputGain = 0.0f;
  m_nFirstRenderMs = m_nCreateMs.Get();
  for (auto& t : m_aNodeTimeMs) t = 0;

  m_nOutRoute = 2;
  m_nInRoute = 0;
  m_nExternRoute = -1;
  m_nAudioDeviceState = 0;
  m_nDeviceErrorCode = 0;
  m_nCapErrorCode = 0;
  m_nRndErrorCode = 0;
  m_nCapCostMs = 0;
  m_nRndCostMs = 0;
  m_bCapDevReset = false;
  m_bRndDevReset = false;
  m_bMediaServerKilled = false;
  m_bMediaServerReset = false;
  m_nMicOrientation = -1;
  m_nMicPolarPattern = -1;
  m_bRecordPermission = false;
  m_bCap35mm = false;
  m_bRnd35mm = false;
  m_bRndHasJack = true;
  m_nCapManager = 0;
  m_nRndManager = 1;
  m_bCapMultiCh = false;
  m_bRndMultiCh = false;
  for (auto& v : m_aVolumeRangeDb) v = -1.0f;
  m_nDigitalMicVol = 100;
  m_nHardwareMicVol = 0;
  m_nDigitalSpkVol = 100;
  m_nHardwareSpkVol = 0;
  m_bEverSetHardwareMicVol = false;
  m_nVoiceType = 0;
  m_nKaraType = 0;
  m_bBluetoothRouteChange = false;
  m_bMixWithOthers = true;
  m_bRecvNetStream = true;
  m_bRouteChangeRecvNetStream = true;
  m_bRouteChangeRecvNetStreamCleared = false;
  m_bNeedResetJitter = false;
  m_bEnableNetStream = true;
  m_bInSwitchDevice = false;
  m_bAdaptorIO = false;
  m_nAdaptorCP = 0;
  m_nAdaptorLR = 0;
  m_bAdaptorAGC = false;
  m_bAdaptorHQ = false;
  m_nAdaptorMR = 0;
  m_nDeviceType = 0;
  m_nCapTid = 0;
  m_nCallbackDataSize = 0;
  m_bNeedResetEncoder = false;
  m_bClearSpeakerLoopbackBuf = false;
  m_bOpenMicDetect = false;

  m_bSystemAudioHook = false;
  m_bWWise = false;
  m_bPullRenderBuf = false;
  m_bEffectPlay = false;
  m_bSpatializerPathSet = false;
  m_bSpatializer = false;
  m_bVirtual3D = false;

  m_pPrep = nullptr;
  m_pAiNS = nullptr;
  m_pAec = nullptr;
  m_pNetSink = nullptr;
  m_pNetSrc = nullptr;
  m_pDataObserver = nullptr;

  {
    CSysAutoLock hold(&m_oTextLock);
    strncpy(m_szVersion, kVersionText, sizeof m_szVersion - 1);
    CopyDeviceText(m_szManufacturer, nullptr, "unknown");
    CopyDeviceText(m_szModel, nullptr, "unknown");
    for (DeviceInfo_t* dev : {&m_oCapDevice, &m_oRndDevice}) {
      dev->id = -1;
      dev->bDefault = false;
      CopyDeviceText(dev->name, nullptr, "NA");
    }
  }
  {
    CSysAutoLock hold(&m_oChannelLock);
    for (int i = 0; i < kDecChannels; ++i) {
      ResetDecChannel(m_aDecChannels[i]);
      m_aLastDec[i][0] = m_aLastDec[i][1] = m_aLastDec[i][2] = -1;
    }
    m_oJitterInfo = JitterInfoFortips{};
  }
  {
    CSysAutoLock hold(&m_oTargetLock);
    for (TargetJitter_t& t : m_aTargetJitter) t = TargetJitter_t{};
    m_nTargetNext = 0;
  }
  {
    CSysAutoLock hold(&m_oTextBufLock);
    memset(m_szStatText, 0, sizeof m_szStatText);
    m_oEngineInfo = tagAudioEngineStat_t{};
    m_oEngineInfo.nScene = kDefaultScene;
  }
}

// Host interface.

int CPYXOEngineStat::getAudioEngineInfo(tagAudioEngineStat_t* info) {
  if (!info) {
    PYXO_LOG(PYXO_LOG_ERROR, "%s,m_AudioEngineStat == NULL", "getAudioEngineInfo");
    return -1;
  }
  if (AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance()) m_nScene = unit->GetScene();
  CSysAutoLock hold(&m_oTextBufLock);
  m_oEngineInfo.nScene = m_nScene;
  *info = m_oEngineInfo;
  return 0;
}

int CPYXOEngineStat::FindChannel(uint64_t uid) const {
  for (int i = 0; i < kDecChannels; ++i) {
    if (m_aDecChannels[i].bInUse && m_aDecChannels[i].uid == uid) return i;
  }
  return -1;
}

static uint64_t UidOf(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

int CPYXOEngineStat::getAudioSynChroInfoReport(uint32_t uidLow, uint32_t uidHigh, uint32_t* capTs,
                                               uint32_t* sysTs) {
  if (!capTs || !sysTs) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] lastPlayMeCapTimeStamp == NULL || lastPlaySysTimeStamp == NULL");
    return -1;
  }
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(UidOf(uidLow, uidHigh));
  if (slot < 0 || !m_aDecChannels[slot].bSyncReport) return -1;
  *capTs = m_aDecChannels[slot].nLastPlayCapTs;
  *sysTs = m_aDecChannels[slot].nLastPlaySysTs;
  return 0;
}

int CPYXOEngineStat::GetDynamicVolume(uint32_t uidLow, uint32_t uidHigh) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(UidOf(uidLow, uidHigh));
  return slot < 0 ? -1 : m_aDecChannels[slot].nDynamicVolume;
}

// A non-zero meter that was not renewed for more than 200 ms reads (and is cleared) as 0.
static int FreshMeter(CStatValue<int>& meter, const CStatValue<uint32_t>& at, uint32_t nowMs) {
  const int value = meter;
  if (value != 0 && nowMs - at > static_cast<uint32_t>(CPYXOEngineStat::kMeterMaxAgeMs)) {
    meter = 0;
    return 0;
  }
  return value;
}

int CPYXOEngineStat::GetSendDynamicVolume() { return FreshMeter(m_nSendMeter, m_nSendMeterMs, NowMs()); }

int CPYXOEngineStat::GetPrepDynamicVolume() { return FreshMeter(m_nPrepMeter, m_nPrepMeterMs, NowMs()); }

uint32_t CPYXOEngineStat::getMicOpenTotalTime() {
  uint32_t totalMs = m_nMicOnTotalMs;
  if (m_bMicOn) totalMs += NowMs() - m_nMicChangeMs;
  return totalMs / 1000;
}

int CPYXOEngineStat::getDevState(DevStat_t* state) {
  if (!state) return -1;
  memset(state, 0, sizeof *state);
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  return unit ? unit->getDevState(state) : -1;
}

int CPYXOEngineStat::setRecvMixStrmCnt(int count) {
  PYXO_LOG(PYXO_LOG_INFO, "[Info]setRecvMixStrmCnt %d\n", count);
  if (count < 1 || count > kMaxRecvMixStrmCnt) return -1;
  if (m_bTopoCreated) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error]setRecvMixStrmCnt Failed,Because FWTopo is Created\n");
    return -1;
  }
  m_nRecvMixStrmCnt = count;
  return 0;
}

int CPYXOEngineStat::setInterruptOwner(EAudioInterruptOwner owner) {
  PYXO_LOG(PYXO_LOG_INFO, "%s : %s", "setInterruptOwner", PyxoInterruptOwnerName(owner));
  if (owner != eAudioInterruptOwnerSDK && owner != eAudioInterruptOwnerClient) return -1;
  m_nInterruptOwner = owner;
  return 0;
}

int CPYXOEngineStat::setSpeakerStreamType(int type) {
  PYXO_LOG(PYXO_LOG_INFO, "[Info]setSpeakerStreamType %d\n", type);
  if (type < 0 || type > 2) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Info]setSpeakerStreamType wrong param: %d", type);
    return -1;
  }
  m_nSpeakerStreamType = type;
  return 0;
}

int CPYXOEngineStat::EnableRnn(bool on) {
  if (m_bRnnEnabled.Exchange(on) != on) PYXO_LOG(PYXO_LOG_INFO, "%s, bEnable: %d", "EnableRnn", on ? 1 : 0);
  return 0;
}

int CPYXOEngineStat::EnableNetStream(bool on) {
  if (m_bEnableNetStream.Exchange(on) != on)
    PYXO_LOG(PYXO_LOG_INFO, "%s, bEnable: %d", "EnableNetStream", on ? 1 : 0);
  return 0;
}

int CPYXOEngineStat::EnableSystemAudioHook(bool on) {
  ISystemAudioHooker* hooker = ISystemAudioHooker::Instance();
  if (!hooker) {
    PYXO_LOG(PYXO_LOG_ERROR, "[%s] no system audio loopback", "EnableSystemAudioHook");
    return -1;
  }
  const int r = on ? hooker->StartVirturalDeviceLoopBack() : hooker->StopVirtualDeviceLoopBack();
  if (r == 0) m_bSystemAudioHook = on;
  return r;
}

int CPYXOEngineStat::ResetDefautlForSystemAudioHook(bool on) {
  ISystemAudioHooker* hooker = ISystemAudioHooker::Instance();
  if (!hooker) return -1;
  return on ? hooker->HandleDefaultDeviceChange() : 0;
}

bool CPYXOEngineStat::CheckAudioHookIsEnable() {
  ISystemAudioHooker* hooker = ISystemAudioHooker::Instance();
  return hooker && hooker->SelectVirtualDevice();
}

int CPYXOEngineStat::NeedReselectDevice(uint32_t playbackId, uint32_t recordingId) {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  if (!unit) return -1;
  unit->SetPlaybackAudioDeviceID(playbackId);
  unit->SetRecordingAudioDeviceID(recordingId);
  unit->AcquireAudioDevice(true);
  return 0;
}

void CPYXOEngineStat::SetRecvNetStream(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "%s_%s", "SetRecvNetStream", TrueFalse(on));
  m_bRecvNetStream = on;
}

void CPYXOEngineStat::EnableEngineStatReport(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "[%s] state: %s", "EnableEngineStatReport", TrueFalse(on));
  if (on) {
    m_nReportEnabledMs = NowMs();
  } else {
    setPrep(nullptr);
    setAiNS(nullptr);
    setAec(nullptr);
    setNetsink(nullptr);
    setNetSrc(nullptr);
  }
  m_bReportEnabled = on;
}

// Engine state.

void CPYXOEngineStat::OnReportEngineRunState(int state) {
  if (state < E_UNKOWN || state > E_DESTROY) {
    PYXO_LOG(PYXO_LOG_ERROR, "[EngineStateSwitch] unknown state %d\n", state);
    return;
  }
  const int old = m_nRunState.Exchange(state);
  if (state == E_CREATE) m_nCreateMs = NowMs();
  PYXO_LOG(PYXO_LOG_INFO, "[EngineStateSwitch] %s to %s \n", PyxoRunStateName(old), PyxoRunStateName(state));
}

const char* CPYXOEngineStat::GetEngineRunStateName() { return PyxoRunStateName(m_nRunState); }

void CPYXOEngineStat::onReportPyxoRef(int count, const void* instance) {
  m_nEngineRef = count;
  m_pEngineInstance = instance;
}

void CPYXOEngineStat::OnReportFWTopoCreate(bool created) {
  if (m_bTopoCreated.Exchange(created) != created) {
    PYXO_LOG(PYXO_LOG_INFO, "FWTopo Create %s\n", TrueFalse(created));
    m_nTopoCreatedMs = NowMs();
  }
}

void CPYXOEngineStat::onReportEnginePauseStat(bool paused) { m_bPaused = paused; }

void CPYXOEngineStat::OnReportCurrentScene(int scene) {
  if (m_nScene == 7 && (scene == 5 || scene == 6 || scene == 8)) m_bNeedResetEncoder = true;
  m_nScene = scene;
}

void CPYXOEngineStat::OnReportWin10(bool on) { m_bWin10 = on; }

void CPYXOEngineStat::OnEnterBackground(bool on) {
  if (m_bBackground.Exchange(on) != on) PYXO_LOG(PYXO_LOG_INFO, "%s_%s", "OnEnterBackground", TrueFalse(on));
}

void CPYXOEngineStat::onReportPhoneName(const char* manufacturer, const char* model) {
  CSysAutoLock hold(&m_oTextLock);
  CopyDeviceText(m_szManufacturer, manufacturer, "unknown");
  CopyDeviceText(m_szModel, model, "unknown");
}

int CPYXOEngineStat::GetHardwareCoreNumAndFreq(int* cores, int* frequency) {
  if (cores) *cores = m_nCoreNum;
  if (frequency) *frequency = m_nCoreFreq;
  return 0;
}

bool CPYXOEngineStat::IsEngineNotReady() {
  const int state = m_nRunState;
  return state == E_UNKOWN || state == E_STOP || state == E_UNINIT || state == E_DESTROY;
}

bool CPYXOEngineStat::IsXiaoMi() {
  CSysAutoLock hold(&m_oTextLock);
  return strcmp(m_szManufacturer, "Xiaomi") == 0;
}

bool CPYXOEngineStat::IsForbiddenMediaCodec() {
  CSysAutoLock hold(&m_oTextLock);
  return strcmp(m_szManufacturer, "HMD Global Oy") == 0 && strcmp(m_szModel, "TA-1000") == 0;
}

// Codec and formats.

void CPYXOEngineStat::onReportCodetype(int slot, int codecId) {
  if (slot != PYXO_STAT_SLOT_ENC) {
    PYXO_LOG(PYXO_LOG_ERROR, "%s Wrong codetype", "onReportCodetype");
    return;
  }
  m_nEncCodec = codecId;
}

void CPYXOEngineStat::onReportBitRate(int slot, int bitRate) {
  if (slot == PYXO_STAT_SLOT_ENC) m_nEncBitRate = bitRate;
}

void CPYXOEngineStat::onReportPCMStrmType(int slot, int rate, int channels) {
  onReportPCMStrmType(slot, 0, rate, channels);
}

void CPYXOEngineStat::onReportPCMStrmType(int slot, int side, int rate, int channels) {
  switch (slot) {
    case PYXO_STAT_SLOT_AEC:
      if (side < 0 || side > 2) return;
      m_aAecRate[side] = rate;
      m_aAecChannels[side] = channels;
      return;
    case PYXO_STAT_SLOT_MIX:
      m_nMixRate = rate;
      m_nMixChannels = channels;
      return;
    case PYXO_STAT_SLOT_CAP:
    case PYXO_STAT_SLOT_RND: {
      if (side < 0 || side > 1) return;
      const bool cap = slot == PYXO_STAT_SLOT_CAP;
      (cap ? m_aCapRate : m_aRndRate)[side] = rate;
      (cap ? m_aCapChannels : m_aRndChannels)[side] = channels;
      return;
    }
    case PYXO_STAT_SLOT_ENC:
      m_nEncRate = rate;
      m_nEncChannels = channels;
      return;
    default:
      PYXO_LOG(PYXO_LOG_ERROR, "%s Wrong slot %d", "onReportPCMStrmType", slot);
  }
}

void CPYXOEngineStat::onReportInitDecChannelCodetype(int codecId) {
  m_nInitDecCodec = codecId;
  CSysAutoLock hold(&m_oChannelLock);
  for (DecChannel_t& ch : m_aDecChannels) ch.nCodec = codecId;
}

void CPYXOEngineStat::onReportInitDecChannelPCMStrmType(int rate, int channels) {
  m_nInitDecRate = rate;
  m_nInitDecChannels = channels;
  CSysAutoLock hold(&m_oChannelLock);
  for (DecChannel_t& ch : m_aDecChannels) {
    ch.nSampleRate = rate;
    ch.nChannels = channels;
  }
}

void CPYXOEngineStat::onReportDecChannelCodetype(uint64_t uid, int codecId) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot >= 0) m_aDecChannels[slot].nCodec = codecId;
}

void CPYXOEngineStat::onReportDecChannelPCMStrmType(uint64_t uid, int rate, int channels) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot < 0) return;
  m_aDecChannels[slot].nSampleRate = rate;
  m_aDecChannels[slot].nChannels = channels;
}

// Processing switches.

void CPYXOEngineStat::onReportRunStat(int which, bool on) {
  if (which < 0 || which >= PYXO_RUN_COUNT) {
    PYXO_LOG(PYXO_LOG_ERROR, "%s Wrong switch type", "onReportRunStat");
    return;
  }
  m_aRunStat[which] = on;
}

void CPYXOEngineStat::onReportHareWareAEC(bool on) { m_bHardwareAEC = on; }
void CPYXOEngineStat::onReportHowlingStat(bool on) { m_bHowlingNow = on; }
void CPYXOEngineStat::onReportHasbeenhowling(int count) { m_nHowlingCount = count; }
void CPYXOEngineStat::onReportRnnStat(int state) { m_nRnnState = state; }
void CPYXOEngineStat::onReportPLCkind(int kind) { m_nPLCKind = kind; }
void CPYXOEngineStat::OnReportExSetSoftAECParam(int value) { m_nExSoftAECParam = value; }

void CPYXOEngineStat::onReportAGCDetailParam(float gain, float noise, float maximum, float extra) {
  m_fAgcGain = gain;
  m_fAgcNoise = noise;
  m_fAgcMax = maximum;
  m_fAgcExtra = extra;
}

void CPYXOEngineStat::onReportServerMix(bool on) { m_bServerMix = on; }
void CPYXOEngineStat::SetSpecialModeBypass3A(int mode) { m_nBypassMode = mode; }

// Levels.

void CPYXOEngineStat::onReportSendMeter(int peak) {
  m_nSendMeter = peak;
  m_nSendMeterMs = NowMs();
}

void CPYXOEngineStat::onReportPrepMeter(int peak) {
  m_nPrepMeter = peak;
  m_nPrepMeterMs = NowMs();
}

void CPYXOEngineStat::onReportDevMeter(int kind, int peak) {
  if (kind == PYXO_STAT_SLOT_CAP) {
    m_aCapMeter[0] = peak;
  } else if (kind == PYXO_STAT_SLOT_RND) {
    m_aRndMeter[0] = peak;
    if (!m_bFirstRndMeterLogged.Exchange(true)) PYXO_LOG(PYXO_LOG_INFO, " FirstRndMeter %d\n", peak);
  }
}

void CPYXOEngineStat::onReportDevMeter(int kind, const short* peaks, int count) {
  if (!peaks || count < 1) return;
  CStatValue<int>* meters = kind == PYXO_STAT_SLOT_CAP   ? m_aCapMeter
                            : kind == PYXO_STAT_SLOT_RND ? m_aRndMeter
                                                         : nullptr;
  if (!meters) return;
  for (int i = 0; i < kMeterValues; ++i) meters[i] = i < count ? peaks[i] : 0;
}

void CPYXOEngineStat::OnReportMeterWithUin(uint64_t uid, int level) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot >= 0) m_aDecChannels[slot].nDynamicVolume = level;
}

void CPYXOEngineStat::onReportDevApplyGain(int kind, float gain) {
  if (kind == PYXO_STAT_SLOT_CAP) m_fCapGain = gain;
  if (kind == PYXO_STAT_SLOT_RND) m_fRndGain = gain;
}

void CPYXOEngineStat::onReportInputGain(float gain) { m_fInputGain = gain; }
void CPYXOEngineStat::onReportIobuffer(float seconds) { m_fIoBufferSec = seconds; }

void CPYXOEngineStat::onReportMicStat(bool on) {
  const uint32_t now = NowMs();
  if (m_bMicOn == on) return;
  const uint32_t spent = now - m_nMicChangeMs;
  if (m_bMicOn) m_nMicOnTotalMs = m_nMicOnTotalMs + spent;
  PYXO_LOG(PYXO_LOG_WARNING, "[Warning]Mic State From %s To %s Spent %u ms\n", m_bMicOn ? "On" : "Off",
           on ? "On" : "Off", spent);
  m_bMicOn = on;
  m_nMicChangeMs = now;
}

void CPYXOEngineStat::onReportSpeakerStat(bool on) {
  const uint32_t now = NowMs();
  if (m_bSpeakerOn == on) return;
  PYXO_LOG(PYXO_LOG_WARNING, "[Warning]Speaker State From %s To %s Spent %u ms\n",
           m_bSpeakerOn ? "On" : "Off", on ? "On" : "Off", now - m_nSpeakerChangeMs);
  m_bSpeakerOn = on;
  m_nSpeakerChangeMs = now;
}

void CPYXOEngineStat::onReportLoopbackStat(bool on) { m_bLoopbackOn = on; }

// Delays and jitter.

void CPYXOEngineStat::onReportDecodeDelay(int ms) { m_nDecodeDelay = ms; }

void CPYXOEngineStat::onReportPlayDelayRTS(int rts) {
  const int delay = m_nDecodeDelay + rts;
  m_nPlayDelay = delay;
  sigPlayDelayRTS.emit(delay);
}

void CPYXOEngineStat::onReportCapRTS(int rts) { m_nCapRTS = rts; }
void CPYXOEngineStat::onReportPlayRecordSysBufferMs(int ms) { m_nSysBufferMs = ms; }
void CPYXOEngineStat::onReportPlayRecordAdaptorBufferMs(int ms) { m_nAdaptorBufferMs = ms; }

void CPYXOEngineStat::onReportJitterJBBufferMs(uint64_t uid, int ms) {
  const int value = m_nDecodeDelay + ms;
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot >= 0) m_aDecChannels[slot].nJitterBufferMs = value;
}

int CPYXOEngineStat::getAudioJitterBufferMs(uint32_t uidLow, uint32_t uidHigh) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(UidOf(uidLow, uidHigh));
  return slot < 0 ? 0 : m_aDecChannels[slot].nJitterBufferMs;
}

uint32_t CPYXOEngineStat::getAudioLastEOSTimestamp(uint32_t uidLow, uint32_t uidHigh) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(UidOf(uidLow, uidHigh));
  return slot < 0 ? 0 : m_aDecChannels[slot].nLastEOSTs;
}

// The table holds the most recent users; a new user past its size takes the oldest entry.
void CPYXOEngineStat::onReportTargetJitterMs(uint64_t uid, int ms) {
  bool added = false;
  {
    CSysAutoLock hold(&m_oTargetLock);
    for (TargetJitter_t& t : m_aTargetJitter) {
      if (t.bUsed && t.uid == uid) {
        t.ms = ms;
        return;
      }
    }
    TargetJitter_t& slot = m_aTargetJitter[m_nTargetNext];
    m_nTargetNext = (m_nTargetNext + 1) % kTargetJitterSlots;
    slot = TargetJitter_t{uid, ms, true};
    added = true;
  }
  if (added) {
    PYXO_LOG(PYXO_LOG_INFO, "%s ,add new pair, uin: %" PRIu64 ", tgtJitterMs: %d", "onReportTargetJitterMs",
             uid, ms);
  }
}

int CPYXOEngineStat::getTargetJitterMs(uint64_t uid) {
  CSysAutoLock hold(&m_oTargetLock);
  for (const TargetJitter_t& t : m_aTargetJitter) {
    if (t.bUsed && t.uid == uid) return t.ms;
  }
  return 0;
}

void CPYXOEngineStat::onReportJitterInfo(const JitterInfoFortips& info) {
  CSysAutoLock hold(&m_oChannelLock);
  m_oJitterInfo = info;
}

void CPYXOEngineStat::onReportAudioSynChroInfo(uint64_t uid, uint32_t captureStamp, uint32_t tickMs) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot < 0 || !m_aDecChannels[slot].bSyncReport) return;
  m_aDecChannels[slot].nLastPlayCapTs = captureStamp;
  m_aDecChannels[slot].nLastPlaySysTs = tickMs;
}

void CPYXOEngineStat::onControlAudioSynChroInfoReport(uint64_t uid, bool enable) {
  CSysAutoLock hold(&m_oChannelLock);
  const int slot = FindChannel(uid);
  if (slot >= 0) m_aDecChannels[slot].bSyncReport = enable;
}

void CPYXOEngineStat::OnReportFirstRenerTime(uint32_t ms) {
  m_nFirstRenderMs = ms;
  PYXO_LOG(PYXO_LOG_INFO, " Spent %u ms From Create to FirstRener\n", ms - m_nCreateMs);
}

void CPYXOEngineStat::OnReportNodeProssinTime(int which, uint32_t ms) {
  if (which >= 0 && which < kNodeTimes) m_aNodeTimeMs[which] = ms;
}

// Decoder channels.

void CPYXOEngineStat::addDeleteDecChannel(int slot, bool enter, uint64_t uid) {
  if (slot < 0 || slot >= kDecChannels) {
    PYXO_LOG(PYXO_LOG_ERROR, "[%s], WRONG nChIdex!!,nChIdex: %d", "addDeleteDecChannel", slot);
    return;
  }
  {
    CSysAutoLock hold(&m_oChannelLock);
    DecChannel_t& ch = m_aDecChannels[slot];
    ResetDecChannel(ch);
    if (enter) {
      ch.uid = uid;
      ch.bInUse = true;
      ch.bSending = true;
    }
  }
  LogElement trace(0, __LINE__, this, "addDeleteDecChannel");
  trace.add(&slot, "slot");
  trace.add(&enter, "enter");
  const unsigned long id = static_cast<unsigned long>(uid);
  trace.add(&id, "uid");
  trace.print();
}

void CPYXOEngineStat::onReportDecChannelSending(uint64_t uid, bool eos, uint32_t ts) {
  CSysAutoLock hold(&m_oChannelLock);
  for (DecChannel_t& ch : m_aDecChannels) {
    if (ch.uid != uid) continue;
    if (eos) {
      ch.bSending = false;
      ch.nLastEOSTs = ts;
    } else if (!ch.bSending && ts > ch.nLastEOSTs) {
      ch.bSending = true;
    }
    return;
  }
}

bool CPYXOEngineStat::IsDecChannelSending(uint64_t uid) {
  CSysAutoLock hold(&m_oChannelLock);
  for (const DecChannel_t& ch : m_aDecChannels) {
    if (ch.uid == uid) return ch.bSending;
  }
  return false;
}

int CPYXOEngineStat::CalUsingChNum() {
  CSysAutoLock hold(&m_oChannelLock);
  int n = 0;
  for (const DecChannel_t& ch : m_aDecChannels) n += ch.bInUse ? 1 : 0;
  return n;
}

// Devices and routes.

void CPYXOEngineStat::onReportAudioRouteIndex(int route) {
  const int state = m_nRunState;
  if (state == E_UNINIT || state == E_DESTROY) return;
  m_nOutRoute = route;
  m_bNeedResetJitter = true;
  PYXO_LOG(PYXO_LOG_INFO, "sigSwitchDeviceReady need reset jitter data\n");
  sigSwitchDeviceReady.emit();
}

bool CPYXOEngineStat::isHeadSetOn() {
  const int state = m_nRunState;
  if (state == E_UNINIT || state == E_DESTROY) return false;
  const int route = m_nOutRoute;
  return route == 3 || route == 6;
}

bool CPYXOEngineStat::isBluetoothOn() {
  const int route = m_nOutRoute;
  return route == 4 || route == 5;
}

bool CPYXOEngineStat::isBluetoothA2DPOn() { return m_nOutRoute == 5; }
bool CPYXOEngineStat::isSpeakerOn() { return m_nOutRoute == 2; }
bool CPYXOEngineStat::isReceiverOn() { return m_nOutRoute == 1; }

void CPYXOEngineStat::onReportInAudioRouteIndex(int route) { m_nInRoute = route; }
void CPYXOEngineStat::OnReportExternRouteSet(int route) { m_nExternRoute = route; }
void CPYXOEngineStat::onReportAudioDeviceStat(int state) { m_nAudioDeviceState = state; }
void CPYXOEngineStat::onReportDeviceErrorCode(int mask) { m_nDeviceErrorCode = mask; }
void CPYXOEngineStat::OnReportCapErrorCode(int code) { m_nCapErrorCode = code; }
void CPYXOEngineStat::OnReportRndErrorCode(int code) { m_nRndErrorCode = code; }

void CPYXOEngineStat::onReportDevCostTime(int kind, uint32_t ms) {
  if (kind == PYXO_STAT_SLOT_CAP) m_nCapCostMs = ms;
  if (kind == PYXO_STAT_SLOT_RND) m_nRndCostMs = ms;
}

void CPYXOEngineStat::OnReportCapDevReset(bool on) { m_bCapDevReset = on; }
void CPYXOEngineStat::OnReportRndDevReset(bool on) { m_bRndDevReset = on; }
void CPYXOEngineStat::OnReportMediaServerKilled(bool on) { m_bMediaServerKilled = on; }
void CPYXOEngineStat::OnReportMediaServerReset(bool on) { m_bMediaServerReset = on; }

void CPYXOEngineStat::OnReportMicOrientationAndPolarPattern(int orientation, int pattern) {
  m_nMicOrientation = orientation;
  m_nMicPolarPattern = pattern;
}

int CPYXOEngineStat::GetMicOrientationAndPolarPattern(int* orientation, int* pattern) {
  if (orientation) *orientation = m_nMicOrientation;
  if (pattern) *pattern = m_nMicPolarPattern;
  return 0;
}

void CPYXOEngineStat::OnReportRecordPermission(bool granted) { m_bRecordPermission = granted; }
void CPYXOEngineStat::ReportCurrentCapDevIs3Point5MM_Mic(bool on) { m_bCap35mm = on; }
void CPYXOEngineStat::ReportCurrentRndDevIs3Point5MM_Spk(bool on) { m_bRnd35mm = on; }
void CPYXOEngineStat::ReportCurrentRndDevHasJackInfo(bool on) { m_bRndHasJack = on; }

void CPYXOEngineStat::OnReportCurCapDevInfo(int id, bool isDefault, const char* name) {
  CSysAutoLock hold(&m_oTextLock);
  m_oCapDevice.id = id;
  m_oCapDevice.bDefault = isDefault;
  CopyDeviceText(m_oCapDevice.name, name, "NA");
}

void CPYXOEngineStat::OnReportCurRndDevInfo(int id, bool isDefault, const char* name) {
  CSysAutoLock hold(&m_oTextLock);
  m_oRndDevice.id = id;
  m_oRndDevice.bDefault = isDefault;
  CopyDeviceText(m_oRndDevice.name, name, "NA");
}

void CPYXOEngineStat::OnReportAudioEndPointDBVolumeRange(float minDb, float maxDb, float stepDb) {
  m_aVolumeRangeDb[0] = minDb;
  m_aVolumeRangeDb[1] = maxDb;
  m_aVolumeRangeDb[2] = stepDb;
}

void CPYXOEngineStat::OnReportDigtalMicVolume(uint32_t volume) { m_nDigitalMicVol = volume; }
void CPYXOEngineStat::OnReportHardWareMicVolume(uint32_t volume) { m_nHardwareMicVol = volume; }
void CPYXOEngineStat::OnReportDigtalSpkVolume(uint32_t volume) { m_nDigitalSpkVol = volume; }
void CPYXOEngineStat::OnReportHardWareSpkVolume(uint32_t volume) { m_nHardwareSpkVol = volume; }
void CPYXOEngineStat::OnReportEverSetHardwareMicVol(bool on) { m_bEverSetHardwareMicVol = on; }
void CPYXOEngineStat::OnReportCurDevInManager(int manager) { m_nCapManager = manager; }
void CPYXOEngineStat::OnReportCurDevOutManager(int manager) { m_nRndManager = manager; }

void CPYXOEngineStat::OnReportCurMultiCh(bool capture, bool render) {
  m_bCapMultiCh = capture;
  m_bRndMultiCh = render;
}

void CPYXOEngineStat::onReportInSwitchDeviceStat(bool on) {
  const bool was = m_bInSwitchDevice.Exchange(on);
  if (on && !was) sigSwitchDeviceStart.emit();
}

void CPYXOEngineStat::SetBlutToothRouteChange(bool on) { m_bBluetoothRouteChange = on; }
void CPYXOEngineStat::OnReportMixWithOthers(bool on) { m_bMixWithOthers = on; }

void CPYXOEngineStat::onReportAdaptorParam(bool io, int cp, int lr, bool agc, bool hq, int mr) {
  m_bAdaptorIO = io;
  m_nAdaptorCP = cp;
  m_nAdaptorLR = lr;
  m_bAdaptorAGC = agc;
  m_bAdaptorHQ = hq;
  m_nAdaptorMR = mr;
}

void CPYXOEngineStat::onReportAndroidAudioDeviceType(int type) { m_nDeviceType = type; }
void CPYXOEngineStat::onReportCapTid(int tid) { m_nCapTid = tid; }
void CPYXOEngineStat::OnReportCallbackDataSize(int bytes) { m_nCallbackDataSize = bytes; }

// Host features.

void CPYXOEngineStat::OnReportWWise(bool on) { m_bWWise = on; }
void CPYXOEngineStat::OnReportPullRenderBuf(bool on) { m_bPullRenderBuf = on; }
void CPYXOEngineStat::OnReportEnableEffcetPlay(bool on) { m_bEffectPlay = on; }
void CPYXOEngineStat::OnReportSetSpatializerResourcePath(bool set) { m_bSpatializerPathSet = set; }
void CPYXOEngineStat::OnReportSpatializer(bool on) { m_bSpatializer = on; }
void CPYXOEngineStat::OnReportVirtual3DSupport(bool on) { m_bVirtual3D = on; }
void CPYXOEngineStat::OnReportVoiceType(int type) { m_nVoiceType = type; }
void CPYXOEngineStat::OnReportKaraType(int type) { m_nKaraType = type; }
void CPYXOEngineStat::OnOpenMicDetect(bool on) { m_bOpenMicDetect = on; }

void CPYXOEngineStat::SetRouteChangeRecvNetStream(bool on) {
  PYXO_LOG(PYXO_LOG_INFO, "%s_%s", "SetRouteChangeRecvNetStream", TrueFalse(on));
  if (m_bRouteChangeRecvNetStream.Exchange(on) && !on) m_bRouteChangeRecvNetStreamCleared = true;
}

void CPYXOEngineStat::HasResetJitter(bool done) {
  if (done) m_bNeedResetJitter = false;
}

void CPYXOEngineStat::SetClearSpeakerLoopbackBufState(bool on) { m_bClearSpeakerLoopbackBuf = on; }
void CPYXOEngineStat::SetNeedResetEncoder(bool on) { m_bNeedResetEncoder = on; }

// Node links.

void CPYXOEngineStat::setPrep(IPYXOStatPrep* node) { m_pPrep.store(node, std::memory_order_release); }
void CPYXOEngineStat::setAiNS(IPYXOStatAiNS* node) { m_pAiNS.store(node, std::memory_order_release); }
void CPYXOEngineStat::setAec(const void* node) { m_pAec.store(node, std::memory_order_release); }
void CPYXOEngineStat::setNetsink(IPYXOStatTips* node) { m_pNetSink.store(node, std::memory_order_release); }
void CPYXOEngineStat::setNetSrc(IPYXOStatTips* node) { m_pNetSrc.store(node, std::memory_order_release); }

void CPYXOEngineStat::setDataObserver(IPYXOStatTips* observer) {
  m_pDataObserver.store(observer, std::memory_order_release);
}

void CPYXOEngineStat::collectNodeRunStat() {
  if (IPYXOStatPrep* prep = m_pPrep.load(std::memory_order_acquire)) {
    m_aRunStat[PYXO_RUN_AGC] = prep->IsAGCRunning();
    m_aRunStat[PYXO_RUN_VAD] = prep->IsVADRunning();
  }
  if (IPYXOStatAiNS* ains = m_pAiNS.load(std::memory_order_acquire)) {
    m_aRunStat[PYXO_RUN_AINS] = ains->GetAiNSState() != 0;
  }
}

}  // namespace PX

void PYXOEngineStat_OnEnterBackground(bool on) { PX::CPYXOEngineStat::GetInstance()->OnEnterBackground(on); }
