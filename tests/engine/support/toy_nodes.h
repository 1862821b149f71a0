// toy_nodes.h: small nodes for the stream framework's tests and benchmarks: a WAV source that
// pushes, a source that is pulled, a gain, a splitter, a sink that pushes into memory or pulls,
// and a probe whose answers and journal the tests script.
// Threads: each node is driven by the thread that pushes or pulls, as in the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parser/parser_base.h"
#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engine/parser/xform_parser_base.h"
#include "engine/stream/pcm_strm_type.h"

namespace kyz_test {

constexpr int kFrameDuration = 200000;  // 20 ms

PX::CRefPtr<PX::CPCMStrmType> PcmType(int rate, int channels);

// Reads a WAV file (16-bit PCM) into memory, or takes samples; PushFrame sends one 20 ms frame.
class ToyWavSource : public PX::CPushSrcParserBase {
 public:
  explicit ToyWavSource(const char* name = "wavsrc") : CPushSrcParserBase(name) {}
  bool Open(const std::string& path);
  void SetSamples(std::vector<int16_t> samples, int rate, int channels);
  // 0 when a frame went down, 1 at the end of the samples, negative on failure. Loops when looping.
  int PushFrame();
  void SetLoop(bool loop) { m_bLoop = loop; }
  int FrameBytes() const { return m_pType ? m_pType->GetFrameSize() : 0; }
  PX::CPCMStrmType* Type() const { return m_pType.get(); }

  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;

 private:
  std::vector<int16_t> m_vSamples;
  size_t m_nPos = 0;
  bool m_bLoop = false;
  int64_t m_nTime = 0;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
};

// A source the graph pulls from: each ProcessOutput fills the next frame of its samples.
class ToyPullSource : public PX::CParserBase {
 public:
  explicit ToyPullSource(const char* name = "pullsrc") : CParserBase(name) {}
  void SetSamples(std::vector<int16_t> samples, int rate, int channels);
  void SetLoop(bool loop) { m_bLoop = loop; }

  int GetParserFlags() override { return PX::PARSER_FLAG_SOURCE; }
  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  int GetInputType(int, int, PX::CParStrmType**) override { return -1; }
  int SetInputType(int, PX::CParStrmType*) override { return -1; }
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int ProcessInput(int, PX::CDatBuf*) override { return -1; }
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return -1; }
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  std::vector<int16_t> m_vSamples;
  size_t m_nPos = 0;
  bool m_bLoop = false;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
};

// Multiplies each sample by a gain, with saturation; works pushed or pulled.
class ToyGain : public PX::CXFormParserBase {
 public:
  ToyGain(const char* name, float gain) : CXFormParserBase(name), m_fGain(gain) {}
  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;

  // Offers the other side's current type; accepts any 16-bit PCM.
  int GetInputType(int index, PX::CParStrmType** out) override;
  int CheckInputType(PX::CParStrmType* type) override;
  int GetOutputType(int index, PX::CParStrmType** out) override;
  int CheckOutputType(PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int StartParser() override { return 0; }
  int StopParser() override;

 private:
  float m_fGain;
  PX::CRefPtr<PX::CDatBuf> m_pPending;
};

// One input, two outputs carrying copies of it.
class ToySplitter : public PX::CParserBase {
 public:
  explicit ToySplitter(const char* name = "split") : CParserBase(name) {}
  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override;

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  PX::CRefPtr<PX::CDatBuf> m_pPending;
  int m_nDelivered = 0;
};

// Keeps every sample it receives in memory reserved up front; in pull mode PullFrame pulls one.
class ToySink : public PX::CRndBase {
 public:
  ToySink(const char* name, int mode, size_t reserveSamples = 0);
  void SetClock(bool clock) { m_bClock = clock; }
  // Pulls one frame through the graph; the vertex's answer.
  int PullFrame();
  const std::vector<int16_t>& Samples() const { return m_vSamples; }
  void ClearSamples() { m_vSamples.clear(); }
  int Frames() const { return m_nFrames; }
  PX::CPCMStrmType* Type() const { return m_pType.get(); }

