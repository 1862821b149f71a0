/*
 * Small stream nodes with predictable behaviour for graph tests: two sources that cut a sample
 * vector into frames, a gain, a two-way splitter, a sink that collects samples and a probe with
 * scripted answers. Types are agreed pin by pin first; after that the gain and the splitter keep
 * an input buffer pending in ProcessInput and write from it in ProcessOutput. Data is started
 * either from the top by PushFrame or from the bottom by PullFrame. The audio nodes work on 16-bit
 * PCM in frames of kFrameDuration.
 */
#include "engine/support/toy_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engineos/wave_file.h"
#include "foundation/result/av_result_codes.h"

namespace kyz_test {

namespace {

using PX::CDatBuf;
using PX::CParStrmType;
using PX::CPCMStrmType;

bool IsPcm16(CParStrmType* type) {
  if (!type || type->GetCat() != PX::CAT_AUDIO || type->GetType() != PX::TYPE_PCM) return false;
  return type->GetDetails()->nBitsPerSample == 16;
}

// Offers type at index 0 (a new reference for the caller), nothing past it.
int OfferType(CParStrmType* type, int index, CParStrmType** out) {
  // A missing output pointer is an error, while an index past the end or a type not yet known is
  // the normal end of the list, with a null result.
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0 || !type) return PX::kParNoMoreEntries;
  // The caller gets a reference of its own and must release it.
  type->AddRef();
  *out = type;
  return 0;
}

// A PCM type copied from type (or a fresh one).
PX::CRefPtr<CPCMStrmType> CopyOf(CParStrmType* type) {
  CPCMStrmType* t = nullptr;
  CPCMStrmType::Create(&t, type);
  PX::CRefPtr<CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// Keeps a copy of a 16-bit PCM type (forgets it for null); -1 for any other type.
int KeepPcm16(CParStrmType* type, PX::CRefPtr<CPCMStrmType>* keep) {
  // Null clears the pin, so forgetting the type counts as success.
  if (!type) {
    keep->Reset();
    return 0;
  }
  // A refused type leaves the copy kept earlier in place.
  if (!IsPcm16(type)) return -1;
  *keep = CopyOf(type);
  return 0;
}

// Asks for one buffer that holds exactly one frame, or 1024 bytes while no type is known.
int FrameReq(CPCMStrmType* type, PX::ParBufReq_t* req) {
  if (!req) return PX::kFWErrInvalidArgument;
  req->nCount = 1;
  req->nSize = type ? type->GetFrameSize() : 1024;
  req->nReserved = 0;
  return 0;
}

// Copies the next frame of samples into buf; false at the end (or when buf has no room).
bool FillFrame(const std::vector<int16_t>& samples, size_t& pos, bool loop, CPCMStrmType* type,
               CDatBuf* buf) {
  if (!type || samples.empty()) return false;
  // Counts 16-bit values across all channels, so a 640-byte frame is 320 of them.
  const size_t frameSamples = static_cast<size_t>(type->GetFrameSize()) / 2;
  // Only whole frames are delivered. With 1000 values and frames of 320, three frames go out, and
  // the last 40 values are left when the source ends or loops back to the start.
  if (pos + frameSamples > samples.size()) {
    if (!loop) return false;
    pos = 0;
  }
  uint8_t* data = nullptr;
  int len = 0;
  // The frame has to fit whole. The position moves on only after the copy, so a buffer that is too
  // small doesn't use up a frame.
  if (buf->GetBuf(&data, &len) != 0 || len < type->GetFrameSize()) return false;
  memcpy(data, samples.data() + pos, frameSamples * 2);
  // The buffer may be larger than the frame, so its length is set to what was written.
  buf->SetLen(type->GetFrameSize());
  pos += frameSamples;
  return true;
}

}  // namespace

// The fixed 16 bits suit the int16_t vectors that the nodes work on.
PX::CRefPtr<CPCMStrmType> PcmType(int rate, int channels) {
  CPCMStrmType* t = nullptr;
  CPCMStrmType::Create(&t, rate, channels, 16, kFrameDuration);
  PX::CRefPtr<CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// ToyWavSource

bool ToyWavSource::Open(const std::string& path) {
  PX::CWaveFile wav;
  if (wav.OpenRead(path.c_str()) != 0) return false;
  PX::WaveFileFormat_t format{};
  wav.GetFormat(&format);
  // The data length is in bytes and the vector counts 16-bit values, hence the half here and the
  // doubling in the Read call.
  std::vector<int16_t> samples(static_cast<size_t>(wav.GetDataLength()) / 2);
  const int n = wav.Read(samples.data(), static_cast<int>(samples.size() * 2));
  if (n < 0) return false;
  // A short read trims the vector, so no zero padding is played as sound. Samples set earlier are
  // replaced only once the read has worked.
  samples.resize(static_cast<size_t>(n) / 2);
  SetSamples(std::move(samples), format.nSampleRate, format.nChannels);
  return true;
}

// Starts the source over: position and time stamp return to zero and the offered type is rebuilt
// for the new format.
void ToyWavSource::SetSamples(std::vector<int16_t> samples, int rate, int channels) {
  m_vSamples = std::move(samples);
  m_nPos = 0;
  m_nTime = 0;
  m_pType = PcmType(rate, channels);
}

// Sends one frame downstream. Returns 0 when it was delivered, 1 when the samples are used up or
// the buffer can't take a frame, and a negative code on failure.
int ToyWavSource::PushFrame() {
  CDatBuf* buf = nullptr;
  if (GetOutputBuffer(0, &buf) != 0) {
    // A failed call may still have set the pointer, so the reference is given back here too.
    if (buf) buf->Release();
    return -1;
  }
  if (!FillFrame(m_vSamples, m_nPos, m_bLoop, m_pType.get(), buf)) {
    buf->Release();
    return 1;
  }
  buf->SetTS0(m_nTime);
  buf->SetStrmType(m_pType.get());
  // Time moves on before the delivery, so a frame refused downstream still takes its place on the
  // time line.
  m_nTime += kFrameDuration;
  const int r = NotifyBuffer(0, buf);
  // Drops the reference from GetOutputBuffer.
  buf->Release();
  // Positive answers from downstream become 0, so that 1 keeps its meaning of no frame filled.
  return r < 0 ? r : 0;
}

int ToyWavSource::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OfferType(m_pType.get(), index, out);
}

int ToyWavSource::SetOutputType(int pin, CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // Null, which undoes the type, is accepted in any state. Another type must compare equal to the
  // source's own, so before SetSamples has run only null passes.
  return !type || (m_pType && m_pType->Compare(type) == 0) ? 0 : -1;
}

int ToyWavSource::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return FrameReq(m_pType.get(), req);
}

