/*
 * Stands in for the sound devices, stream types, transforms, packet sink and speech-break source,
 * so that a test can drive the engine graph step by step. Constructing a GraphFakes makes it
 * current, resets the shared device layer and registers the makers asked for; a maker then stores
 * its new fake in the current GraphFakes, where the test finds it. Once the devices are open,
 * PushFrames sends samples in through the capture fake and PullFrames draws the result out of the
 * render fake. Transform fakes in between hold one pending buffer from ProcessInput until
 * ProcessOutput.
 */
#include "enginegraph/support/graph_fakes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/device/i_system_audio_hooker.h"
#include "engine/parser/par_ctx.h"
#include "engine/stream/dat_blk.h"
#include "enginegraph/fw_topo.h"
#include "engineos/wave_file.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/system_audio_hooker.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/packet_write.h"
#include "platform/audio/virtual_audio_device.h"

namespace kyz_test {

// Polls about once a millisecond on the calling thread. The predicate is asked once more at the
// deadline, so a condition met during the last sleep still counts, and a timeout of 0 still tests
// it.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {

using PX::CDatBuf;
using PX::CParStrmType;

// The makers take no arguments, so this pointer is how they reach the running test's GraphFakes.
// It holds one instance at a time and is null outside that instance's life.
GraphFakes* g_current = nullptr;

constexpr int kPacketBytes = 2048;
constexpr int kDuration = 200000;

int BytesOf(FakeKind kind) {
  switch (kind) {
    case FakeKind::kPcm:
      return kFakeFrameBytes;
    case FakeKind::kCoded:
      return 1024;
    case FakeKind::kPacket:
      return kPacketBytes;
  }
  return 1024;
}

// The data of a buffer; null with 0 for none.
const uint8_t* DataOf(CDatBuf* buf, int* len) {
  uint8_t* data = nullptr;
  *len = 0;
  if (!buf || buf->GetBuf(&data, len) != 0) {
    *len = 0;
    return nullptr;
  }
  *len = buf->GetLen();
  return data;
}

// Reports the size GetBuf gives, as the space to write into, whereas DataOf replaces that size
// with GetLen, the bytes in use.
uint8_t* RoomOf(CDatBuf* buf, int* capacity) {
  uint8_t* data = nullptr;
  *capacity = 0;
  if (!buf || buf->GetBuf(&data, capacity) != 0) return nullptr;
  return data;
}

// Makers: each makes the fake and keeps it in the current GraphFakes.
template <class Fake, class Contract>
Contract* Make(Fake* GraphFakes::*slot, const char* name) {
  // The slot and the caller get the same pointer, and a second fake of the same kind overwrites
  // the slot, which then shows the latest one. With no current GraphFakes the fake is still made
  // but not recorded.
  Fake* f = new Fake();
  if (GraphFakes* g = GraphFakes::Current()) {
    g->*slot = f;
    g->NoteMade(name);
  }
  return f;
}

PX::CAudCapBase* MakeCap() { return Make<FakeAudCap, PX::CAudCapBase>(&GraphFakes::cap, "capture"); }
PX::CAudRndBase* MakeRnd() { return Make<FakeAudRnd, PX::CAudRndBase>(&GraphFakes::rnd, "render"); }
// Static storage keeps the addresses handed to the factories valid from one GraphFakes to the
// next.
PX::AudCapFactory_s g_capRecord{&MakeCap, nullptr};
PX::AudRndFactory_s g_rndRecord{&MakeRnd, nullptr};

}  // namespace

PX::CRefPtr<CParStrmType> FakeType(FakeKind kind) {
  CParStrmType* t = nullptr;
  switch (kind) {
    case FakeKind::kPcm: {
      PX::CPCMStrmType* pcm = nullptr;
      PX::CPCMStrmType::Create(&pcm, kFakeRate, kFakeChannels, 16, kDuration);
      t = pcm;
      break;
    }
    case FakeKind::kCoded:
      CParStrmType::CreateAudio(&t, PX::TYPE_OPUS, kFakeRate, kFakeChannels, 16, kDuration, 40000);
      break;
    case FakeKind::kPacket:
      CParStrmType::Create(&t);
      if (t) {
        t->SetCat(PX::CAT_MUX);
        t->SetType(PX::TYPE_FW);
      }
      break;
  }
  PX::CRefPtr<CParStrmType> held;
  // Takes over the reference obtained from Create instead of adding another. If creation failed, t
  // is still null and so is the result.
  held.Attach(t);
  return held;
}

