/*
 * Test doubles that stand on either side of the nodes under test, and helpers that turn samples
 * into engine buffers and back. WavCapture moves the test's samples into a byte FIFO, signals the
 * capture event and lets FillBuffer drain the FIFO in whole requests. RecordingSink copies what is
 * pushed to it, so a test can wait for a number of frames and then inspect them. ToyFifo queues
 * pushed buffers and copies them out again when pulled. Each double guards its queue or records
 * with its own mutex, because pushes, pulls and the test's questions can come from different
 * threads.
 */
#include "nodes/support/device_test_nodes.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/device/audio_unit_generic.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "support/command_output.h"

namespace nodes_test {

namespace {

constexpr auto kGenerousWait = std::chrono::seconds(20);

// type must not be null. The category and type are checked first, so Compare is asked about PCM
// types only.
bool SameFormat(PX::CPCMStrmType* mine, PX::CParStrmType* type) {
  return type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_PCM && mine->Compare(type) == 0;
}

// Enumerates a list of one: index 0 yields the type, any other index the end-of-list code. The
// reference added here belongs to the caller, who has to release it. A non-null out that gets no
// type is left null.
int OfferOne(PX::CParStrmType* type, int index, PX::CParStrmType** out) {
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0 || !type) return PX::kParNoMoreEntries;
  type->AddRef();
  *out = type;
  return 0;
}

}  // namespace

std::string SoxWav(const std::string& name, int rate, int channels, const std::string& synth) {
  const std::string path = kyz_test::TempPath(name);
  // -n makes sox generate the signal instead of reading a file, and -D turns off dithering, which
  // would put noise on the 16-bit samples.
  const std::string cmd = "sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                          " -b 16 " + path + " synth " + synth + " 2>/dev/null";
  return kyz_test::RunCommand(cmd).exitCode == 0 ? path : std::string();
}

// ---- WavCapture ----

WavCapture::WavCapture() : CAudCapBase("WavCapture", 1) {}

// Called here and not left to the base destructor: once this body ends the FIFO and its mutex are
// destroyed, and virtual calls no longer reach the capture overrides of this class.
WavCapture::~WavCapture() { BeforeStopParser(); }

// All or nothing: when the remaining samples don't cover the request, nothing moves and m_nPos
// stays. Deliver(2, true, 640) takes 2 * 320 = 640 samples and adds 1280 bytes to the FIFO.
// Without frameBytes an output type must already be set, otherwise the size is 0 and the call
// returns false.
bool WavCapture::Deliver(int frames, bool signal, int frameBytes) {
  if (frameBytes <= 0) frameBytes = CurrentType() ? CurrentType()->GetFrameSize() : 0;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(frameBytes / 2);
  if (frameBytes <= 0 || m_nPos + samples > m_vSamples.size()) return false;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_vSamples.data() + m_nPos);
    m_dFifo.insert(m_dFifo.end(), bytes, bytes + samples * 2);
  }
  m_nPos += samples;
  // Signalled after the bytes are in and the lock is released, so a woken reader finds the data
  // and doesn't block on this call.
  if (signal) ActiveEvent();
  return true;
}

int WavCapture::FifoBytes() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<int>(m_dFifo.size());
}

// Takes over the capture rate and channel count of the registered shared unit. Without a unit it
// reports success and leaves the output format as it was; the ask is counted either way.
int WavCapture::IOSHandleFormatChange() {
  ++formatAsks;
  PX::AudioUnitGeneric* unit = PX::AudioUnitGeneric::SharedInstance();
  return unit ? SetOutputFormat(unit->GetCapSr(), unit->GetCapCh()) : 0;
}

int WavCapture::GetDevMicBoost(bool* on) {
  if (on) *on = false;
  return 0;
}

// The attempt is counted even when the test has set initResult to a failure code.
int WavCapture::InitCapture() {
  ++inits;
  return initResult;
}

int WavCapture::UninitCapture() {
  ++uninits;
  return 0;
}

int WavCapture::StartCapture() {
  ++starts;
  return 0;
}

int WavCapture::StopCapture() {
  ++stops;
  return 0;
}

