/*
 * Converts 16-bit PCM between the rates and channel counts of a fixed table. ProcessInput puts
 * each frame into the input buffer, down-mixing on the way if needed, and RunChain moves it
 * through the resampler and any up-mix into the output FIFO, from which ProcessOutput cuts frames
 * of the output type. StartParser must have allocated the buffers first. Input format changes
 * arrive with the frames; output changes wait under the lock until TakePendingFormat picks them
 * up.
 */
#include "nodes/pcm_conv.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/pcm_strm_type_list.h"

namespace PX {

namespace {

constexpr int kSizingRate = 48000;
constexpr int kSizingChannels = 2;
constexpr int kSizingDuration = 1000000;  // 100 ms: 19200 bytes
constexpr int kInputFrames = 2;           // input buffer of 200 ms
constexpr int kFifoFrames = 3;            // output FIFO of 300 ms

int SizingBytes() {
  CPCMStrmType* t = nullptr;
  int size = -1;
  if (CPCMStrmType::Create(&t, kSizingRate, kSizingChannels, 16, kSizingDuration) == 0)
    size = t->GetFrameSize();
  if (t) t->Release();
  return size;
}

bool IsConvRow(int rate, int channels) {
  for (const PCMConvType_t& row : CONV_TYPES) {
    if (row.nSampleRate == rate && row.nChannels == channels) return true;
  }
  return false;
}

int OfferRow(int index, CParStrmType** out) {
  // On 0 the caller owns one reference to the type; an index past the table answers
  // kParNoMoreEntries, which ends an enumeration.
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (index < 0 || index >= kConvTypesCount) return kParNoMoreEntries;
  const PCMConvType_t& row = CONV_TYPES[index];
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, row.nSampleRate, row.nChannels, 16, row.nDuration) != 0) {
    if (t) t->Release();
    return kFWErrOutOfMemory;
  }
  *out = t;
  return 0;
}

int CheckRow(CParStrmType* type) {
  // A null type is accepted.
  if (!type) return 0;
  if (type->GetCat() != CAT_AUDIO || type->GetType() != TYPE_PCM) return -1;
  const StrmTypeDetails_t* d = type->GetDetails();
  return d->nBitsPerSample == 16 && IsConvRow(d->nSampleRate, d->nChannels) ? 0 : -1;
}

bool Details(const CPCMStrmType* t, int* rate, int* channels) {
  if (!t || !t->IsPCM() || t->GetSampleRate() <= 0 || t->GetChannels() <= 0) return false;
  *rate = t->GetSampleRate();
  *channels = t->GetChannels();
  return true;
}

int BufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) return kFWErrInvalidArgument;
  const int size = SizingBytes();
  if (size < 0) return kFWErrOutOfMemory;
  req->nCount = 1;
  req->nSize = size;
  req->nReserved = 0;
  return 0;
}

}  // namespace

void CPCMConv::Bytes::Consume(int n) {
  if (n <= 0) return;
  if (n >= fill) {
    fill = 0;
    return;
  }
  // The rest moves to the front, so data always starts at offset 0 and appending goes to data +
  // fill; memmove because the ranges may overlap.
  memmove(data.get(), data.get() + n, static_cast<size_t>(fill - n));
  fill -= n;
}

CPCMConv::CPCMConv() : CXFormParserBase(kName) {}

CPCMConv::~CPCMConv() {
  FreeBuffers();
  ReleaseResampler();
  ReleaseMatrix();
}

int CPCMConv::GetInputType(int index, CParStrmType** out) { return OfferRow(index, out); }
int CPCMConv::GetOutputType(int index, CParStrmType** out) { return OfferRow(index, out); }
int CPCMConv::CheckInputType(CParStrmType* type) { return CheckRow(type); }
int CPCMConv::CheckOutputType(CParStrmType* type) { return CheckRow(type); }
int CPCMConv::GetInputBufReq(int pin, ParBufReq_t* req) { return BufReq(pin, req); }
int CPCMConv::GetOutputBufReq(int pin, ParBufReq_t* req) { return BufReq(pin, req); }

int CPCMConv::SetOutputStreamMode(int pin, int mode) {
  const int r = CXFormParserBase::SetOutputStreamMode(pin, mode);
  // ProcessOutput needs the mode: only pushed frames get the coded flag and a time stamp.
  m_nOutMode = mode;
  return r;
}