// Compares category and type and ignores rate, channels and bit depth, so PCM at another sample
// rate also matches kPcm.
bool IsFakeKind(CParStrmType* type, FakeKind kind) {
  if (!type) return false;
  switch (kind) {
    case FakeKind::kPcm:
      return type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_PCM;
    case FakeKind::kCoded:
      return type->GetCat() == PX::CAT_AUDIO && type->GetType() == PX::TYPE_OPUS;
    case FakeKind::kPacket:
      return type->GetCat() == PX::CAT_MUX && type->GetType() == PX::TYPE_FW;
  }
  return false;
}

// Carries over the three time stamps, the flags and both halves of the user id. The length is left
// to the caller, since a transform may produce a different number of bytes.
void CopyStamps(CDatBuf* from, CDatBuf* to) {
  to->SetTS0(from->GetTS0());
  to->SetTS1(from->GetTS1());
  to->SetTS2(from->GetTS2());
  to->SetFlags(from->GetFlags());
  uint32_t a = 0;
  uint32_t b = 0;
  from->GetUID(&a, &b);
  to->SetUID(a, b);
}

// Offers exactly one type, at index 0. The output is cleared before the index check, so a caller
// that runs past the end gets null along with the end code. Detach passes the reference on to the
// caller.
int FakeOfferKind(FakeKind kind, int index, CParStrmType** out) {
  if (!out) return PX::kFWErrNullPointer;
  *out = nullptr;
  if (index != 0) return PX::kParNoMoreEntries;
  *out = FakeType(kind).Detach();
  return 0;
}

// A null type is accepted as well, just as FakeAcceptMode accepts STREAM_MODE_NONE.
int FakeAcceptKind(CParStrmType* type, FakeKind kind) { return !type || IsFakeKind(type, kind) ? 0 : -1; }

int FakeOfferMode(int index, int mode, int* out) {
  if (!out) return PX::kFWErrNullPointer;
  if (index != 0) return PX::kParNoMoreEntries;
  *out = mode;
  return 0;
}

int FakeAcceptMode(int mode, int mine) { return mode == PX::STREAM_MODE_NONE || mode == mine ? 0 : -1; }

int FakeBufReq(FakeKind kind, PX::ParBufReq_t* req) {
  if (!req) return PX::kFWErrNullPointer;
  req->nCount = 1;
  req->nSize = BytesOf(kind);
  req->nReserved = 0;
  return 0;
}

// ---- FakeXForm ----

template <class Base>
int FakeXForm<Base>::Transform(const uint8_t* in, int len, uint8_t* out, int capacity, CDatBuf*) {
  // The default transform is a plain copy cut to the room available: 2048 bytes into a 1024-byte
  // buffer yields 1024. The result becomes the output buffer's length.
  const int n = std::min(len, capacity);
  if (n > 0) memcpy(out, in, n);
  return n;
}

// Accepting a buffer just parks it in m_pPending; the work happens in ProcessOutput. While passing
// is false the buffer is counted as dropped and not kept.
template <class Base>
int FakeXForm<Base>::ProcessInput(int, CDatBuf* buf) {
  if (!buf) return -1;
  if (!this->passing) {
    ++this->counters.dropped;
    return PX::kParInputHold;
  }
  ++this->counters.in;
  this->m_pPending = buf;
  return PX::kParInputPush;
}

