#include "nodes/auto_dec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/auto_codecs.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/par_strm_type.h"
#include "engine/stream/pcm_strm_type.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

constexpr int kLogError = 1;

int RowPcmType(int row, CPCMStrmType** out) {
  const sAutoDecCodec& c = AUTODEC_CODECS[row];
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, c.nSampleRate, c.nChannels, c.nBits, c.nDuration) != 0 || !t) {
    if (t) t->Release();
    return kFWErrOutOfMemory;
  }
  *out = t;
  return 0;
}

bool SameFormat(CParStrmType* a, int rate, int channels, int bits) {
  const StrmTypeDetails_t* d = a->GetDetails();
  return d->nSampleRate == rate && d->nChannels == channels && d->nBitsPerSample == bits;
}

}  // namespace

CAutoDec::CAutoDec() : CXFormParserBase(kName) {}

CAutoDec::~CAutoDec() = default;

int CAutoDec::GetInputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index < 0 || index >= AUTODEC_CODECS_CNT) return kParNoMoreEntries;
  const sAutoDecCodec& c = AUTODEC_CODECS[index];
  return CParStrmType::CreateAudio(out, c.nCodecId, c.nSampleRate, c.nChannels, c.nBits, c.nDuration, 0);
}

int CAutoDec::CheckInputType(CParStrmType* type) {
  if (!type || !HasAnyPcmDetail(type)) {
    m_nRow = -1;
    return 0;
  }
  if (type->GetCat() != CAT_AUDIO) {
    m_nError = -1;
    return -1;
  }
  const StrmTypeDetails_t* d = type->GetDetails();
  int found = -1;
  for (int i = 0; i < AUTODEC_CODECS_CNT && found < 0; ++i) {
    const sAutoDecCodec& c = AUTODEC_CODECS[i];
    if (c.nCodecId == type->GetType() && c.nSampleRate == d->nSampleRate && c.nChannels == d->nChannels &&
        c.nBits == d->nBitsPerSample) {
      found = i;
    }
  }
  // A type that names no row leaves the row as it was, so an announcement never reads past the table.
  if (found < 0) return -1;
  m_nRow = found;
  CPCMStrmType* out = CurrentOutType();
  if (!out || !HasAnyPcmDetail(out)) {
    PYXO_LOG(kLogError, "[ERROR] CurrentOutType get failed!!, null ptr");
    return -1;
  }
  if (out->GetCat() == CAT_AUDIO && !SameFormat(out, d->nSampleRate, d->nChannels, d->nBitsPerSample))
    return -1;
  return 0;
}

int CAutoDec::GetOutputType(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index < 0 || index >= AUTODEC_CODECS_CNT) return kParNoMoreEntries;
  CPCMStrmType* t = nullptr;
  const int r = RowPcmType(index, &t);
  if (r != 0) {
    m_nError.fetch_or(r, std::memory_order_relaxed);
    return r;
  }
  *out = t;
  return 0;
}

int CAutoDec::CheckOutputType(CParStrmType* type) {
  if (!type || !HasAnyPcmDetail(type)) return 0;
  if (type->GetCat() != CAT_AUDIO || type->GetType() != kCodecPcm) {
    m_nError = -1;
    return -1;
  }
  const StrmTypeDetails_t* d = type->GetDetails();
  bool rowMatches = false;
  for (int i = 0; i < AUTODEC_CODECS_CNT && !rowMatches; ++i) {
    const sAutoDecCodec& c = AUTODEC_CODECS[i];
    rowMatches = SameFormat(type, c.nSampleRate, c.nChannels, c.nBits);
  }
  CPCMStrmType* in = CurrentInType();
  const bool inMatches = !in || !HasAnyPcmDetail(in) || in->GetCat() != CAT_AUDIO ||
                         SameFormat(in, d->nSampleRate, d->nChannels, d->nBitsPerSample);
  return rowMatches && inMatches ? 0 : -1;
}

int CAutoDec::LargestRowFrameBytes(int* bytes) {
  int largest = 0;
  for (int i = 0; i < AUTODEC_CODECS_CNT; ++i) {
    CPCMStrmType* t = nullptr;
    const int r = RowPcmType(i, &t);
    if (r != 0) return r;
    largest = std::max(largest, t->GetFrameSize());
    t->Release();
  }
  *bytes = largest;
  return 0;
}

int CAutoDec::BufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) {
    m_nError.fetch_or(kFWErrInvalidArgument, std::memory_order_relaxed);
    return kFWErrInvalidArgument;
  }
  int largest = 0;
  const int r = LargestRowFrameBytes(&largest);
  if (r != 0) return r;
  *req = {1, largest, 0};
  return 0;
}

int CAutoDec::GetInputBufReq(int pin, ParBufReq_t* req) { return BufReq(pin, req); }

int CAutoDec::GetOutputBufReq(int pin, ParBufReq_t* req) { return BufReq(pin, req); }

