#include "aecnode/ai_ns.h"

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

using nskyz::av::rinaudiodsp::RinAnsConfig;
using nskyz::av::rinaudiodsp::RinAudioFrame;
using nskyz::av::rinaudiodsp::RinDelayEstConfig;

CPYXOEngineStat* Stat() { return CPYXOEngineStat::GetInstance(); }

bool HasFormat(CParStrmType* type) {
  return type && type->GetDetails()->nSampleRate > 0 && type->GetDetails()->nChannels > 0;
}

int FrameReq(const CPCMStrmType* type, ParBufReq_t* req) {
  if (!req) return kFWErrNullPointer;
  if (!type) return -1;
  req->nCount = 1;
  req->nSize = type->GetFrameSize();
  req->nReserved = 0;
  return 0;
}

}  // namespace

CAiNS::CAiNS() : CParserBase(kName) {
  m_pDsp = nskyz::av::rinaudiodsp::CreateRinAudioDsp();
  if (!m_pDsp) PYXO_LOG(PYXO_LOG_INFO, "[Info][CAiNS]: Create RinAduioDsp instance fail\n");
  Stat()->onReportRunStat(PYXO_RUN_AINS, true);
}

CAiNS::~CAiNS() {
  // A node destroyed without a stop must not stay linked to the status board.
  if (m_bRegistered) Stat()->setAiNS(nullptr);
  if (m_pDsp) m_pDsp->Release();
  m_pDsp = nullptr;
}

int CAiNS::InRate() const { return m_pInType ? m_pInType->GetSampleRate() : 0; }
int CAiNS::InChannels() const { return m_pInType ? m_pInType->GetChannels() : 0; }

int CAiNS::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CAiNS::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CAiNS::GetInputType(int /*pin*/, int /*index*/, CParStrmType** out) {
  if (out) *out = nullptr;
  return kParNoMoreEntries;
}

int CAiNS::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0 || !HasFormat(type)) return 0;
  const StrmTypeDetails_t* d = type->GetDetails();
  if (m_pInType && m_pInType->GetSampleRate() == d->nSampleRate && m_pInType->GetChannels() == d->nChannels) {
    return 0;
  }
  CPCMStrmType* copy = nullptr;
  if (CPCMStrmType::Create(&copy, type) != 0) {
    if (copy) copy->Release();
    return 0;
  }
  m_pInType.Attach(copy);
  std::string path;
  {
    CSysAutoLock hold(&m_oPathLock);
    path = m_strModelPath;
  }
  InitDsp(InRate(), InChannels(), path);
  return 0;
}

int CAiNS::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index != 0 || !m_pInType) return kParNoMoreEntries;
  m_pInType->AddRef();
  *out = m_pInType.get();
  return 0;
}

int CAiNS::SetOutputType(int pin, CParStrmType* /*type*/) { return pin != 0 ? kFWErrInvalidArgument : 0; }

int CAiNS::GetInputBufReq(int /*pin*/, ParBufReq_t* req) { return FrameReq(m_pInType.get(), req); }
int CAiNS::GetOutputBufReq(int /*pin*/, ParBufReq_t* req) { return FrameReq(m_pInType.get(), req); }

int CAiNS::StartParser() {
  Stat()->setAiNS(this);
  m_bRegistered = true;
  return 0;
}

int CAiNS::StopParser() {
  Stat()->setAiNS(nullptr);
  m_bRegistered = false;
  m_pPending.Reset();
  return 0;
}

int CAiNS::EnableNS(bool on) {
  m_bEnabled.store(on, std::memory_order_relaxed);
  Stat()->onReportRunStat(PYXO_RUN_AINS, on);
  return 0;
}

int CAiNS::SetAiNSModelFilePath(const char* path) {
  CSysAutoLock hold(&m_oPathLock);
  m_strModelPath = path ? path : "";
  m_bPathChanged = true;
  return 0;
}

void CAiNS::InitDsp(int rate, int channels, const std::string& path) {
  if (!m_pDsp || rate <= 0 || channels <= 0 || path.empty()) return;
  int r = m_pDsp->Init(rate, channels, path.c_str());
  if (r != 0) {
    PYXO_LOG(PYXO_LOG_INFO, "[Error][CAiNS]: init rin audiodsp faild errCode:%d\n", r);
    m_bDspReady = false;
    return;
  }
  m_bDspReady = true;
  m_nSamplesPerFrame = 2 * (rate / 100);  // 20 ms of one channel
  const RinDelayEstConfig delayEst = {{0, 1, 1024, 0}};
  r = m_pDsp->SetConfig(nskyz::av::rinaudiodsp::kRinConfigDelayEstimation, &delayEst);
  if (r != 0) PYXO_LOG(PYXO_LOG_INFO, "[Error][CAiNS]: set rin audiodsp DelyaestConfig fail errCode:%d\n", r);
  const RinAnsConfig ans = {{1, 0, 1, -1, 5}};
  r = m_pDsp->SetConfig(nskyz::av::rinaudiodsp::kRinConfigNoiseSuppression, &ans);
  if (r != 0) PYXO_LOG(PYXO_LOG_INFO, "[Error][CAiNS]: set rin audiodsp AnsConfig fail errCode:%d\n", r);
}

int CAiNS::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return 0;
  if (!buf) return kFWErrNullPointer;
  m_pPending = buf;

  CParStrmType* announced = buf->PeekStrmType();
  if ((buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && HasFormat(announced)) {
    const StrmTypeDetails_t* d = announced->GetDetails();
    PYXO_LOG(PYXO_LOG_INFO, "[Info][CAiNS]: Cap, ProcessInput, New Format: %d -- %d\n", d->nSampleRate,
             d->nChannels);
    if (!m_pInType || m_pInType->GetSampleRate() != d->nSampleRate ||
        m_pInType->GetBits() != d->nBitsPerSample || m_pInType->GetChannels() != d->nChannels) {
      PYXO_LOG(PYXO_LOG_INFO, "[Info][CAiNS]: Cap, AVCheckInputType: %d -- %d\n", d->nSampleRate,
               d->nChannels);
      SetInputType(0, announced);
    }
  }

  // A path being set right now is taken at the next frame instead of waiting for the lock.
  if (m_oPathLock.TryAcquire() == 0) {
    const bool changed = m_bPathChanged;
    if (changed) {
      m_strDspPath = m_strModelPath;
      m_bPathChanged = false;
    }
    m_oPathLock.Release();
    if (changed) {
      PYXO_LOG(PYXO_LOG_INFO, "[INFO][CAiNS]: ains model file path changed, reinit rinaudioDsp\n");
      InitDsp(InRate(), InChannels(), m_strDspPath);
    }
  }

  if (m_bDspReady && IsNSEnable()) {
    uint8_t* data = nullptr;
    int len = 0;
    buf->GetBuf(&data, &len);
    if (data && len > 0 && m_pInType && len == m_pInType->GetFrameSize()) {
      RinAudioFrame frame = {reinterpret_cast<int16_t*>(data), m_nSamplesPerFrame, InChannels(), InRate()};
      m_pDsp->Process(&frame);
    } else if (m_badFrameLog.Due()) {
      PYXO_LOG(PYXO_LOG_INFO, "[CAiNS]buf %p,len %d is may be wrong\n", static_cast<void*>(data), len);
    }
  }
  return 0;
}

int CAiNS::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return 0;
  if (!buf) return kFWErrNullPointer;
  if (!m_pPending) return kParOutputLast;
  m_pPending->CopyTo(buf);
  m_pPending.Reset();
  return 0;
}

}  // namespace PX