// Gives one output for each parked input, then asks for more. The pending buffer is released last
// because its data and stamps are read until then; if the output has no room, the early return
// leaves it pending.
template <class Base>
int FakeXForm<Base>::ProcessOutput(int, CDatBuf* buf) {
  if (!this->m_pPending) return PX::kParOutputNeedInput;
  int len = 0;
  const uint8_t* in = DataOf(this->m_pPending.get(), &len);
  int capacity = 0;
  uint8_t* out = RoomOf(buf, &capacity);
  if (!out) return -1;
  buf->SetLen(Transform(in, len, out, capacity, this->m_pPending.get()));
  CopyStamps(this->m_pPending.get(), buf);
  this->m_pPending.Reset();
  ++this->counters.out;
  return PX::kParOutputLast;
}

// ---- Capture and render ----

FakeAudCap::FakeAudCap() : CAudCapBase("FakeAudCap", 1) {}

// Runs here because the fake's own members and overrides still exist at this point; they are gone
// by the time the base destructor runs.
FakeAudCap::~FakeAudCap() { BeforeStopParser(); }

// Samples are taken as they are, with no resampling, so a file with another rate or channel count
// is refused and the samples already set stay in place.
bool FakeAudCap::OpenWav(const std::string& path) {
  PX::CWaveFile wav;
  if (wav.OpenRead(path.c_str()) != 0) return false;
  PX::WaveFileFormat_t format{};
  wav.GetFormat(&format);
  if (format.nSampleRate != kFakeRate || format.nChannels != kFakeChannels) return false;
  std::vector<int16_t> samples(static_cast<size_t>(wav.GetDataLength()) / 2);
  const int got = wav.Read(samples.data(), static_cast<int>(samples.size() * 2));
  // Trims the vector to what was really read, at two bytes per sample; a failed read leaves it
  // empty.
  samples.resize(got > 0 ? static_cast<size_t>(got) / 2 : 0);
  SetSamples(std::move(samples));
  return true;
}

void FakeAudCap::SetSamples(std::vector<int16_t> interleaved) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vSamples = std::move(interleaved);
  m_nPos = 0;
}

// Hands over frames in batches and blocks until each batch has gone down the graph. It raises
// m_nGiven and signals, FillBuffer serves the frames, and the first request beyond them sets
// m_bDrained. The result falls short of n if the device closes, the samples run out or the wait
// times out.
int FakeAudCap::PushFrames(int n) {
  constexpr size_t kFrameSamples = kFakeFrameBytes / 2;
  int pushed = 0;
  while (pushed < n && m_bOpen) {
    int give = 0;
    {
      std::lock_guard<std::mutex> hold(m_oLock);
      // Whole frames still unread, less those handed over but not yet consumed: 10 unread with 3
      // outstanding leaves 7. The inner min stops the unsigned subtraction from wrapping if the
      // position lies past the end.
      const int left =
          static_cast<int>((m_vSamples.size() - std::min(m_vSamples.size(), m_nPos)) / kFrameSamples) -
          (m_nGiven - m_nConsumed);
      give = std::min({n - pushed, kFramesPerWake, left});
      if (give <= 0) break;
      m_nGiven += give;
      // Cleared before the signal; otherwise the wait below could see the flag of the previous
      // batch and return at once.
      m_bDrained = false;
    }
    // Signalled with the lock released, because FillBuffer takes the same mutex. If the batch
    // drains before the wait begins, the flag is already set and the wait ends immediately.
    ActiveEvent();
    std::unique_lock<std::mutex> wait(m_oLock);
    // A generous bound only keeps a broken graph from hanging the test.
    if (!m_oDrained.wait_for(wait, std::chrono::seconds(20), [this] { return m_bDrained; })) break;
    pushed += give;
  }
  return pushed;
}

int FakeAudCap::FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) {
  std::lock_guard<std::mutex> hold(m_oLock);
  *flags = 0;
  *delay = 0;
  deviceTime = 0;
  const size_t samples = static_cast<size_t>(length) / 2;
  // A frame needs both an allowance from PushFrames and enough samples left to fill it, so a
  // partial frame at the end of the samples is not delivered.
  if (m_nConsumed < m_nGiven && m_nPos + samples <= m_vSamples.size()) {
    memcpy(data, m_vSamples.data() + m_nPos, static_cast<size_t>(length));
    m_nPos += samples;
    ++m_nConsumed;
    ++counters.out;
    return length;
  }
  // Asked for one more: everything handed over has gone down the graph.
  m_nGiven = m_nConsumed;
  m_bDrained = true;
  m_oDrained.notify_all();
  return 0;
}

