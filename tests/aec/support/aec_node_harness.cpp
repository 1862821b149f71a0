/*
 * Runs the echo-canceller graph on the test's own thread: two pushers cut sample vectors into
 * time-stamped 20 ms buffers, the topology carries them through the nodes, and the sink copies out
 * whatever arrives. Build adds, links and starts the nodes; after it, Step pushes far end, then
 * near end. A new format travels as a flag and an attached type on the first untyped buffer pushed
 * after the change. The one shared audio unit is handed out through a factory that gives null
 * outside Install and Uninstall.
 */
#include "aec/support/aec_node_harness.h"

#include <algorithm>
#include <cstring>

#include "foundation/result/av_result_codes.h"
#include "support/command_output.h"
#include "support/sox_wav.h"

namespace aec_test {

namespace {

// Counted in units of 100 ns, as are TS0 and TS1, while TS2 counts in milliseconds.
constexpr int kFrameDuration = 200000;  // 20 ms

FakeAudioUnit* g_unit = nullptr;

PX::AudioUnitGeneric* UnitFactory() { return g_unit; }

bool IsPcm16(PX::CParStrmType* type) {
  return type && type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_PCM &&
         type->GetDetails()->nBitsPerSample == 16;
}

}  // namespace

PX::CRefPtr<PX::CPCMStrmType> PcmType(int rate, int channels) {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, rate, channels, 16, kFrameDuration);
  PX::CRefPtr<PX::CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// The block takes the larger of the two sizes but the length covers only the samples: 320 samples
// with capacityBytes 4000 give a 4000-byte block and a length of 640.
PX::CRefPtr<PX::CDatBuf> MakeBuf(const std::vector<int16_t>& samples, uint32_t flags, PX::CParStrmType* type,
                                 int capacityBytes) {
  const int bytes = static_cast<int>(samples.size() * 2);
  PX::CRefPtr<PX::CDatBuf> buf = EmptyBuf(std::max(bytes, capacityBytes));
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  if (bytes > 0) std::memcpy(data, samples.data(), static_cast<size_t>(bytes));
  buf->SetLen(bytes);
  buf->SetFlags(flags);
  buf->SetStrmType(type);
  return buf;
}

PX::CRefPtr<PX::CDatBuf> EmptyBuf(int capacityBytes) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  // At least one sample of room, so a request for 0 bytes still gives a real block.
  PX::CDatBlk::Create(&blk, std::max(capacityBytes, 2));
  b->SetBlk(blk, 0, 0);
  blk->Release();
  PX::CRefPtr<PX::CDatBuf> held;
  held.Attach(b);
  return held;
}

// Only whole samples count: a length of 641 bytes gives 320 samples, and the odd byte is dropped.
std::vector<int16_t> SamplesOf(PX::CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  std::vector<int16_t> s(data && len > 0 ? static_cast<size_t>(len) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), data, s.size() * 2);
  return s;
}

FakeAudioUnit& FakeAudioUnit::Get() {
  // Allocated once and never freed, so a pointer that a node keeps stays valid until the process
  // ends.
  static FakeAudioUnit* unit = new FakeAudioUnit();
  return *unit;
}

// Resets scene and states first, because the one instance carries over what an earlier test set.
// The pointer is in place before the factory is registered, so the factory cannot answer null in
// between.
void FakeAudioUnit::Install() {
  FakeAudioUnit& u = Get();
  u.scene = 0;
  u.highQuality = true;
  u.idle = false;
  g_unit = &u;
  PX::AudioUnitGeneric::RegisterSharedInstance(&UnitFactory);
}

void FakeAudioUnit::Uninstall() {
  PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
  g_unit = nullptr;
}

// FramePusher

FramePusher::FramePusher(const char* name, int rate, int channels) : CPushSrcParserBase(name) {
  m_pType = PcmType(rate, channels);
}

// The frame is counted in 16-bit values over all channels. With frames of 320, 1000 samples and
// position 320, 680 values remain, which is 2 whole frames; a shorter tail does not count.
size_t FramePusher::FramesLeft() const {
  const size_t frame = static_cast<size_t>(m_pType->GetFrameSize() / 2);
  return m_nPos + frame <= m_vSamples.size() ? (m_vSamples.size() - m_nPos) / frame : 0;
}

int FramePusher::StartParser() {
  m_bAnnounce = true;
  return 0;
}

void FramePusher::ChangeFormat(int rate, int channels) {
  m_pType = PcmType(rate, channels);
  m_bAnnounce = true;
}

int FramePusher::PushFrame() {
  const size_t frame = static_cast<size_t>(m_pType->GetFrameSize() / 2);
  if (m_nPos + frame > m_vSamples.size()) return 1;
  const int r = PushBytes(m_vSamples.data() + m_nPos, static_cast<int>(frame * 2));
  // The position moves on even when the graph refused the frame, so a refused frame is skipped
  // rather than sent again.
  m_nPos += frame;
  return r;
}

