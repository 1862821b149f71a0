// The room logic's per-packet media work on one core. Sending: each audio frame through
// SendStream with both extensions (the accompaniment clock and custom data sent until stopped)
// and, with 3D voice on, a position packet every 251 ms of the 20 ms frame clock, down to the
// network processor's plain stream framing on a channel that keeps nothing. Receiving: the frames
// of 2, 16 and 64 senders through CsSink_OnRecvStream, each with both extensions (the same custom
// data again, so it is recognised and suppressed), every 13th of a sender a position packet; the
// per-sender statistics, sequence trackers, extension walk and position rules. The target is
// 200,000 packets per second at 64 senders. No library does this job, so there is no anchor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "../fuzz/fuzz_processor.h"
#include "../fuzz/fuzz_room_sink.h"
#include "foundation/mainthread/main_thread_help.h"
#include "roomlogic/logic/dwk_room_logic.h"

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

namespace {

constexpr uint64_t kSelf = 0x1122334455667788ull;
constexpr uint32_t kRoom = 1001;
constexpr size_t kFrameBytes = 94;  // a 20 ms voice frame after the 6-byte media head

uint64_t g_now = 1000000;
uint64_t Now(void*) { return g_now; }

class BenchAudioLogic : public IDWKAudioLogic {
 public:
  void InitAudEngine() override {}
  bool IsRecDeviceEnabled() override { return false; }
  uint32_t GetAccompanyFileTotalTimeByMs() override { return 180000; }
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override { return 42000; }
  void SetOtherAccompanyTimeByMs(const char*, uint32_t, uint32_t, uint32_t) override {}
  void Blacklist_Clear() override {}
  void SetCheckTimer(uint32_t, uint32_t) override {}
  int UpdateSpatializer(uint64_t, float, float, float) override { return 0; }
};

class BenchSession : public ICoreSession {
 public:
  BenchSession() {
    m_audio.Attach(new BenchAudioLogic());
    m_proxy.Attach(new CSessionProxy(this));
  }
  CSessionProxy* Proxy() { return m_proxy.get(); }
  bool QueryAudioLogic(IDWKAudioLogic** out) override {
    m_audio->AddRef();
    *out = m_audio.get();
    return true;
  }
  int GetRoomType() override { return 1; }
  int GetTarnScene() override { return 0; }
  uint32_t GetTarnRoleTypeFromRoomType(int, uint8_t) override { return 0; }
  bool FillAbilityOption(tagDWKAbilityOption*) override { return true; }
  bool SetallUserNum(uint32_t) override { return false; }
  bool SetaccUserNum(uint32_t) override { return false; }
  bool SetproxyUserNum(uint32_t) override { return false; }
  uint64_t GetSelfTinyId() override { return kSelf; }

 private:
  AVScopePtr<IDWKAudioLogic> m_audio;
  AVScopePtr<CSessionProxy> m_proxy;
};

// One room logic in the room on a connected processor whose channel keeps nothing.
struct Rig {
  Rig() {
    kyz_fuzz::InitProcessorFuzzing();
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    session = new BenchSession();
    logic = new CDWKRoomLogic();
    logic->SetTickSource(nskyz::av::TickSource{&Now, nullptr});
    tagRoomSvrInfo server;
    server.dwIp = 0x0100007F;
    server.wPort = 1;
    const uint8_t sig[] = {0xAB, 0xCD};
    auto* sink = new kyz_fuzz::NullRoomSink();
    logic->Create(kRoom, &server, 1, sig, sizeof sig, session->Proxy(), sink);
    sink->Release();
    logic->CreateCsProcessor(false, nullptr);
    auto* impl = static_cast<NetworkImpl*>(logic->GetCsProcessor().get());
    NetworkImplTestPeer::Run(
        impl, [](NetworkImpl& self) { NetworkImplTestPeer::UseChannel(self, new kyz_fuzz::FuzzChannel()); });
    impl->Connect();
    while (impl->GetCsState() != EDWKCS_STATE_CONNECTED) std::this_thread::yield();
    logic->SetRoomState(EDWKROOM_IN_ROOM);
  }
  BenchSession* session = nullptr;
  CDWKRoomLogic* logic = nullptr;
};

Rig& TheRig() {
  static Rig* rig = new Rig();  // lives as long as the process, like a room in a call
  return *rig;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x);
}