int FakeAudCap::GetDevCnt(int* count) {
  if (!count) return PX::kFWErrNullPointer;
  *count = 2;
  return 0;
}

// Knows indexes 0 and 1, with ids "100" and "101". Either buffer may be null to skip it, and
// snprintf cuts long text to fit and still terminates it.
int FakeAudCap::GetDevName(int index, char* name, int nameLen, char* id, int idLen) {
  if (index < 0 || index > 1) return -1;
  if (name && nameLen > 0) snprintf(name, nameLen, "fake mic %d", index);
  if (id && idLen > 0) snprintf(id, idLen, "%d", 100 + index);
  return 0;
}

// Stores whatever index it is given; one outside 0 to 1 shows up later as -1 from
// GetCurrentDeviceInfo.
int FakeAudCap::SelDev(int index) {
  journal.push_back("SelDev:" + std::to_string(index));
  selected = index;
  return 0;
}

int FakeAudCap::GetSelDev(int* index) {
  if (!index) return PX::kFWErrNullPointer;
  *index = selected;
  return 0;
}

int FakeAudCap::GetCurrentDeviceInfo(char* name, int nameLen, char* id, int idLen) {
  return GetDevName(selected, name, nameLen, id, idLen);
}

int FakeAudCap::GetDevMicBoost(bool* on) {
  if (!on) return PX::kFWErrNullPointer;
  *on = boost;
  return 0;
}

int FakeAudCap::SetDevMicBoost(bool on) {
  boost = on;
  return 0;
}

// The journal records the attempt even when initAnswer makes it fail, while the start counter and
// the open flag change on success alone.
int FakeAudCap::InitCapture() {
  journal.push_back("Open");
  if (initAnswer.load() != 0) return initAnswer.load();
  ++counters.starts;
  m_bOpen = true;
  return 0;
}

// The open flag drops before the wake-up, so a PushFrames blocked in its wait resumes, finds the
// device closed and ends its loop. Frames given but not consumed are forgotten.
int FakeAudCap::UninitCapture() {
  journal.push_back("Close");
  ++counters.stops;
  m_bOpen = false;
  std::lock_guard<std::mutex> hold(m_oLock);
  m_nGiven = m_nConsumed;
  m_bDrained = true;
  m_oDrained.notify_all();
  return 0;
}

FakeAudRnd::FakeAudRnd() : CAudRndBase("FakeAudRnd") {}

FakeAudRnd::~FakeAudRnd() { BeforeStopParser(); }

// Plays the device's part on the calling thread: each turn releases the semaphores, pulls one
// frame and appends its samples. It stops at the first failed or empty pull, so the result may be
// less than n.
int FakeAudRnd::PullFrames(int n) {
  int produced = 0;
  for (int i = 0; i < n && m_bOpen; ++i) {
    if (PX::CPYXOSysSemaphore* s = semaphore.load()) s->Release();
    GetRndEvent()->Release();
    CDatBuf* got = nullptr;
    const int r = PullNextFrame(&got);
    PX::CRefPtr<CDatBuf> buf;
    // Taking ownership before the checks means that each way out of the loop body lets go of the
    // buffer.
    buf.Attach(got);
    if (r != 0 || !buf) break;
    int len = 0;
    const uint8_t* data = DataOf(buf.get(), &len);
    if (!data) break;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(data);
    m_vSamples.insert(m_vSamples.end(), pcm, pcm + len / 2);
    ++counters.in;
    ++produced;
    // Event 1005 goes out once per InitDevice, with the first frame that carries data. Without a
    // context the flag stays down, so a later frame can still raise it.
    if (!m_bReadyRaised && GetCtx()) {
      m_bReadyRaised = true;
      GetCtx()->NotifyEvent(1005, 0, 0);
    }
  }
  return produced;
}

