// One 20 ms frame (3840 bytes, 48 kHz stereo) through a five-node chain of the stream framework:
// source, three pass-through transforms and a sink, pushed by the source or pulled by the sink.
// Anchor: GStreamer's "fakesrc ! identity ! identity ! identity ! fakesink" per buffer of the same
// size. GStreamer streams on a thread of its own, so both sides count the CPU time of the whole
// process.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdio>

#include "engine/parser/push_src_parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engine/parser/xform_parser_base.h"
#include "engine/stream/pcm_strm_type.h"

namespace {

// 20 ms at 48 kHz is 960 samples, and 960 * 2 channels * 2 bytes gives 3840. The buffer requests,
// the byte check after each run and fakesrc's sizemax all use this value, so both sides move
// buffers of one size.
constexpr int kFrameBytes = 3840;
// Serves both as fakesrc's num-buffers and as the step of KeepRunningBatch. The two must stay
// equal, or the time per iteration is no longer the time per buffer.
constexpr int kBatch = 10000;

PX::CRefPtr<PX::CPCMStrmType> FrameType() {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, 48000, 2, 16, 200000);
  PX::CRefPtr<PX::CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// Answers a type enumeration that has at most one entry. Index 0 yields the type with a reference
// added for the caller to release; a later index or a null type leaves *out null and ends the
// enumeration.
int OfferType(PX::CParStrmType* type, int index, PX::CParStrmType** out) {
  *out = nullptr;
  if (index != 0 || !type) return PX::kParNoMoreEntries;
  type->AddRef();
  *out = type;
  return 0;
}

int OneFrame(PX::ParBufReq_t* req) {
  *req = PX::ParBufReq_t{1, kFrameBytes, 0};
  return 0;
}

// Pushes from the caller's thread (as a capture thread would), or is pulled from.
class Source : public PX::CPushSrcParserBase {
 public:
  explicit Source(int mode) : CPushSrcParserBase("src"), m_nMode(mode), m_pType(FrameType()) {}
  // Sends one frame down the chain and returns what NotifyBuffer gave. The reference from
  // GetOutputBuffer is dropped on each path, also when that call fails but still set the pointer.
  // The payload is never written, so the figure is the cost of the chain and not of filling
  // memory.
  int Push() {
    PX::CDatBuf* buf = nullptr;
    if (GetOutputBuffer(0, &buf) != 0) {
      if (buf) buf->Release();
      return -1;
    }
    const int r = NotifyBuffer(0, buf);
    buf->Release();
    return r;
  }
  int GetParserFlags() override { return m_nMode == PX::STREAM_MODE_PUSH ? 9 : PX::PARSER_FLAG_SOURCE; }
  int GetOutputType(int, int index, PX::CParStrmType** out) override {
    return OfferType(m_pType.get(), index, out);
  }
  int SetOutputType(int, PX::CParStrmType*) override { return 0; }
  int GetOutputBufReq(int, PX::ParBufReq_t* req) override { return OneFrame(req); }
  // Offers the constructor's mode as the single entry, so the same class serves the push and the
  // pull benchmark without a choice being left to the link.
  int GetOutputStreamMode(int, int index, int* mode) override {
    if (index != 0) return PX::kParNoMoreEntries;
    *mode = m_nMode;
    return 0;
  }
  // Mode 0 is accepted beside the node's own mode; any other value is refused with -1.
  int SetOutputStreamMode(int, int mode) override { return mode == m_nMode || mode == 0 ? 0 : -1; }
  // Pulled: the frame is the fresh block the vertex attached.
  int ProcessOutput(int, PX::CDatBuf*) override { return 0; }

 private:
  int m_nMode;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
};

// Hands its input on unchanged: the output shares the input's block, as an identity element does.
class Identity : public PX::CXFormParserBase {
 public:
  Identity() : CXFormParserBase("identity") {}
  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // The null type makes this report no entries at every index: the node names no input type of its
  // own, and CheckInputType then takes whatever is proposed.
  int GetInputType(int, PX::CParStrmType** out) override { return OfferType(nullptr, 0, out); }
  int CheckInputType(PX::CParStrmType*) override { return 0; }
  // Offers the type set on the input side, which is how the source's PCM type travels from node to
  // node. While no input type is set there is no entry to offer.
  int GetOutputType(int index, PX::CParStrmType** out) override {
    return OfferType(CurrentInType(), index, out);
  }
  int CheckOutputType(PX::CParStrmType*) override { return 0; }
  // Parks the buffer for the ProcessOutput call that follows. There is one slot, so a second input
  // before that call would replace the first.
  int ProcessInput(int, PX::CDatBuf* buf) override {
    m_pPending = buf;
    return PX::kParInputPush;
  }
  // Turns one parked input into one output. Clearing the slot makes the next call answer
  // kParOutputNeedInput instead of sending the same frame twice.
  int ProcessOutput(int, PX::CDatBuf* out) override {
    if (!m_pPending) return PX::kParOutputNeedInput;
    m_pPending->CopyTo(out);
    m_pPending.Reset();
    return 0;
  }
  int StartParser() override { return 0; }
  // Drops a frame still parked, so that none is carried over a stop.
  int StopParser() override {
    m_pPending.Reset();
    return 0;
  }