int CPCMConv::SetOutputFormat(int rate, int channels, int duration) {
  if ((channels != 1 && channels != 2) || duration < 1 || duration > kMaxDuration ||
      !IsConvRow(rate, channels))
    return kFWErrInvalidArgument;
  // Only stores the request. It takes effect with the next input frame whose TakePendingFormat
  // gets the lock, and a second call before that replaces the first.
  CSysAutoLock hold(&m_oLock);
  m_nPendingRate = rate;
  m_nPendingChannels = channels;
  m_nPendingDuration = duration;
  m_bPendingOut = true;
  return 0;
}

int CPCMConv::AppendToBuffer(const uint8_t* data, int len) {
  const int n = std::min(len, m_oInput.Room());
  if (n > 0 && data) {
    memcpy(m_oInput.data.get() + m_oInput.fill, data, static_cast<size_t>(n));
    m_oInput.fill += n;
  }
  return 0;
}

void CPCMConv::FreeBuffers() {
  for (Bytes* b : {&m_oScratch, &m_oInput, &m_oFifo}) {
    b->data.reset();
    b->size = 0;
    b->fill = 0;
  }
}

int CPCMConv::StartParser() {
  FreeBuffers();
  const int unit = SizingBytes();
  if (unit < 0) return kFWErrOutOfMemory;
  const struct {
    Bytes* b;
    int size;
  } sizes[] = {{&m_oScratch, unit}, {&m_oInput, kInputFrames * unit}, {&m_oFifo, kFifoFrames * unit}};
  for (const auto& s : sizes) {
    // A failure at any buffer frees the ones before it, so the node has all three or none.
    s.b->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(s.size)]);
    if (!s.b->data) {
      FreeBuffers();
      return kFWErrOutOfMemory;
    }
    s.b->size = s.size;
  }
  m_bPaddingPending = true;
  m_bDraining = false;
  m_bTypeChangePending = false;
  CPCMStrmType* out = nullptr;
  if (CPCMStrmType::Create(&out, CurrentOutType()) != 0) {
    if (out) out->Release();
    return kFWErrOutOfMemory;
  }
  m_pOutStrmType.Attach(out);
  int inRate = 0, inChannels = 0, outRate = 0, outChannels = 0;
  if (Details(CurrentInType(), &inRate, &inChannels) && Details(CurrentOutType(), &outRate, &outChannels))
    InitChMtxResampler(inRate, inChannels, outRate, outChannels);
  m_nOutTS = 0;
  return 0;
}

int CPCMConv::StopParser() {
  FreeBuffers();
  ReleaseResampler();
  ReleaseMatrix();
  return 0;
}

void CPCMConv::ReleaseMatrix() {
  if (m_oMatrix.mark == kPcmContextValid) chmtx_uninit(&m_oMatrix);
  m_bMatrixBefore = false;
  m_bMatrixAfter = false;
}

void CPCMConv::ReleaseResampler() {
  if (m_oResampler.mark == kPcmContextValid) resample_uninit(&m_oResampler);
  m_bResampling = false;
}

void CPCMConv::StartResampler(int inRate, int outRate) {
  if (resample_init(&m_oResampler, m_nResampleChannels, inRate, outRate, 16, 16) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] CPCMConv: no resampler for %d Hz -> %d Hz x %d\n", inRate, outRate,
             m_nResampleChannels);
  }
  m_bResampling = true;
}

void CPCMConv::RestartInput() {
  // Buffered input is in the old rate or channel count, so it is dropped rather than fed to the
  // new resampler.
  m_bPaddingPending = true;
  m_oInput.fill = 0;
}

// A down-mix before the resampler or an up-mix after it, so that the resampler always works on the
// smaller channel count.
void CPCMConv::SetMatrix(int inChannels, int outChannels) {
  // Stereo to mono mixes first and resamples one channel; mono to stereo resamples one channel and
  // mixes after; equal counts use no matrix.
  ReleaseMatrix();
  m_nResampleChannels = inChannels;
  if (inChannels == outChannels) return;
  chmtx_init(&m_oMatrix, inChannels, outChannels, 16, 16);
  if (inChannels > outChannels) {
    m_bMatrixBefore = true;
    m_nResampleChannels = outChannels;
  } else {
    m_bMatrixAfter = true;
  }
}

