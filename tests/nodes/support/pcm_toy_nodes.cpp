#include "nodes/support/pcm_toy_nodes.h"

#include <cstring>

#include "foundation/result/av_result_codes.h"

namespace nodes_test {

namespace {

constexpr int kBufferBytes = 19200;

int Offer(PX::CPCMStrmType* type, int index, PX::CParStrmType** out) {
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return PX::kParNoMoreEntries;
  type->AddRef();
  *out = type;
  return 0;
}

bool Same(PX::CPCMStrmType* mine, PX::CParStrmType* type) {
  return type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_PCM && mine->Compare(type) == 0;
}

}  // namespace

PX::CRefPtr<PX::CPCMStrmType> PcmType(int rate, int channels, int duration) {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, rate, channels, 16, duration);
  PX::CRefPtr<PX::CPCMStrmType> held;
  held.Attach(t);
  return held;
}

PcmPushSource::PcmPushSource(int rate, int channels)
    : CPushSrcParserBase("pcmsrc"), m_pType(PcmType(rate, channels)) {}

int PcmPushSource::Push(const std::vector<int16_t>& samples, uint32_t flags, PX::CParStrmType* type,
                        int64_t ts0) {
  PX::CDatBuf* buf = nullptr;
  if (GetOutputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return -1;
  }
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  const int bytes = static_cast<int>(samples.size() * 2);
  if (bytes > len) {
    buf->Release();
    return -1;
  }
  if (bytes > 0) memcpy(data, samples.data(), static_cast<size_t>(bytes));
  buf->SetLen(bytes);
  buf->SetFlags(flags);
  buf->SetTS0(ts0 >= 0 ? ts0 : m_nTime);
  buf->SetStrmType(type ? type : m_pType.get());
  m_nTime += kFrameDuration;
  const int r = NotifyBuffer(0, buf);
  buf->Release();
  return r;
}

int PcmPushSource::PushEos() { return Push({}, PX::DATBUF_FLAG_EOS); }

int PcmPushSource::GetOutputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return Offer(m_pType.get(), index, out);
}

int PcmPushSource::SetOutputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || Same(m_pType.get(), type) ? 0 : -1;
}

int PcmPushSource::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = {2, kBufferBytes, 0};
  return 0;
}

PcmSink::PcmSink(int rate, int channels) : CRndBase("pcmsink"), m_pType(PcmType(rate, channels)) {}

std::vector<int16_t> PcmSink::Samples() const {
  std::vector<int16_t> all;
  for (const ReceivedFrame& f : m_vFrames) all.insert(all.end(), f.samples.begin(), f.samples.end());
  return all;
}

int PcmSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return Offer(m_pType.get(), index, out);
}

int PcmSink::SetInputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || Same(m_pType.get(), type) ? 0 : -1;
}

int PcmSink::ProcessInput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrNullPointer;
  ReceivedFrame f;
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  if (data && len > 0)
    f.samples.assign(reinterpret_cast<int16_t*>(data), reinterpret_cast<int16_t*>(data) + len / 2);
  f.flags = buf->GetFlags();
  f.ts0 = buf->GetTS0();
  if (PX::CParStrmType* t = buf->PeekStrmType()) {
    f.rate = t->GetDetails()->nSampleRate;
    f.channels = t->GetDetails()->nChannels;
  }
  m_vFrames.push_back(std::move(f));
  return PX::kParInputHold;
}

int PcmSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = {2, kBufferBytes, 0};
  return 0;
}

}  // namespace nodes_test
