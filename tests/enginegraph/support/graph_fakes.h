// graph_fakes.h: test doubles for what the engine graph needs of its surroundings: capture and
// render devices the test drives, under the real node bases and device extras. A fake
// capture node reads a WAV file and a fake render node writes one; both are driven by the test
// (PushFrames, PullFrames). The shared audio unit and the device listener are the device layer's
// own, on the virtual audio device. Between them the frames take the graph's real nodes (echo
// canceller, noise suppression, pre-processing, aux-in mixer, encoder, packet encoder, FEC encoder,
// network send and receive, demultiplexer, FEC decoder, packet decoder, jitter, decoder, mixer, tee) as 48
// kHz stereo carried in real Opus packets. The network nodes hand packets on from their own threads: a test
// waits for them (WaitUntil) and sees the packets sent through a RecordingNetworkSink. The speech-break
// detector can read a scripted source (ScriptedSpeechBreak) in place of the jitter nodes. GraphFakes installs
// the device records for its lifetime, keeps the nodes they made, and starts and ends with the virtual
// device, the shared unit and the listener at their defaults. Each node issue deletes its fake here when its
// real node joins the graph. Threads: the nodes run on the threads that drive them; counters are atomics; the
// scripted speech-break samples sit under a mutex, since the graph's detector thread reads them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/parser/network_sink.h"
#include "engine/stream/pcm_strm_type.h"
#include "enginegraph/fw_nodes.h"
#include "enginegraph/speech_break_detector.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/aud_cap_factory.h"
#include "nodes/device/aud_dev_extras.h"
#include "nodes/device/aud_rnd_factory.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace kyz_test {

// The stream kinds the fakes speak.
enum class FakeKind { kPcm, kCoded, kPacket };

constexpr int kFakeRate = 48000;
constexpr int kFakeChannels = 2;
constexpr int kFakeFrameBytes = kFakeRate * kFakeChannels / 25;  // 3840

// Checks pred every millisecond until it holds or timeoutMs passed; whether it held. For the real
// network nodes, which hand packets on from their own threads.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

PX::CRefPtr<PX::CParStrmType> FakeType(FakeKind kind);
bool IsFakeKind(PX::CParStrmType* type, FakeKind kind);

// What every fake counts.
struct FakeCounters {
  std::atomic<int> in{0};   // buffers taken
  std::atomic<int> out{0};  // buffers handed on
  std::atomic<int> dropped{0};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
};

// The pin answers of a fake: how many pins, one stream kind for the inputs and one for the
// outputs, one stream mode per pin, the buffer size of the kind, the stream ids; starts and stops
// counted. A fake over a transform contract gets the transform's type forms too.
int FakeOfferKind(FakeKind kind, int index, PX::CParStrmType** out);
int FakeAcceptKind(PX::CParStrmType* type, FakeKind kind);
int FakeOfferMode(int index, int mode, int* out);
int FakeAcceptMode(int mode, int mine);
int FakeBufReq(FakeKind kind, PX::ParBufReq_t* req);

template <class Base>
class FakeNode : public Base {
 public:
  template <class... Args>
  FakeNode(FakeKind in, FakeKind out, Args&&... baseArgs)
      : Base(std::forward<Args>(baseArgs)...), m_eIn(in), m_eOut(out) {}

  FakeCounters counters;
  PX::CParStrmId inStrmId;
  PX::CParStrmId outStrmId;