// Serves a request in full or not at all. With 1600 bytes waiting and length 640 it returns 640,
// leaves 960 and reports a delay of 960 + extraDelay bytes. A short read returns 0, leaves the
// FIFO alone and doesn't write flags, delay or deviceTime.
int WavCapture::FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (length <= 0 || m_dFifo.size() < static_cast<size_t>(length)) {
    ++shortReads;
    return 0;
  }
  std::copy(m_dFifo.begin(), m_dFifo.begin() + length, data);
  m_dFifo.erase(m_dFifo.begin(), m_dFifo.begin() + length);
  *flags = 0;
  *delay = static_cast<int>(m_dFifo.size()) + extraDelay;
  deviceTime = 0;
  return length;
}

int WavCapture::GetDevCnt(int* count) {
  if (count) *count = 1;
  return 0;
}

int WavCapture::GetSelDev(int* index) {
  if (index) *index = 0;
  return 0;
}

// ---- RecordingSink ----

RecordingSink::RecordingSink(int rate, int channels)
    : CRndBase("recsink"), m_pType(PcmType(rate, channels)) {}

std::vector<Frame> RecordingSink::Frames() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vFrames;
}

size_t RecordingSink::Count() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vFrames.size();
}

// The condition is checked before the first wait, so frames that arrived earlier count. On a
// timeout the result is the condition's last value, false if fewer than n came.
bool RecordingSink::WaitCount(size_t n) {
  std::unique_lock<std::mutex> hold(m_mutex);
  return m_cv.wait_for(hold, kGenerousWait, [&] { return m_vFrames.size() >= n; });
}

// Bit 0x2 of the flags splits the frames: each one is counted either here or in EosCount. The two
// calls lock separately, so their sum matches Count only while nothing is being pushed.
size_t RecordingSink::DataCount() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return std::count_if(m_vFrames.begin(), m_vFrames.end(), [](const Frame& f) { return !(f.flags & 0x2); });
}

size_t RecordingSink::EosCount() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return std::count_if(m_vFrames.begin(), m_vFrames.end(),
                       [](const Frame& f) { return (f.flags & 0x2) != 0; });
}

std::vector<int16_t> RecordingSink::Samples() {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<int16_t> all;
  for (const Frame& f : m_vFrames) all.insert(all.end(), f.samples.begin(), f.samples.end());
  return all;
}

int RecordingSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OfferOne(m_pType.get(), index, out);
}

int RecordingSink::SetInputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // A null type is accepted as well. Nothing is stored, since the sink's own format never changes.
  return !type || SameFormat(m_pType.get(), type) ? 0 : -1;
}

// Copies the samples, flags and time stamps, so the record doesn't depend on the buffer
// afterwards. A buffer without a stream type leaves typeRate and typeChannels at 0.
int RecordingSink::ProcessInput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return -1;
  Frame f;
  f.samples = SamplesOf(buf);
  f.flags = buf->GetFlags();
  f.ts0 = buf->GetTS0();
  f.ts1 = buf->GetTS1();
  f.ts2 = buf->GetTS2();
  if (PX::CParStrmType* type = buf->PeekStrmType()) {
    f.typeRate = type->GetDetails()->nSampleRate;
    f.typeChannels = type->GetDetails()->nChannels;
  }
  // Taken only now, so that readers are held up for the push_back and not for the copying above.
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vFrames.push_back(std::move(f));
  m_cv.notify_all();
  return PX::kParInputHold;
}

int RecordingSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{1, m_pType->GetFrameSize(), 0};
  return 0;
}

// ---- ToyFifo ----

ToyFifo::ToyFifo(int rate, int channels, size_t prefillFrames)
    : CParserBase("fifo"), m_pType(PcmType(rate, channels)), m_nPrefill(prefillFrames) {}

size_t ToyFifo::Received() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_nReceived;
}

size_t ToyFifo::Count() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_dFrames.size();
}

int ToyFifo::GetInputCount(int* count) {
  *count = 1;
  return 0;
}

int ToyFifo::GetOutputCount(int* count) {
  *count = 1;
  return 0;
}

int ToyFifo::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OfferOne(m_pType.get(), index, out);
}

int ToyFifo::SetInputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || SameFormat(m_pType.get(), type) ? 0 : -1;
}

int ToyFifo::GetOutputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OfferOne(m_pType.get(), index, out);
}

int ToyFifo::SetOutputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || SameFormat(m_pType.get(), type) ? 0 : -1;
}