bool FakeAudRnd::WriteWav(const std::string& path) const {
  PX::CWaveFile wav;
  PX::WaveFileFormat_t format{};
  format.nChannels = kFakeChannels;
  format.nSampleRate = kFakeRate;
  if (wav.OpenWrite(path.c_str(), format) != 0) return false;
  wav.Write(m_vSamples.data(), static_cast<int>(m_vSamples.size() * 2));
  return wav.WriteFinish() == 0;
}

int FakeAudRnd::GetDevCnt(int* count) {
  if (!count) return PX::kFWErrNullPointer;
  *count = 3;
  return 0;
}

int FakeAudRnd::GetDevName(int index, char* name, int nameLen, char* id, int idLen) {
  if (index < 0 || index > 2) return -1;
  if (name && nameLen > 0) snprintf(name, nameLen, "fake speaker %d", index);
  if (id && idLen > 0) snprintf(id, idLen, "%d", 200 + index);
  return 0;
}

int FakeAudRnd::SelDev(int index) {
  selected = index;
  return 0;
}

int FakeAudRnd::GetSelDev(int* index) {
  if (!index) return PX::kFWErrNullPointer;
  *index = selected;
  return 0;
}

int FakeAudRnd::GetCurrentDeviceInfo(char* name, int nameLen, char* id, int idLen) {
  return GetDevName(selected, name, nameLen, id, idLen);
}

// Rearms the ready event for the new run. Samples collected earlier are kept, so WriteWav covers
// all runs of this fake.
int FakeAudRnd::InitDevice() {
  ++counters.starts;
  m_bReadyRaised = false;
  m_bOpen = true;
  return 0;
}

int FakeAudRnd::UninitDevice() {
  ++counters.stops;
  m_bOpen = false;
  return 0;
}

// Claims the full length as written and discards the data; the samples a test looks at are
// gathered in PullFrames.
int FakeAudRnd::WriteToDevice(const uint8_t*, int length, int* written) {
  if (written) *written = length;
  return 0;
}

int FakeAudRnd::RegisterRenderSemaphore(PX::CPYXOSysSemaphore* s) {
  semaphore = s;
  return 0;
}

// ---- Device layer ----

AudioUnitGenericImpl& SharedUnit() { return *GetSharedAudioUnitGenericInstance(); }

// The lambdas look the instance up when called, and their explicit return types turn the concrete
// pointers into the interface pointers that registration expects.
void RegisterDeviceLayer() {
  PX::AudioUnitGeneric::RegisterSharedInstance([]() -> PX::AudioUnitGeneric* { return &SharedUnit(); });
  PX::ISystemAudioHooker::RegisterInstance(
      []() -> PX::ISystemAudioHooker* { return SystemAudioHooker::GetInstance(); });
}

// These objects are shared by the whole process, so state left by one test would otherwise show up
// in the next.
void ResetDeviceLayer() {
  SharedUnit().ClearAllState();
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
  pyxo_SetLowDelayLoopflag(false);
  vad::Reset();
}

// ---- Network ----

int RecordingNetworkSink::SendNetPacket(const unsigned char* data, int length, int, unsigned) {
  {
    std::lock_guard<std::mutex> hold(m_oLock);
    // Drops the oldest packet once kKept are stored. The sent counter keeps rising, so it can
    // exceed the number of packets returned.
    if (m_qPackets.size() >= kKept) m_qPackets.pop_front();
    // A negative length is recorded as an empty packet instead of forming a backward range.
    m_qPackets.emplace_back(data, data + std::max(length, 0));
  }
  ++sent;
  return 0;
}
std::vector<std::vector<uint8_t>> RecordingNetworkSink::Packets() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return {m_qPackets.begin(), m_qPackets.end()};
}
// The type is the upper four bits of the first byte: 0x35 / 16 is 3. Packets returns a copy made
// under the lock, so moving elements out of it leaves the stored ones intact.
std::vector<std::vector<uint8_t>> RecordingNetworkSink::PacketsOfType(int type) {
  std::vector<std::vector<uint8_t>> out;
  for (std::vector<uint8_t>& p : Packets()) {
    if (!p.empty() && p[0] / 16 == type) out.push_back(std::move(p));
  }
  return out;
}
void RecordingNetworkSink::Clear() {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_qPackets.clear();
}