  int GetInputCount(int* count) override { return Put(count, Inputs()); }
  int GetOutputCount(int* count) override { return Put(count, Outputs()); }
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    return IsIn(pin) ? FakeOfferKind(m_eIn, index, out) : PX::kFWErrInvalidArgument;
  }
  int SetInputType(int pin, PX::CParStrmType* type) override {
    return IsIn(pin) ? FakeAcceptKind(type, m_eIn) : PX::kFWErrInvalidArgument;
  }
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override {
    return IsOut(pin) ? FakeOfferKind(m_eOut, index, out) : PX::kFWErrInvalidArgument;
  }
  int SetOutputType(int pin, PX::CParStrmType* type) override {
    return IsOut(pin) ? FakeAcceptKind(type, m_eOut) : PX::kFWErrInvalidArgument;
  }
  // The forms of a transform base.
  int GetInputType(int index, PX::CParStrmType** out) { return GetInputType(0, index, out); }
  int CheckInputType(PX::CParStrmType* type) { return SetInputType(0, type); }
  int GetOutputType(int index, PX::CParStrmType** out) { return GetOutputType(0, index, out); }
  int CheckOutputType(PX::CParStrmType* type) { return SetOutputType(0, type); }
  int GetInputStreamMode(int pin, int index, int* mode) override {
    return IsIn(pin) ? FakeOfferMode(index, InMode(pin), mode) : PX::kFWErrInvalidArgument;
  }
  int SetInputStreamMode(int pin, int mode) override {
    return IsIn(pin) ? FakeAcceptMode(mode, InMode(pin)) : PX::kFWErrInvalidArgument;
  }
  int GetOutputStreamMode(int pin, int index, int* mode) override {
    return IsOut(pin) ? FakeOfferMode(index, OutMode(pin), mode) : PX::kFWErrInvalidArgument;
  }
  int SetOutputStreamMode(int pin, int mode) override {
    return IsOut(pin) ? FakeAcceptMode(mode, OutMode(pin)) : PX::kFWErrInvalidArgument;
  }
  int GetInputStrmId(int, PX::CParStrmId* id) override { return CopyId(inStrmId, id); }
  int SetInputStrmId(int, PX::CParStrmId* id) override { return StoreId(&inStrmId, id); }
  int GetOutputStrmId(int, PX::CParStrmId* id) override { return CopyId(outStrmId, id); }
  int SetOutputStrmId(int, PX::CParStrmId* id) override { return StoreId(&outStrmId, id); }
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override {
    return IsIn(pin) ? FakeBufReq(m_eIn, req) : PX::kFWErrInvalidArgument;
  }
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override {
    return IsOut(pin) ? FakeBufReq(m_eOut, req) : PX::kFWErrInvalidArgument;
  }
  int StartParser() override {
    ++counters.starts;
    return OnStart();
  }
  int StopParser() override {
    ++counters.stops;
    return OnStop();
  }

 protected:
  virtual int Inputs() { return 1; }
  virtual int Outputs() { return 1; }
  virtual int InMode(int /*pin*/) { return PX::STREAM_MODE_PUSH; }
  virtual int OutMode(int /*pin*/) { return PX::STREAM_MODE_PUSH; }
  virtual int OnStart() { return 0; }
  virtual int OnStop() { return 0; }

  FakeKind m_eIn;
  FakeKind m_eOut;

 private:
  static int Put(int* count, int n) {
    if (!count) return PX::kFWErrNullPointer;
    *count = n;
    return 0;
  }
  bool IsIn(int pin) { return pin >= 0 && pin < Inputs(); }
  bool IsOut(int pin) { return pin >= 0 && pin < Outputs(); }
  static int CopyId(const PX::CParStrmId& have, PX::CParStrmId* id) {
    if (!id) return PX::kFWErrNullPointer;
    *id = have;
    return 0;
  }
  static int StoreId(PX::CParStrmId* have, PX::CParStrmId* id) {
    if (id) *have = *id;
    return 0;
  }
};

// A one-input one-output fake: one stream mode on each side; each input becomes one output
// (Transform), pushed or held for a pull.
template <class Base>
class FakeXForm : public FakeNode<Base> {
 public:
  FakeXForm(FakeKind in, FakeKind out, int inMode, int outMode)
      : FakeNode<Base>(in, out), m_nInMode(inMode), m_nOutMode(outMode) {}

  bool passing = true;  // false drops every input

  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;