// After a change of the rates or of the resampler's channel count the input starts afresh behind
// new look-ahead, with a resampler for the new rates.
void CPCMConv::Retarget(bool changed, int inRate, int outRate) {
  if (!changed) return;
  RestartInput();
  ReleaseResampler();
  if (inRate != outRate) StartResampler(inRate, outRate);
}

int CPCMConv::InitChMtxResampler(int inRate, int inChannels, int outRate, int outChannels) {
  SetMatrix(inChannels, outChannels);
  Retarget(true, inRate, outRate);
  return 0;
}

int CPCMConv::CheckCurrentTypes(const char* who, int* inRate, int* inChannels, int* outRate,
                                int* outChannels) {
  if (!Details(CurrentInType(), inRate, inChannels)) {
    PYXO_LOG(PYXO_LOG_INFO, "[ERROR] CPCMConv::%s CurrentInType null ptr\n", who);
    return -1;
  }
  if (!Details(CurrentOutType(), outRate, outChannels)) {
    PYXO_LOG(PYXO_LOG_INFO, "[ERROR] CPCMConv::%s CurrentOutType null ptr\n", who);
    return -1;
  }
  return 0;
}

int CPCMConv::HandleInFormatChange(int rate, int channels) {
  int inRate = 0, inChannels = 0, outRate = 0, outChannels = 0;
  if (CheckCurrentTypes("HandleInFormatChange", &inRate, &inChannels, &outRate, &outChannels) != 0) return -1;
  if (!IsConvRow(rate, channels)) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR] CPCMConv::HandleInFormatChange unsupported input %d Hz x %d\n", rate,
             channels);
    return kFWErrNullPointer;
  }
  // Read before SetMatrix, which changes it. When a stereo input with mono output turns mono at
  // the same rate, the resampler handled one channel before and after, so it and the buffered
  // input are kept.
  const int oldChannels = m_nResampleChannels;
  if (channels != inChannels) SetMatrix(channels, outChannels);
  Retarget(rate != inRate || m_nResampleChannels != oldChannels, rate, outRate);
  CPCMStrmType* type = nullptr;
  if (CPCMStrmType::Create(&type, rate, channels, 16, CPCMStrmType::kDefaultDuration) != 0) {
    if (type) type->Release();
    return kFWErrOutOfMemory;
  }
  SetInputType(0, type);
  type->Release();
  return 0;
}

int CPCMConv::HandleOutFormatChange(int rate, int channels, int duration) {
  int inRate = 0, inChannels = 0, outRate = 0, outChannels = 0;
  if (CheckCurrentTypes("HandleOutFormatChange", &inRate, &inChannels, &outRate, &outChannels) != 0)
    return -1;
  const int oldChannels = m_nResampleChannels;
  if (channels != outChannels) SetMatrix(inChannels, channels);
  Retarget(rate != outRate || m_nResampleChannels != oldChannels, inRate, rate);
  // What waits in the FIFO is in the old format and cannot be cut as the new one.
  if (rate != outRate || channels != outChannels) m_oFifo.fill = 0;
  // Has ProcessOutput mark the next frame with the new type. A change of duration alone gets here
  // too: it keeps the FIFO and just cuts it into frames of another size.
  m_bTypeChangePending = true;
  CPCMStrmType* type = nullptr;
  if (CPCMStrmType::Create(&type, rate, channels, 16, duration) != 0) {
    if (type) type->Release();
    return kFWErrOutOfMemory;
  }
  m_pOutStrmType.Attach(type);
  SetOutputType(0, type);
  return 0;
}

void CPCMConv::AppendPadding() {
  // Silence as long as the resampler's look-ahead: at the start it fills the filter, at the end of
  // a stream it pushes the last real samples out. Without a resampler there is no delay to cover.
  if (!m_bResampling) return;
  const int n = std::min(resample_src_size(&m_oResampler, 0), m_oInput.Room());
  if (n <= 0) return;
  memset(m_oInput.data.get() + m_oInput.fill, 0, static_cast<size_t>(n));
  m_oInput.fill += n;
}