// Both extensions: the accompaniment clock and 32 bytes of custom data under one uuid.
std::vector<uint8_t> Extensions(uint32_t uuid) {
  std::vector<uint8_t> ext;
  Put16(ext, 1);
  Put16(ext, 8);
  Put32(ext, 180000);
  Put32(ext, 42000);
  Put16(ext, 2);
  Put16(ext, 6 + 32);
  Put32(ext, uuid);
  Put16(ext, 32);
  for (int i = 0; i < 32; ++i) ext.push_back(static_cast<uint8_t>('a' + i % 26));
  return ext;
}

void Ours_RoomLogicSend(benchmark::State& state) {
  Rig& rig = TheRig();
  CDWKRoomLogic& logic = *rig.logic;
  logic.StopSendCustomData();
  const std::vector<char> custom(32, 'c');
  logic.SendCustomData(custom.data(), 32, -1);
  logic.Enable3DVoice(true);
  const int32_t position[3] = {100, 200, 300};
  const float axis[3] = {1, 0, 0};
  logic.UpdateSelfPosition(position, axis, axis, axis);
  const uint8_t head[6] = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> frame(kFrameBytes, 0x3C);
  for (auto _ : state) {
    benchmark::DoNotOptimize(logic.SendStream(head, 6, frame.data(), kFrameBytes, 0, 1));
    g_now += 20;
  }
  state.SetItemsProcessed(state.iterations());
  logic.StopSendCustomData();
  logic.Enable3DVoice(false);
}
BENCHMARK(Ours_RoomLogicSend);

void Ours_RoomLogicRecv(benchmark::State& state) {
  Rig& rig = TheRig();
  CDWKRoomLogic& logic = *rig.logic;
  const int senders = static_cast<int>(state.range(0));
  constexpr int kPositionEvery = 13;
  std::vector<nskyz::av::CScopePtr<tagStreamPacket>> audio;
  std::vector<nskyz::av::CScopePtr<tagStreamPacket>> positions;
  std::vector<uint8_t> frame = {1, 2, 3, 4, 1, 1};
  frame.resize(6 + kFrameBytes, 0x3C);
  const std::vector<uint8_t> message = {0x0A, 6, 0x08, 5, 0x10, 6, 0x18, 7};
  std::vector<uint8_t> pos = {1, 2, 3, 4, 200, 1, static_cast<uint8_t>(message.size())};
  pos.insert(pos.end(), message.begin(), message.end());
  pos.push_back(static_cast<uint8_t>(message.size()));
  for (int s = 0; s < senders; ++s) {
    const uint64_t tiny = 0x1000 + static_cast<uint64_t>(s);
    nskyz::av::CScopePtr<tagStreamPacket> a;
    a.Attach(new tagStreamPacket());
    a->ddwTinyId = tiny;
    a->bufBody.assign(frame.data(), static_cast<int>(frame.size()));
    const std::vector<uint8_t> ext = Extensions(1000 + static_cast<uint32_t>(s));
    a->bufExt.assign(ext.data(), static_cast<int>(ext.size()));
    audio.push_back(a);
    nskyz::av::CScopePtr<tagStreamPacket> p;
    p.Attach(new tagStreamPacket());
    p->ddwTinyId = tiny;
    p->bufBody.assign(pos.data(), static_cast<int>(pos.size()));
    positions.push_back(p);
  }
  // Sequences go on across runs: each sender's stream only moves forward.
  static uint32_t seq = 1;
  uint64_t packets = 0;
  for (auto _ : state) {
    for (int s = 0; s < senders; ++s) {
      tagStreamPacket* p = audio[static_cast<size_t>(s)].Get();
      p->dwSeq = p->dwStreamCounter = seq;
      int delay = 0;
      logic.CsSink_OnRecvStream(0, p, &delay);
      if (seq % kPositionEvery == 0) {
        tagStreamPacket* q = positions[static_cast<size_t>(s)].Get();
        q->dwSeq = q->dwStreamCounter = seq;
        logic.CsSink_OnRecvStream(0, q, &delay);
        ++packets;
      }
    }
    packets += static_cast<uint64_t>(senders);
    ++seq;
    g_now += 20;
  }
  state.SetItemsProcessed(static_cast<int64_t>(packets));
  // Events of the data seen first are queued for the main thread.
  nskyz::av::MainThreadHelp::GetInstance()->Poll();
}
BENCHMARK(Ours_RoomLogicRecv)->Arg(2)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
