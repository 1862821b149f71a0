/*
 * Joins near-end capture buffers with far-end reference buffers and runs echo cancelling, noise
 * suppression or both through the Aecmaec library, with plain format conversion as the way out
 * when neither can run. Far-end buffers wait in a queue and one near-end buffer is held; an output
 * request uses up the held one and at most one from the queue. The type setters feed the converter
 * and the library's rates, and StartParser creates the library instance they initialise. Switches
 * and format requests are only stored by the control calls and take effect on the frame path.
 */
#include "aecnode/aecm_aec.h"

#include <algorithm>
#include <cstring>

#include "dsp/jdsp/jdsp_correlation.h"
#include "engine/device/audio_unit_generic.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

const PCMStrmTypeList_t AECMAEC_IN_TYPES[kAecmaecInTypesCount] = {
    {8000, 1},  {8000, 2},  {16000, 1}, {16000, 2}, {32000, 1},
    {32000, 2}, {44100, 1}, {44100, 2}, {48000, 1}, {48000, 2},
};
const PCMStrmTypeList_t AECMAEC_OUT_TYPES[kAecmaecOutTypesCount] = {
    {48000, 2}, {8000, 1}, {8000, 2}, {16000, 1}, {16000, 2}, {48000, 1},
};

// Static, so one flag serves all instances: SpeekerSwitchInform raises it, and the first Process3A
// to exchange it back passes the route change to its own library instance.
std::atomic<bool> CAecmAec::m_SpeekerSwitch{false};

namespace {

constexpr int kSceneMediaPlayback = 2;
constexpr int kSceneGamePlayback = 7;
constexpr int kSceneGameMoba = 8;
constexpr int kFrameDuration = 200000;  // 20 ms in 100-ns units
constexpr int kStatusLogEvery = 1022;
constexpr int kPathLogEvery = 511;
constexpr int kOddMicDecisionFrame = 100;
constexpr float kAntiPhaseCorrelation = -0.8f;
// A stereo pair of 16-bit samples takes 4 bytes, so this bounds the left and right arrays in
// Stereo2Mono.
constexpr int kMaxPairs = CAecmAec::kMaxNearBytes / 4;       // 960: 20 ms of 48 kHz stereo
constexpr int kResultSamples = CAecmAec::kMaxNearBytes / 2;  // one output frame, stereo at most
constexpr int kFarStat = 2;
constexpr int kNearStat = 0;
constexpr int kOutStat = 1;
// Indexed by the option level 0 to 3, giving the library's policy value; the order is reversed, so
// level 3 becomes policy 0. The switch in GetAecOption is the way back and has to change together
// with this table.
constexpr int kAecLevelToPolicy[4] = {4, 2, 1, 0};

CPCMStrmTypeList InList() { return CPCMStrmTypeList(AECMAEC_IN_TYPES, kAecmaecInTypesCount); }
CPCMStrmTypeList OutList() { return CPCMStrmTypeList(AECMAEC_OUT_TYPES, kAecmaecOutTypesCount); }

CPYXOEngineStat* Stat() { return CPYXOEngineStat::GetInstance(); }

// Gives 0 for a null type, like its two neighbours, which lets the log lines run before the
// formats are known.
int RateOf(const CParStrmType* t) { return t ? const_cast<CParStrmType*>(t)->GetDetails()->nSampleRate : 0; }
int ChannelsOf(const CParStrmType* t) {
  return t ? const_cast<CParStrmType*>(t)->GetDetails()->nChannels : 0;
}
int BitsOf(const CParStrmType* t) {
  return t ? const_cast<CParStrmType*>(t)->GetDetails()->nBitsPerSample : 0;
}

bool SameRateAndChannels(const CParStrmType* a, const CParStrmType* b) {
  return a && b && RateOf(a) == RateOf(b) && ChannelsOf(a) == ChannelsOf(b);
}

CRefPtr<CPCMStrmType> CopyOf(CParStrmType* src) {
  CPCMStrmType* t = nullptr;
  CRefPtr<CPCMStrmType> held;
  // On success the returned pointer takes over the reference made here. If creation fails but
  // still left an object, that one is released, and the caller sees null.
  if (CPCMStrmType::Create(&t, src) == 0) {
    held.Attach(t);
  } else if (t) {
    t->Release();
  }
  return held;
}

// The library's high-quality request: off while an outside game-audio engine drives the audio.
int HqRequest() { return Stat()->IsWWiseSupport() ? 0 : 1; }

bool IsKaraoke() {
  CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
  return observer && observer->isKaraokMode();
}

// The buffer's announced type when it carries the type-change flag, else null.
CParStrmType* AnnouncedType(const CDatBuf* buf) {
  return (buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) ? buf->PeekStrmType() : nullptr;
}

}  // namespace

bool IsSampleRateValid(int rate) {
  return rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100 || rate == 48000;
}

CAecmAec::CAecmAec() : CParserBase(kName) {}

CAecmAec::~CAecmAec() {
  // Covers a node destroyed without StopParser, which otherwise has already freed the instance and
  // nulled the handle.
  if (m_hAecmaec) Aecmaec_Free(m_hAecmaec);
  m_hAecmaec = nullptr;
  // The status board must not keep pointing at a node that is gone.
  Stat()->setAec(nullptr);
}

