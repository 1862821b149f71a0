// device_test_nodes.h: the doubles of the device node base tests: a capture node whose device is a
// byte FIFO the test fills from a WAV file (it follows the registered shared unit's capture format
// when the base asks); a push sink, a push-in pull-out FIFO and a recorder of engine events
// (render_test_nodes.h has the render side).
// Threads: the doubles' state is under their own mutex, since the nodes' threads and the test's
// thread meet there; waits are bounded only to turn a hang into a failure.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/parser/parser_event_notify.h"
#include "engine/parser/rnd_base.h"
#include "engine/stream/pcm_strm_type.h"
#include "nodes/device/aud_cap_base.h"
#include "support/sox_wav.h"

namespace nodes_test {

// Makes a WAV file with sox ("synth ..." arguments); the path, empty on failure.
std::string SoxWav(const std::string& name, int rate, int channels, const std::string& synth);

// Waits (polling every millisecond, at most 20 s) until pred holds; its last answer.
inline bool WaitFor(const std::function<bool()>& pred) { return kyz_test::WaitUntil(pred, 20000); }

// A capture node over a device FIFO. Deliver moves the next frames of its samples into the FIFO
// (as a device would during that time) and signals the capture event.
class WavCapture : public PX::CAudCapBase {
 public:
  WavCapture();
  ~WavCapture() override;

  void SetSamples(std::vector<int16_t> samples) { m_vSamples = std::move(samples); }
  // Moves frames frames of frameBytes each (the output type's when 0); false past the end.
  bool Deliver(int frames, bool signal = true, int frameBytes = 0);
  int FifoBytes();

  int IOSHandleFormatChange() override;
  int SelMicSrc() override { return 0; }
  int GetDevMicBoost(bool* on) override;
  int SetDevMicBoost(bool) override { return 0; }
  int InitCapture() override;
  int UninitCapture() override;
  int StartCapture() override;
  int StopCapture() override;
  int FillBuffer(uint8_t* data, int length, uint32_t* flags, int* delay, uint64_t& deviceTime) override;
  int GetDevCnt(int* count) override;
  int GetDevName(int, char*, int, char*, int) override { return 0; }
  int SelDev(int) override { return 0; }
  int GetSelDev(int* index) override;
  int GetCurrentDeviceInfo(char*, int, char*, int) override { return 0; }

  float VirtualMicGain() const { return GetVirtualMicGain(); }

  std::atomic<int> inits{0}, uninits{0}, starts{0}, stops{0}, formatAsks{0};
  std::atomic<int> initResult{0};
  // Bytes FillBuffer reports buffered behind each frame, on top of what the FIFO holds.
  std::atomic<int> extraDelay{0};
  // FillBuffer calls that found less than a frame: each ends a wake of the capture thread.
  std::atomic<int> shortReads{0};

 private:
  std::mutex m_mutex;
  std::deque<uint8_t> m_dFifo;
  std::vector<int16_t> m_vSamples;  // the test's thread
  size_t m_nPos = 0;
};

struct Frame {
  std::vector<int16_t> samples;
  uint32_t flags = 0;
  int64_t ts0 = 0, ts1 = 0, ts2 = 0;
  int typeRate = 0, typeChannels = 0;  // of the attached type, 0 without one
};

// Accepts its one PCM format, pushed, and keeps every buffer it receives.
class RecordingSink : public PX::CRndBase {
 public:
  RecordingSink(int rate, int channels);
  std::vector<Frame> Frames();
  size_t Count();
  // Waits until at least n buffers have arrived.
  bool WaitCount(size_t n);
  // The buffers that are not ends of stream, and those that are.
  size_t DataCount();
  size_t EosCount();
  std::vector<int16_t> Samples();

  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Frame> m_vFrames;
};

// Pushed frames of its one PCM format wait in order until pulled. With a prefill, nothing is
// handed out until that many frames have waited at once (a playout buffer); from then on it drains
// freely.
class ToyFifo : public PX::CParserBase {
 public:
  ToyFifo(int rate, int channels, size_t prefillFrames = 0);
  size_t Count();
  // Frames pushed in so far, end-of-stream buffers included.
  size_t Received();

  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  // 3 with the oldest frame copied in, 4 when none waits.
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override;

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  std::mutex m_mutex;
  std::deque<PX::CRefPtr<PX::CDatBuf>> m_dFrames;
  const size_t m_nPrefill;
  bool m_bPrefilled = false;
  size_t m_nReceived = 0;
};

// Records engine events (the graph's event sink).
class EventRecorder : public PX::CEngineEventSink {
 public:
  int HandleEngineEvent(uint32_t event, uint32_t p1, uint32_t p2) override;
  std::vector<uint32_t> Events();
  int Count(uint32_t event);

 private:
  std::mutex m_mutex;
  std::vector<uint32_t> m_vEvents;
};

// A PCM buffer of its own block for tests that call a node directly.
PX::CRefPtr<PX::CDatBuf> MakeBuffer(const std::vector<int16_t>& samples, int64_t ts0 = 0, uint32_t flags = 0);
std::vector<int16_t> SamplesOf(PX::CDatBuf* buf);

}  // namespace nodes_test