int CPCMConv::ResampleInto(uint8_t* dst, int room) {
  if (m_oInput.fill <= 0 || room <= 0) return 0;
  if (m_bResampling) {
    // The resampler may leave a tail it cannot use yet; remaining reports that tail, and only what
    // was used leaves the input buffer.
    int remaining = m_oInput.fill;
    const int got =
        resample_process(&m_oResampler, m_oInput.data.get(), m_oInput.fill, &remaining, dst, room);
    if (got < 0) return got;
    m_oInput.Consume(m_oInput.fill - remaining);
    return got;
  }
  // Copies whole frames only, so the channels stay aligned: with 1003 bytes and two channels, 1000
  // are moved and 3 wait.
  const int frameBytes = 2 * m_nResampleChannels;
  const int n = std::min(m_oInput.fill, room) / frameBytes * frameBytes;
  if (n > 0) memcpy(dst, m_oInput.data.get(), static_cast<size_t>(n));
  m_oInput.Consume(n);
  return n;
}

int CPCMConv::RunChain() {
  for (;;) {
    const int room = m_oFifo.Room();
    if (room <= 0) break;
    uint8_t* tail = m_oFifo.data.get() + m_oFifo.fill;
    int got = 0;
    if (!m_bMatrixAfter) {
      got = ResampleInto(tail, room);
    } else {
      // The matrix tells how much source fills the FIFO's room, and that is held to the size of
      // the scratch buffer, so the resampler is not asked for more than the up-mix can place.
      int m = chmtx_src_size(&m_oMatrix, room);
      if (m < 0) return -1;
      m = std::min(m, m_oScratch.size);
      got = ResampleInto(m_oScratch.data.get(), m);
      if (got > 0) got = chmtx_process(&m_oMatrix, m_oScratch.data.get(), tail, got);
    }
    if (got <= 0) break;
    m_oFifo.fill += got;
  }
  return 0;
}

void CPCMConv::TakePendingFormat() {
  // Never waits on the control thread: a busy lock leaves the change for the next frame.
  if (m_oLock.TryAcquire() != 0) return;
  // Copied under the lock and applied after its release, so the control thread is not held up by
  // the rebuild.
  const bool pending = m_bPendingOut;
  const int rate = m_nPendingRate, channels = m_nPendingChannels, duration = m_nPendingDuration;
  m_bPendingOut = false;
  m_oLock.Release();
  if (pending) HandleOutFormatChange(rate, channels, duration);
}

int64_t CPCMConv::FifoDuration() const {
  const CPCMStrmType* t = m_pOutStrmType.get();
  if (!t || t->GetBlockAlign() <= 0 || t->GetSampleRate() <= 0) return 0;
  // Dividing by the block size first counts whole frames: 19200 bytes of 48 kHz stereo are 4800
  // frames, a tenth of a second. Multiplying before dividing by the rate keeps the precision.
  return static_cast<int64_t>(m_oFifo.fill) / t->GetBlockAlign() * kStrmTimeUnitsPerSecond /
         t->GetSampleRate();
}