int CAecmAec::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 2;
  return 0;
}

int CAecmAec::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 2;
  return 0;
}

int CAecmAec::GetInputType(int /*pin*/, int index, CParStrmType** out) {
  return InList().GetType(index, out, nullptr);
}

int CAecmAec::GetOutputType(int /*pin*/, int index, CParStrmType** out) {
  return OutList().GetType(index, out, m_pInType.get());
}

bool CAecmAec::IsChannel1or2(const CPCMStrmType* type) {
  return type && (type->GetChannels() == 1 || type->GetChannels() == 2);
}

void CAecmAec::SetConverter() {
  // Does nothing until both types are known. Both setters call it, so whichever type arrives last
  // configures the converter.
  if (m_pInType && m_pOutType) {
    m_oFmtConv.SetFormat(m_pInType->GetSampleRate(), m_pInType->GetChannels(), m_pOutType->GetSampleRate(),
                         m_pOutType->GetChannels());
  }
}

bool CAecmAec::KeepType(CRefPtr<CPCMStrmType>* slot, CParStrmType* type, int side, const char* op,
                        const char* member) {
  // The copy is made before the slot is touched, so a failure leaves the earlier type in force.
  // Holding a copy also keeps the node independent of the caller's object.
  CRefPtr<CPCMStrmType> copy = CopyOf(type);
  if (!copy) return false;
  *slot = copy;
  Stat()->onReportPCMStrmType(PYXO_STAT_SLOT_AEC, side, copy->GetSampleRate(), copy->GetChannels());
  PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]: %s, %s->GetSampleRate(): %d, %s->GetChannels(): %d!\n", op, member,
           copy->GetSampleRate(), member, copy->GetChannels());
  return true;
}

int CAecmAec::SetInputType(int pin, CParStrmType* type) {
  if (!type) return -1;
  if (!InList().IsInListOrNull(type)) {
    PYXO_LOG(
        PYXO_LOG_INFO,
        "[CAecmAec]: SetInputType, CPCMStrmTypeList, not supported, pType SampleRate:%d, Channels: %d \n",
        RateOf(type), ChannelsOf(type));
    return -1;
  }
  if (pin == 1) {
    // An unchanged reference type still re-initialises the library, unlike an unchanged near-end
    // type below. The bit depth counts as part of the comparison here.
    if (m_pRefType && SameRateAndChannels(m_pRefType.get(), type) &&
        BitsOf(m_pRefType.get()) == BitsOf(type)) {
      InitAecmaec();
      return 0;
    }
    if (!KeepType(&m_pRefType, type, kFarStat, "SetInputType", "m_pRefType")) return -1;
    InitAecmaec();
    return 0;
  }
  if (pin == 0) {
    // StartParser raises this flag because it initialises the library at 16000 Hz throughout.
    // Without it, a restart with the same near-end format would return early below and leave those
    // rates in place. One call uses the flag up, even if keeping the type then fails.
    const bool force = m_bForceInType;
    m_bForceInType = false;
    if (!force && SameRateAndChannels(m_pInType.get(), type)) {
      PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]: SetInputType formate not change");
      return 0;
    }
    if (!KeepType(&m_pInType, type, kNearStat, "SetInputType", "m_pInType")) return -1;
    SetConverter();
    InitAecmaec();
    return 0;
  }
  InitAecmaec();
  return 0;
}

int CAecmAec::SetOutputType(int pin, CParStrmType* type) {
  if (!type) return -1;
  if (pin > 2) return kFWErrInvalidArgument;
  if (!OutList().IsInListOrNull(type)) {
    PYXO_LOG(
        PYXO_LOG_INFO,
        "[CAecmAec]: SetOutputType, CPCMStrmTypeList, not supported, pType SampleRate:%d, Channels: %d \n",
        RateOf(type), ChannelsOf(type));
    return -1;
  }
  const bool force = m_bForceOutType;
  m_bForceOutType = false;
  if (!force && SameRateAndChannels(m_pOutType.get(), type)) {
    PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]: SetOutputType formate not change");
    return 0;
  }
  if (!KeepType(&m_pOutType, type, kOutStat, "SetOutputType", "m_pOutType")) return -1;
  SetConverter();
  InitAecmaec();
  // Makes ProcessOutputNearend mark its next processed buffer with the type-change flag, so that
  // the receiver learns of the new format.
  m_bTypeChanged = true;
  return 0;
}

int CAecmAec::InitAecmaec() {
  // The setters ignore this -1, which lets the types arrive in any order: the call that completes
  // the set of three is the one that really initialises the library.
  if (!m_hAecmaec || !m_pRefType || !m_pInType || !m_pOutType) return -1;
  const int hq = HqRequest();
  const int r = Aecmaec_Init(m_hAecmaec, m_pRefType->GetSampleRate(), m_pInType->GetSampleRate(),
                             m_pOutType->GetSampleRate(), hq, hq);
  if (r == AECMAEC_ERR_RATE) SetError(kErrRate);
  return r;
}

