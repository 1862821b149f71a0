// Mouth-to-ear delay through the virtual devices and their buffers, the whole engine and the room's
// network path: a click on the virtual microphone, captured by the engine, coded and sent through
// member A's room network processor (version 2 packets through its reliable-UDP sender) to the
// loopback room server over UDP, relayed to member B's processor, handed to the engine as a remote
// user's packet, decoded, mixed and played, and found on the virtual speaker. One engine plays both
// ends (its receive side takes B's packets as another user's), one device clock drives microphone
// and speaker, so the delay is counted in device frames: from the click's first sample on the
// microphone to its first sample on the speaker. The device runs in manual mode, a period of wall
// time per 10 ms period, so the engine's threads run as beside a real device.
// Printed: the median of the clicks' delays as the time of "MouthToEar" (ms), beside the target of
// 80 ms; the spread as counters. Real devices add their own hardware buffers on top of this.
// Where the time goes, as counters: the wall time from a packet's hand-over to A's processor to
// its arrival at B (net_ms, mean; 0 for the engine's own loop) and the receive side's jitter
// buffer as the engine reports it each period after the settling (jitter_ms, mean): the rest is
// the capture side's frame and the device periods.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "engine/parser/network_sink.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/fw_topo.h"
#include "engineos/pyxo_log.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "platform/audio/virtual_audio_device.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "tools/testservice/loop/loop_sink.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_server.h"

namespace {

constexpr int kRate = 48000;
constexpr uint32_t kPeriod = 480;  // 10 ms
constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;
constexpr uint32_t kRoomId = 1001;
constexpr int kClickEveryMs = 500;
constexpr int kClickMs = 5;
constexpr int kSeconds = 12;
constexpr int kSettleSeconds = 3;  // the jitter buffer finds its level first
constexpr double kTargetMs = 80;
constexpr unsigned kRemoteUid = 4242;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Hand-over times of A's packets by their time stamp, and the one-way times of those B received.
struct OneWay {
  static constexpr size_t kSlots = 1 << 16;
  std::vector<std::atomic<int64_t>> sentUs = std::vector<std::atomic<int64_t>>(kSlots);
  std::atomic<int64_t> sumUs{0};
  std::atomic<int64_t> count{0};
  void Sent(uint32_t stamp) { sentUs[stamp % kSlots].store(NowUs()); }
  void Received(uint32_t stamp) {
    const int64_t us = NowUs() - sentUs[stamp % kSlots].load();
    if (us < 0 || us > 1000000) return;  // not one of ours
    sumUs += us;
    count += 1;
  }
  double MeanMs() const { return count > 0 ? sumUs.load() / 1000.0 / count.load() : 0; }
  void Clear() {
    sumUs = 0;
    count = 0;
  }
};

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// B's side: each media packet of A goes to the engine as a remote user's packet.
class EngineSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE s) override { state.store(s); }
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket* p, int* audioDelay) override {
    PX::CSpeechEngine* e = engine.load();
    if (e == nullptr || p->ddwTinyId != kTinyA || p->bufBody.len <= kHeadBytes) return;
    int delay = 0;
    if (oneWay != nullptr) oneWay->Received(p->dwTimeStamp);
    e->ReceiveNetPacket(p->bufBody.data + kHeadBytes, static_cast<int>(p->bufBody.len - kHeadBytes),
                        kRemoteUid, 0, &delay, p->dwTimeStamp, p->dwSeq);
    if (audioDelay != nullptr) *audioDelay = delay;
    received.fetch_add(1);
  }
  void OnRoomEvent(int, int, void*) override {}

  static constexpr uint32_t kHeadBytes = 8;  // the room's media head before the engine's packet
  std::atomic<int> state{EDWKCS_STATE_CLOSED};
  std::atomic<PX::CSpeechEngine*> engine{nullptr};
  std::atomic<int> received{0};
  OneWay* oneWay = nullptr;
};

// A's side: the engine's packets go out through A's processor behind the room's media head.
class RoomNetworkSink : public PX::CNetworkSink {
 public:
  int SendNetPacket(const unsigned char* data, int length, int, unsigned timeMs) override {
    ICoreCsProcessor* p = processor.load();
    if (p == nullptr || data == nullptr || length <= 0 || length > 1400) return 0;
    uint8_t packet[EngineSink::kHeadBytes + 1400] = {};
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<uint8_t>(timeMs >> (8 * i));
    packet[4] = 1;  // audio
    std::copy(data, data + length, packet + EngineSink::kHeadBytes);
    if (oneWay != nullptr) oneWay->Sent(timeMs);
    p->SendStream(packet, static_cast<uint32_t>(length) + EngineSink::kHeadBytes, nullptr, timeMs, 1);
    return 0;
  }
  std::atomic<ICoreCsProcessor*> processor{nullptr};
  OneWay* oneWay = nullptr;
};

