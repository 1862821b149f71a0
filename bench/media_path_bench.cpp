// The room network processor's media path, one core each way: sending (SendStream framing the
// version 2 packet and storing it in the reliable-UDP sender, with the acknowledgements that let
// the packets go) and receiving (version 2 decode of the server's relayed packets, the receive
// stream table and the 10 ms delivery pass) with 1, 16 and 64 streams. The target is 200,000
// packets per second each way. No library does this job, so there is no anchor. Beside the rate,
// the heap allocations per packet on the network task and on the calling thread; the fake channel
// here allocates nothing of its own, nor does the real one, which keeps its records for reuse (the
// signalling test of the network task counts it). The calling thread's figure is mostly the benchmark's own
// hand-over to the task (about 12 allocations per 32 frames sent, per batch received); the signalling
// test of the network task counts SendStream's own, which is none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "../fuzz/fuzz_processor.h"
#include "foundation/log/log_writer.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "signalling/network/multi_room_network_impl.h"
#include "support/alloc/alloc_counter.h"

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

namespace {

constexpr uint64_t kSelf = 0x1122334455667788ull;
constexpr uint32_t kRoom = 1001;
constexpr size_t kPayloadBytes = 100;  // a 20 ms voice frame with its media head

class CountingSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket*, int* audioDelay) override {
    ++(audioDelay != nullptr ? audio : queued);
  }
  void OnRoomEvent(int, int, void*) override {}
  uint64_t audio = 0;
  uint64_t queued = 0;
};

std::atomic<uint64_t> g_now{1000000};
uint64_t ReadNow(void*) { return g_now.load(std::memory_order_relaxed); }

// One processor on a channel of its own, connected, on a clock the benchmark moves.
struct Rig {
  Rig() {
    LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
    room = new tagRoomInfo();
    room->SetRoomID(kRoom);
    room->SetLocation(7);
    room->SetSelfTinyId(kSelf);
    room->SetTickSource(nskyz::av::TickSource{&ReadNow, nullptr});
    sink = new CountingSink();
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    server.bTcp = 0;
    ICoreCsProcessor::CreateInstance(room, &server, sink, &processor);
    impl = static_cast<NetworkImpl*>(processor);
    NetworkImplTestPeer::Run(
        impl, [](NetworkImpl& self) { NetworkImplTestPeer::UseChannel(self, new kyz_fuzz::FuzzChannel()); });
    processor->Connect();
    while (processor->GetCsState() != EDWKCS_STATE_CONNECTED) std::this_thread::yield();
  }
  tagRoomInfo* room = nullptr;
  CountingSink* sink = nullptr;
  ICoreCsProcessor* processor = nullptr;
  NetworkImpl* impl = nullptr;
};

Rig& TheRig() {
  static Rig* rig = new Rig();  // lives as long as the process, like a room connection in a call
  return *rig;
}

std::vector<uint8_t> Payload(uint32_t timeStamp, uint8_t type) {
  std::vector<uint8_t> p(kPayloadBytes, 0x3C);
  for (int i = 0; i < 4; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(timeStamp >> (8 * i));
  p[4] = type;
  p[5] = 1;
  return p;
}

std::vector<uint8_t> V2(uint16_t sub, uint32_t seq, uint64_t tiny, uint8_t type,
                        const std::vector<uint8_t>& body) {
  nskyz::av::CScopePtr<UDTCodecBaseEncode_V2> p;
  p.Attach(new UDTCodecBaseEncode_V2());
  p->dwSeq = seq;
  p->wSubCmd = sub;
  p->ddwTinyId = tiny;
  p->dwRoomId = kRoom;
  p->dwLocation = 7;
  p->cStreamType = type;
  p->bufBody.assign(body.data(), static_cast<int>(body.size()));
  UDTCodecBase_V2 codec;
  nskyz::av::CBIBuffer out;
  codec.CodeST(p.Get(), out);
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

long TaskTid(NetworkImpl* impl) {
  long tid = 0;
  NetworkImplTestPeer::Run(impl, [&](NetworkImpl&) { tid = kyz_alloc::CurrentTid(); });
  return tid;
}

// Allocations per packet of the task and of this thread since Arm.
void CountAllocations(benchmark::State& state, long task, double packets) {
  const std::vector<kyz_alloc::ThreadAllocations> threads = kyz_alloc::Snapshot();
  kyz_alloc::Disarm();
  const long self = kyz_alloc::CurrentTid();
  double onTask = 0;
  double onCaller = 0;
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    if (t.tid == task) onTask += static_cast<double>(t.count);
    if (t.tid == self) onCaller += static_cast<double>(t.count);
  }
  state.counters["task_allocs_per_packet"] = packets > 0 ? onTask / packets : 0;
  state.counters["caller_allocs_per_packet"] = packets > 0 ? onCaller / packets : 0;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (little ? 8 * i : 24 - 8 * i));
}