// ToyPullSource

void ToyPullSource::SetSamples(std::vector<int16_t> samples, int rate, int channels) {
  m_vSamples = std::move(samples);
  m_nPos = 0;
  m_pType = PcmType(rate, channels);
}

int ToyPullSource::GetInputCount(int* count) {
  *count = 0;
  return 0;
}

int ToyPullSource::GetOutputCount(int* count) {
  *count = 1;
  return 0;
}

int ToyPullSource::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OfferType(m_pType.get(), index, out);
}

int ToyPullSource::SetOutputType(int pin, CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || (m_pType && m_pType->Compare(type) == 0) ? 0 : -1;
}

int ToyPullSource::GetOutputStreamMode(int, int index, int* mode) {
  // Pull is the one mode on offer; the list ends after index 0.
  if (index != 0) return PX::kParNoMoreEntries;
  *mode = PX::STREAM_MODE_PULL;
  return 0;
}

int ToyPullSource::SetOutputStreamMode(int, int mode) {
  // The none mode is accepted too, although it is never offered, so that a mode can be taken back.
  return mode == PX::STREAM_MODE_PULL || mode == PX::STREAM_MODE_NONE ? 0 : -1;
}

int ToyPullSource::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // The end of the samples and a buffer that is too small both give -1 here, where PushFrame
  // answers 1.
  if (!FillFrame(m_vSamples, m_nPos, m_bLoop, m_pType.get(), buf)) return -1;
  buf->SetStrmType(m_pType.get());
  return 0;
}

int ToyPullSource::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return FrameReq(m_pType.get(), req);
}

// ToyGain

int ToyGain::GetInputType(int index, CParStrmType** out) {
  // The gain doesn't change the format, so each side offers the type already set on the other.
  // Before that has happened there is nothing to offer.
  CPCMStrmType* current = CurrentOutType();
  return OfferType(current && current->IsPCM() ? current : nullptr, index, out);
}

