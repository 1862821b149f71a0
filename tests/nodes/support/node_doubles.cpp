#include "nodes/support/node_doubles.h"

#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"

namespace nodes_test {

namespace {

constexpr int kSourceBufferBytes = 19200;
constexpr int kSinkBufferBytes = 15360;

bool IsPcm(PX::CParStrmType* type) {
  return type && type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_PCM;
}

// Mode lists of a pin that works only in one mode: index 0 is it.
int OneMode(int want, int index, int* mode) {
  if (!mode) return PX::kFWErrNullPointer;
  if (index != 0) return PX::kParNoMoreEntries;
  *mode = want;
  return 0;
}

}  // namespace

ScriptedSource::ScriptedSource(int rate, int channels)
    : CParserBase("script"), m_pType(PcmType(rate, channels)) {}

void ScriptedSource::AddConstant(int16_t value, int frames, uint64_t uid) {
  // One frame is a fiftieth of a second, 20 ms, counted over all channels: 48000 * 2 / 50 = 1920
  // samples.
  const int n = m_pType->GetSampleRate() * m_pType->GetChannels() / 50;
  for (int i = 0; i < frames; ++i) Add(ScriptFrame{Constant(n, value), 0, uid});
}

int ScriptedSource::GetInputCount(int* count) {
  *count = 0;
  return 0;
}

int ScriptedSource::GetOutputCount(int* count) {
  *count = 1;
  return 0;
}

int ScriptedSource::GetOutputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (index != 0) return PX::kParNoMoreEntries;
  return m_pType->Clone(out);
}

int ScriptedSource::SetOutputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // A null type is accepted; any other must be PCM and equal to the script's own format.
  return !type || (IsPcm(type) && m_pType->Compare(type) == 0) ? 0 : -1;
}

int ScriptedSource::GetOutputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OneMode(PX::STREAM_MODE_PULL, index, mode);
}

int ScriptedSource::SetOutputStreamMode(int pin, int mode) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return mode == PX::STREAM_MODE_NONE || mode == PX::STREAM_MODE_PULL ? 0 : -1;
}

// An empty script fails without counting as a pull. An entry marked missing, or one too large for
// the buffer, also fails, but it is counted and used up like any other.
int ScriptedSource::ProcessOutput(int pin, PX::CDatBuf* buf) {
  if (pin != 0 || !buf) return PX::kFWErrInvalidArgument;
  if (m_vScript.empty()) return -1;
  // A copy, because the pop below may destroy the entry.
  const ScriptFrame f = m_vScript.front();
  // With repeat on, the last entry stays in the script and answers every further pull.
  if (!m_bRepeat || m_vScript.size() > 1) m_vScript.pop_front();
  ++m_nPulled;
  if (f.missing) return -1;
  uint8_t* data = nullptr;
  int room = 0;
  buf->GetBuf(&data, &room);
  const int bytes = static_cast<int>(f.samples.size() * 2);
  if (bytes > room) return -1;
  if (bytes > 0) memcpy(data, f.samples.data(), static_cast<size_t>(bytes));
  buf->SetLen(bytes);
  uint32_t flags = f.flags;
  // A uid of 0 means the frame has none. Otherwise it is split into halves: (7 << 32) | 42 becomes
  // high 7 and low 42.
  if (f.uid != 0) {
    flags |= PX::DATBUF_FLAG_UID_VALID;
    buf->SetUID(static_cast<uint32_t>(f.uid >> 32), static_cast<uint32_t>(f.uid));
  }
  buf->SetFlags(flags);
  // Attaches a type only when the entry names a rate, which lets a script announce a format in
  // mid-stream.
  if (f.rate != 0) {
    PX::CRefPtr<PX::CPCMStrmType> t = PcmType(f.rate, f.channels);
    buf->SetStrmType(t.get());
  }
  return 0;
}

int ScriptedSource::GetOutputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{2, kSourceBufferBytes, 0};
  return 0;
}

KeepingSink::KeepingSink(std::vector<Format> accepted, int mode)
    : CRndBase("keep"), m_vAccepted(std::move(accepted)), m_nMode(mode) {}

// Fetches a buffer for pin 0, has the graph fill it and keeps a copy if that succeeded. The
// reference is released on both paths, which is why Keep has to copy the samples. Returns -1
// without a buffer, otherwise the pull's own code.
int KeepingSink::Pull() {
  PX::CDatBuf* buf = nullptr;
  if (GetInputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return -1;
  }
  const int r = PullInput(0, buf, false);
  if (r == 0) Keep(buf);
  buf->Release();
  return r;
}

void KeepingSink::Keep(PX::CDatBuf* buf) {
  KeptFrame k;
  uint8_t* data = nullptr;
  int len = 0;
  buf->GetBuf(&data, &len);
  // len is the raw byte count; samples stays empty when there is less than one whole sample.
  k.len = len;
  k.flags = buf->GetFlags();
  if (data && len > 1)
    k.samples.assign(reinterpret_cast<int16_t*>(data), reinterpret_cast<int16_t*>(data) + len / 2);
  if (PX::CParStrmType* t = buf->PeekStrmType()) {
    k.rate = t->GetDetails()->nSampleRate;
    k.channels = t->GetDetails()->nChannels;
  }
  m_vFrames.push_back(std::move(k));
}