 private:
  PX::CRefPtr<PX::CDatBuf> m_pPending;
};

class Sink : public PX::CRndBase {
 public:
  explicit Sink(int mode) : CRndBase("sink"), m_nMode(mode) {}
  // Mirror of Source::Push for the pull mode: the sink gets an empty buffer, has it filled through
  // its input and releases it whether or not the pull succeeded.
  int Pull() {
    PX::CDatBuf* buf = nullptr;
    if (GetInputBuffer(0, &buf) != 0) {
      if (buf) buf->Release();
      return -1;
    }
    const int r = PullInput(0, buf, true);
    buf->Release();
    return r;
  }
  int GetInputType(int, int, PX::CParStrmType** out) override { return OfferType(nullptr, 0, out); }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputStreamMode(int, int index, int* mode) override {
    if (index != 0) return PX::kParNoMoreEntries;
    *mode = m_nMode;
    return 0;
  }
  int SetInputStreamMode(int, int mode) override { return mode == m_nMode || mode == 0 ? 0 : -1; }
  // The one place where m_nBytes grows. The check after the loop therefore passes only if the
  // frames really reached the end of the chain, in either mode.
  int ProcessInput(int, PX::CDatBuf* buf) override {
    m_nBytes += buf->GetLen();
    return PX::kParInputHold;
  }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override { return OneFrame(req); }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
  int64_t Bytes() const { return m_nBytes; }

 private:
  int m_nMode;
  // 64 bits wide because a 32-bit signed count would overflow after 559,240 frames of 3840 bytes.
  int64_t m_nBytes = 0;
};

// Builds the chain in the order Init, add, link, Start; five nodes need four links. The topology
// is given the addresses of the members, so they are declared before topo and outlive it, members
// being destroyed in reverse order.
struct Chain {
  explicit Chain(int mode) : src(mode), sink(mode) {
    topo.Init();
    PX::CTopoNode* prev = topo.AddParser(&src);
    for (Identity& node : nodes) {
      PX::CTopoNode* next = topo.AddParser(&node);
      topo.Link(prev, next, nullptr, 0);
      prev = next;
    }
    topo.Link(prev, topo.AddParser(&sink), nullptr, 0);
    topo.Start();
  }
  // Runs before any member is destroyed, so the nodes are still whole while the topology stops and
  // lets go of them.
  ~Chain() {
    topo.Stop();
    topo.Uninit();
  }
  Source src;
  Identity nodes[3];
  Sink sink;
  PX::CTopo topo;
};

void Ours_PushChain5(benchmark::State& state) {
  Chain chain(PX::STREAM_MODE_PUSH);
  // The result of Push is not looked at inside the timed loop. A lost frame shows afterwards in
  // the byte total: 10 iterations must give 38,400 bytes.
  for (auto _ : state) chain.src.Push();
  if (chain.sink.Bytes() != static_cast<int64_t>(state.iterations()) * kFrameBytes)
    state.SkipWithError("lost frames");
  state.SetItemsProcessed(state.iterations());
}

void Ours_PullChain5(benchmark::State& state) {
  Chain chain(PX::STREAM_MODE_PULL);
  for (auto _ : state) chain.sink.Pull();
  if (chain.sink.Bytes() != static_cast<int64_t>(state.iterations()) * kFrameBytes)
    state.SkipWithError("lost frames");
  state.SetItemsProcessed(state.iterations());
}

// Runs the pipeline to the end of kBatch buffers per batch.
void Anchor_Chain5(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  char description[256];
  // filltype=nothing leaves the payload untouched, as Source does, and sync=false keeps the sink
  // from waiting on the clock, so buffers flow as fast as the elements pass them.
  snprintf(description, sizeof description,
           "fakesrc name=src sizetype=fixed sizemax=%d filltype=nothing ! identity silent=true ! identity "
           "silent=true ! identity silent=true ! fakesink sync=false silent=true",
           kFrameBytes);
  GstElement* pipeline = gst_parse_launch(description, &error);
  if (!pipeline) {
    state.SkipWithError(error ? error->message : "no pipeline");
    return;
  }
  // Returns a new reference, which is why src is released separately from the pipeline below.
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  g_object_set(src, "num-buffers", kBatch, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Each pass counts as 10,000 iterations, one per buffer. The state changes lie inside the timed
  // region, and their cost is spread over the batch.
  while (state.KeepRunningBatch(kBatch)) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Blocks without a timeout until the stream ends or fails; fakesrc sends the end of stream
    // after num-buffers buffers.
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (msg) gst_message_unref(msg);
    // Going back to READY resets the source, so the next PLAYING sends a full batch again.
    gst_element_set_state(pipeline, GST_STATE_READY);
  }
  // GStreamer requires an element to be in the NULL state before its last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_object_unref(pipeline);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(Ours_PushChain5)->MeasureProcessCPUTime();
BENCHMARK(Ours_PullChain5)->MeasureProcessCPUTime();
// The same anchor is registered under two names, so that each of our benchmarks has a partner with
// the same suffix.
BENCHMARK(Anchor_Chain5)->Name("Anchor_PushChain5")->MeasureProcessCPUTime();
BENCHMARK(Anchor_Chain5)->Name("Anchor_PullChain5")->MeasureProcessCPUTime();

BENCHMARK_MAIN();