int CAecmAec::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (!req) return kFWErrNullPointer;
  // The far-end pin asks for more buffers because several can wait in m_FarendQueue at once, while
  // only one near-end buffer is held.
  req->nCount = pin == 1 ? kFarendBufCount : 1;
  req->nSize = InList().GetMaxFrameSize();
  req->nReserved = 0;
  return 0;
}

int CAecmAec::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin > 2) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  req->nCount = 1;
  req->nSize = OutList().GetMaxFrameSize();
  req->nReserved = 0;
  return 0;
}

// Prepares a two-input, one-output mix with equal weights. The fields must be set before the
// calculation call, which works from the record, and the reset comes last. This is also where a
// right weight turned to -1 by Stereo2Mono goes back to 1.
void CAecmAec::InitDownChannelObject(int rate, KYZ_NatureMix_memory* record) {
  if (!record) return;
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->channels = 1;
  record->sampleRate = rate;
  record->sumOnly = 0;
  record->inputCount = 2;
  record->weights[0] = 1.0f;
  record->weights[1] = 1.0f;
  record->lookaheadMode = 0;
  record->preset = 0;
  KYZ_NatureMixCalcu_API_ForVMic(record);
  // Dynamics gain 1.0, meter at -150 dB, history cleared.
  KYZ_NatureMixReset_API(record);
}

int CAecmAec::StartParser() {
  if (m_hAecmaec) Aecmaec_Free(m_hAecmaec);  // started twice: the earlier instance goes
  m_hAecmaec = nullptr;
  m_bTypeChanged = true;
  // Without a reference type of its own the near-end type stands in, so InitAecmaec need not wait
  // for a far-end format. If no near-end type is set yet either, both stay null.
  if (!m_pRefType) m_pRefType = m_pInType;
  int status = 0;
  m_hAecmaec = Aecmaec_Creat(&status, 0);
  if (!m_hAecmaec) {
    if (status == AECMAEC_ERR_PART) SetError(kErrCreatePart);
    if (status == AECMAEC_ERR_CREATE_NS) SetError(kErrCreateSuppressor);
    PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::Aecmaec_Process error. %X\n", static_cast<unsigned>(status));
    return -1;
  }
  // The real rates follow from the next InitAecmaec (the first typed frame after start).
  const int hq = HqRequest();
  const int r = Aecmaec_Init(m_hAecmaec, 16000, 16000, 16000, hq, hq);
  if (r == AECMAEC_ERR_NULL) SetError(kErrNull);
  if (r == AECMAEC_ERR_RATE) SetError(kErrRate);
  InitDownChannelObject(m_pInType ? m_pInType->GetSampleRate() : 16000, &m_oDownMix);
  // A format change later reaches the converter on the capture thread.
  if (m_oFmtConv.PrepareBackEnds() != 0)
    PYXO_LOG(PYXO_LOG_ERROR, "[CAecmAec]: no memory for the converter\n");
  m_nOutFrames = 0;
  Stat()->setAec(this);
  m_bForceInType = true;
  m_bForceOutType = true;
  PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::StartParser...\n");
  return 0;
}

int CAecmAec::StopParser() {
  if (m_hAecmaec) Aecmaec_Free(m_hAecmaec);
  m_hAecmaec = nullptr;
  m_pNearBuf.Reset();
  m_pFarBuf.Reset();
  PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::StopParser...\n");
  return 0;
}

// ---- Control ----

int CAecmAec::EnableAECMAEC(bool on) {
  m_bAecmAecOn.store(on, std::memory_order_relaxed);
  return 0;
}

int CAecmAec::EnableANS(bool on) {
  // The exchange returns the previous setting, so the log line appears only on a change, while the
  // status report goes out on each call.
  if (m_bAecmAecNSOn.exchange(on, std::memory_order_relaxed) != on) {
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec -- %s ANS.\n", on ? "Enable" : "Disable");
  }
  Stat()->onReportRunStat(PYXO_RUN_NS, on);
  return 0;
}

int CAecmAec::SetExSetParam(int value) {
  // Only stores the wish. ProcessNearend applies it on the next near-end buffer that finds the
  // audio unit in its high-quality state, and kExSetUnset leaves the switch as it is.
  m_nExSetParam.store(value, std::memory_order_relaxed);
  Stat()->OnReportExSetSoftAECParam(value);
  PYXO_LOG(PYXO_LOG_INFO, "OnReportExSetSoftAECParam %s\n",
           OnOffCapitalized(value != 0 && value != kExSetUnset));
  return 0;
}

int CAecmAec::SetOutputFormat(int rate, int channels) {
  {
    // Rate and channel count change as a pair under the lock, and the flag is raised inside it, so
    // the frame path cannot combine values from two requests. If two requests arrive before a
    // frame takes them, the later one wins.
    CSysAutoLock hold(&m_oFmtLock);
    m_nReqSampleRate = rate;
    m_nReqChannels = channels;
    m_bAecmaecChangeOutFormat.store(true, std::memory_order_relaxed);
  }
  PYXO_LOG(PYXO_LOG_INFO,
           "[CAecmAec]: SetOutputFormat, nSampleRate:%d, nChannels:%d , m_bAecmaecChangeOutFormat: %d \n",
           rate, channels, 1);
  return 0;
}