int ToyFifo::GetOutputStreamMode(int pin, int index, int* mode) {
  if (pin != 0 || !mode) return PX::kFWErrInvalidArgument;
  if (index != 0) return PX::kParNoMoreEntries;
  *mode = PX::STREAM_MODE_PULL;
  return 0;
}

int ToyFifo::SetOutputStreamMode(int pin, int mode) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // NONE is accepted besides PULL, although GetOutputStreamMode offers PULL alone.
  return mode == PX::STREAM_MODE_PULL || mode == PX::STREAM_MODE_NONE ? 0 : -1;
}

// Queues the buffer itself, not a copy of its bytes. The prefill is a latch: with a prefill of 3,
// two pushes still give the puller nothing, the third opens the FIFO, and later a single waiting
// frame is enough. With a prefill of 0 the first push opens it.
int ToyFifo::ProcessInput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return -1;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_dFrames.emplace_back(buf);
  ++m_nReceived;
  if (m_dFrames.size() >= m_nPrefill) m_bPrefilled = true;
  return PX::kParInputHold;
}

int ToyFifo::ProcessOutput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return -1;
  PX::CRefPtr<PX::CDatBuf> next;
  {
    // Held only to take the oldest frame out of the queue; next keeps that buffer alive while it
    // is copied without the lock.
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_dFrames.empty() || !m_bPrefilled) return PX::kParOutputNeedInput;
    next = m_dFrames.front();
    m_dFrames.pop_front();
  }
  uint8_t* src = nullptr;
  int len = 0;
  next->GetBuf(&src, &len);
  uint8_t* dst = nullptr;
  int room = 0;
  buf->GetBuf(&dst, &room);
  // A frame larger than the caller's buffer is cut to fit, and the rest is lost because the frame
  // has already left the queue.
  len = std::min(len, buf->GetMaxLen());
  if (len > 0) memcpy(dst, src, static_cast<size_t>(len));
  buf->SetLen(len);
  next->CopyPropertiesTo(buf);
  return PX::kParOutputLast;
}

int ToyFifo::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{1, 3840, 0};
  return 0;
}

// Both pins ask for the same fixed size, whatever the PCM format is.
int ToyFifo::GetOutputBufReq(int pin, PX::ParBufReq_t* req) { return GetInputBufReq(pin, req); }

// Drops the waiting frames only. The Received total carries on, and a prefill once reached stays
// reached.
int ToyFifo::StopParser() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_dFrames.clear();
  return 0;
}

// ---- Recorders ----

int EventRecorder::HandleEngineEvent(uint32_t event, uint32_t, uint32_t) {
  // Only the event code is kept; both parameters are dropped.
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vEvents.push_back(event);
  return 0;
}

std::vector<uint32_t> EventRecorder::Events() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vEvents;
}

int EventRecorder::Count(uint32_t event) {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<int>(std::count(m_vEvents.begin(), m_vEvents.end(), event));
}

// ---- Buffers ----

PX::CRefPtr<PX::CDatBuf> MakeBuffer(const std::vector<int16_t>& samples, int64_t ts0, uint32_t flags) {
  PX::CDatBuf* buf = nullptr;
  PX::CDatBuf::Create(&buf);
  PX::CRefPtr<PX::CDatBuf> held;
  // Attach takes over the reference that Create handed out, so no Release of buf follows.
  held.Attach(buf);
  const int bytes = static_cast<int>(samples.size() * 2);
  PX::CDatBlk* blk = nullptr;
  // The block has at least 2 bytes, so an empty sample vector still gives a buffer with a block,
  // of length 0.
  PX::CDatBlk::Create(&blk, std::max(bytes, 2));
  if (bytes > 0) memcpy(blk->GetData(), samples.data(), static_cast<size_t>(bytes));
  held->SetBlk(blk, 0, bytes);
  // Gives up the creator's reference; from here the block lives as long as the buffer holds it.
  blk->Release();
  held->SetTS0(ts0);
  held->SetFlags(flags);
  return held;
}

// Gives an empty vector for a null buffer, a failed GetBuf or less than one sample. An odd last
// byte is ignored: 5 bytes give 2 samples.
std::vector<int16_t> SamplesOf(PX::CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  std::vector<int16_t> out;
  if (!buf || buf->GetBuf(&data, &len) != 0 || !data || len < 2) return out;
  out.resize(static_cast<size_t>(len / 2));
  memcpy(out.data(), data, out.size() * 2);
  return out;
}

}  // namespace nodes_test
