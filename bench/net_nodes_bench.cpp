// One packet's hop through each queue node of the packet path, measured as the wall time from
// handing a 120-byte audio packet in until it comes out on the node's own thread:
// - NetSinkHop: the network send node's ProcessInput (capture side) to its network sink;
// - NetSrcHop: the network receive node's Receive (delivery side) through its receive thread into
//   the demultiplexer and the channel behind it.
// The anchor of each is the plain form of the same hand-over: a packet copied into a mutex-guarded
// queue and a condition variable waking a worker thread that takes it (for the receive side, also
// copying it out as the receive node does). The caller waits for each packet before the next one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "engineos/pyxo_log.h"
#include "packet/dmx/dmx.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/net/net_sink.h"
#include "packet/net/net_src.h"
#include "packet/packet_strm_type.h"

namespace {

constexpr int kFrameBytes = 120;

std::vector<uint8_t> AudioPacket() {
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = sizeof p;
  p.flags = 0x3F;
  p.channels = 1;
  p.mode = 7;
  p.codec = 14;
  p.duration = 1;
  p.seq = 1;
  std::vector<uint8_t> frame(kFrameBytes, 0x5A);
  std::vector<uint8_t> out(256);
  pyxo_fmt_enc_t st;
  int n = 0;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame.data(), kFrameBytes);
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

void WaitFor(const std::atomic<uint64_t>& counter, uint64_t n) {
  while (counter.load(std::memory_order_acquire) < n) {
  }
}

class CountingNetworkSink : public PX::CNetworkSink {
 public:
  int SendNetPacket(const unsigned char*, int, int, unsigned) override {
    count.fetch_add(1, std::memory_order_release);
    return 0;
  }
  std::atomic<uint64_t> count{0};
};

class CountingSink : public PX::CRndBase {
 public:
  CountingSink() : CRndBase("countsink") {}
  int GetInputType(int pin, int index, PX::CParStrmType** out) override {
    if (out) *out = nullptr;
    if (pin != 0 || index != 0 || !out) return PX::kParNoMoreEntries;
    return PX::CreatePacketStrmType(out);
  }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = {1, 512, 0};
    return 0;
  }
  int ProcessInput(int, PX::CDatBuf* buf) override {
    if (!(buf->GetFlags() & PX::DATBUF_FLAG_EOS)) count.fetch_add(1, std::memory_order_release);
    return PX::kParInputHold;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
  std::atomic<uint64_t> count{0};
};

// The plain hand-over: a locked queue of packet copies and a worker woken per packet.
class CondvarHop {
 public:
  explicit CondvarHop(bool copyOut) : m_bCopyOut(copyOut), m_worker([this] { Run(); }) {}
  ~CondvarHop() {
    {
      std::lock_guard<std::mutex> hold(m_mu);
      m_bStop = true;
    }
    m_cv.notify_one();
    m_worker.join();
  }
  void Push(const std::vector<uint8_t>& packet) {
    {
      std::lock_guard<std::mutex> hold(m_mu);
      m_queue.push_back(packet);
    }
    m_cv.notify_one();
  }
  std::atomic<uint64_t> count{0};

 private:
  void Run() {
    std::vector<uint8_t> out(6250);
    std::unique_lock<std::mutex> hold(m_mu);
    for (;;) {
      m_cv.wait(hold, [&] { return m_bStop || !m_queue.empty(); });
      if (m_bStop) return;
      std::vector<uint8_t> p = std::move(m_queue.front());
      m_queue.pop_front();
      hold.unlock();
      if (m_bCopyOut) memcpy(out.data(), p.data(), p.size());
      benchmark::DoNotOptimize(out.data());
      count.fetch_add(1, std::memory_order_release);
      hold.lock();
    }
  }

  bool m_bCopyOut;
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<std::vector<uint8_t>> m_queue;
  bool m_bStop = false;
  std::thread m_worker;
};

void Quiet() { PyxoLogSetLevel(-1); }

void Ours_NetSinkHop(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t> bytes = AudioPacket();
  CountingNetworkSink sink;
  PX::CNetSink node;
  node.SetSink(&sink);
  node.StartParser();
  PX::CDatBuf* buf = nullptr;
  PX::CDatBuf::Create(&buf);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, static_cast<int>(bytes.size()));
  memcpy(blk->GetData(), bytes.data(), bytes.size());
  buf->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  buf->SetTS2(1);
  blk->Release();
  uint64_t n = 0;
  for (auto _ : state) {
    node.ProcessInput(0, buf);
    WaitFor(sink.count, ++n);
  }
  node.StopParser();
  buf->Release();
}

void Anchor_NetSinkHop(benchmark::State& state) {
  const std::vector<uint8_t> bytes = AudioPacket();
  CondvarHop hop(false);
  uint64_t n = 0;
  for (auto _ : state) {
    hop.Push(bytes);
    WaitFor(hop.count, ++n);
  }
}

void Ours_NetSrcHop(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t> bytes = AudioPacket();
  PX::CNetSrc src;
  PX::CDmx dmx;
  CountingSink sinks[PX::CDmx::kDefaultChannels];
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* vs = topo.AddParser(&src);
  PX::CTopoNode* vd = topo.AddParser(&dmx);
  topo.Link(vs, vd, nullptr, 0);
  for (int i = 0; i < PX::CDmx::kDefaultChannels; ++i)
    topo.Link(vd, i, topo.AddParser(&sinks[i]), 0, nullptr, 0);
  topo.Start();
  uint64_t n = 0;
  for (auto _ : state) {
    src.Receive(bytes.data(), static_cast<int>(bytes.size()), 0x1234, 0);
    WaitFor(sinks[0].count, ++n);
  }
  topo.Stop();
  topo.Uninit();
}

void Anchor_NetSrcHop(benchmark::State& state) {
  const std::vector<uint8_t> bytes = AudioPacket();
  CondvarHop hop(true);
  uint64_t n = 0;
  for (auto _ : state) {
    hop.Push(bytes);
    WaitFor(hop.count, ++n);
  }
}

BENCHMARK(Ours_NetSinkHop)->UseRealTime();
BENCHMARK(Anchor_NetSinkHop)->UseRealTime();
BENCHMARK(Ours_NetSrcHop)->UseRealTime();
BENCHMARK(Anchor_NetSrcHop)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