int KeepingSink::GetInputType(int pin, int index, PX::CParStrmType** out) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  // Offers the accepted formats in list order. An empty list offers nothing, though SetInputType
  // then takes any PCM format.
  if (index < 0 || index >= static_cast<int>(m_vAccepted.size())) return PX::kParNoMoreEntries;
  const Format f = m_vAccepted[static_cast<size_t>(index)];
  return PcmType(f.first, f.second)->Clone(out);
}

int KeepingSink::SetInputType(int pin, PX::CParStrmType* type) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (!type) return 0;
  if (!IsPcm(type)) return -1;
  if (m_vAccepted.empty()) return 0;
  for (const Format& f : m_vAccepted) {
    if (type->GetDetails()->nSampleRate == f.first && type->GetDetails()->nChannels == f.second) return 0;
  }
  return -1;
}

int KeepingSink::GetInputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return OneMode(m_nMode, index, mode);
}

int KeepingSink::SetInputStreamMode(int pin, int mode) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  return mode == PX::STREAM_MODE_NONE || mode == m_nMode ? 0 : -1;
}

// The way in for pushed buffers; a null buffer is ignored and gets the same answer.
int KeepingSink::ProcessInput(int pin, PX::CDatBuf* buf) {
  if (pin != 0) return PX::kFWErrInvalidArgument;
  if (buf) Keep(buf);
  return PX::kParInputHold;
}

int KeepingSink::GetInputBufReq(int pin, PX::ParBufReq_t* req) {
  if (pin != 0 || !req) return PX::kFWErrInvalidArgument;
  *req = PX::ParBufReq_t{2, kSinkBufferBytes, 0};
  return 0;
}

namespace {
// The registration takes a plain function, which can't carry the object, so the factory finds the
// current unit here.
FakeUnit* g_pUnit = nullptr;
PX::AudioUnitGeneric* UnitFactory() { return g_pUnit; }
}  // namespace

FakeUnit::FakeUnit() {
  // Set before registering, so the factory has a unit to return from its first call. The
  // destructor goes in the reverse order.
  g_pUnit = this;
  PX::AudioUnitGeneric::RegisterSharedInstance(&UnitFactory);
}

FakeUnit::~FakeUnit() {
  PX::AudioUnitGeneric::RegisterSharedInstance(nullptr);
  g_pUnit = nullptr;
}

class NodesObserver::Idle : public PX::CPYXODataObserver {
 public:
  // Stop is called here, while TickProc still resolves to this class; in a base destructor the
  // override would already be gone.
  ~Idle() override { Stop(); }
  int TickProc() override { return 0; }
};

NodesObserver::NodesObserver() {
  Idle* idle = new Idle();
  m_pObserver.reset(idle);
  // Started before it is published, so whoever loads the pointer gets a running observer.
  idle->Start();
  PX::CPYXODataObserver::pshareinstance.store(idle);
}

NodesObserver::~NodesObserver() {
  // The shared pointer is cleared before the observer is destroyed, so a later load can't return a
  // dead object.
  PX::CPYXODataObserver::pshareinstance.store(nullptr);
  m_pObserver.reset();
}

PX::CRefPtr<PX::CDatBuf> FrameOf(const Samples& s, uint32_t flags, int typeRate, int typeChannels) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  const int bytes = static_cast<int>(s.size() * 2);
  // No samples still give a 2-byte block, with the buffer's length at 0.
  PX::CDatBlk::Create(&blk, bytes > 0 ? bytes : 2);
  if (bytes > 0) memcpy(blk->GetData(), s.data(), static_cast<size_t>(bytes));
  b->SetBlk(blk, 0, bytes);
  blk->Release();
  b->SetFlags(flags);
  if (typeRate != 0) b->SetStrmType(PcmType(typeRate, typeChannels).get());
  PX::CRefPtr<PX::CDatBuf> held;
  held.Attach(b);
  return held;
}

// The statistics object is shared by the whole process, so settings one test changes would
// otherwise carry over into the next.
void ResetEngineStat() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }

// pUserData must point to a Tap. *len is in bytes and isn't changed: 640 means 320 samples. seen
// holds the latest call only and is copied before any overwriting, so it shows what arrived and
// not what was put in its place.
int TapCallback(int, char* buf, int* len, CPYXODataInterface::audio_param*,
                CPYXODataInterface::usr_data* user) {
  Tap* t = static_cast<Tap*>(user->pUserData);
  ++t->calls;
  const int n = *len / 2;
  t->seen.assign(reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf) + n);
  if (t->overwrite) {
    for (int i = 0; i < n; ++i) memcpy(buf + 2 * i, &t->value, 2);
  }
  return 0;
}

}  // namespace nodes_test