int CAecmAec::SetAecOption(const char* name, void* value, int size) {
  if (!name || !value || size <= 0) {
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Set AEC Option Error Param Input!");
    return -1;
  }
  const bool aec = strcmp(name, "OptAecLevel") == 0;
  const bool ans = strcmp(name, "OptAnsLevel") == 0;
  // The handle exists only between StartParser and StopParser, so options are refused outside that
  // span. A level is not remembered here for a later start.
  if ((!aec && !ans) || size != 4 || !m_hAecmaec) {
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Set Aec Option Error Option input!");
    return -1;
  }
  int32_t level = 0;
  std::memcpy(&level, value, sizeof level);
  // A negative level would index outside the policy table, as a level of 4 would.
  if (level < 0 || level >= 4) {
    PYXO_LOG(PYXO_LOG_INFO, aec ? "CAecmAec Set Aec Option Error Param Value!"
                                : "CAecmAec Set ANS Level Option Error Param Value!");
    return -1;
  }
  if (aec) {
    Aecmaec_set_config(m_hAecmaec, kAecLevelToPolicy[level]);
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Set AEC Level Option = %d success!", level);
  } else {
    // Suppressor levels are passed on unchanged; only the echo level goes through the policy
    // table.
    Aecmaec_set_NS_NRpolicy(m_hAecmaec, level);
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Set ANS Level Option = %d success!", level);
  }
  return 0;
}

int CAecmAec::GetAecOption(const char* name, void* value, int size) {
  if (!name || !value || size <= 0) {
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get AEC Option Error Param Input!");
    return -1;
  }
  const bool aec = strcmp(name, "OptAecLevel") == 0;
  const bool ans = strcmp(name, "OptAnsLevel") == 0;
  if ((!aec && !ans) || size != 4 || !m_hAecmaec) {
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get Aec Option Error Option input!");
    return -1;
  }
  int stored = 0;
  const int r = aec ? Aecmaec_get_config(m_hAecmaec, &stored) : Aecmaec_get_NS_NRpolicy(m_hAecmaec, &stored);
  int32_t level = 0;
  if (r != 0) {
    // The caller's value is filled in even though the call reports an error: 3 for the echo level,
    // 0 for the noise level.
    level = aec ? 3 : 0;  // what a canceller without a suppressor reads
    std::memcpy(value, &level, sizeof level);
    PYXO_LOG(
        PYXO_LOG_INFO,
        aec ? "CAecmAec Get AEC Level Option = %d lRet=%d!" : "CAecmAec Get ANS Level Option = %d lRet=%d!",
        level, r);
    return AECMAEC_ERR_NULL;
  }
  if (aec) {
    // Policies 2 and 3 both read back as level 1, although setting level 1 only ever stores 2.
    switch (stored) {
      case 0:
        level = 3;
        break;
      case 1:
        level = 2;
        break;
      case 2:
      case 3:
        level = 1;
        break;
      case 4:
        level = 0;
        break;
      default:
        PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get AEC Level Option unknown policy %d", stored);
        return 0;
    }
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get AEC Level Option = %d lRet=%d!", level, r);
  } else {
    if (stored < 0 || stored > 3) {
      PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get ANS Level Option unknown policy %d", stored);
      return 0;
    }
    level = stored;
    PYXO_LOG(PYXO_LOG_INFO, "CAecmAec Get ANS Level Option = %d lRet=%d!", level, r);
  }
  std::memcpy(value, &level, sizeof level);
  return 0;
}

int CAecmAec::GetAecInfoStatistic(tagAECInfo_t* info) {
  if (!info) return -1;
  info->nReserved0 = 0;
  info->nReserved1 = 0;
  info->nReserved2 = 0;
  // Both states use 1 for on and 2 for off, so a 0 is not an "off" value in this record.
  info->nAecState = IsAECMAECEnabled() ? 1 : 2;
  info->nNsState = IsANSEnabled() ? 1 : 2;
  std::fill(info->aStats, info->aStats + 6, 0u);
  return 0;
}

int CAecmAec::GetNewAecError(int& error) {
  error = static_cast<int>(m_nError.load(std::memory_order_relaxed));
  return 0;
}

int CAecmAec::SpeekerSwitchInform() {
  PYXO_LOG(PYXO_LOG_INFO, "Route Has Change,we should reset to cover it\n");
  m_SpeekerSwitch.store(true, std::memory_order_relaxed);
  return 0;
}

// Works in place, so the caller's array needs room for 2 * count samples, and count comes back
// doubled. For {5, 7} the 7 is written to places 2 and 3 first, then the 5 to places 0 and 1. A
// refused call leaves both the samples and the count alone.
int CAecmAec::Mono2Stereo(int16_t* samples, int& count) {
  if (!samples || count < 0 || count > kMaxMono2Stereo) {
    PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]: Mono2Stereo refused %d samples\n", count);
    return -1;
  }
  // Back to front, so that each sample is read before its place is written.
  for (int i = count - 1; i >= 0; --i) {
    const int16_t v = samples[i];
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
  count *= 2;
  return 0;
}