int ToyGain::CheckInputType(CParStrmType* type) { return IsPcm16(type) ? 0 : -1; }

int ToyGain::GetOutputType(int index, CParStrmType** out) {
  CPCMStrmType* current = CurrentInType();
  return OfferType(current && current->IsPCM() ? current : nullptr, index, out);
}

int ToyGain::CheckOutputType(CParStrmType* type) { return IsPcm16(type) ? 0 : -1; }

int ToyGain::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrInvalidArgument;
  // The samples are not copied here; ProcessOutput reads them from this buffer. There is room for
  // one, so another input before the output takes its place.
  m_pPending = buf;
  return PX::kParInputPush;
}

int ToyGain::ProcessOutput(int pin, CDatBuf* out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (!m_pPending) return PX::kParOutputNeedInput;
  uint8_t* in = nullptr;
  int inLen = 0;
  uint8_t* dst = nullptr;
  int dstLen = 0;
  if (m_pPending->GetBuf(&in, &inLen) != 0 || out->GetBuf(&dst, &dstLen) != 0) {
    // The input is dropped on failure as well, so the next call asks for a new buffer and doesn't
    // retry this one.
    m_pPending.Reset();
    return -1;
  }
  // Limits the work to the shorter buffer and turns bytes into 16-bit samples.
  const int n = std::min(inLen, dstLen) / 2;
  const int16_t* src = reinterpret_cast<const int16_t*>(in);
  int16_t* to = reinterpret_cast<int16_t*>(dst);
  for (int i = 0; i < n; ++i) {
    const float v = std::round(static_cast<float>(src[i]) * m_fGain);
    // Clamped before the cast, because converting a float outside the int16_t range is undefined.
    // A sample of 20000 at gain 2 gives 40000 and is written as 32767.
    to[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
  }
  m_pPending->CopyPropertiesTo(out);
  // Set after the properties are copied, so the length matches the samples written here.
  out->SetLen(n * 2);
  m_pPending.Reset();
  return 0;
}

int ToyGain::StopParser() {
  // An input that was never turned into output must not stay held after the stop, nor come out
  // after a restart.
  m_pPending.Reset();
  return 0;
}

// ToySplitter

int ToySplitter::GetInputCount(int* count) {
  *count = 1;
  return 0;
}

int ToySplitter::GetOutputCount(int* count) {
  *count = 2;
  return 0;
}

int ToySplitter::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // The null type makes the list empty: the splitter has no preference and leaves the proposal to
  // the upstream side.
  return OfferType(nullptr, index, out);
}

int ToySplitter::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return KeepPcm16(type, &m_pType);
}

int ToySplitter::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin > 1) return PX::kFWErrInvalidArgument;
  // Both outputs offer the kept input type, so they have nothing to offer until the input is set.
  return OfferType(m_pType.get(), index, out);
}

int ToySplitter::SetOutputType(int pin, CParStrmType* type) {
  if (pin < 0 || pin > 1) return PX::kFWErrInvalidArgument;
  return !type || (m_pType && m_pType->Compare(type) == 0) ? 0 : -1;
}

int ToySplitter::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrInvalidArgument;
  m_pPending = buf;
  // A new input starts the count of deliveries afresh, even if the previous one reached only one
  // output.
  m_nDelivered = 0;
  return PX::kParInputPush;
}

int ToySplitter::ProcessOutput(int pin, CDatBuf* out) {
  if (pin < 0 || pin > 1) return PX::kFWErrInvalidArgument;
  if (!m_pPending) return PX::kParOutputNeedInput;
  uint8_t* in = nullptr;
  int inLen = 0;
  uint8_t* dst = nullptr;
  int dstLen = 0;
  // Unlike in the gain, the pending input stays on failure, so the call can be repeated.
  if (m_pPending->GetBuf(&in, &inLen) != 0 || out->GetBuf(&dst, &dstLen) != 0) return -1;
  const int n = std::min(inLen, dstLen);
  memcpy(dst, in, static_cast<size_t>(n));
  m_pPending->CopyPropertiesTo(out);
  out->SetLen(n);
  // Counts successful calls, not pins. The buffer is let go after the second, normally one for
  // each output, and a third call answers that input is needed.
  if (++m_nDelivered == 2) m_pPending.Reset();
  return 0;
}