struct Member {
  explicit Member(uint64_t tiny) {
    room.Attach(new tagRoomInfo());
    room->SetRoomID(kRoomId);
    room->SetLocation(7);
    room->SetSelfTinyId(tiny);
    sink = new EngineSink();
  }
  ~Member() {
    processor.reset();
    sink->Release();
  }
  bool Connect(uint16_t port) {
    tagRoomSvrInfo server;
    server.dwIp = htonl(INADDR_LOOPBACK);
    server.wPort = port;
    server.bTcp = 0;
    ICoreCsProcessor* raw = nullptr;
    if (!ICoreCsProcessor::CreateInstance(room.Get(), &server, sink, &raw)) return false;
    processor.Attach(raw);
    processor->Connect();
    return WaitUntil([&] { return sink->state.load() == EDWKCS_STATE_CONNECTED; });
  }
  nskyz::av::CScopePtr<tagRoomInfo> room;
  EngineSink* sink;
  AVScopePtr<ICoreCsProcessor> processor;
};

// The microphone's signal: a 5 ms burst of 1 kHz every 500 ms, silence between.
std::vector<int16_t> Clicks() {
  std::vector<int16_t> s(static_cast<size_t>(kRate * kClickEveryMs / 1000), 0);
  for (int i = 0; i < kRate * kClickMs / 1000; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * i / kRate));
  return s;
}

// The first sample of each burst in `x` (the first channel of `channels`): where it rises above a
// tenth of its peak after at least 200 ms below it.
std::vector<uint64_t> Onsets(const std::vector<int16_t>& x, uint32_t channels, uint64_t from) {
  int peak = 0;
  for (size_t i = 0; i < x.size(); i += channels) peak = std::max(peak, std::abs(static_cast<int>(x[i])));
  const int threshold = std::max(peak / 10, 200);
  std::vector<uint64_t> onsets;
  uint64_t quietSince = 0;
  const uint64_t gap = kRate / 5;
  for (uint64_t n = 0; n * channels < x.size(); ++n) {
    const bool loud = std::abs(static_cast<int>(x[n * channels])) > threshold;
    if (!loud) continue;
    if (n >= from && (onsets.empty() || n - quietSince >= gap)) onsets.push_back(n);
    quietSince = n;
  }
  return onsets;
}

