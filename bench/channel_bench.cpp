// Request/reply round trips over the framed TCP request channel on loopback, beside a minimal
// blocking-socket client speaking the same two-byte framing to the same echo peer. Counters:
// round trips per second, the 99th-percentile round-trip latency in microseconds, and the round
// trips that took over 1 ms. Our requests are queued from the benchmark thread, so each round trip
// includes the hop to the network task and, as the reply reaches the sink on the network task, the
// hand-back to the waiting caller (a condition variable, as a caller blocking for its answer would
// use): four thread wake-ups against the anchor's two.
// Both run beside a CPU load on all cores but two (busy threads started and stopped by each case):
// a game keeps its cores busy, and a thread that still has work after waking another may then wait
// out a whole time slice of the load, which an idle machine hides.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/call/scope_call.h"
#include "foundation/task/xp_task_io.h"
#include "transport/channel/bi_tcp_channel.h"

using namespace nskyz::av;

namespace {

constexpr unsigned kPacketBytes = 64;
constexpr int kWaitMs = 10000;
constexpr int kLoadLimitS = 120;  // a load left running by a stuck case ends by itself

// Busy threads on all cores but two for as long as the object lives (at most kLoadLimitS).
class CpuLoad {
 public:
  CpuLoad() {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned n = cores > 2 ? cores - 2 : 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadLimitS);
    for (unsigned i = 0; i < n; ++i) {
      m_threads.emplace_back([this, until] {
        uint64_t x = 0x9e3779b97f4a7c15ull;
        for (unsigned spin = 0; !m_stop.load(std::memory_order_relaxed); ++spin) {
          for (int k = 0; k < 4096; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
          if ((spin & 255) == 0 && std::chrono::steady_clock::now() > until) break;
        }
        m_sink.fetch_xor(x, std::memory_order_relaxed);
      });
    }
  }
  ~CpuLoad() {
    m_stop.store(true, std::memory_order_relaxed);
    for (std::thread& t : m_threads) t.join();
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  unsigned Threads() const { return static_cast<unsigned>(m_threads.size()); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_sink{0};  // keeps the busy loop from being optimised away
  std::vector<std::thread> m_threads;
};

bool ReadFull(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteFull(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A framed echo peer on its own thread: one connection, each packet sent straight back.
class EchoPeer {
 public:
  EchoPeer() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 1);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      const int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      unsigned char buf[65536];
      while (ReadFull(fd, buf, 2)) {
        const unsigned total = (buf[0] << 8) | buf[1];
        if (total < 2 || !ReadFull(fd, buf + 2, total - 2) || !WriteFull(fd, buf, total)) break;
      }
      close(fd);
    });
  }
  ~EchoPeer() {
    shutdown(m_listen, SHUT_RDWR);
    close(m_listen);
    m_thread.join();
  }
  uint16_t port = 0;

 private:
  int m_listen = -1;
  std::thread m_thread;
};

void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  state.counters["round_trips_per_s"] = us.size() / (sum / 1e6);
  state.counters["p99_us"] = us[std::min(us.size() - 1, static_cast<size_t>(us.size() * 0.99))];
  // Round trips that waited out a whole time slice of the load: these decide whether p99 holds.
  state.counters["over_1ms"] = static_cast<double>(us.end() - std::upper_bound(us.begin(), us.end(), 1000.0));
}

constexpr int kRoundTrips = 20000;

u8* NewPacket() {
  auto* p = static_cast<u8*>(malloc(kPacketBytes));
  memset(p, 0x5a, kPacketBytes);
  p[0] = 0;
  p[1] = kPacketBytes;
  return p;
}

// Signals each reply the channel delivers.
class ReplySink : public CBIIChannelSink {
 public:
  void OnConnect(bool ok) override { Signal(ok ? 1 : -1); }
  void OnRecv(const u8*, int) override { Signal(1); }
  void OnTimeOut(u32, int) override {}
  void OnClose() override { Signal(-1); }
  // 1 for an event, -1 for a failure, 0 when nothing came in time.
  int Wait() {
    std::unique_lock<std::mutex> g(m_mu);
    if (!m_cv.wait_for(g, std::chrono::milliseconds(kWaitMs), [&] { return !m_events.empty(); })) return 0;
    const int e = m_events.front();
    m_events.erase(m_events.begin());
    return e;
  }

 private:
  // Notified after the lock is let go: a waiter woken onto this thread's processor would
  // otherwise find the lock held by a thread it has just pushed aside.
  void Signal(int e) {
    {
      std::lock_guard<std::mutex> g(m_mu);
      m_events.push_back(e);
    }
    m_cv.notify_all();
  }
  std::mutex m_mu;  // guards m_events
  std::condition_variable m_cv;
  std::vector<int> m_events;
};

class Call : public CRefCountSafe {
 public:
  explicit Call(std::function<void()> f) : m_f(std::move(f)) {}
  uint32_t Run(CRefCountSafe*) {
    m_f();
    return 0;
  }

 private:
  std::function<void()> m_f;
};

// Runs f on the task and waits until it has run.
void OnTask(CXPTaskBase* task, std::function<void()> f) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  auto* c = new Call([&] {
    f();
    std::lock_guard<std::mutex> g(mu);
    done = true;
    cv.notify_all();
  });
  CXPTaskBase::PushTask(task, CScopeCall(c, c, &Call::Run, nullptr));
  c->Release();
  std::unique_lock<std::mutex> g(mu);
  cv.wait_for(g, std::chrono::milliseconds(kWaitMs), [&] { return done; });
}

void Ours_RoundTrip(benchmark::State& state) {
  CpuLoad load;
  state.counters["load_threads"] = load.Threads();
  EchoPeer peer;
  auto* task = new CXPTaskIO("bench_io", 0, ethread_priority_high);
  task->Start();
  auto* sink = new ReplySink();
  CBITCPChannel* ch = nullptr;
  OnTask(task, [&] {
    CBIIChannel* c = nullptr;
    CBITCPChannel::CreateInstance(&c);
    ch = static_cast<CBITCPChannel*>(c);
    ch->SetSink(sink);
    ch->Connect(htonl(INADDR_LOOPBACK), peer.port);
  });
  std::vector<double> us;
  if (sink->Wait() != 1) state.SkipWithError("connect failed");
  for (auto _ : state) {
    u32 id = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ch->SendData(NewPacket(), kPacketBytes, id, 1, 0, 0);  // from another thread, as callers may
    if (sink->Wait() != 1) {
      state.SkipWithError("no reply");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    ch->CancelSend(id);
  }
  Report(state, us);
  OnTask(task, [&] {
    ch->SetSink(nullptr);
    ch->Release();
  });
  task->Stop();
  task->Release();
  sink->Release();
}

void Anchor_RoundTrip(benchmark::State& state) {
  CpuLoad load;
  state.counters["load_threads"] = load.Threads();
  EchoPeer peer;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(peer.port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("connect failed");
    close(fd);
    return;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  unsigned char out[kPacketBytes], in[kPacketBytes];
  memset(out, 0x5a, sizeof out);
  out[0] = 0;
  out[1] = kPacketBytes;
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!WriteFull(fd, out, sizeof out) || !ReadFull(fd, in, 2) || !ReadFull(fd, in + 2, kPacketBytes - 2)) {
      state.SkipWithError("echo failed");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  Report(state, us);
  close(fd);
}

}  // namespace

BENCHMARK(Ours_RoundTrip)
    ->Name("Ours_RoundTrip")
    ->Iterations(kRoundTrips)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Anchor_RoundTrip)
    ->Name("Anchor_RoundTrip")
    ->Iterations(kRoundTrips)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