void CAecmAec::DuplicateChannel(const int16_t* src, int16_t* dst, int n) {
  if (!src || !dst || n < 2) return;
  // Here n counts output samples: n = 6 reads 3 samples and writes 6. With an odd n the last
  // output place is not written.
  for (int i = 0; i < n / 2; ++i) {
    dst[2 * i] = src[i];
    dst[2 * i + 1] = src[i];
  }
}

// ---- Frames ----

int CAecmAec::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0 && pin != 1) return kFWErrInvalidArgument;
  if (!buf) return kFWErrNullPointer;
  return pin == 0 ? ProcessNearend(buf) : ProcessFarend(buf);
}

int CAecmAec::ProcessFarend(CDatBuf* buf) {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  if (unit) {
    const int scene = unit->GetScene();
    // While the unit is idle or a playback scene runs, the new buffer is not queued and the
    // waiting ones are dropped, so that old reference audio is not matched with later capture.
    if (unit->IsIdleState() || scene == kSceneMediaPlayback || scene == kSceneGamePlayback) {
      if (!m_FarendQueue.Empty()) {
        PYXO_LOG(PYXO_LOG_INFO, "Clear FarendQueue\n");
        m_FarendQueue.Clear();
      }
      return kParInputHold;
    }
  }
  m_FarendQueue.QueueIn(buf);
  // 21 queued, not 20, drops the oldest.
  if (m_FarendQueue.GetCount() > static_cast<uint32_t>(kMaxFarendQueue)) {
    CDatBuf* oldest = nullptr;
    if (m_FarendQueue.QueueOut(&oldest) == 0 && oldest) {
      oldest->Release();
      const uint32_t dropped = m_nFarendDropped.fetch_add(1, std::memory_order_relaxed) + 1;
      // Logs the first drop and then one in 511, at counts 1, 512, 1023 and so on, to keep a
      // steady overflow from flooding the log.
      if (dropped % kPathLogEvery == 1) {
        PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]: far-end queue full, %u buffers dropped\n", dropped);
      }
    }
  }
  return kParInputHold;
}

void CAecmAec::ReportAecState(bool on, EchoCanceller canceller) {
  Stat()->onReportRunStat(PYXO_RUN_SOFT_AEC, on);
  Stat()->onReportHareWareAEC(canceller == EchoCanceller::kDevice);
}

int CAecmAec::ProcessNearend(CDatBuf* buf) {
  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  // In the high-quality state the stored parameter decides whether our canceller runs, and a
  // report is sent only when that changes the switch. In other states, or without an audio unit,
  // the switch is forced off for each buffer and the device is reported as the canceller, which
  // overrides an earlier EnableAECMAEC(true).
  if (unit && unit->IsHighQuanlityState()) {
    const int ex = m_nExSetParam.load(std::memory_order_relaxed);
    const bool on = ex != 0;
    if (ex != kExSetUnset && on != m_bAecmAecOn.load(std::memory_order_relaxed)) {
      m_bAecmAecOn.store(on, std::memory_order_relaxed);
      ReportAecState(on, EchoCanceller::kOurs);
      PYXO_LOG(PYXO_LOG_INFO, "[Info][Warning]  HighQuality scene  support aec,%s\n", OnOffCapitalized(on));
    }
  } else {
    m_bAecmAecOn.store(false, std::memory_order_relaxed);
    ReportAecState(false, EchoCanceller::kDevice);
  }
  // Only the newest near-end buffer is held; one that no output request has taken yet is replaced.
  m_pNearBuf = buf;
  return 0;
}

int CAecmAec::ProcessOutput(int pin, CDatBuf* buf) {
  if (!buf) return kFWErrNullPointer;
  ++m_nOutFrames;
  if (Thinned(kStatusLogEvery)) {
    PYXO_LOG(PYXO_LOG_INFO,
             "[CAecmAec]: m_bAecmAecOn:%d,  m_bAecmAecNSOn:%d, cap nChannels:%d, nSampleRate:%d, ref "
             "nChannels:%d, "
             "nSampleRate:%d, output nChannels:%d, nSampleRate:%d, \n",
             IsAECMAECEnabled() ? 1 : 0, IsANSEnabled() ? 1 : 0, ChannelsOf(m_pInType.get()),
             RateOf(m_pInType.get()), ChannelsOf(m_pRefType.get()), RateOf(m_pRefType.get()),
             ChannelsOf(m_pOutType.get()), RateOf(m_pOutType.get()));
  }
  if (pin != 0) return kFWErrInvalidArgument;
  return ProcessOutputNearend(buf);
}