std::vector<uint8_t> UserPacket(uint16_t seq) {
  // The time stamp advances 960 per packet, which is 20 ms at 48 kHz: sequence 3 gives 2880.
  // Widening before the multiplication keeps it in unsigned 32-bit arithmetic.
  pyxo_fmt_param_t p = PX::MakePacketParam(0, 0x3F, seq, static_cast<uint32_t>(seq) * 960u);
  p.channels = 2;
  p.mode = 7;    // 48 kHz
  p.codec = 14;  // Opus
  p.duration = 1;
  const uint8_t frame[1] = {0xFC};  // code 0, 20 ms full band stereo, no bytes: concealed
  std::vector<uint8_t> out(128);
  pyxo_fmt_enc_t st;
  int n = 0;
  // The three encoder steps must run in this order, and the first failure skips the rest and
  // returns an empty vector.
  if (pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st) != 0 ||
      pyxo_fmt_enc_payload_v3(&st, frame, sizeof(frame)) != 0 || pyxo_fmt_enc_end_v3(&st, &n) != 0)
    return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---- Speech-break source ----

ScriptedSpeechBreak::ScriptedSpeechBreak(int channels)
    : m_vSamples(static_cast<size_t>(channels)), m_vReads(static_cast<size_t>(channels), 0) {}
// A channel out of range throws here through at(), while ReadSpeechBreak answers false for one.
void ScriptedSpeechBreak::Script(int channel, const PX::SpeechBreakSample& sample) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vSamples.at(static_cast<size_t>(channel)) = sample;
}
bool ScriptedSpeechBreak::ReadSpeechBreak(int i, PX::CFWDecChannel*, PX::SpeechBreakSample* out) {
  std::lock_guard<std::mutex> hold(m_oLock);
  if (i < 0 || i >= static_cast<int>(m_vSamples.size())) return false;
  PX::SpeechBreakSample& s = m_vSamples[static_cast<size_t>(i)];
  *out = s;
  ++m_vReads[static_cast<size_t>(i)];
  // The step follows the copy, so the caller sees the scripted uid first: a script of 5 reads as
  // 5, 6, 7 while rotate is on.
  if (rotate.load()) ++s.uid;
  return true;
}
int ScriptedSpeechBreak::Reads(int channel) {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vReads.at(static_cast<size_t>(channel));
}

// ---- GraphFakes ----

GraphFakes::GraphFakes(Options options) {
  g_current = this;
  RegisterDeviceLayer();
  ResetDeviceLayer();
  // A unit a test initialises runs only when the test steps the device.
  vad::SetClockMode(vad::ClockMode::kManual);
  // Emptying both factories first removes records registered earlier, so an option left off means
  // that no fake of that kind can be made.
  PX::CAudCapFactory::AudCapFactoryUnInit();
  PX::CAudRndFactory::AudRndFactoryUnInit();
  if (options.capture) PX::CAudCapFactory::RegisterAudCap(&g_capRecord);
  if (options.render) PX::CAudRndFactory::RegisterAudRnd(&g_rndRecord);
}

// The factories are emptied before g_current is cleared, so a maker cannot be reached through them
// once there is no GraphFakes to record its fake.
GraphFakes::~GraphFakes() {
  PX::CAudCapFactory::AudCapFactoryUnInit();
  PX::CAudRndFactory::AudRndFactoryUnInit();
  ResetDeviceLayer();
  g_current = nullptr;
}

GraphFakes* GraphFakes::Current() { return g_current; }

std::vector<std::string> GraphFakes::Made() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vMade;
}

void GraphFakes::NoteMade(const char* name) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vMade.emplace_back(name);
}

}  // namespace kyz_test