int ToySplitter::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return FrameReq(m_pType.get(), req);
}

int ToySplitter::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin < 0 || pin > 1) return PX::kFWErrInvalidArgument;
  return FrameReq(m_pType.get(), req);
}

int ToySplitter::StopParser() {
  m_pPending.Reset();
  return 0;
}

// ToySink

ToySink::ToySink(const char* name, int mode, size_t reserveSamples) : CRndBase(name), m_nMode(mode) {
  // While the total stays within the reserve, ProcessInput appends without allocating.
  m_vSamples.reserve(reserveSamples);
}

int ToySink::PullFrame() {
  CDatBuf* buf = nullptr;
  if (GetInputBuffer(0, &buf) != 0) {
    if (buf) buf->Release();
    return -1;
  }
  // The result goes to the caller unchanged; the buffer is released either way.
  const int r = PullInput(0, buf, true);
  buf->Release();
  return r;
}

int ToySink::GetParserFlags() { return PX::PARSER_FLAG_RENDER | (m_bClock ? PX::PARSER_FLAG_CLOCK : 0); }

int ToySink::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // Offers no type of its own and takes any 16-bit PCM in SetInputType.
  return OfferType(nullptr, index, out);
}

int ToySink::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return KeepPcm16(type, &m_pType);
}

int ToySink::GetInputStreamMode(int, int index, int* mode) {
  if (index != 0) return PX::kParNoMoreEntries;
  *mode = m_nMode;
  return 0;
}

int ToySink::SetInputStreamMode(int, int mode) {
  // The mode is fixed at construction, so only that one or none is accepted.
  return mode == m_nMode || mode == PX::STREAM_MODE_NONE ? 0 : -1;
}

int ToySink::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrInvalidArgument;
  uint8_t* data = nullptr;
  int len = 0;
  if (buf->GetBuf(&data, &len) != 0) return -1;
  const int16_t* samples = reinterpret_cast<const int16_t*>(data);
  // Appends a copy, so the buffer is not needed after the call. The length is in bytes and halved
  // to samples.
  m_vSamples.insert(m_vSamples.end(), samples, samples + len / 2);
  ++m_nFrames;
  return PX::kParInputHold;
}

int ToySink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return FrameReq(m_pType.get(), req);
}

int ToySink::GetClockTime(int64_t* time, uint64_t*) {
  // Without the clock role the call fails, in line with the flag reported by GetParserFlags.
  if (!m_bClock || !time) return -1;
  *time = static_cast<int64_t>(m_nFrames) * kFrameDuration;
  return 0;
}

// ToyPullChain

ToyPullChain::ToyPullChain(float gain1, float gain2, size_t reserveSamples)
    : g1("g1", gain1), g2("g2", gain2), sink("sink", PX::STREAM_MODE_PULL, reserveSamples) {}

int ToyPullChain::Build() {
  topo.Init();
  PX::CTopoNode* s = topo.AddParser(&src);
  PX::CTopoNode* a = topo.AddParser(&g1);
  PX::CTopoNode* b = topo.AddParser(&g2);
  PX::CTopoNode* r = topo.AddParser(&sink);
  // Linked from the source down, because each gain learns its output type from its input and the
  // sink offers none. The first failure skips the remaining links and the start, and its code is
  // returned.
  int result = topo.Link(s, a, nullptr, 0);
  if (result == 0) result = topo.Link(a, b, nullptr, 0);
  if (result == 0) result = topo.Link(b, r, nullptr, 0);
  return result != 0 ? result : topo.Start();
}

// ToyProbe

ToyProbe::ToyProbe(const char* name, int inputs, int outputs, std::vector<std::string>* journal)
    : CParserBase(name), m_nInputs(inputs), m_nOutputs(outputs), m_pJournal(journal) {
  // The type exists from construction on, which is why the type setters below use it without a
  // null check.
  m_pType = PcmType(16000, 1);
}

int ToyProbe::Step(const std::string& step) {
  // Recorded before the result is decided, so a step scripted to fail shows up in the journal too,
  // for example as "Start:p1" for a step Start on a probe named p1.
  if (m_pJournal) m_pJournal->push_back(step + ":" + GetParserName());
  return step == m_strFailStep ? m_nFailCode : 0;
}