void CAecmAec::TakeRequestedOutFormat() {
  if (!m_bAecmaecChangeOutFormat.load(std::memory_order_relaxed)) return;
  // Never waits on the control thread: a busy lock leaves the change for the next frame.
  if (m_oFmtLock.TryAcquire() != 0) return;
  const int rate = m_nReqSampleRate, channels = m_nReqChannels;
  // Clearing the flag inside the lock means a request that arrives after the release raises it
  // again and is taken by a later frame. The lock is let go before SetOutputType, so the control
  // thread does not wait for the library to re-initialise.
  m_bAecmaecChangeOutFormat.store(false, std::memory_order_relaxed);
  m_oFmtLock.Release();
  CPCMStrmType* type = nullptr;
  if (CPCMStrmType::Create(&type, rate, channels, 16, kFrameDuration) == 0) SetOutputType(0, type);
  // SetOutputType keeps its own copy, so the reference created here ends with this call.
  if (type) type->Release();
  PYXO_LOG(PYXO_LOG_INFO,
           "[CAecmAec]::m_bAecmaecChangeOutFormat = true. m_pOutType->GetSampleRate(): %d, "
           "m_pOutType->GetChannels():%d \n",
           RateOf(m_pOutType.get()), ChannelsOf(m_pOutType.get()));
  SetConverter();
}