void MouthToEar(benchmark::State& state) {
  const bool viaRoom = state.range(0) != 0;
  PyxoLogSetLevel(-1);
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  nskyz::testservice::RoomServer server;
  server.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric(0, {}));
  nskyz::testservice::ServeRoomMedia(server, 7);
  if (!server.Start()) return state.SkipWithError("no room server");
  OneWay oneWay;  // outlives both members' tasks
  Member a(kTinyA);
  Member b(kTinyB);
  b.sink->oneWay = &oneWay;
  if (!a.Connect(server.UdpPort()) || !b.Connect(server.UdpPort()))
    return state.SkipWithError("no connection");
  // Both members known to the server, A's sender on (the server speaks version 2).
  const uint8_t hello[16] = {0, 0, 0, 0, 1};
  b.processor->SendStream(hello, sizeof hello, nullptr, 0, 1);
  server.WaitForPackets(1);
  a.processor->SendStream(hello, sizeof hello, nullptr, 0, 1);
  server.WaitForPackets(2);
  a.processor->CanStartUDT(true);
  a.processor->EnableUDTSend(true);
  WaitUntil([&] { return a.processor->IsUDTSend(); });

  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kPeriod, kRate);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  const std::vector<int16_t> clicks = Clicks();
  vad::SetInputMemory(ids[0], clicks.data(), clicks.size(), 1, true);
  const size_t capacity = static_cast<size_t>(kRate) * (kSeconds + 2);
  vad::SetOutputMemory(ids[1], capacity);
  vad::DeviceInfo speakerInfo;
  vad::GetDeviceInfo(ids[1], &speakerInfo);
  const uint32_t channels = speakerInfo.config.outputChannels;

  std::vector<double> delays;
  double median = 0;
  double jitterSum = 0;
  int jitterCount = 0;
  for (auto _ : state) {
    PX::CEngine holder("", 0);
    void* face = nullptr;
    if (holder.GetInterface("pyxo_fw", &face) != 0 || face == nullptr)
      return state.SkipWithError("no engine");
    auto* engine = static_cast<PX::CSpeechEngine*>(face);
    RoomNetworkSink net;
    net.oneWay = &oneWay;
    kyz_loop::CLoopSink loop(engine, kRemoteUid, 0, kyz_loop::Impairment{});
    if (viaRoom) {
      net.processor.store(a.processor.get());
      engine->SetNetworkSink(&net);
    } else {
      engine->SetNetworkSink(&loop);
      loop.Start();
    }
    engine->SetUserID(77, 0);
    engine->EnableAEC(false);
    engine->StartEngine();
    engine->EnableMic(true);
    engine->EnableSpeaker(true);
    for (int i = 0; i < 500 && !holder.IsEngineReady(); ++i) {
      vad::Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (viaRoom) b.sink->engine.store(engine);
    loop.Arm(!viaRoom);
    // Both units run from the same period on: frame n of the microphone is frame n of the speaker.
    vad::DeviceInfo mic0, spk0;
    vad::GetDeviceInfo(ids[0], &mic0);
    vad::GetDeviceInfo(ids[1], &spk0);
    std::vector<int16_t> drained(capacity * channels);
    vad::ReadOutputMemory(ids[1], drained.data(), capacity);  // what played before is not counted
    const uint64_t micStart = mic0.framesCaptured;
    for (int p = 0; p < kSeconds * 100; ++p) {
      vad::Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (p == kSettleSeconds * 100) oneWay.Clear();
      if (p >= kSettleSeconds * 100) {
        jitterSum += PX::CPYXOEngineStat::GetInstance()->getAudioJitterBufferMs(kRemoteUid, 0);
        ++jitterCount;
      }
    }
    b.sink->engine.store(nullptr);
    net.processor.store(nullptr);
    loop.Arm(false);
    loop.Stop();
    engine->StopEngine();
    std::vector<int16_t> heard(capacity * channels);
    heard.resize(vad::ReadOutputMemory(ids[1], heard.data(), capacity) * channels);
    // The looped source began with the microphone's first frame: its clicks start at the
    // multiples of the loop's length on the microphone's time line.
    const uint64_t clickFrames = clicks.size();
    const uint64_t settle = static_cast<uint64_t>(kSettleSeconds) * kRate;
    for (uint64_t onset : Onsets(heard, channels, settle)) {
      // Speaker frame `onset` (counted from spkStart) was played in the period in which the
      // microphone delivered its frame micStart + onset; the burst heard there began at the last
      // click start on the microphone's time line before it.
      const uint64_t micFrame = micStart + onset;
      const uint64_t clickStart = micFrame / clickFrames * clickFrames;
      delays.push_back(1000.0 * static_cast<double>(micFrame - clickStart) / kRate);
    }
    if (delays.empty()) break;
    std::sort(delays.begin(), delays.end());
    median = delays[delays.size() / 2];
    state.SetIterationTime(median / 1000);
  }
  if (delays.empty()) return state.SkipWithError("no click came through");
  state.counters["clicks"] = static_cast<double>(delays.size());
  state.counters["min_ms"] = delays.front();
  state.counters["max_ms"] = delays.back();
  state.counters["median_ms"] = median;
  state.counters["target_ms"] = kTargetMs;
  const double jitterMs = jitterCount > 0 ? jitterSum / jitterCount : 0;
  state.counters["net_ms"] = oneWay.MeanMs();
  state.counters["jitter_ms"] = jitterMs;
  std::fprintf(stderr,
               "mouth-to-ear (%s): median %.1f ms (min %.1f, max %.1f, %zu clicks), target %.0f ms; "
               "network %.1f ms, jitter buffer %.1f ms, the rest %.1f ms\n",
               viaRoom ? "room" : "engine loop", median, delays.front(), delays.back(), delays.size(),
               kTargetMs, oneWay.MeanMs(), jitterMs, median - oneWay.MeanMs() - jitterMs);
  state.SetLabel(median <= kTargetMs ? "within the 80 ms target" : "over the 80 ms target");
}
// 1: through the room's network path, as above; 0: the engine's own loop (its packets handed straight
// back as the remote user's, no network), which shows what the network path adds.
BENCHMARK(MouthToEar)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
