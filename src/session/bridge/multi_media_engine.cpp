/*
 * Connects a session to the speech engine that PyxoSingletonHelper owns. InitAudEngine hooks three
 * adapters onto the engine, which report to the session's sink, and UnInitAudEngine takes them off
 * before deleting them. Received packets first update the rate and loss counters and then go to
 * the engine if its lock is free; GetAudioStat later joins those counters with the engine's own
 * reports into one snapshot. The statistics lock is taken before the engine lock and the sink
 * lock, and it guards the adapters as well as the snapshot. Pausing uses three separate flags, and
 * all must be clear before the engine starts.
 */
#include "session/bridge/multi_media_engine.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <thread>

#include "engineos/pyxo_log.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "session/base/str_units.h"
#include "session/bridge/net_work_sink_imp.h"
#include "session/bridge/ptt_interruption.h"
#include "session/bridge/sound_touch.h"
#include "session/notify/device_notify_imp.h"
#include "session/notify/speech_notify_imp.h"
#include "session/qos/audio_quality.h"
#include "signalling/records/dwk_user_net_state.h"

namespace nskyz {
namespace av {

// The overrides the application asks for. At the initial -1 the five switches that have a
// requested setting follow that setting.
std::atomic<int> m_nAppForceSetAudioEngineAECFlag{-1};
std::atomic<int> m_nAppForceSetAudioEngineAGCFlag{-1};
std::atomic<int> m_nAppForceSetAudioEngineANSFlag{-1};
std::atomic<int> m_nAppForceSetAudioEngineAiNSFlag{-1};
std::atomic<int> m_nAppForceSetAudioEngineVADFlag{-1};
std::atomic<int> m_nAppForceSetAudioEngineHowlingFlag{-1};
// The override values last handed to the engine. OnHelloEnd compares each with its counterpart
// above and touches only the switches whose override has changed since.
static std::atomic<int> m_nRealAppForceSetAudioEngineAECFlag{-1};
static std::atomic<int> m_nRealAppForceSetAudioEngineAGCFlag{-1};
static std::atomic<int> m_nRealAppForceSetAudioEngineANSFlag{-1};
static std::atomic<int> m_nRealAppForceSetAudioEngineAiNSFlag{-1};
static std::atomic<int> m_nRealAppForceSetAudioEngineVADFlag{-1};
static std::atomic<int> m_nRealAppForceSetAudioEngineHowlingFlag{-1};

namespace {

std::atomic<int> gStreamType{0};
constexpr uint32_t kRecvWindowMs = 400;
constexpr float kRecvRateScale = 0.9765625f;
constexpr uint32_t kPacketOverheadBytes = 48;
// This limit and the next are tested with >=, so they mean more than 6 seconds and more than 500
// ms.
constexpr uint64_t kIdleRecvMs = 6001;
constexpr uint64_t kLongReceiveMs = 501;
constexpr int kQualityBins = 6;
constexpr int kLowBins = 8;
constexpr int kJitterMax = 10;
constexpr int kArqMax = 10;

// A function-local static is built on first use, so the lock is ready even if another file's
// static initialisation needs it.
std::mutex& QosLock() {
  static std::mutex lock;
  return lock;
}

// 0; 1-10; ...; 41-50 (values above 50 go to no bin).
int QualityBin(uint32_t v) {
  if (v == 0) return 0;
  if (v > 50) return -1;
  // Subtracting 1 first puts round numbers at the top of their bin: 10 gives 9 / 10 + 1 = 1, 11
  // gives 2 and 50 gives 5.
  return static_cast<int>((v - 1) / 10) + 1;
}

// The override rule: 0 off, 1 on, any other value the request.
bool Overridden(int force, bool requested) {
  if (force == 0) return false;
  if (force == 1) return true;
  return requested;
}

// From the low 32 bits of the caller's value: the first byte OR-ed in, each further one after a
// shift of 8 bits. Bins count as shares of n in half-percent units.
uint64_t PackBins(uint64_t start, const uint32_t* bins, int count, uint32_t n, int extra) {
  uint64_t out = start & 0xffffffffu;
  for (int i = 0; i < count; ++i) {
    const uint64_t byte = static_cast<uint64_t>(bins[i]) * 200 / n & 0xff;
    out = i == 0 ? (out | byte) : ((out << 8) | byte);
  }
  if (extra >= 0) out = (out << 8) | (static_cast<uint64_t>(extra) & 0xff);
  return out;
}

}  // namespace

// The reference may be used only while hold keeps the lock. Pass an empty hold: the new lock is
// taken before an old one would be released, so a hold that already owns this mutex would lock it
// twice.
CQOS& MultiMediaEngineQos(std::unique_lock<std::mutex>& hold) {
  static CQOS qos;
  hold = std::unique_lock<std::mutex>(QosLock());
  return qos;
}

int CreateMultiMediaEngine(const xp::strutf16& name, IMultiMediaEngine** out, int audioCategory,
                           int recvMixStreamCount, int streamType, int wwise, PyxoSingletonHelper* holder) {
  KYZ_LOGI(
      "CreateMultiMediaEngine SetScene scene audioCategory[%d] recvMixStreamCount[%d], gStreamType[%d],  "
      "wwise[%d]",
      audioCategory, recvMixStreamCount, gStreamType.load(), wwise);
  gStreamType = streamType;
  // A null out returns 0, but by then the stream type has already been stored.
  if (!out) return 0;
  *out = new CMultiMediaEngine(name, holder);
  return 1;
}

CMultiMediaEngine::CMultiMediaEngine(const xp::strutf16& name, PyxoSingletonHelper* holder)
    : m_pHolder(holder),
      m_oRecvSampleStat(false, VJV_GetTickCount),
      m_oSendSampleStat(false, VJV_GetTickCount),
      m_aThreshold1{150, 350, 3, 30},
      m_aThreshold2{150, 350, 3, 30},
      m_strName(name),
      m_oRecvWindow(kRecvWindowMs, kRecvRateScale) {
  // This reference is given back at the end of the destructor. Without a holder, H() looks up the
  // singleton at each call instead.
  if (m_pHolder) m_pHolder->AddRef();
  {
    std::unique_lock<std::mutex> hold;
    // The counters belong to the process, not to this object, so creating a bridge clears them for
    // any other bridge too.
    MultiMediaEngineQos(hold).resetQosData();
  }
  GetLocalCPUInfo(m_oAbility.cpu);
}

CMultiMediaEngine::~CMultiMediaEngine() {
  KYZ_LOGI("~CMultiMediaEngine");
  // The shutdown comes first because it still needs the holder, and because the adapters must be
  // gone before the sink loses its reference here.
  UnInitAudEngine();
  // UnInitAudEngine drops the observer only when it found the engine running, so this call covers
  // the other case.
  removePTTInterruptionObserverIf(this);
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  if (m_pSink) m_pSink->Release();
  m_pSink = nullptr;
  if (m_pHolder) m_pHolder->Release();
}

PyxoSingletonHelper* CMultiMediaEngine::H() const {
  return m_pHolder ? m_pHolder : PyxoSingletonHelper::GetInstance();
}

// The cast is unchecked, so the name must be the one the engine uses for Face. The result is null
// when the engine offers no such interface, and callers test for that.
template <class Face>
Face* CMultiMediaEngine::EngineFace(const char* name) {
  void* face = nullptr;
  if (!H()->GetEngineInterface(name, &face)) return nullptr;
  return static_cast<Face*>(face);
}

int CMultiMediaEngine::SetMediaEngineSink(IMediaEngineSink* sink) {
  {
    nskyz::av::CXPLockGuard hold(m_oSinkLock);
    // Adding the new reference before dropping the old one keeps the object alive when the same
    // sink is set again.
    if (sink) sink->AddRef();
    if (m_pSink) m_pSink->Release();
    m_pSink = sink;
  }
  // The sink lock is released before this one is taken. InitAudEngine takes them in the other
  // order, statistics lock first, so holding both here could make the two calls wait for each
  // other.
  nskyz::av::CXPLockGuard hold(m_oStatLock);
  if (m_pNetworkSink) m_pNetworkSink->SetMediaEngineSink(sink);
  if (m_pSpeechNotify) m_pSpeechNotify->SetMediaEngineSink(sink);
  return 1;
}

int CMultiMediaEngine::SetUserID(uint64_t id) {
  m_uUserId = id;
  return 1;
}

int CMultiMediaEngine::SetScene(int scene) {
  KYZ_LOGI("SetScene scene %d", scene);
  H()->SetScene(scene);
  return 0;
}

// ---- Pause policy ----

int CMultiMediaEngine::PauseEngine() {
  // The flag is set before the engine is paused, so a resume that arrives in between is refused by
  // StartEngineInternal.
  m_bClientPause = true;
  KYZ_LOGI("mediaEngine PauseEngine enter %s", PX::TrueFalse(true));
  return H()->PauseEngine();
}

int CMultiMediaEngine::InterruptPause() {
  m_bInterruptPause = true;
  KYZ_LOGI(" mediaEngine interrupt pause enter %s", PX::TrueFalse(m_bClientPause));
  return H()->PauseEngine();
}

int CMultiMediaEngine::InterruptPauseForPtt() {
  m_bInterruptPttPause = true;
  KYZ_LOGI(" mediaEngine InterruptPauseForPtt  isClientPause: %s  isInterruptPause %s ",
           PX::TrueFalse(m_bClientPause), PX::TrueFalse(m_bInterruptPause));
  return H()->PauseEngineFromPtt();
}

// The sink lock is held across the call, so SetMediaEngineSink cannot release the sink while it is
// running.
void CMultiMediaEngine::ResumeThroughSink() {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  if (m_pSink) m_pSink->OnAsyResumePYXO();
}

// Clears only the client's own reason for the pause and asks the sink for a resume; it does not
// start the engine. The 0 it returns therefore says nothing about whether audio is running.
int CMultiMediaEngine::StartEngine() {
  m_bClientPause = false;
  KYZ_LOGI(" mediaEngine StartEngine enter  isInterruptPause:%s   isInterruptPttPause:%s",
           PX::TrueFalse(m_bInterruptPause), PX::TrueFalse(m_bInterruptPttPause));
  ResumeThroughSink();
  return 0;
}

int CMultiMediaEngine::InterruptResume() {
  m_bInterruptPause = false;
  KYZ_LOGI(" mediaEngine interrupt resume  isClientPause: %s isInterruptPttPause:%s",
           PX::TrueFalse(m_bClientPause), PX::TrueFalse(m_bInterruptPttPause));
  ResumeThroughSink();
  return 0;
}

int CMultiMediaEngine::InterruptResumeForPtt() {
  m_bInterruptPttPause = false;
  KYZ_LOGI(" mediaEngine InterruptResumeForPtt  isClientPause: %s  isInterruptPause %s ",
           PX::TrueFalse(m_bClientPause), PX::TrueFalse(m_bInterruptPause));
  ResumeThroughSink();
  return 0;
}

int CMultiMediaEngine::StartEngineInternal() {
  KYZ_LOGI(" StartEngineInternal   isClientPause: %s  isInterruptPause %s  isInterruptPttPause %s",
           PX::TrueFalse(m_bClientPause), PX::TrueFalse(m_bInterruptPause),
           PX::TrueFalse(m_bInterruptPttPause));
  // Each reason to pause must be withdrawn by its own call. If the client paused and an
  // interruption then came and went, InterruptResume clears its flag but the client's is still
  // set, so this returns 0 and the engine stays paused until StartEngine.
  if (m_bClientPause || m_bInterruptPause || m_bInterruptPttPause) return 0;
  H()->StartEngine();
  return 1;
}

// ---- Engine life ----

void CMultiMediaEngine::ZeroQualityCounters() {
  std::fill(std::begin(m_aEvaBins), std::end(m_aEvaBins), 0u);
  std::fill(std::begin(m_aQualityBins), std::end(m_aQualityBins), 0u);
  std::fill(std::begin(m_aLowBins), std::end(m_aLowBins), 0u);
  m_uEvaSum = m_uQualitySum = m_uSampleCount = 0;
  m_audioBigBreak = m_audioSmallBreak = 0;
}

// Hooks this bridge onto an engine that the holder must already have; without one it returns 0 and
// registers nothing. The statistics lock is held to the end, so GetAudioStat cannot see a
// half-built set of adapters.
int CMultiMediaEngine::InitAudEngine() {
  PyxoSingletonHelper* holder = H();
  nskyz::av::CXPLockGuard stat(m_oStatLock);
  holder->lockEnginelock();
  PX::CSpeechEngine* engine = holder->GetSpeechEngine();
  if (!engine) {
    holder->unlockEnginelock();
    KYZ_LOGE("pCSpeechEngine is null");
    return 0;
  }
  addPTTInterruptionObserver(this);
  const uint64_t id = m_uUserId.load();
  // The holder takes the 64-bit id as two halves, low one first: 0x100000002 is passed as 2 and 1.
  holder->SetUserID(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
  holder->RegisterARQFunc(&CMultiMediaEngine::FECARQ_CBFunction, this);
  IMediaEngineSink* sink;
  {
    nskyz::av::CXPLockGuard hold(m_oSinkLock);
    sink = m_pSink;
    // The extra reference keeps the sink alive while the adapters are built outside the sink lock.
    // If another thread sets a new sink meanwhile, SetMediaEngineSink waits for the statistics
    // lock and then gives the new one to these adapters.
    if (sink) sink->AddRef();
  }
  // A second start replaces the adapters of the first.
  delete m_pNetworkSink;
  delete m_pSpeechNotify;
  delete m_pDeviceNotify;
  m_pNetworkSink = new CNetWorkSinkImp(engine);
  m_pNetworkSink->Init(sink);
  engine->SetNetworkSink(m_pNetworkSink);
  m_pSpeechNotify = new CSpeechNotifyImp(sink);
  engine->SetNotify(m_pSpeechNotify);
  m_pDeviceNotify = new CDeviceNotifyImp(sink, m_pHolder);
  engine->RegisterDeviceEvent(m_pDeviceNotify);
  if (sink) sink->Release();
  ZeroQualityCounters();
  holder->unlockEnginelock();
  m_oAecInfo = PX::tagAECInfo_t{};
  std::memset(m_aAgcInfo, 0, sizeof(m_aAgcInfo));
  const int32_t minusOne = -1;
  // Bytes 0 to 11 become three 32-bit words of -1 and the rest stay 0. The buffer is raw bytes, so
  // memcpy writes the words without any alignment demand.
  for (int i = 0; i < 3; ++i) std::memcpy(m_aAgcInfo + 4 * i, &minusOne, 4);
  std::memset(m_aVadInfo, 0, sizeof(m_aVadInfo));
  std::memset(m_aCngInfo, 0, sizeof(m_aCngInfo));
  std::memset(m_aHowlingInfo, 0, sizeof(m_aHowlingInfo));
  m_oDevStat = PX::DevStat_t{};
  // Replays the volumes that SetSpeakerVolumeByOpenID had to keep. The lock spans the loop and the
  // clear, so a volume stored by another thread cannot slip in between and be lost.
  nskyz::av::CXPLockGuard volumes(m_oVolumeLock);
  for (const auto& entry : m_mPendingVolumes) holder->SetSpeakerVolumeByOpenID(entry.first, entry.second);
  m_mPendingVolumes.clear();
  return 1;
}

int CMultiMediaEngine::UnInitAudEngine() {
  PyxoSingletonHelper* holder = H();
  m_uErrorCode = 0;
  PX::CSpeechEngine* engine = nullptr;
  {
    // This lock is held through the whole wait, so calls that need the statistics lock,
    // GetAudioStat among them, block until the shutdown ends or is given up.
    nskyz::av::CXPLockGuard stat(m_oStatLock);
    if (holder->GetPyxoInitStatus() == kPyxoInited) {
      holder->AsynUninitPyxo();
      // The holder coalesces requests: an initialisation asked for meanwhile cancels the
      // shutdown, and the status then never reaches 0. The wait ends on that too, or after 2 s.
      const uint64_t start = xp_gettickcount();
      for (;;) {
        KYZ_LOGI("wait for pyxo finishi");
        // The sleep is outside the engine lock, which is taken only to read the status, because
        // stopping the engine needs that lock too.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        holder->lockEnginelock();
        const PyxoInitStatus status = holder->GetPyxoInitStatus();
        holder->unlockEnginelock();
        if (status == kPyxoNotInited) break;
        if (holder->GetRequestedState() != 0) {
          KYZ_LOGI("UnInitAudEngine: the engine is wanted again, wait ended");
          break;
        }
        if (xp_gettickcount() - start >= kUninitWaitMs) {
          KYZ_LOGE("UnInitAudEngine: the engine did not stop within %" PRIu64 " ms", kUninitWaitMs);
          break;
        }
      }
      KYZ_LOGI("pyxo unint finish");
      removePTTInterruptionObserver();
    }
    // An engine still running must not keep the adapters that are going now.
    holder->lockEnginelock();
    engine = holder->GetSpeechEngine();
    // An existing network adapter shows that InitAudEngine hooked this bridge onto the engine. The
    // engine must let go of the adapters before they are deleted below, or it would call freed
    // objects.
    if (engine && m_pNetworkSink) {
      engine->SetNetworkSink(nullptr);
      engine->SetNotify(nullptr);
      engine->UnregisterDeviceEvent();
    }
    holder->unlockEnginelock();
    delete m_pNetworkSink;
    m_pNetworkSink = nullptr;
    delete m_pSpeechNotify;
    m_pSpeechNotify = nullptr;
    delete m_pDeviceNotify;
    m_pDeviceNotify = nullptr;
    ZeroQualityCounters();
  }
  nskyz::av::CXPLockGuard param(m_oParamLock);
  // Forgets the applied settings. Otherwise the same settings sent for the next engine would match
  // the old copy in InternalSetAudParam and be skipped.
  std::memset(static_cast<void*>(&m_oCurAudParam), 0, sizeof(m_oCurAudParam));
  return 1;
}

// ---- Settings ----

int CMultiMediaEngine::InternalSetAudParam(tagMEAudParam& param, bool checkSame) {
  nskyz::av::CXPLockGuard hold(m_oParamLock);
  // checkSame avoids sending settings the engine already has. ReselectAudioDevice passes false
  // because it sends the current set again on purpose.
  if (checkSame && param == m_oCurAudParam) {
    KYZ_LOGI("[INFO] audio Param is same");
    return 0;
  }
  KYZ_LOGI(
      "audio Param: codetype %u %u, Arg %u %u %u, FEC arg %u %u %u, AEC %u AGC %u NS %u AiNS %u DTX %u VAD "
      "%u",
      param.uCodecType, param.uCodecValue2, param.uMtu, param.uPacketSpan, param.uRateControlType,
      param.uFecRedundance, param.uRsFecValue1, param.uRsFecValue2, param.bAEC, param.bAGC, param.bNS,
      param.bAiNS, param.bDTX, param.bVAD);
  KYZ_LOGI("audio Param: FB %u JBM %u RS %u KTh %u Arq %u Mode %u", param.bRRStatistics,
           param.uJitterMinDelay, param.bRsFec, param.uKalmanThreshold, param.bArq, param.uArqMode);
  m_uKalmanThreshold = param.uKalmanThreshold;
  // Records which overrides go out with this set, so OnHelloEnd does not send them again while
  // they stay unchanged.
  m_nRealAppForceSetAudioEngineAECFlag = m_nAppForceSetAudioEngineAECFlag.load();
  m_nRealAppForceSetAudioEngineAGCFlag = m_nAppForceSetAudioEngineAGCFlag.load();
  m_nRealAppForceSetAudioEngineANSFlag = m_nAppForceSetAudioEngineANSFlag.load();
  m_nRealAppForceSetAudioEngineAiNSFlag = m_nAppForceSetAudioEngineAiNSFlag.load();
  m_nRealAppForceSetAudioEngineVADFlag = m_nAppForceSetAudioEngineVADFlag.load();
  m_nRealAppForceSetAudioEngineHowlingFlag = m_nAppForceSetAudioEngineHowlingFlag.load();
  const bool r = H()->SetAudParam(param, m_nAppForceSetAudioEngineAECFlag, m_nAppForceSetAudioEngineAGCFlag,
                                  m_nAppForceSetAudioEngineANSFlag, m_nAppForceSetAudioEngineVADFlag,
                                  m_nAppForceSetAudioEngineHowlingFlag, m_nAppForceSetAudioEngineAiNSFlag);
  // After a refusal the stored copy keeps the old settings, so an identical request is not taken
  // for a repeat and reaches the engine again.
  if (!r) return 0;
  m_oCurAudParam = param;
  return 1;
}

void CMultiMediaEngine::OnHelloEnd(uint32_t roundTripTime, uint16_t roomType) {
  m_uRtt = roundTripTime;
  m_wRoomType = roomType;
  tagMEAudParam cur;
  {
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    // Works on a copy so that the parameter lock is not held during the engine calls below.
    cur = m_oCurAudParam;
  }
  PyxoSingletonHelper* h = H();
  // If the echo override went from -1 to 0 after the last settings, applied is still -1, so
  // EnableAEC(false) is called and applied becomes 0; the next round does nothing. The value read
  // at the start is the one stored, so a change made during apply is noticed next time.
  auto reapply = [](std::atomic<int>& force, std::atomic<int>& applied, const auto& apply) {
    const int f = force.load();
    if (f == applied.load()) return;
    apply(f);
    applied = f;
  };
  reapply(m_nAppForceSetAudioEngineAECFlag, m_nRealAppForceSetAudioEngineAECFlag,
          [&](int f) { h->EnableAEC(Overridden(f, cur.bAEC == 1)); });
  reapply(m_nAppForceSetAudioEngineAGCFlag, m_nRealAppForceSetAudioEngineAGCFlag,
          [&](int f) { h->EnableAGC(Overridden(f, cur.bAGC == 1)); });
  reapply(m_nAppForceSetAudioEngineANSFlag, m_nRealAppForceSetAudioEngineANSFlag,
          [&](int f) { h->EnableNS(Overridden(f, cur.bNS == 1)); });
  reapply(m_nAppForceSetAudioEngineVADFlag, m_nRealAppForceSetAudioEngineVADFlag,
          [&](int f) { h->EnableVAD(Overridden(f, cur.bVAD == 1)); });
  reapply(m_nAppForceSetAudioEngineAiNSFlag, m_nRealAppForceSetAudioEngineAiNSFlag,
          [&](int f) { h->EnableAiNS(cur.bAiNS == 1 && f != 0); });
  reapply(m_nAppForceSetAudioEngineHowlingFlag, m_nRealAppForceSetAudioEngineHowlingFlag,
          [&](int f) { h->EnableHowling(f == 1); });
}

// Finds the index of the device whose id matches, since the engine selects by index. An empty id
// selects index 0xFFFFFFFF without a search. If nothing matches, the result is 0 and the selection
// is left alone. A result of 1 means a device was found; what the inner call returned is not
// passed on.
int CMultiMediaEngine::SelectDevice(uint8_t direction, const xp::strutf16& id) {
  if (id.empty()) {
    SelectDevice(direction, 0xFFFFFFFFu);
    return 1;
  }
  uint32_t count = 0;
  GetAudioDeviceCount(direction, &count);
  KYZ_LOGI("SelectDevice devcount %d", count);
  for (uint32_t index = 0; index < count; ++index) {
    xp::strutf16 name;
    xp::strutf16 deviceId;
    GetAudioDeviceName(direction, index, &name, &deviceId, nullptr);
    if (SameUnits(deviceId, id)) {
      SelectDevice(direction, index);
      KYZ_LOGI("SelectDevice index: %d %d", index, direction);
      return 1;
    }
  }
  return 0;
}

// Direction 0 is the microphone and any other value the speaker. If the metric yields no id the
// selection is skipped, but the settings are sent again either way.
void CMultiMediaEngine::ReselectAudioDevice(uint8_t direction) {
  xp::strutf16 id;
  if (direction != 0) {
    if (GetAudioMetrics(kMEAudioMetricsSpeakerId, &id)) SelectDevice(1, id);
  } else if (GetAudioMetrics(kMEAudioMetricsMicId, &id)) {
    SelectDevice(0, id);
  }
  tagMEAudParam cur;
  {
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    cur = m_oCurAudParam;
  }
  InternalSetAudParam(cur, false);
}

int CMultiMediaEngine::SetSpeakerVolumeByOpenID(uint64_t id, int volume) {
  nskyz::av::CXPLockGuard hold(m_oVolumeLock);
  const int r = H()->SetSpeakerVolumeByOpenID(id, volume);
  // AV_ERR_UNKNOWN means the volume is kept for InitAudEngine to apply, and the caller sees
  // success. A second value for the same id replaces the first. Any other result is final and
  // stores nothing.
  if (r != AV_ERR_UNKNOWN) return r;
  m_mPendingVolumes[id] = volume;
  return 0;
}

int CMultiMediaEngine::GetSpeakerVolumeByOpenID(uint64_t id) {
  nskyz::av::CXPLockGuard hold(m_oVolumeLock);
  int v = 0;
  if (H()->GetSpeakerVolumeByOpenID(id, &v)) return v;
  auto it = m_mPendingVolumes.find(id);
  // The engine's own value wins, then a kept one, then 100 for an id nobody has set.
  return it == m_mPendingVolumes.end() ? 100 : it->second;
}

bool CMultiMediaEngine::GetLocalAbilityTable(stMediaEngineAbilityDef* out) {
  if (!out) return false;
  out->CopyFrom(m_oAbility);
  return true;
}

void CMultiMediaEngine::SetUdtSwitch(uint32_t on) {
  // The exchange stores and compares in one step, so when two threads set the same new value only
  // one logs the change.
  if (m_uUdtSwitch.exchange(on) == on) return;
  KYZ_LOGI("MultiME: SetUdtSwitch %d", on);
}

void CMultiMediaEngine::SetForceAudioDev(uint32_t count1, const xp::strutf16* list1, uint32_t count2,
                                         const xp::strutf16* list2) {
  nskyz::av::CXPLockGuard hold(m_oForceLock);
  // A null list makes both ends of the range null, which empties the stored list whatever the
  // count says.
  m_vForceCapture.assign(list1, list1 ? list1 + count1 : list1);
  m_vForceRender.assign(list2, list2 ? list2 + count2 : list2);
}

int CMultiMediaEngine::SetAccompanyKey(int key) {
  if (!KYZSoundTouch_CanCreate()) return -10;
  return H()->SetAccompanyKey(key);
}

// The room logic asks for the accompaniment times on the engine's send thread, which holds the
// engine's send lock meanwhile, and an engine start or stop holds the engine lock while it waits for
// that send lock: waiting here for the engine lock could hang both.
int CMultiMediaEngine::AccompanyTime(bool total) {
  // A stopped engine, a busy engine lock and an absent accompaniment interface all give this
  // value: 0 for the total length, -1 for the position. The position uses -1 because 0 is a real
  // position, the start of the file.
  const int none = total ? 0 : -1;
  PyxoSingletonHelper* holder = H();
  if (holder->GetPyxoInitStatus() != kPyxoInited || !holder->trylockEnginelock()) return none;
  auto* accompany = EngineFace<CPYXOFileAccompyInterface>("pyxo_fileAccompany");
  int r = none;
  if (accompany) r = total ? accompany->GetFileTotalTimeByMs() : accompany->GetCurrentPlayedTimeByMs();
  holder->unlockEnginelock();
  return r;
}

int CMultiMediaEngine::SetVoiceChangeType(int type) {
  if (!KYZSoundTouch_CanCreate()) return AV_ERR_PLUGIN_NOT_AVAILABLE;
  return H()->SetVoiceChangeType(type);
}

// Turns the engine's spatial audio results into the session's error codes. Values not listed, such
// as 2 or -6, come back unchanged, so a caller may still see a raw engine code.
int CMultiMediaEngine::ParseVoice3DResult(int r) {
  switch (r) {
    case -5:
      return 7003;
    case -4:
      return 7002;
    case -3:
      return AV_ERR_INVALID_ARGUMENT;
    case -2:
      return AV_ERR_UNKNOWN;
    case -1:
      return AV_ERR_INVALID_ARGUMENT;
    case 0:
      return 0;
    case 1:
      return AV_ERR_HAS_IN_THE_STATE;
    default:
      return r;
  }
}

int CMultiMediaEngine::EnableSpatializer(bool on) {
  const int r = H()->EnableSpatializer(on);
  KYZ_LOGI("ret=%d", r);
  return ParseVoice3DResult(r);
}

int CMultiMediaEngine::InitSpatializer(const std::string& path) {
  m_strSpatializerPath = path;
  const int r = H()->InitSpatializer(m_strSpatializerPath);
  KYZ_LOGI("ret=%d", r);
  return ParseVoice3DResult(r);
}

// The engine calls this with the context given in InitAudEngine, which is the bridge itself. The
// sink gets its own reference and is called after the lock is dropped, so a slow sink does not
// block SetMediaEngineSink. It returns -1 when an argument or the sink is missing, and 0 once the
// request has been passed on.
int CMultiMediaEngine::FECARQ_CBFunction(unsigned* low, unsigned* high, unsigned* value, unsigned* list,
                                         void*, void* context) {
  if (!context || !low || !high || !value || !list) return -1;
  auto* self = static_cast<CMultiMediaEngine*>(context);
  IMediaEngineSink* sink;
  {
    nskyz::av::CXPLockGuard hold(self->m_oSinkLock);
    sink = self->m_pSink;
    if (!sink) return -1;
    sink->AddRef();
  }
  sink->OnMEArqRequest((static_cast<uint64_t>(*high) << 32) | *low, 1, list, *value);
  sink->Release();
  return 0;
}

// ---- Media path ----

int CMultiMediaEngine::ReceiveNetData(uint64_t userId, uint32_t seqA, uint32_t seqB, uint8_t* data,
                                      uint32_t length, int* engineOut) {
  if (!data || length < static_cast<uint32_t>(kMediaHeaderBytes)) return 0;
  if (length > kMaxReceiveBytes) {
    KYZ_LOGE("nDataLen:not right %d ", length);
    return 0;
  }
  // seqB is preferred when it is not 0, but the combined number is used only with the switch on;
  // otherwise the counters take seqA.
  const uint32_t seq = seqB != 0 ? seqB : seqA;
  uint32_t stamp;
  // The stamp is copied byte by byte because data need not be aligned for a 32-bit read.
  std::memcpy(&stamp, data, 4);
  const uint8_t type = data[4];
  // Read once, so a packet is counted and delivered in the same mode even if SetUdtSwitch runs
  // meanwhile.
  const bool udt = m_uUdtSwitch.load() != 0;
  {
    nskyz::av::CXPLockGuard hold(m_oRecvLock);
    if (!udt) {
      std::unique_lock<std::mutex> qos;
      MultiMediaEngineQos(qos).CalQosParam(seqA, stamp);
    }
    if (type == kMediaTypeAudio) m_oTransportQos.UpdateStatistics(udt ? seq : seqA, stamp);
    if (type != kMediaTypeAudio) return 1;
    m_oRecvSampleStat.AddSample(length);
    const uint64_t now = BridgeNowMs();
    // The rate includes an allowance for each packet's overhead: 152 bytes of data count as 200.
    // The window works in bytes, hence the factor 8 on the next line. All this happens before the
    // engine lock is tried, so packets dropped there still count as received.
    m_oRecvWindow.Update(length + kPacketOverheadBytes, static_cast<int64_t>(now));
    m_uRecvBitRate = m_oRecvWindow.Rate(static_cast<int64_t>(now)) * 8;
    m_uRecvCount += 1;
    m_uLastRecvTime = now;
  }
  PyxoSingletonHelper* holder = H();
  // Never wait: while the engine is being started or stopped the packet is dropped.
  if (!holder->trylockEnginelock()) return 1;
  PX::CSpeechEngine* engine = holder->GetSpeechEngine();
  if (!engine) {
    holder->unlockEnginelock();
    return 1;
  }
  const uint64_t t0 = BridgeNowMs();
  const uint32_t low = static_cast<uint32_t>(userId);
  const uint32_t high = static_cast<uint32_t>(userId >> 32);
  const int payload = static_cast<int>(length) - kMediaHeaderBytes;
  if (udt) {
    engine->ReceiveNetPacket(data + kMediaHeaderBytes, payload, low, high, engineOut, stamp, seq);
    if (auto* arq = EngineFace<PX::CPYXOArq>("pyxo_arq")) arq->SetRttValue(m_uRtt.load());
  } else {
    engine->ReceiveNetPacket(data + kMediaHeaderBytes, payload, low, high, engineOut, stamp);
  }
  {
    // The pair is kept per member so that GetTATimeStamp can answer from the map without the
    // engine lock.
    nskyz::av::CXPLockGuard hold(m_oMapLock);
    if (auto* stat = EngineFace<PX::CPYXOEngieStatInterface>("pyxo_engine_stat_interface_id")) {
      uint32_t a = 0;
      uint32_t b = 0;
      stat->getAudioSynChroInfoReport(low, high, &a, &b);
      m_mSync[userId] = {a, b};
    }
  }
  const uint64_t spent = BridgeNowMs() - t0;
  if (spent >= kLongReceiveMs)
    KYZ_LOGI("CMultiMediaEngine::ReceiveNetData, ReceiveNetPacket cost Long time: %" PRIu64, spent);
  holder->unlockEnginelock();
  return 1;
}

void CMultiMediaEngine::GetTATimeStamp(uint64_t userId, uint32_t* a, uint32_t* b) {
  nskyz::av::CXPLockGuard hold(m_oMapLock);
  const auto i = m_mSync.find(userId);
  // An unknown member leaves both outputs untouched, so the caller has to set them beforehand.
  if (i == m_mSync.end()) return;
  if (a) *a = i->second.first;
  if (b) *b = i->second.second;
}

// ---- Statistics ----

void CMultiMediaEngine::RunBreakAnalysis(PX::CSpeechEngine*, uint32_t* combined, uint32_t* low,
                                         uint8_t* valid, uint32_t scores[], uint32_t flags[],
                                         PX::FWSTSpeechBreakStat entries[], int* count) {
  *combined = 0;
  *low = 0;
  *valid = 0;
  *count = 0;
  auto* detect = EngineFace<PX::CPYXOSpeechBreakDetect>("pyxo_SpeechBreakDetect");
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  // The outputs are already zero here, so a call on the main thread or without a detector reports
  // an invalid sample, which GetAudioStat leaves out of its sums and bins.
  if (!detect || (main && main->IsMainThread())) return;
  // The count goes in as the table's room: an engine that reads it would otherwise write nothing.
  int c = kMaxBreakEntries;
  detect->GetSpeechBreakInfo_Multi(entries, &c);
  // The table holds the engine's most; a larger count is never believed.
  c = std::max(0, std::min(c, kMaxBreakEntries));
  *count = c;
  if (c < 1) return;
  uint32_t codec;
  {
    nskyz::av::CXPLockGuard hold(m_oParamLock);
    codec = m_oCurAudParam.uCodecType;
  }
  uint32_t weights[kMaxBreakEntries] = {};
  double sumLarge = 0;
  double sumSmall = 0;
  int counted = 0;
  for (int i = 0; i < c; ++i) {
    const PX::FWSTSpeechBreakStat& e = entries[i];
    // Two rates are packed in one word, large breaks in bits 16 to 23 and small ones in bits 8 to
    // 15: 0x00140A00 gives 20 and 10.
    const uint32_t large = (e.nRates >> 16) & 0xff;
    const uint32_t small = (e.nRates >> 8) & 0xff;
    const int32_t weight = static_cast<int32_t>(e.nAvgDelay);
    const uint32_t bitRate = e.nJitterLast;
    const int32_t sampleRate = static_cast<int32_t>(e.nPlcLast);
    weights[i] = e.nAvgDelay;
    // A member with neither weight nor bit rate scores 0 without a quality calculation. One that
    // has just one of the two is scored, but the stricter test below keeps it out of the break
    // averages.
    if (weight <= 0 && bitRate == 0) {
      scores[i] = 0;
      flags[i] = 0;
      continue;
    }
    scores[i] = GetAvgAudioQuality(codec, sampleRate, static_cast<uint32_t>(i), static_cast<int32_t>(bitRate),
                                   0, large, small, &flags[i]);
    if (weight >= 1 && bitRate != 0) {
      sumLarge += large * 0.5;
      sumSmall += small * 0.5;
      counted += 1;
      KYZ_LOGI("=XS= nTotalNum arSB_large[i] = %d, arSB_small[i] = %d, nBreakCount = %d", large, small,
               counted);
    }
  }
  if (counted > 0) {
    // Each refresh adds the mean over the counted members, so the totals grow until the counters
    // are zeroed. Two members with large rates 20 and 10 give 10 + 5 = 15, and 15 / 2 adds 7.5.
    m_audioBigBreak += sumLarge / counted;
    m_audioSmallBreak += sumSmall / counted;
    KYZ_LOGI("=XS= nTotalNum m_audioBigBreak = %f, m_audioSmallBreak = %f", m_audioBigBreak,
             m_audioSmallBreak);
  }
  *combined = GetMultiAudioQuality(c, weights, scores, valid);
  *low = GetMultiQualityLow(flags, c);
}

// With refresh false the caller gets the last snapshot, but an engine must still exist. With
// refresh true the engine's tables are read, joined by member id and stored in m_oStat before the
// copy. The statistics lock is held throughout, so two callers cannot mix their snapshots.
int CMultiMediaEngine::GetAudioStat(tagMEAudioStatDef* out, bool refresh) {
  nskyz::av::CXPLockGuard stat(m_oStatLock);
  if (!out) return 0;
  PyxoSingletonHelper* holder = H();
  PX::CSpeechEngine* engine = holder->GetSpeechEngine();
  if (!engine) {
    KYZ_LOGE("pCSpeechEngine is null");
    return 0;
  }
  if (refresh) {
    PX::SERReport_t reports[kMaxReports] = {};
    int n = 0;
    holder->GetRRStatisticsSize(&n);
    if (n >= kMaxReports) {
      KYZ_LOGI("nSize = %d\n", n);
      n = kMaxReports;
    }
    // The count is limited twice: before the call, where it tells the holder how much room the
    // table has, and after it, because the returned count bounds the loops below. The jitter and
    // retransmission tables follow the same pattern.
    n = std::max(n, 0);
    holder->GetRRStatistics(reports, &n);
    n = std::max(0, std::min(n, kMaxReports));

    PX::JITTERInfo_t jitters[kJitterMax] = {};
    int m = 0;
    if (auto* jitter = EngineFace<PX::CPYXOJitterCtrl>("pyxo_JitterInfo")) {
      jitter->GetJitterInfoSize(&m);
      m = std::max(0, std::min(m, kJitterMax));
      jitter->GetJitterInfoStatistic(jitters, &m);
      m = std::max(0, std::min(m, kJitterMax));
    }
    PX::ArqReport_t arqs[kArqMax] = {};
    int k = 0;
    if (auto* arq = EngineFace<PX::CPYXOArq>("pyxo_arq")) {
      arq->GetPyxoArqInfoSize(&k);
      k = std::max(0, std::min(k, kArqMax));
      arq->GetPyxoArqStat(arqs, &k);
      k = std::max(0, std::min(k, kArqMax));
    }
    PX::tagAudioEngineStat_t info{};
    if (auto* face = EngineFace<PX::CPYXOEngieStatInterface>("pyxo_engine_stat_interface_id"))
      face->getAudioEngineInfo(&info);

    PX::FWSTSpeechBreakStat entries[kMaxBreakEntries] = {};
    uint32_t scores[kMaxBreakEntries] = {};
    uint32_t flags[kMaxBreakEntries] = {};
    uint32_t combined = 0;
    uint32_t low = 0;
    uint8_t valid = 0;
    int c = 0;
    RunBreakAnalysis(engine, &combined, &low, &valid, scores, flags, entries, &c);
    // The low byte is the quality and the rest the evaluation: 0x1E14 gives 20 and 30, which fall
    // in bins 2 and 3.
    const uint32_t q = combined & 0xff;
    const uint32_t e = combined >> 8;
    if (valid) {
      m_uQualitySum += q;
      m_uEvaSum += e;
      m_uSampleCount += 1;
      const int eb = QualityBin(e);
      const int qb = QualityBin(q);
      // A value above 50 has no bin but is already in the sum and the sample count, so the bins
      // can add up to less than the number of samples.
      if (eb >= 0) m_aEvaBins[eb] += 1;
      if (qb >= 0) m_aQualityBins[qb] += 1;
      if (low <= 7) m_aLowBins[low] += 1;
    }

    m_oStat.reports.clear();
    // The receiver reports decide who is listed. A member found only in the jitter, retransmission
    // or break table gets no entry, and one missing from those tables keeps zeros in their words.
    for (int i = 0; i < n; ++i) {
      MEReportDef r;
      std::memcpy(r.w, &reports[i], sizeof(PX::SERReport_t));
      for (int j = 0; j < m; ++j) {
        if (jitters[j].uidLow == reports[i].uidLow && jitters[j].uidHigh == reports[i].uidHigh) {
          // Skips the two id words of the jitter record and copies the seven after them into words
          // 11 to 17.
          std::memcpy(r.w + 11, reinterpret_cast<const uint32_t*>(&jitters[j]) + 2, 7 * 4);
          break;
        }
      }
      for (int j = 0; j < k; ++j) {
        if (arqs[j].w[0] == reports[i].uidLow && arqs[j].w[1] == reports[i].uidHigh) {
          // Words 2 to 22 are 21 words and land in 23 to 43, ending exactly at the last word of
          // the report.
          std::copy(arqs[j].w + 2, arqs[j].w + 23, r.w + 23);
          break;
        }
      }
      for (int j = 0; j < c; ++j) {
        if (entries[j].uidLow == reports[i].uidLow && entries[j].uidHigh == reports[i].uidHigh) {
          r.w[8] = scores[j] & 0xff;
          r.w[9] = (scores[j] >> 8) & 0xff;
          r.w[10] = flags[j];
          break;
        }
      }
      m_oStat.reports.push_back(r);
    }

    float lossFraction = 0;
    {
      nskyz::av::CXPLockGuard hold(m_oRecvLock);
      m_oRecvSampleStat.UpdateStat();
      m_uRecvRate = m_oRecvSampleStat.GetValueRate(8) / 1000;
      m_oTransportQos.Statistics(&m_oStat.uExpected, &m_oStat.uReceived, &m_oStat.uJitter, &lossFraction);
      m_oStat.uRoomType = m_wRoomType.load();
      const uint64_t now = BridgeNowMs();
      m_oStat.uRecvBitRate = m_uRecvBitRate;
      // The rate is recalculated only when a packet arrives, so after the last one it would stay
      // at its old value forever. It is shown as 0 once no packet has come since the previous
      // refresh and the last is more than 6 seconds old.
      if (m_uRecvCount == m_uRecvCountAtStat && now - m_uLastRecvTime >= kIdleRecvMs)
        m_oStat.uRecvBitRate = 0;
      m_uRecvCountAtStat = m_uRecvCount;
    }
    m_oStat.uRtt = m_uRtt.load();
    m_oStat.audio_quality = q;
    m_oStat.audio_qualityeva = e;
    m_oStat.uQualityLow = low;
    m_oStat.bQualityValid = valid;
    if (m_pNetworkSink) {
      m_oStat.uSendBitRate = m_pNetworkSink->ulGetAudioBr();
      m_oStat.uSendPktBitRate = m_pNetworkSink->ulGetAudioPktBr();
      KYZ_LOGI("Upload enc_br:%2d kbps, %2d kbps, dec_pktbr:%2d kbps, dwflow:%2d kbps. \n",
               m_oStat.uSendBitRate, m_oStat.uSendPktBitRate, m_oStat.uRecvBitRate, m_uRecvRate);
    }
    // The engine record is read by position, so these offsets must match its layout: w counts
    // 32-bit words and b counts bytes, and b[16] is the first byte of w[4].
    const uint32_t* w = reinterpret_cast<const uint32_t*>(&info);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&info);
    m_oStat.uEngineA = w[3];
    m_oStat.uEngineB = b[4];
    m_oStat.uEngineC = w[0];
    m_oStat.uEngineD = w[2];
    m_oStat.uEngineE = b[16];
    m_oStat.uEngineF = b[17];
    std::memcpy(m_oStat.aEngineG, b + 20, 16);
    std::memcpy(m_oStat.aEngineH, b + 40, 16);
    m_oStat.uEngineI = b[56];
    std::memcpy(m_oStat.aEngineJ, b + 60, 8);
    const uint32_t arrays = w[17] >= 1 && w[17] <= 6 ? w[17] : 0;
    m_oStat.uEngineArrayCount = arrays;
    for (int a = 0; a < tagMEAudioStatDef::kEngineArrays; ++a)
      for (uint32_t i = 0; i < arrays; ++i) m_oStat.aEngineArrays[a][i] = w[18 + 10 * a + i];
    m_oStat.bAlert = 0;
    std::memcpy(m_oStat.aThreshold1, m_aThreshold1, sizeof(m_aThreshold1));
    std::memcpy(m_oStat.aThreshold2, m_aThreshold2, sizeof(m_aThreshold2));
    float downLoss;
    {
      std::unique_lock<std::mutex> qos;
      downLoss = MultiMediaEngineQos(qos).GetLossRate();
    }
    const uint32_t upLoss = m_uMeanUpLoss.load();
    const uint32_t upDelay = m_uMeanUpDelay.load();
    // The three figures use different scales, hence the factors. With the constructor's thresholds
    // the alert is raised by an up loss above 6000, an up delay above 700 or a down loss above 30.
    if (upLoss > 200 * m_aThreshold2[3] || upDelay > 2 * m_aThreshold2[1] || downLoss > m_aThreshold2[3]) {
      m_oStat.bAlert = 1;
      KYZ_LOGI("!!!Alert!!! [Down Loss]: %d , [Up Loss]: %d , [Up Delay]: %d", static_cast<int>(downLoss),
               upLoss, upDelay);
    }
    UpdateAudioDSPStatistic();
    holder->UpdateAudioDeviceStatistic(&m_oDevStat);
    // This must run before the copy below because it still writes to m_oStat.
    UpdateAudioArqStatistic();
  }
  out->CopyFrom(m_oStat);
  return 1;
}

void CMultiMediaEngine::UpdateAudioDSPStatistic() {
  PyxoSingletonHelper* h = H();
  h->GetAecInfoStatistic(&m_oAecInfo);
  h->GetDSPParameter("AGCinfo", m_aAgcInfo, sizeof(m_aAgcInfo));
  h->GetDSPParameter("VADinfo", m_aVadInfo, sizeof(m_aVadInfo));
  h->GetDSPParameter("antiDTX_CNGinfo", m_aCngInfo, sizeof(m_aCngInfo));
  h->GetDSPParameter("howlinginfo", m_aHowlingInfo, sizeof(m_aHowlingInfo));
}

void CMultiMediaEngine::UpdateAudioArqStatistic() {
  PyxoSingletonHelper* h = H();
  PX::ArqReport_t arqs[kArqMax] = {};
  int k = 0;
  h->GetPyxoArqInfoSize(&k);
  k = std::max(0, std::min(k, kArqMax));
  h->GetPyxoArqStat(arqs, &k);
  k = std::min(k, kArqMax);
  // Without any record the previous retransmission words, bandwidth and network status stay in the
  // snapshot.
  if (k < 1) return;
  // Lists the source word for each output slot: slot 0 comes from word 2, and slots 8 and 9 jump
  // to words 20 and 21.
  static constexpr int kWords[tagMEAudioStatDef::kArqWords] = {2, 3, 4, 5, 6, 7, 8, 9, 20, 21};
  std::fill(std::begin(m_oStat.aArq), std::end(m_oStat.aArq), 0u);
  for (int i = 0; i < k; ++i) {
    // The first record with a non-zero low id word supplies all ten values and ends the search. If
    // there is none, the slots stay at the zeros just written.
    if (arqs[i].w[0] == 0) continue;
    for (int j = 0; j < tagMEAudioStatDef::kArqWords; ++j) m_oStat.aArq[j] = arqs[i].w[kWords[j]];
    break;
  }
  m_oStat.uBandwidth = m_uBandwidth.load();
  m_oStat.uNetStatus = m_uNetStatus.load();
}

void CMultiMediaEngine::GetAudioQuality(uint64_t& evaluation, uint64_t& quality, uint64_t& lowQuality) {
  nskyz::av::CXPLockGuard stat(m_oStatLock);
  const uint32_t n = m_uSampleCount;
  // Before the first valid sample the three arguments keep the caller's values; returning here
  // also avoids a division by 0.
  if (n == 0) return;
  // Six bins and the truncated average make seven bytes, the average lowest. The low-quality value
  // below has eight bins, which fill all 64 bits, so it carries no average.
  evaluation = PackBins(evaluation, m_aEvaBins, kQualityBins, n, static_cast<int>(m_uEvaSum / n));
  quality = PackBins(quality, m_aQualityBins, kQualityBins, n, static_cast<int>(m_uQualitySum / n));
  lowQuality = PackBins(lowQuality, m_aLowBins, kLowBins, n, -1);
}

int CMultiMediaEngine::GetAudioErrorInfo(tagMEAudioErrorInfoDef* info) {
  if (!info) return 0;
  info->uErrorCode = m_uErrorCode;
  info->uRSGroupFail = static_cast<uint32_t>(H()->GetRSGroupFail());
  nskyz::av::CXPLockGuard stat(m_oStatLock);
  // The running totals are doubles and lose their fraction here: 7.5 is reported as 7.
  info->uBigBreak = static_cast<uint32_t>(m_audioBigBreak);
  info->uSmallBreak = static_cast<uint32_t>(m_audioSmallBreak);
  return 1;
}

void CMultiMediaEngine::OnRoomUserNetStateNotify(bi_array* states) {
  if (!states) return;
  // Cleared before the size is checked, so an empty list resets both means, while a null one
  // leaves the last values in place for the alert test in GetAudioStat.
  m_uMeanUpDelay = 0;
  m_uMeanUpLoss = 0;
  const int n = states->get_size();
  if (n < 1) return;
  uint64_t delay = 0;
  uint64_t loss = 0;
  for (int i = 0; i < n; ++i) {
    bi_object* item = nullptr;
    states->get_object1(i, item);
    auto* state = dynamic_cast<tagDWKUserNetState*>(item);
    if (state) {  // unreadable: counts in n, adds nothing
      delay += state->dwUpDelay;
      loss += state->wUpLoss;
    }
    // Each item fetched is released on every pass, including one of another type, which the cast
    // turned into null.
    if (item) item->Release();
  }
  // With three entries, two with delays 100 and 200 and one unreadable, the mean is 300 / 3 = 100.
  // The sums are 64 bits wide so that many large delays cannot overflow them.
  m_uMeanUpDelay = static_cast<uint32_t>(delay / static_cast<uint64_t>(n));
  m_uMeanUpLoss = static_cast<uint32_t>(loss / static_cast<uint64_t>(n));
}

}  // namespace av
}  // namespace nskyz