// Sending: one frame per call on the engine's thread, cycling over `streams` media types; every 32
// frames the server's acknowledgement of them comes back through the receive path.
void Ours_MediaSend(benchmark::State& state) {
  Rig& rig = TheRig();
  const int streams = static_cast<int>(state.range(0));
  rig.processor->CanStartUDT(true);
  rig.processor->EnableUDTSend(true);
  while (!NetworkImplTestPeer::HasSender(rig.impl)) std::this_thread::yield();
  std::vector<std::vector<uint8_t>> payloads;
  for (int s = 0; s < streams; ++s) payloads.push_back(Payload(0, static_cast<uint8_t>(1 + s)));
  constexpr uint32_t kAckEvery = 32;
  std::vector<uint8_t> ackBody(4 + 4 * kAckEvery);
  ackBody[1] = 1;  // resend on
  ackBody[3] = kAckEvery;
  uint64_t n = 0;
  const long task = TaskTid(rig.impl);
  kyz_alloc::Arm();
  for (auto _ : state) {
    const std::vector<uint8_t>& p = payloads[n % static_cast<uint64_t>(streams)];
    benchmark::DoNotOptimize(rig.processor->SendStream(p.data(), kPayloadBytes, nullptr, 0, p[4]));
    if (++n % kAckEvery != 0) continue;
    // The server acknowledges the last 32 on the network task; the sender's clock moves on.
    const uint32_t last = NetworkImplTestPeer::LastStreamSeq(rig.impl);
    for (uint32_t i = 0; i < kAckEvery; ++i) Put32(ackBody, 4 + 4 * i, last - kAckEvery + 1 + i, false);
    const std::vector<uint8_t> ack = V2(0x1A2, static_cast<uint32_t>(n), kSelf, 0, ackBody);
    NetworkImplTestPeer::Run(rig.impl, [&](NetworkImpl& self) {
      NetworkImplTestPeer::Recv(self, ack.data(), static_cast<uint32_t>(ack.size()));
    });
    g_now.fetch_add(20, std::memory_order_relaxed);
  }
  CountAllocations(state, task, static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  rig.processor->EnableUDTSend(false);
  while (NetworkImplTestPeer::HasSender(rig.impl)) std::this_thread::yield();
}
// Real time: the acknowledgements run on the network task, which the benchmark thread waits for.
BENCHMARK(Ours_MediaSend)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();

// Receiving: the server's relayed packets of `senders` members, each sending audio and video every
// 20 ms; after each round of every member the clock moves 20 ms and two delivery passes run.
void Ours_MediaRecv(benchmark::State& state) {
  Rig& rig = TheRig();
  const int senders = static_cast<int>(state.range(0));
  constexpr int kRoundsPerBatch = 20;
  std::vector<std::vector<uint8_t>> packets;
  for (int s = 0; s < senders; ++s) {
    for (uint8_t type : {uint8_t{1}, uint8_t{2}}) {
      packets.push_back(V2(0x1A4, 0, 0x1000 + static_cast<uint64_t>(s), type, Payload(0, type)));
    }
  }
  constexpr size_t kSeqAt = 3;
  constexpr size_t kTimeStampAt = 42;  // the payload, right after the 42-byte head (no extension)
  // Time stamps and sequences go on across runs: the table remembers every stream's time line.
  static uint32_t round = 0;
  const uint64_t queuedBefore = rig.sink->queued;
  const long task = TaskTid(rig.impl);
  kyz_alloc::Arm();
  for (auto _ : state) {
    NetworkImplTestPeer::Run(rig.impl, [&](NetworkImpl& self) {
      for (int r = 0; r < kRoundsPerBatch; ++r, ++round) {
        const uint32_t ts = 5000 + 20 * round;  // in step with the clock, 20 ms a round
        for (size_t i = 0; i < packets.size(); ++i) {
          std::vector<uint8_t>& p = packets[i];
          Put32(p, kSeqAt, round, false);
          Put32(p, kTimeStampAt, ts, true);
          NetworkImplTestPeer::Recv(self, p.data(), static_cast<uint32_t>(p.size()));
        }
        g_now.fetch_add(10, std::memory_order_relaxed);
        NetworkImplTestPeer::Deliver(self);
        g_now.fetch_add(10, std::memory_order_relaxed);
        NetworkImplTestPeer::Deliver(self);
      }
    });
  }
  CountAllocations(state, task, static_cast<double>(state.iterations() * kRoundsPerBatch * packets.size()));
  state.SetItemsProcessed(state.iterations() * kRoundsPerBatch * static_cast<int64_t>(packets.size()));
  // Every video packet is handed on by a delivery pass: one per stream and round.
  state.counters["queued_delivered"] = static_cast<double>(rig.sink->queued - queuedBefore) /
                                       static_cast<double>(state.iterations() * kRoundsPerBatch * senders);
}
// Real time: the packets are handled on the network task while the benchmark thread waits.
BENCHMARK(Ours_MediaRecv)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
