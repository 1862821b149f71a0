// Reliable-UDP sender against ENet's reliable channel: a 20 ms stream of 40-byte media packets through
// the same seeded loopback relay (50 ms one-way delay, 0/5/10/20 % loss each way), on simulated time.
// Reported per case: the share of packets delivered within 200 ms, the 95th-percentile delay and the
// share delivered at all. The figures are counters; the run times only show the harness cost.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstdio>
#include <map>

#include "support/udp_impair_relay.h"

namespace {

using namespace udt_relay;

constexpr uint32_t kPackets = 1000;
constexpr uint32_t kIntervalMs = 20;
constexpr uint32_t kPayloadBytes = 40;
constexpr uint32_t kDelayMs = 50;
constexpr int64_t kDeadlineMs = 200;
constexpr uint32_t kSeed = 20240;
constexpr uint32_t kDrainMs = 5000;

uint64_t g_enet_now = 1000000;

}  // namespace

// ENet reads its clock through this symbol; the benchmark drives it with the simulated tick. Built
// hidden like everything else, it must be marked to replace ENet's own.
extern "C" __attribute__((visibility("default"))) enet_uint32 enet_time_get(void) {
  return static_cast<enet_uint32>(g_enet_now);
}

namespace {

void Report(benchmark::State& state, const std::vector<int64_t>& delays, bool ok) {
  double within = 0, p95 = 0;
  Summarise(delays, kDeadlineMs, within, p95);
  size_t delivered = 0;
  for (int64_t d : delays) delivered += d >= 0;
  state.counters["delivered_200ms"] = within;
  state.counters["p95_delay_ms"] = p95;
  state.counters["delivered_total"] = delays.empty() ? 0 : static_cast<double>(delivered) / delays.size();
  if (!ok) state.SkipWithError("a datagram on its way never arrived");
}

void Ours(benchmark::State& state) {
  double loss = static_cast<double>(state.range(0)) / 100.0;
  for (auto _ : state) {
    StreamConfig cfg;
    cfg.impairment = Impairment{loss, kDelayMs, 0, kSeed};
    cfg.packets = kPackets;
    cfg.intervalMs = kIntervalMs;
    cfg.payloadBytes = kPayloadBytes;
    cfg.drainMs = kDrainMs;
    OursLink link;
    StreamResult r = link.Run(cfg);
    Report(state, r.delayMs, r.ok);
  }
}

ENetAddress ToEnet(const sockaddr_in& a) {
  ENetAddress e;
  e.host = a.sin_addr.s_addr;
  e.port = ntohs(a.sin_port);
  return e;
}

sockaddr_in FromEnet(const ENetAddress& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = e.host;
  a.sin_port = htons(e.port);
  return a;
}

// Services a host until it has taken in `expected` datagrams in total (bounded wait per datagram).
bool ServiceUntil(ENetHost* host, uint64_t expected, const std::function<void(ENetEvent&)>& onEvent) {
  ENetEvent ev;
  while (enet_host_service(host, &ev, 0) > 0) onEvent(ev);
  while (host->totalReceivedPackets < expected) {
    pollfd p{host->socket, POLLIN, 0};
    if (poll(&p, 1, kWaitBoundMs) != 1) return false;
    while (enet_host_service(host, &ev, 0) > 0) onEvent(ev);
  }
  return true;
}

void Anchor(benchmark::State& state) {
  double loss = static_cast<double>(state.range(0)) / 100.0;
  static bool initialised = enet_initialize() == 0;
  if (!initialised) {
    state.SkipWithError("enet_initialize failed");
    return;
  }
  for (auto _ : state) {
    bool ok = true;
    ENetAddress any;
    enet_address_set_host(&any, "127.0.0.1");
    any.port = 0;
    ENetHost* server = enet_host_create(&any, 1, 1, 0, 0);
    ENetHost* client = enet_host_create(&any, 1, 1, 0, 0);
    ENetAddress serverAddr;
    enet_socket_get_address(server->socket, &serverAddr);
    UdpImpairRelay relay(Impairment{loss, kDelayMs, 0, kSeed}, FromEnet(serverAddr));
    ENetAddress relayAddr = ToEnet(relay.address());
    ENetPeer* peer = enet_host_connect(client, &relayAddr, 1, 0);
    bool connected = false;
    std::map<uint32_t, uint64_t> sentAt, arrived;
    uint32_t seq = 0;
    uint64_t streamStart = 0;
    uint64_t deadline = g_enet_now + 60000;
    auto onClient = [&](ENetEvent& ev) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    };
    auto onServer = [&](ENetEvent& ev) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (ev.packet->dataLength >= 4) {
          uint32_t s = GetSeq(ev.packet->data);
          if (!arrived.count(s)) arrived[s] = g_enet_now;
        }
        enet_packet_destroy(ev.packet);
      }
    };
    while (g_enet_now < deadline) {
      ++g_enet_now;
      if (connected && streamStart == 0) {
        streamStart = g_enet_now;
        deadline = streamStart + uint64_t{kPackets} * kIntervalMs + kDrainMs;
      }
      if (streamStart && seq < kPackets && (g_enet_now - streamStart) % kIntervalMs == 0) {
        std::vector<uint8_t> b(kPayloadBytes, 0x5A);
        PutSeq(b, ++seq);
        sentAt[seq] = g_enet_now;
        enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
      }
      ok &= ServiceUntil(client, client->totalReceivedPackets, onClient);
      ok &= relay.Pump(g_enet_now, client->totalSentPackets + server->totalSentPackets - relay.received);
      ok &= ServiceUntil(server, relay.toServer, onServer);
      ok &= relay.Pump(g_enet_now, client->totalSentPackets + server->totalSentPackets - relay.received);
      ok &= ServiceUntil(client, relay.toClient, onClient);
      if (!ok) break;
    }
    std::vector<int64_t> delays;
    for (uint32_t s = 1; s <= kPackets; ++s) {
      auto a = arrived.find(s);
      auto t = sentAt.find(s);
      delays.push_back(a == arrived.end() || t == sentAt.end() ? -1
                                                               : static_cast<int64_t>(a->second - t->second));
    }
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    Report(state, delays, ok);
  }
}

}  // namespace

BENCHMARK(Ours)->Name("Ours_Loss0pct")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor)->Name("Anchor_Loss0pct")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)->Name("Ours_Loss5pct")->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor)->Name("Anchor_Loss5pct")->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)->Name("Ours_Loss10pct")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor)->Name("Anchor_Loss10pct")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)->Name("Ours_Loss20pct")->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor)->Name("Anchor_Loss20pct")->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