int CAutoDec::StartParser() {
  if (m_nRow >= 0) {
    const sAutoDecCodec& c = AUTODEC_CODECS[m_nRow];
    CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
    stat->onReportInitDecChannelCodetype(c.nCodecId);
    stat->onReportInitDecChannelPCMStrmType(c.nSampleRate, c.nChannels);
  }
  m_bOutputPending = false;
  return 0;
}

int CAutoDec::StopParser() { return 0; }

int CAutoDec::HandleUpstreamNotify(int /*pin*/, int /*event*/, SysGenericType_t /*a*/,
                                   SysGenericType_t /*b*/) {
  return 0;
}

void CAutoDec::CheckFormat(CDatBuf* buf) {
  if (!(buf->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) || m_nRow < 0) return;
  CParStrmType* type = buf->PeekStrmType();
  if (!type || !HasAnyPcmDetail(type)) return;
  const sAutoDecCodec& c = AUTODEC_CODECS[m_nRow];
  const StrmTypeDetails_t* d = type->GetDetails();
  if (d->nSampleRate == c.nSampleRate && d->nChannels == c.nChannels && type->GetType() == c.nCodecId) return;
  SetInputType(0, type);
  m_bNewOutType = true;
}

int CAutoDec::ProcessInput(int /*pin*/, CDatBuf* buf) {
  if (!buf) return kParInputHold;
  m_nLastFlags = buf->GetFlags();
  m_pHeld = buf;
  CheckFormat(buf);
  if (!(m_nLastFlags & DATBUF_FLAG_EOS)) m_bOutputPending = true;
  if (m_nLastFlags & DATBUF_FLAG_UID_VALID) buf->GetUID(&m_nUidHigh, &m_nUidLow);
  return kParInputHold;
}

void CAutoDec::MeterLevel(const uint8_t* data, int len) {
  int peak = 0;
  for (int i = 0; i + 1 < len; i += 2) {
    int16_t s;
    memcpy(&s, data + i, sizeof s);
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  const uint64_t uid = (static_cast<uint64_t>(m_nUidHigh) << 32) | m_nUidLow;
  CPYXOEngineStat::GetInstance()->OnReportMeterWithUin(uid, peak);
}

int CAutoDec::ProcessOutput(int /*pin*/, CDatBuf* out) {
  if (!m_bOutputPending) return kParOutputNeedInput;
  if (!out) {
    PYXO_LOG(kLogError, "CAutoDec::ProcessOutput pBuf null ptr");
    return kNullBuffer;
  }
  m_bOutputPending = false;
  out->SetFlags(out->GetFlags() | DATBUF_FLAG_UID_VALID);
  out->SetUID(m_nUidHigh, m_nUidLow);

  uint8_t* src = nullptr;
  int srcLen = 0;
  if (m_pHeld && m_pHeld->GetBuf(&src, &srcLen) == 0 && srcLen >= 1) {
    uint8_t* dst = nullptr;
    int dstLen = 0;
    if (out->GetBuf(&dst, &dstLen) == 0 && dst) {
      const int n = std::min(srcLen, out->GetMaxLen());
      memmove(dst, src, static_cast<size_t>(n));
      out->SetLen(n);
      const int samples = n / 2;
      if (samples > 0 && GetParserNotify()) {
        int64_t sum = 0;
        for (int i = 0; i < samples; ++i) {
          int16_t s;
          memcpy(&s, dst + 2 * i, sizeof s);
          sum += static_cast<int64_t>(s) * s;
        }
        const SysGenericType_t energy = static_cast<SysGenericType_t>(sum / 32767 / samples);
        SendNotifyUpstream(0, kNotifyEnergy, energy, 0);
      }
    }
  }

  if (m_bNewOutType && m_nRow >= 0) {
    CPCMStrmType* t = nullptr;
    if (RowPcmType(m_nRow, &t) == 0) {
      out->SetStrmType(t);
      t->Release();
      out->SetFlags(out->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
      m_bNewOutType = false;
    }
  }

  uint8_t* data = nullptr;
  int len = 0;
  out->GetBuf(&data, &len);
  const bool knownUser = m_nUidHigh != 0 || m_nUidLow != 0;
  if (!CPYXOEngineStat::GetInstance()->IsEnableNetStream()) {
    if (data && len > 0) memset(data, 0, static_cast<size_t>(len));
  } else if (data && len > 0 && knownUser && m_nRow >= 0 && HasAnyPcmDetail(CurrentInType())) {
    CPYXODataObserver* observer = CPYXODataObserver::GetDataObServerInstance();
    if (observer && observer->isenable(kSrcNetStream)) {
      const sAutoDecCodec& c = AUTODEC_CODECS[m_nRow];
      const CPYXODataObserver::audio_param fmt = {c.nSampleRate, c.nChannels, 16};
      observer->WriteDataWithUin(kSrcNetStream, data, len, &fmt, m_nUidHigh, m_nUidLow);
    }
  }
  if (knownUser) MeterLevel(data, data ? len : 0);
  return 0;
}

}  // namespace PX