int ToyProbe::Offer(const std::vector<int>& modes, int index, int* mode) {
  if (!mode) return PX::kFWErrNullPointer;
  if (index < 0 || index >= static_cast<int>(modes.size())) return PX::kParNoMoreEntries;
  *mode = modes[static_cast<size_t>(index)];
  return 0;
}

bool ToyProbe::Accepts(const std::vector<int>& modes, int mode) {
  // The none mode passes whatever the list holds, so a mode can be reset even on a probe with an
  // empty list.
  return mode == PX::STREAM_MODE_NONE || std::find(modes.begin(), modes.end(), mode) != modes.end();
}

int ToyProbe::GetInputCount(int* count) {
  *count = m_nInputs;
  return 0;
}

int ToyProbe::GetOutputCount(int* count) {
  *count = m_nOutputs;
  return 0;
}

int ToyProbe::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin >= m_nInputs) return PX::kFWErrInvalidArgument;
  return OfferType(m_pType.get(), index, out);
}

int ToyProbe::SetInputType(int pin, CParStrmType* type) {
  if (pin < 0 || pin >= m_nInputs) return PX::kFWErrInvalidArgument;
  return !type || m_pType->Compare(type) == 0 ? 0 : -1;
}

int ToyProbe::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin >= m_nOutputs) return PX::kFWErrInvalidArgument;
  return OfferType(m_pType.get(), index, out);
}

int ToyProbe::SetOutputType(int pin, CParStrmType* type) {
  if (pin < 0 || pin >= m_nOutputs) return PX::kFWErrInvalidArgument;
  return !type || m_pType->Compare(type) == 0 ? 0 : -1;
}

int ToyProbe::GetInputStreamMode(int, int index, int* mode) { return Offer(m_vInputModes, index, mode); }

int ToyProbe::SetInputStreamMode(int, int mode) { return Accepts(m_vInputModes, mode) ? 0 : -1; }

int ToyProbe::GetOutputStreamMode(int, int index, int* mode) { return Offer(m_vOutputModes, index, mode); }

int ToyProbe::SetOutputStreamMode(int, int mode) { return Accepts(m_vOutputModes, mode) ? 0 : -1; }

int ToyProbe::ProcessInput(int, CDatBuf*) {
  ++m_nReceived;
  if (m_pJournal) m_pJournal->push_back(std::string("Input:") + GetParserName());
  return m_nInputAnswer;
}

int ToyProbe::ProcessOutput(int, CDatBuf* buf) {
  // Each call uses the next answer and the last one repeats: with two answers, the third call gets
  // the second again. The list must hold at least one entry, as the index is taken from size() -
  // 1.
  const int answer = m_vOutputAnswers[std::min(m_nAnswerIndex, m_vOutputAnswers.size() - 1)];
  ++m_nAnswerIndex;
  // Only a real output is numbered. The keys run from 1 with no gaps for failures or requests for
  // input, so a receiver can tell the order of the buffers.
  if (answer >= 0 && answer != PX::kParOutputNeedInput) {
    ++m_nProduced;
    buf->SetKey(static_cast<uint32_t>(m_nProduced));
  }
  return answer;
}

int ToyProbe::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin < 0 || pin >= m_nInputs || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{m_nReqCount, m_nReqSize, 0};
  return 0;
}

int ToyProbe::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin < 0 || pin >= m_nOutputs || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{m_nReqCount, m_nReqSize, 0};
  return 0;
}

int ToyProbe::HandleDownstreamNotify(int pin, int event, PX::SysGenericType_t a, PX::SysGenericType_t b) {
  m_vNotices.push_back("down:" + std::to_string(event));
  // The notice is only recorded on the way; the base class still handles it and decides the
  // result.
  return CParserBase::HandleDownstreamNotify(pin, event, a, b);
}

int ToyProbe::HandleUpstreamNotify(int pin, int event, PX::SysGenericType_t a, PX::SysGenericType_t b) {
  m_vNotices.push_back("up:" + std::to_string(event));
  return CParserBase::HandleUpstreamNotify(pin, event, a, b);
}

int ToyProbe::HandleProperty(PX::CPropertyParam* param) {
  // Properties end here: they are noted and answered with 0, not passed on to the base class.
  m_vNotices.push_back("property:" + std::to_string(param->nId));
  return 0;
}

}  // namespace kyz_test