// Gives -100 when no buffer is to be had and -101 when the length is negative or too large. Both
// leave the clocks and the pending announcement untouched, so the next push goes out as if this
// one had not been tried.
int FramePusher::PushBytes(const void* data, int len, uint32_t flags, PX::CParStrmType* type,
                           int64_t captureMs) {
  PX::CDatBuf* buf = nullptr;
  if (GetOutputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return -100;
  }
  uint8_t* dst = nullptr;
  int room = 0;
  buf->GetBuf(&dst, &room);
  if (len > buf->GetMaxLen() || len < 0) {
    buf->Release();
    return -101;
  }
  if (len > 0) std::memcpy(dst, data, static_cast<size_t>(len));
  buf->SetLen(len);
  // A type given by the caller takes precedence and leaves the announcement pending for the next
  // push without one.
  if (m_bAnnounce && !type) {
    flags |= PX::DATBUF_FLAG_TYPE_CHANGED;
    type = m_pType.get();
    m_bAnnounce = false;
  }
  buf->SetFlags(flags);
  buf->SetStrmType(type);
  buf->SetTS0(m_nTS);
  buf->SetTS1(m_nTS + kFrameDuration);
  buf->SetTS2(captureMs >= 0 ? captureMs : m_nCaptureMs);
  m_nTS += kFrameDuration;
  // The counter advances even when captureMs was given, so an override affects one buffer and the
  // following ones keep their own sequence.
  m_nCaptureMs += 20;
  const int r = NotifyBuffer(0, buf);
  buf->Release();
  return r;
}

int FramePusher::GetOutputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return PX::kParNoMoreEntries;
  // The caller gets a reference of its own and must release it.
  m_pType->AddRef();
  *out = m_pType.get();
  return 0;
}

int FramePusher::SetOutputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return !type || m_pType->Compare(type) == 0 ? 0 : -1;
}

int FramePusher::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  req->nCount = 1;
  req->nSize = kMaxBufferBytes;
  req->nReserved = 0;
  return 0;
}

// FrameSink

std::vector<int16_t> FrameSink::Samples(size_t skip) const {
  std::vector<int16_t> all;
  for (size_t i = skip; i < m_vFrames.size(); ++i) {
    all.insert(all.end(), m_vFrames[i].samples.begin(), m_vFrames[i].samples.end());
  }
  return all;
}

// Proposes no type at any index, so the format comes from the other side of the link through
// SetInputType.
int FrameSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (out) *out = nullptr;
  (void)index;
  return PX::kParNoMoreEntries;
}

int FrameSink::SetInputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (!type) {
    m_pType.Reset();
    return 0;
  }
  if (!IsPcm16(type)) return -1;
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, type);
  m_pType.Attach(t);
  return 0;
}

// Copies the samples, so a kept frame does not depend on the buffer's lifetime. Empty buffers are
// recorded too, and rate and channels come from the buffer's own type, which shows the test which
// buffers carried one.
int FrameSink::ProcessInput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrInvalidArgument;
  Frame f;
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  if (data && len > 0) {
    f.samples.resize(static_cast<size_t>(len) / 2);
    std::memcpy(f.samples.data(), data, f.samples.size() * 2);
  }
  f.flags = buf->GetFlags();
  if (PX::CParStrmType* t = buf->PeekStrmType()) {
    f.rate = t->GetDetails()->nSampleRate;
    f.channels = t->GetDetails()->nChannels;
  }
  f.echoState = buf->GetEchoState();
  f.ts0 = buf->GetTS0();
  m_vFrames.push_back(std::move(f));
  return 0;
}

int FrameSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  req->nCount = 1;
  req->nSize = 3840;
  req->nReserved = 0;
  return 0;
}

// AecGraph

AecGraph::AecGraph(int nearRate, int nearChannels, int farRate, int farChannels, bool withAiNS)
    : nearSrc("near", nearRate, nearChannels), farSrc("far", farRate, farChannels) {
  if (withAiNS) ains = std::make_unique<PX::CAiNS>();
}

// Uninit runs here, while all the parsers are still alive, since members are destroyed only after
// this body.
AecGraph::~AecGraph() {
  if (started) topo.Stop();
  topo.Uninit();
}

// Each step runs only while r is 0, so the first failing code is the one returned; -1 means a node
// could not be added. A failed start leaves started false, and the destructor then skips Stop.
int AecGraph::Build(PX::CParStrmType* outType) {
  topo.Init();
  PX::CTopoNode* n = topo.AddParser(&nearSrc);
  PX::CTopoNode* f = topo.AddParser(&farSrc);
  PX::CTopoNode* a = topo.AddParser(&aec);
  PX::CTopoNode* s = topo.AddParser(&sink);
  PX::CTopoNode* i = ains ? topo.AddParser(ains.get()) : nullptr;
  if (!n || !f || !a || !s || (ains && !i)) return -1;
  int r = topo.Link(n, 0, a, 0, nullptr, 0);
  if (r == 0) r = topo.Link(f, 0, a, 1, nullptr, 0);
  if (r == 0) r = topo.Link(a, 0, i ? i : s, 0, outType, 0);
  if (r == 0 && i) r = topo.Link(i, 0, s, 0, nullptr, 0);
  if (r == 0) r = topo.Start();
  started = r == 0;
  return r;
}

int AecGraph::Step() {
  // The far frame goes first so the canceller has its reference before the matching near frame.
  // Its answer is ignored, so the near end can run on after the far samples end.
  farSrc.PushFrame();
  return nearSrc.PushFrame();
}

std::vector<int16_t> ThroughWav(const std::vector<int16_t>& samples, int fromRate, int toRate, int toChannels,
                                const std::string& name) {
  const std::string in = kyz_test::TempPath(name + "_in.wav");
  const std::string out = kyz_test::TempPath(name + "_out.wav");
  std::vector<int16_t> result;
  if (kyz_test::MakeWav(in, samples, fromRate, 1)) {
    const std::string cmd = "sox '" + in + "' -r " + std::to_string(toRate) + " -c " +
                            std::to_string(toChannels) + " '" + out + "' 2>&1";
    if (kyz_test::RunCommand(cmd).exitCode == 0) result = kyz_test::ReadWavWithSox(out);
  }
  unlink(in.c_str());
  unlink(out.c_str());
  return result;
}

}  // namespace aec_test
