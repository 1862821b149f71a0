// pcm_toy_nodes.h: a source that pushes scripted 16-bit PCM frames and a sink that keeps every
// frame it receives, for tests of nodes between them in a graph of the stream framework.
// Threads: driven by the test's thread, as a source's thread drives a graph.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/stream/pcm_strm_type.h"

namespace nodes_test {

constexpr int kFrameDuration = 200000;  // 20 ms

PX::CRefPtr<PX::CPCMStrmType> PcmType(int rate, int channels, int duration = kFrameDuration);

// Offers one PCM type; Push sends a frame of samples with the given flags, time stamp and
// attached type (its own when none is given).
class PcmPushSource : public PX::CPushSrcParserBase {
 public:
  PcmPushSource(int rate, int channels);
  // The vertex's answer, or -1 when no buffer could be had.
  int Push(const std::vector<int16_t>& samples, uint32_t flags = 0, PX::CParStrmType* type = nullptr,
           int64_t ts0 = -1);
  int PushEos();

  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  int64_t m_nTime = 0;
};

struct ReceivedFrame {
  std::vector<int16_t> samples;
  uint32_t flags = 0;
  int64_t ts0 = 0;
  int rate = 0;  // of the attached type, 0 without one
  int channels = 0;
};

// Accepts only its wanted PCM format, pushed; keeps every frame.
class PcmSink : public PX::CRndBase {
 public:
  PcmSink(int rate, int channels);
  const std::vector<ReceivedFrame>& Frames() const { return m_vFrames; }
  // The samples of every frame received, in order.
  std::vector<int16_t> Samples() const;

  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  std::vector<ReceivedFrame> m_vFrames;
};

}  // namespace nodes_test