 protected:
  int InMode(int) override { return m_nInMode; }
  int OutMode(int) override { return m_nOutMode; }
  int OnStart() override {
    m_pPending.Reset();
    return 0;
  }
  int OnStop() override {
    m_pPending.Reset();
    return 0;
  }
  // The output bytes of one input; the default copies.
  virtual int Transform(const uint8_t* in, int len, uint8_t* out, int capacity, PX::CDatBuf* inBuf);

  int m_nInMode;
  int m_nOutMode;
  PX::CRefPtr<PX::CDatBuf> m_pPending;
};

// Copies time stamps, flags and the sender's id.
void CopyStamps(PX::CDatBuf* from, PX::CDatBuf* to);

// The capture device of the engine's capture node: a WAV file (48 kHz stereo 16-bit) or samples the
// test hands over, frame by frame. PushFrames(n) hands n frames to the node's capture thread and
// returns once the thread has pushed them through the send graph, so the test knows where the
// frames are.
class FakeAudCap : public PX::CAudCapBase, public PX::CAudDevExtras {
 public:
  static constexpr int kFramesPerWake = 10;  // the node takes at most 11 frames per wake
  FakeAudCap();
  ~FakeAudCap() override;
  FakeCounters counters;  // out: frames handed to the node
  int selected = 0;
  bool boost = false;
  std::atomic<int> initAnswer{0};  // what InitCapture answers
  std::string managerName = "InDevWrap";
  std::vector<std::string> journal;  // the control thread's device calls: "Open", "Close", "SelDev:1"

  bool OpenWav(const std::string& path);
  void SetSamples(std::vector<int16_t> interleaved);
  // Hands up to n frames to the capture thread and waits until they went down the send graph; the
  // frames pushed (0 while the device is closed).
  int PushFrames(int n);

  int GetDevCnt(int* count) override;
  int GetDevName(int index, char* name, int nameLen, char* id, int idLen) override;
  int SelDev(int index) override;
  int GetSelDev(int* index) override;
  int GetCurrentDeviceInfo(char* name, int nameLen, char* id, int idLen) override;
  int IOSHandleFormatChange() override { return 0; }
  int SelMicSrc() override { return 0; }
  int GetDevMicBoost(bool* on) override;
  int SetDevMicBoost(bool on) override;
  int InitCapture() override;
  int UninitCapture() override;
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  int FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) override;
  const char* GetDeviceManagerName() override { return managerName.c_str(); }
  int RegisterRenderSemaphore(PX::CPYXOSysSemaphore*) override { return -1; }

 private:
  std::mutex m_oLock;  // guards the frames below
  std::condition_variable m_oDrained;
  std::vector<int16_t> m_vSamples;
  size_t m_nPos = 0;
  int m_nGiven = 0;     // frames the test handed over so far
  int m_nConsumed = 0;  // frames the node took
  bool m_bDrained = true;
  std::atomic<bool> m_bOpen{false};
};

// The render device of the engine's render node, in pull mode: PullFrames(n) makes n device
// requests on the test's thread, each pulling one frame through the receive graph into memory
// (and a WAV file on request). It raises 1005 at its first frame after a start and releases the
// registered semaphore on every request.
class FakeAudRnd : public PX::CAudRndBase, public PX::CAudDevExtras {
 public:
  FakeAudRnd();
  ~FakeAudRnd() override;
  FakeCounters counters;  // in: frames pulled
  int selected = 0;
  int bufToPlay = 1234;
  std::string managerName = "OutDevWrap";
  std::atomic<PX::CPYXOSysSemaphore*> semaphore{nullptr};

  // Pulls n frames; the frames produced (0 while the device is closed).
  int PullFrames(int n);
  const std::vector<int16_t>& Samples() const { return m_vSamples; }
  bool WriteWav(const std::string& path) const;

