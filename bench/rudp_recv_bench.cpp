// Reliable-UDP receiver: audio packets of many users through intake, ordering and output on one core
// (the receiver's passes run by hand on a stepped clock), and the heap held per user in steady state.
// Anchor: speexdsp's jitter buffer fed the same packets, one buffer per user, read every 20 ms.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <speex/speex_jitter.h>

#include <cstdint>
#include <vector>

#include "transport/rudp/receiver/dwk_udt_recv.h"

namespace {

constexpr uint32_t kPayloadBytes = 60;
constexpr uint32_t kFrameMs = 20;

class Tick : public ITickCount {
 public:
  uint64_t GetTickCount() override { return now; }
  uint64_t now = 1000000;
};

class Packet : public IUDTRawData {
 public:
  Packet(uint32_t seq, uint32_t mets) : seq_(seq), mets_(mets), bytes_(kPayloadBytes, 0x5A) {}
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }
  uint8_t* GetNativeBuf() override { return bytes_.data(); }
  uint32_t seq_, mets_;

 private:
  std::vector<uint8_t> bytes_;
};

class Owner : public IUDTRecvEventCallBack {
 public:
  int32_t OnUDTRecvOutData(IUDTRawData*, int32_t*) override {
    ++out;
    return 0;
  }
  int32_t UdtRecvHandleEvent(uint16_t, uint8_t*, uint32_t, uint32_t, uint32_t) override { return 1; }
  int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) override {
    head.byLen = 12;
    head.bySubType = kUDTSubTypeAudio;
    head.METS = static_cast<Packet*>(data)->mets_;
    return 1;
  }
  void OnUDTRecvNoPacket(uint64_t, uint8_t) override {}
  uint64_t out = 0;
};

size_t HeapInUse() { return mallinfo2().uordblks; }

// The sequence handed in at frame f: neighbours are swapped in pairs every fourth frame.
uint32_t SeqAt(uint32_t f) { return (f % 4 == 0) ? f + 1 : (f % 4 == 1) ? f - 1 : f; }

struct OursRig {
  explicit OursRig(uint32_t users) : users(users), recv(&owner) {
    SetUDTTickCount(&tick);
    recv.StartManual();
    recv.SetRoomState(kUDTRecvRoomStateIn);
  }
  ~OursRig() {
    recv.Stop();
    SetUDTTickCount(nullptr);
  }
  // One 20 ms frame: a packet of every user, then two 10 ms passes.
  void Frame() {
    uint32_t seq = SeqAt(frame) + 1;
    for (uint64_t u = 1; u <= users; ++u) {
      auto* p = new Packet(seq, 5000 + kFrameMs * seq);
      recv.UDTReceiveNetData(seq, u, ++downSeq, static_cast<uint16_t>(p->mets_), kUDTSubTypeAudio, p,
                             kPayloadBytes);
      p->Release();
    }
    ++frame;
    for (int i = 0; i < 2; ++i) {
      tick.now += 10;
      recv.RunOnePass();
    }
  }
  uint32_t users;
  Tick tick;
  Owner owner;
  CDWKUdtRecv recv;
  uint32_t frame = 0, downSeq = 0;
};

struct AnchorRig {
  explicit AnchorRig(uint32_t users) : bufs(users) {
    for (auto& b : bufs) b = jitter_buffer_init(kFrameMs);
  }
  ~AnchorRig() {
    for (auto* b : bufs) jitter_buffer_destroy(b);
  }
  void Frame() {
    uint32_t seq = SeqAt(frame) + 1;
    std::vector<char> bytes(kPayloadBytes, 0x5A);
    for (auto* b : bufs) {
      JitterBufferPacket p{};
      p.data = bytes.data();
      p.len = kPayloadBytes;
      p.timestamp = kFrameMs * seq;
      p.span = kFrameMs;
      p.sequence = static_cast<spx_uint16_t>(seq);
      jitter_buffer_put(b, &p);
    }
    char outBuf[kPayloadBytes * 2];
    for (auto* b : bufs) {
      JitterBufferPacket o{};
      o.data = outBuf;
      o.len = sizeof(outBuf);
      spx_int32_t offset;
      if (jitter_buffer_get(b, &o, kFrameMs, &offset) == JITTER_BUFFER_OK) ++out;
      jitter_buffer_tick(b);
    }
    ++frame;
  }
  std::vector<JitterBuffer*> bufs;
  uint32_t frame = 0;
  uint64_t out = 0;
};

template <class Rig>
void Run(benchmark::State& state) {
  const uint32_t users = static_cast<uint32_t>(state.range(0));
  size_t before = HeapInUse();
  Rig rig(users);
  for (int i = 0; i < 200; ++i) rig.Frame();  // 4 s: buffers and clocks in steady state
  size_t steady = HeapInUse();
  for (auto _ : state) rig.Frame();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * users);
  state.counters["bytes_per_user"] = static_cast<double>(steady - before) / users;
}

void Ours_AudioUsers(benchmark::State& state) { Run<OursRig>(state); }
void Anchor_AudioUsers(benchmark::State& state) { Run<AnchorRig>(state); }

}  // namespace

BENCHMARK(Ours_AudioUsers)->Arg(16)->Arg(128);
BENCHMARK(Anchor_AudioUsers)->Arg(16)->Arg(128);

BENCHMARK_MAIN();