int CPCMConv::ProcessInput(int pin, CDatBuf* frame) {
  if (!frame) return kFWErrNullPointer;
  if (pin != 0) return kFWErrInvalidArgument;
  if (!m_oInput.data || !m_oFifo.data || !m_oScratch.data) return -1;  // not started
  if (frame->GetFlags() & DATBUF_FLAG_EOS) {
    // End of stream switches ProcessOutput to draining. With a resampler running, silence pushes
    // out its tail, then the input is emptied and the resampler reset, so the next stream starts
    // behind fresh padding.
    m_bDraining = true;
    if (m_bResampling) {
      AppendPadding();
      RunChain();
      m_oInput.fill = 0;
      m_bPaddingPending = true;
      resample_reset(&m_oResampler);
    }
    return 0;
  }
  CParStrmType* announced = frame->PeekStrmType();
  if ((frame->GetFlags() & DATBUF_FLAG_TYPE_CHANGED) && announced &&
      announced->GetDetails()->nSampleRate > 0 && announced->GetDetails()->nChannels > 0) {
    const StrmTypeDetails_t* d = announced->GetDetails();
    if (HandleInFormatChange(d->nSampleRate, d->nChannels) == kFWErrNullPointer) return kFWErrNullPointer;
  }
  // The order matters: a format change may replace the resampler and ask for new padding, so both
  // kinds of change come before the padding, and the padding before the frame's own samples.
  TakePendingFormat();
  if (m_bPaddingPending) {
    AppendPadding();
    m_bPaddingPending = false;
    m_nOutTS = 0;
  }
  uint8_t* data = nullptr;
  int len = 0;
  if (frame->GetBuf(&data, &len) != 0 || !data) return kFWErrNullPointer;
  m_nLastInTS = frame->GetTS0();
  // The FIFO still holds older audio, so its first byte is earlier than this frame: with 100 ms
  // waiting, a stamp of 5000000 gives 4000000. It must be taken before RunChain adds the new
  // samples.
  m_nOutTS = frame->GetTS0() - FifoDuration();
  if (!m_bMatrixBefore) {
    AppendToBuffer(data, len);
  } else {
    // The matrix writes straight into the input buffer, so the source is cut to what its output
    // has room for; the rest of the frame is dropped.
    int take = len;
    if (chmtx_dst_size(&m_oMatrix, take) > m_oInput.Room())
      take = chmtx_src_size(&m_oMatrix, m_oInput.Room());
    const int made = chmtx_process(&m_oMatrix, data, m_oInput.data.get() + m_oInput.fill, take);
    if (made > 0) m_oInput.fill += made;
  }
  RunChain();
  return 0;
}

int CPCMConv::FrameRoom(CDatBuf* frame, uint8_t** data) {
  int len = 0;
  if (frame->GetBuf(data, &len) != 0 || !*data || !m_pOutStrmType) return 0;
  // The length is the smaller of the type's frame size and the buffer's room, cut to whole blocks:
  // 1003 bytes at a block of 4 give 1000. 0 means nothing can be delivered.
  const int align = std::max(1, m_pOutStrmType->GetBlockAlign());
  const int want = std::min(m_pOutStrmType->GetFrameSize(), frame->GetMaxLen());
  return want / align * align;
}

int CPCMConv::ProcessOutput(int pin, CDatBuf* frame) {
  if (!frame) return kFWErrNullPointer;
  if (pin != 0) return kFWErrInvalidArgument;
  uint8_t* data = nullptr;
  const int want = FrameRoom(frame, &data);
  if (want <= 0 || !m_oFifo.data) return kParOutputNeedInput;
  const bool whole = m_oFifo.fill >= want;
  if (!whole && !m_bDraining) return kParOutputNeedInput;
  // A drain ends with an empty end-of-stream frame. With want = 19200, a rest of 12000 goes out
  // first as one padded frame, which leaves the FIFO empty for the next call to end here; a rest
  // of 8000 is under half and is discarded.
  if (!whole && m_oFifo.fill < want / 2) {
    m_bDraining = false;
    m_oFifo.fill = 0;
    frame->SetFlags(DATBUF_FLAG_EOS);
    frame->SetLen(0);
    return 0;
  }
  if (whole) {
    memcpy(data, m_oFifo.data.get(), static_cast<size_t>(want));
    m_oFifo.Consume(want);
  } else {
    // The tail of a drained stream: what is left, padded with silence.
    memcpy(data, m_oFifo.data.get(), static_cast<size_t>(m_oFifo.fill));
    memset(data + m_oFifo.fill, 0, static_cast<size_t>(want - m_oFifo.fill));
    m_oFifo.fill = 0;
  }
  if (m_nOutMode == STREAM_MODE_PUSH) {
    frame->SetFlags(DATBUF_FLAG_CODED);  // what pushed frames of this node have always carried
    frame->SetTS0(m_nOutTS);
  }
  frame->SetLen(want);
  if (whole) m_nOutTS += m_pOutStrmType->BytesToTime64(want);
  if (m_bTypeChangePending) {
    // The flag is joined to those already set, so the coded flag of a pushed frame survives.
    frame->SetFlags(frame->GetFlags() | DATBUF_FLAG_TYPE_CHANGED);
    frame->SetStrmType(m_pOutStrmType.get());
    m_bTypeChangePending = false;
  }
  // Pushed output is taken once per input frame unless more is announced: a second whole frame,
  // or the rest of a drain with its end-of-stream frame.
  return m_oFifo.fill >= want || m_bDraining ? kParOutputMore : 0;
}

}  // namespace PX
