// aec_node_harness.h: a send-graph harness for the echo-canceller and AI noise-suppression nodes,
// built from the stream framework: a near-end and a far-end source that push 20 ms frames (the
// first carrying its type, as the capture node's does), the echo-canceller node, optionally the AI
// noise-suppression node, and a sink that keeps every frame; plus the shared audio unit the nodes
// ask for the device state, with the scene and states a test sets.
// Threads: everything runs on the test's thread (the sources push synchronously).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aecnode/aecm_aec.h"
#include "aecnode/ai_ns.h"
#include "engine/device/audio_unit_generic.h"
#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engine/stream/pcm_strm_type.h"

namespace aec_test {

PX::CRefPtr<PX::CPCMStrmType> PcmType(int rate, int channels);

// An unpooled buffer holding the samples (room for capacityBytes when that is larger), with flags
// and an attached type.
PX::CRefPtr<PX::CDatBuf> MakeBuf(const std::vector<int16_t>& samples, uint32_t flags = 0,
                                 PX::CParStrmType* type = nullptr, int capacityBytes = 0);
// An empty unpooled buffer with room for capacityBytes.
PX::CRefPtr<PX::CDatBuf> EmptyBuf(int capacityBytes);
// The buffer's samples.
std::vector<int16_t> SamplesOf(PX::CDatBuf* buf);

// Registered by Install (defaults: scene 0, high quality, not idle), forgotten by Uninstall.
class FakeAudioUnit : public PX::AudioUnitGeneric {
 public:
  static FakeAudioUnit& Get();
  static void Install();
  static void Uninstall();

  int GetScene() override { return scene; }
  const char* GetMode() override { return "test"; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  bool IsHighQuanlityState() override { return highQuality; }
  bool IsIdleState() override { return idle; }

  std::atomic<int> scene{0};
  std::atomic<bool> highQuality{true};
  std::atomic<bool> idle{false};
};

// Pushes 20 ms frames of its samples, or any bytes a test gives, with time stamps that rise by
// 20 ms a frame (capture time in TS2, in ms).
class FramePusher : public PX::CPushSrcParserBase {
 public:
  static constexpr int kMaxBufferBytes = 16384;

  FramePusher(const char* name, int rate, int channels);
  void SetSamples(std::vector<int16_t> samples) {
    m_vSamples = std::move(samples);
    m_nPos = 0;
  }
  // Frames left in the samples.
  size_t FramesLeft() const;
  // The next frame of the samples; 0, 1 past their end, negative when the graph refused it.
  int PushFrame();
  // A buffer of these bytes with these flags and attached type (may be null); capture time is the
  // next frame's unless captureMs is given. The graph's answer.
  int PushBytes(const void* data, int len, uint32_t flags = 0, PX::CParStrmType* type = nullptr,
                int64_t captureMs = -1);
  // From the next frame on, frames of this format, the first of them carrying the new type.
  void ChangeFormat(int rate, int channels);
  PX::CPCMStrmType* Type() const { return m_pType.get(); }
  void SetCaptureMs(uint32_t ms) { m_nCaptureMs = ms; }

  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override;

 private:
  std::vector<int16_t> m_vSamples;
  size_t m_nPos = 0;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  bool m_bAnnounce = true;
  int64_t m_nTS = 0;
  uint32_t m_nCaptureMs = 100000;
};

struct Frame {
  std::vector<int16_t> samples;
  uint32_t flags = 0;
  int rate = 0;  // of the attached type, 0 without one
  int channels = 0;
  int echoState = 0;
  int64_t ts0 = 0;
};

// Accepts any 16-bit PCM type, pushed, and keeps every buffer.
class FrameSink : public PX::CRndBase {
 public:
  FrameSink() : CRndBase("sink") {}
  const std::vector<Frame>& Frames() const { return m_vFrames; }
  void Clear() { m_vFrames.clear(); }
  // The samples of every frame after the first skip, one after the other.
  std::vector<int16_t> Samples(size_t skip = 0) const;
  PX::CPCMStrmType* Type() const { return m_pType.get(); }

  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  std::vector<Frame> m_vFrames;
};

// near -> CAecmAec pin 0, far -> pin 1, output 0 -> [CAiNS ->] sink.
struct AecGraph {
  AecGraph(int nearRate, int nearChannels, int farRate, int farChannels, bool withAiNS = false);
  ~AecGraph();
  // Links (the output proposing outType when given) and starts; 0 or the failing step's code.
  int Build(PX::CParStrmType* outType = nullptr);
  // One far-end frame, then one near-end frame; the near push's answer.
  int Step();

  FramePusher nearSrc;
  FramePusher farSrc;
  PX::CAecmAec aec;
  std::unique_ptr<PX::CAiNS> ains;
  FrameSink sink;
  PX::CTopo topo;
  bool started = false;
};

// Writes samples to a WAV with sox, has sox convert it to rate and channels, and reads it back
// through sox; empty when sox fails.
std::vector<int16_t> ThroughWav(const std::vector<int16_t>& samples, int fromRate, int toRate, int toChannels,
                                const std::string& name);

}  // namespace aec_test