  int GetParserFlags() override;
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
  int GetClockTime(int64_t* time, uint64_t* extra) override;

 private:
  int m_nMode;
  bool m_bClock = false;
  std::vector<int16_t> m_vSamples;
  int m_nFrames = 0;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
};

// pull source -> gain -> gain -> pulling sink, linked and started by Build (0, or the failing code).
struct ToyPullChain {
  ToyPullChain(float gain1, float gain2, size_t reserveSamples = 0);
  int Build();

  ToyPullSource src;
  ToyGain g1;
  ToyGain g2;
  ToySink sink;
  PX::CTopo topo;
};

// A node whose pin counts, flags, stream modes and answers a test scripts, and which writes what
// happens to it into a journal ("Start:name", "Input:name", ...).
class ToyProbe : public PX::CParserBase {
 public:
  ToyProbe(const char* name, int inputs, int outputs, std::vector<std::string>* journal = nullptr);

  void SetFlags(int flags) { m_nFlags = flags; }
  // Modes each side offers, in order; a side accepts exactly these (and 0).
  void SetInputModes(std::vector<int> modes) { m_vInputModes = std::move(modes); }
  void SetOutputModes(std::vector<int> modes) { m_vOutputModes = std::move(modes); }
  // ProcessOutput answers these in turn, then the last one again.
  void SetOutputAnswers(std::vector<int> answers) { m_vOutputAnswers = std::move(answers); }
  void SetInputAnswer(int answer) { m_nInputAnswer = answer; }
  // The named step ("BeforeStart", "Start", "AfterStart", "Stop", ...) answers code.
  void FailAt(const std::string& step, int code) {
    m_strFailStep = step;
    m_nFailCode = code;
  }
  void SetBufReq(int count, int size) {
    m_nReqCount = count;
    m_nReqSize = size;
  }
  int Received() const { return m_nReceived; }
  int Produced() const { return m_nProduced; }
  const std::vector<std::string>& Notices() const { return m_vNotices; }

  int GetParserFlags() override { return m_nFlags; }
  int GetInputCount(int* count) override;
  int GetOutputCount(int* count) override;
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override;
  int SetOutputType(int pin, PX::CParStrmType* type) override;
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetOutputStreamMode(int pin, int mode) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int ProcessOutput(int pin, PX::CDatBuf* buf) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, PX::ParBufReq_t* req) override;
  int StartParser() override { return Step("Start"); }
  int StopParser() override { return Step("Stop"); }
  int BeforeStartParser() override { return Step("BeforeStart"); }
  int AfterStopParser() override { return Step("AfterStop"); }
  int AfterStartParser() override { return Step("AfterStart"); }
  int BeforeStopParser() override { return Step("BeforeStop"); }
  int HandleDownstreamNotify(int pin, int event, PX::SysGenericType_t a, PX::SysGenericType_t b) override;
  int HandleUpstreamNotify(int pin, int event, PX::SysGenericType_t a, PX::SysGenericType_t b) override;
  // Notes "property:<id>" with the request's id.
  int HandleProperty(PX::CPropertyParam* param) override;

 private:
  int Step(const std::string& step);
  static int Offer(const std::vector<int>& modes, int index, int* mode);
  static bool Accepts(const std::vector<int>& modes, int mode);

  int m_nInputs;
  int m_nOutputs;
  std::vector<std::string>* m_pJournal;
  int m_nFlags = 0;
  std::vector<int> m_vInputModes{PX::STREAM_MODE_PUSH};
  std::vector<int> m_vOutputModes{PX::STREAM_MODE_PUSH};
  std::vector<int> m_vOutputAnswers{0};
  size_t m_nAnswerIndex = 0;
  int m_nInputAnswer = PX::kParInputPush;
  std::string m_strFailStep;
  int m_nFailCode = 0;
  int m_nReqCount = 1;
  int m_nReqSize = 640;
  int m_nReceived = 0;
  int m_nProduced = 0;
  std::vector<std::string> m_vNotices;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
};

}  // namespace kyz_test