  int GetDevCnt(int* count) override;
  int GetDevName(int index, char* name, int nameLen, char* id, int idLen) override;
  int SelDev(int index) override;
  int GetSelDev(int* index) override;
  int GetCurrentDeviceInfo(char* name, int nameLen, char* id, int idLen) override;
  int GetBufSizetoPlayout() override { return bufToPlay; }
  int GetDataToPlay(uint8_t*, int) override { return 0; }
  int GetDeviceQueueSize() override { return 3 * kFakeFrameBytes; }
  int InitDevice() override;
  int UninitDevice() override;
  int StartDevice() override { return 0; }
  int StopDevice() override { return 0; }
  int WriteToDevice(const uint8_t*, int length, int* written) override;
  int CanWriteDevice() override { return 1; }
  int GetBufferedSize() override { return 0; }
  const char* GetDeviceManagerName() override { return managerName.c_str(); }
  int RegisterRenderSemaphore(PX::CPYXOSysSemaphore* s) override;

 private:
  std::vector<int16_t> m_vSamples;  // the test's thread
  bool m_bReadyRaised = false;      // the test's thread
  std::atomic<bool> m_bOpen{false};
};

// The host's network sink behind the real network send node: counts the packets the node's send
// thread hands it and keeps the last kKept.
class RecordingNetworkSink : public PX::CNetworkSink {
 public:
  static constexpr size_t kKept = 200;
  int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) override;
  std::vector<std::vector<uint8_t>> Packets();
  // The packets of one packet type (byte 0 / 16) kept.
  std::vector<std::vector<uint8_t>> PacketsOfType(int type);
  void Clear();
  std::atomic<int> sent{0};

 private:
  std::mutex m_oLock;  // guards m_qPackets
  std::deque<std::vector<uint8_t>> m_qPackets;
};

// One 20 ms audio packet of a remote user as a sender's packet encoder writes it (48 kHz stereo
// Opus, an empty frame the decoder conceals), sequence seq.
std::vector<uint8_t> UserPacket(uint16_t seq);

// The speech-break detector's source in tests: one scripted sample per channel (user 0 until
// scripted), the reads counted; with rotate set, each read hands the channel's next user id out.
class ScriptedSpeechBreak : public PX::ISpeechBreakSource {
 public:
  explicit ScriptedSpeechBreak(int channels);
  void Script(int channel, const PX::SpeechBreakSample& sample);
  bool ReadSpeechBreak(int i, PX::CFWDecChannel* channel, PX::SpeechBreakSample* out) override;
  int Reads(int channel);
  std::atomic<bool> rotate{false};

 private:
  std::mutex m_oLock;  // guards the samples and counts
  std::vector<PX::SpeechBreakSample> m_vSamples;
  std::vector<int> m_vReads;
};

// The device layer's shared unit, which the engine graph drives.
AudioUnitGenericImpl& SharedUnit();
// Makes the device layer's unit and loopback the ones the engine core finds (other tests register
// stand-ins of their own and clear them when they end).
void RegisterDeviceLayer();
// The shared unit, the low-delay flag and the device listener's sink cleared, the virtual device
// back at its defaults.
void ResetDeviceLayer();

// Installs the fakes' device records while it lives, with the device layer reset (see
// ResetDeviceLayer) at both ends and the virtual device on a manual clock, and keeps every node its makers
// made (in making order; the channel nodes per kind). Without a record of a direction, its factory's built-in
// record makes the platform node.
class GraphFakes {
 public:
  struct Options {
    bool capture = true;
    bool render = true;
  };
  GraphFakes() : GraphFakes(Options{}) {}
  explicit GraphFakes(Options options);
  ~GraphFakes();
  GraphFakes(const GraphFakes&) = delete;
  GraphFakes& operator=(const GraphFakes&) = delete;

  static GraphFakes* Current();
  // The node names in the order the makers made them.
  std::vector<std::string> Made();
  void NoteMade(const char* name);

  // The last node of each kind.
  FakeAudCap* cap = nullptr;
  FakeAudRnd* rnd = nullptr;

 private:
  std::mutex m_oLock;  // guards m_vMade
  std::vector<std::string> m_vMade;
};

}  // namespace kyz_test