int CAecmAec::ProcessOutputNearend(CDatBuf* out) {
  if (!m_pNearBuf) return kParOutputNeedInput;
  CRefPtr<CDatBuf> near = m_pNearBuf;  // released with the held one on every way out
  // Empties the held slot on return, so a near-end buffer is used for one output at most. It must
  // not happen earlier, because ConvertNear, CopyNearTimes and Process3A read m_pNearBuf
  // themselves.
  struct Drop {
    CRefPtr<CDatBuf>& held;
    ~Drop() { held.Reset(); }
  } drop{m_pNearBuf};

  // An end-of-stream buffer is passed on as it is, before a far-end buffer is taken from the queue
  // or a format change is applied.
  if (near->GetFlags() & DATBUF_FLAG_EOS) {
    near->CopyTo(out);
    return 0;
  }
  // An announced format has to be taken before the checks below, which test m_pInType; on a first
  // frame there may be no type until this call.
  if (CParStrmType* announced = AnnouncedType(near.get())) SetInputType(0, announced);
  uint8_t* data = nullptr;
  int len = 0;
  near->GetBuf(&data, &len);
  if (!data || len < 1 || !IsChannel1or2(m_pInType.get()) || !IsSampleRateValid(m_pInType->GetSampleRate())) {
    return kParOutputNeedInput;
  }
  // Nothing longer than one 20 ms frame of the widest format is copied or processed.
  if (len > kMaxNearBytes) {
    if (m_refusedFrameLog.Due()) {
      PYXO_LOG(PYXO_LOG_ERROR, "[CAecmAec]: near-end buffer of %d bytes refused (at most %d)\n", len,
               kMaxNearBytes);
    }
    return kParOutputNeedInput;
  }
  near->CopyPropertiesTo(out);
  m_pFarBuf.Reset();
  CDatBuf* far = nullptr;
  // Takes one far-end buffer per near-end buffer to keep the streams in step. With an empty queue
  // m_pFarBuf stays null and the frame is processed without new reference audio.
  if (m_FarendQueue.QueueOut(&far) == 0 && far) m_pFarBuf.Attach(far);
  if (m_pFarBuf) {
    if (CParStrmType* announced = AnnouncedType(m_pFarBuf.get())) SetInputType(1, announced);
  }
  // Runs before the processing so that the converter, the library and the type put on this buffer
  // agree on the output format.
  TakeRequestedOutFormat();

  // The switches are read once, so the path chosen and the library call agree.
  const bool aecOn = IsAECMAECEnabled(), nsOn = IsANSEnabled();
  const bool log = Thinned(kPathLogEvery);
  // A usable reference format allows both functions. Without one only noise suppression can run,
  // and Process3A is then told not to feed far-end audio; with both switches off, or nothing left
  // to run, the frame is just converted.
  if (IsChannel1or2(m_pRefType.get())) {
    if (!aecOn && !nsOn) {
      ConvertFormat(out);
      if (log) PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::Aecmaec_Process 3A all off. \n");
    } else {
      Process3A(out, aecOn, nsOn, true);
    }
  } else if (nsOn) {
    if (log) PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::ref error, can only do ns. \n");
    Process3A(out, aecOn, nsOn, false);
  } else {
    ConvertFormat(out);
    if (log) PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::ref error, bypass data. \n");
  }
  if (m_pOutType) out->SetStrmType(m_pOutType.get());
  // Has to follow the processing, because CopyNearTimes replaces the output's flags with those of
  // the near-end buffer and would erase this one.
  if (m_bTypeChanged) {
    m_bTypeChanged = false;
    out->SetFlags(out->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
  }
  return kParOutputLast;
}

void CAecmAec::CopyNearTimes(CDatBuf* out) {
  const CDatBuf* near = m_pNearBuf.get();
  out->SetFlags(near->GetFlags());
  out->SetTS0(near->GetTS0());
  out->SetTS1(near->GetTS1());
}

int CAecmAec::ConvertNear(CDatBuf* out) {
  uint8_t* in = nullptr;
  int inLen = 0;
  m_pNearBuf->GetBuf(&in, &inLen);
  uint8_t* dst = nullptr;
  int dstLen = 0;
  int made = -1;
  if (out->GetBuf(&dst, &dstLen) == 0 && dst && in)
    made = m_oFmtConv.Process(in, inLen, dst, out->GetMaxLen());
  // A failed conversion leaves a length of 0, so the receiver does not take old bytes in the
  // buffer for audio.
  out->SetLen(std::max(made, 0));
  return made;
}

int CAecmAec::ConvertFormat(CDatBuf* out) {
  ConvertNear(out);
  out->SetEchoState(0);
  CopyNearTimes(out);
  return 0;
}

int CAecmAec::RnnMode(bool karaoke) {
  CPYXOEngineStat* stat = Stat();
  if (stat->IsWWiseSupport()) return 1;
  // The conditions are joined before the choice between 1 and 0, so all three must hold: the game
  // scene, the switch in the status board and no karaoke. With an outside game-audio engine the
  // answer is already 1.
  return stat->GetCurrentScene() == kSceneGameMoba && stat->isRnnOn() && !karaoke ? 1 : 0;
}

void CAecmAec::BufferFarend() {
  const CPCMStrmType* farType = m_pRefType.get();
  uint8_t* data = nullptr;
  int len = 0;
  m_pFarBuf->GetBuf(&data, &len);
  const int16_t* samples = nullptr;
  int n = 0;
  // Mixed down in a buffer of our own: the far end's block may still be shared with the render path.
  int16_t mono[kAecmaecMaxFarIn];
  if (!data || len < 1) {
    SetError(kErrFarEmpty);
  } else if (farType->GetChannels() == 2) {
    n = len / 4;
    // A block with too many samples leaves the pointer null, and the call below is then skipped in
    // favour of a length error; nothing is cut short.
    if (n <= kAecmaecMaxFarIn) {
      for (int i = 0; i < n; ++i) {
        int16_t pair[2];
        std::memcpy(pair, data + 4 * i, sizeof pair);
        // The sum is formed in int, so two samples of 32767 give 65534 and average to 32767
        // without overflow. The division rounds toward zero: -3 and 0 give -1.
        mono[i] = static_cast<int16_t>((pair[0] + pair[1]) / 2);
      }
      samples = mono;
    }
  } else {
    n = len / 2;
    if (n <= kAecmaecMaxFarIn) {
      std::memcpy(mono, data, static_cast<size_t>(n) * 2);
      samples = mono;
    }
  }
  int r = AECMAEC_ERR_LENGTH;
  // An empty buffer still reaches the library, as a null pointer with length 0, so that the
  // library's own answer is reported as well as kErrFarEmpty.
  if (samples || !data || len < 1) r = Aecmaec_BufferFarend(m_hAecmaec, samples, n);
  if (r == AECMAEC_ERR_CORE_RATE) SetError(kErrFarCoreRate);
  if (r == AECMAEC_ERR_NULL) SetError(kErrNull);
  if (r == AECMAEC_ERR_LENGTH) SetError(kErrLength);
}

int CAecmAec::Process3A(CDatBuf* out, bool aecOn, bool nsOn, bool withFar) {
  const CDatBuf* near = m_pNearBuf.get();
  const uint32_t now = static_cast<uint32_t>(near->GetTS2());
  // The unsigned difference read as signed survives the wrap of the 32-bit time: from 0xFFFFFFF0
  // to 0x10 is 32. After a long gap the waiting far-end buffers are stale and are dropped; the one
  // already taken into m_pFarBuf is still used.
  if (static_cast<int32_t>(now - m_nLastNearTimeMs) >= kFarendResetGapMs) m_FarendQueue.Clear();
  m_nLastNearTimeMs = now;

  if (withFar && aecOn && m_pFarBuf) BufferFarend();
  CopyNearTimes(out);

  uint8_t* data = nullptr;
  int len = 0;
  m_pNearBuf->GetBuf(&data, &len);
  // The library works on a copy; the buffer keeps the unprocessed bytes for a frame that fails.
  int16_t nearCopy[kMaxNearBytes / 2];
  // Relies on ProcessOutputNearend having refused buffers longer than kMaxNearBytes, the size of
  // this array.
  std::memcpy(nearCopy, data, static_cast<size_t>(len));
  const int channels = m_pInType->GetChannels();
  if (channels == 2) {
    const int pairs = std::min(m_pInType->GetFrameSize() / 4, len / 4);
    Stereo2Mono(nearCopy, pairs, &m_oDownMix, m_nOddMicFrame);
  }
  // Samples per channel: 3840 bytes of stereo give 960. After the down-mix the mono result stands
  // at the front of nearCopy, so the same count fits both layouts.
  const int n = (len / 2) / channels;

  // The plain load spares most frames the exchange. The exchange then makes sure that a single
  // frame acts on the change, even with several instances.
  if (m_SpeekerSwitch.load(std::memory_order_relaxed) && m_SpeekerSwitch.exchange(false)) {
    Aecmaec_SetSpeekerSwitch(m_hAecmaec);
  }
  const bool karaoke = IsKaraoke();
  Aecmaec_Set_RnnMode(m_hAecmaec, RnnMode(karaoke));
  Aecmaec_DisableRealHqEC(m_hAecmaec, 0);
  Aecmaec_set_HeadsetOn_Karaok(m_hAecmaec, Stat()->isHeadSetOn() ? 1 : 0, karaoke ? 1 : 0);

  int16_t result[kResultSamples];
  int outLen = 0;
  int echoState = 0;
  int r = AECMAEC_ERR_NULL;
  if (m_hAecmaec) {
    // The library writes n samples at its output rate per near-end sample at its near rate; a call
    // that could write past our buffer is refused as a bad length.
    const int64_t expected = m_hAecmaec->nearRate > 0
                                 ? static_cast<int64_t>(n) * m_hAecmaec->outRate / m_hAecmaec->nearRate
                                 : kResultSamples + 1;
    // From 48000 to 16000 Hz, 960 samples give 320. A full 3840-byte buffer of 8000 Hz mono holds
    // 1920 samples and would grow to 11520 at 48000 Hz, far beyond kResultSamples, so it is
    // refused. A near rate of 0 yields one sample too many on purpose and is refused too.
    r = expected <= kResultSamples ? Aecmaec_Process(m_hAecmaec, nearCopy, n, result, &outLen, 0, &echoState,
                                                     aecOn ? 1 : 0, nsOn ? 1 : 0)
                                   : AECMAEC_ERR_LENGTH;
  }
  Stat()->onReportRnnStat(m_hAecmaec ? Aecmaec_Get_RnnMode(m_hAecmaec) : -3);
  const bool log = Thinned(kPathLogEvery);
  if (log) {
    int delay = -1;
    if (m_hAecmaec) Aecmaec_Get_Delay(m_hAecmaec, &delay);
    PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::Aecmaec_Process %X. delay: %d\n", static_cast<unsigned>(r), delay);
  }

  uint8_t* dst = nullptr;
  int dstLen = 0;
  const bool haveOut = out->GetBuf(&dst, &dstLen) == 0 && dst;
  if (r == 0 && haveOut) {
    int count = outLen;
    const bool stereo = m_pOutType && m_pOutType->GetChannels() == 2;
    // The order of the tests matters: room in result is checked before Mono2Stereo doubles the
    // samples in place, and count is doubled by that call, so the last test sees the final size.
    // For stereo, 960 samples become 1920, which is 3840 bytes.
    if ((!stereo || 2 * count <= kResultSamples) && (!stereo || Mono2Stereo(result, count) == 0) &&
        count * 2 <= out->GetMaxLen()) {
      std::memcpy(dst, result, static_cast<size_t>(count) * 2);
      out->SetLen(count * 2);
      out->SetEchoState(echoState);
      return 0;
    }
    r = AECMAEC_ERR_LENGTH;
  }
  if (r == AECMAEC_ERR_LENGTH) SetError(kErrLength);
  if (r == AECMAEC_ERR_NULL) SetError(kErrProcessNull);
  if (r == AECMAEC_ERR_PART) SetError(kErrProcessPart);
  if (log) PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::Aecmaec_Process error. \n");
  // The near-end buffer still holds the unprocessed audio, so a failed frame is heard converted
  // but not cancelled. ProcessOutputNearend ignores the code returned here and delivers the
  // buffer.
  const int made = ConvertNear(out);
  if (log) {
    PYXO_LOG(PYXO_LOG_INFO, "[CAecmAec]::m_oFmtConv.Process.nInLen:%d, nOutLen:%d, rlen:%d \n", len,
             out->GetMaxLen(), made);
  }
  return r;
}

void CAecmAec::Stereo2Mono(int16_t* samples, int pairs, KYZ_NatureMix_memory* record, int frameIndex) {
  pairs = std::min(pairs, kMaxPairs);
  if (pairs < 1) return;
  int16_t left[kMaxPairs];
  int16_t right[kMaxPairs];
  // The channels are split into arrays of their own because the mixer writes its mono output over
  // the start of samples.
  for (int i = 0; i < pairs; ++i) {
    left[i] = samples[2 * i];
    right[i] = samples[2 * i + 1];
  }
  // Channels in opposite phase would cancel in the sum: 1000 and -1000 add to 0, while a right
  // weight of -1 gives 2000 before any gain. The weight stays in the record for the following
  // frames until InitDownChannelObject runs again.
  if (IsOddMic(left, right, pairs, frameIndex)) record->weights[1] = -1.0f;
  const int16_t* inputs[2] = {left, right};
  KYZ_NatureMixRun_API(record, inputs, pairs, samples, nullptr);
}

// Collects one vote per frame up to index 100 and answers true only at that index; before and
// after it the answer is false. A tie counts as opposite phase, so 50 votes against 50 also turn
// the right channel over.
bool CAecmAec::IsOddMic(const int16_t* left, const int16_t* right, int pairs, int frameIndex) {
  if (frameIndex > kOddMicDecisionFrame) return false;
  if (KYZ_JDSP_rXY(left, right, pairs) < kAntiPhaseCorrelation) {
    ++m_nAntiPhaseFrames;
  } else {
    ++m_nInPhaseFrames;
  }
  return frameIndex == kOddMicDecisionFrame && m_nInPhaseFrames <= m_nAntiPhaseFrames;
}

}  // namespace PX
