// Two-member rooms on UDP relayed by the loopback room server, beside a libevent UDP forwarder of the
// same packets. Each member sends 50 audio packets a second (reliable-UDP version 2 media packets
// 0x1A1, 80-byte bodies) and a heartbeat 0x115 every 2 s; the room server acknowledges, relays each
// packet to the other member and answers the heartbeats, on its one thread; the forwarder, also on
// one thread, sends every datagram to the sender's partner unchanged. One iteration is one second of
// traffic, drained; the time reported is the relay thread's CPU time in it (the process's CPU time
// less the traffic thread's), so the ratio compares the work per second of traffic. Counters: the
// packets lost, the mean and the largest added delay (send to receipt), and the relay's share of one
// core. The room server records every packet, as it does in the tests (with room for them kept from
// the start).
#include <arpa/inet.h>
#include <event2/event.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_server.h"

namespace {

using nskyz::testservice::RoomServer;

constexpr int kPacketsPerSecond = 50;
constexpr int kHelloEveryMs = 2000;
constexpr uint32_t kMagic = 0x4B595A52;  // marks a body the traffic thread sent
constexpr size_t kBodyBytes = 80;

double Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpu() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

int UdpSocket(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (port) *port = ntohs(a.sin_port);
  return fd;
}

// The members and their traffic, run on the calling thread.
class Traffic {
 public:
  struct Figures {
    uint64_t sent = 0;
    uint64_t received = 0;
    double delaySum = 0;
    double delayMax = 0;
  };

  Traffic(int rooms, uint16_t relayPort) : m_epoll(epoll_create1(0)) {
    m_relay.sin_family = AF_INET;
    m_relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_relay.sin_port = htons(relayPort);
    for (int i = 0; i < rooms * 2; ++i) {
      Member m;
      m.fd = UdpSocket(&m.port);
      m.tinyId = 10000 + static_cast<uint64_t>(i);
      m.roomId = 5000 + static_cast<uint32_t>(i / 2);
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(m_epoll, EPOLL_CTL_ADD, m.fd, &e);
      m_members.push_back(m);
    }
  }
  ~Traffic() {
    for (Member& m : m_members) close(m.fd);
    close(m_epoll);
  }
  std::vector<uint16_t> Ports() const {
    std::vector<uint16_t> out;
    for (const Member& m : m_members) out.push_back(m.port);
    return out;
  }

  // Every member's first heartbeat, which puts it in its room, and what comes back drained.
  void Join() {
    const double now = Now(CLOCK_MONOTONIC);
    for (size_t i = 0; i < m_members.size(); ++i) SendHello(m_members[i], now);
    Figures ignored;
    while (Now(CLOCK_MONOTONIC) - now < 0.2) Receive(ignored, 10);
  }

  // One second of traffic, each member's packets spread evenly, then 200 ms to drain.
  Figures Run() {
    Figures f;
    const double start = Now(CLOCK_MONOTONIC);
    const double period = 1.0 / kPacketsPerSecond;
    const size_t n = m_members.size();
    std::vector<int> sent(n, 0);
    while (true) {
      const double now = Now(CLOCK_MONOTONIC);
      const double t = now - start;
      if (t >= 1.2) break;
      if (t < 1.0) {
        for (size_t i = 0; i < n; ++i) {
          const double offset = period * static_cast<double>(i) / static_cast<double>(n);
          while (sent[i] < kPacketsPerSecond && t >= offset + period * sent[i]) {
            Send(i, now);
            ++sent[i];
            ++f.sent;
          }
        }
      }
      Receive(f, 1);
    }
    return f;
  }

 private:
  struct Member {
    int fd = -1;
    uint16_t port = 0;
    uint64_t tinyId = 0;
    uint32_t roomId = 0;
    uint32_t seq = 0;
    double lastHello = -1e9;
  };

  void SendHello(Member& m, double now) {
    m.lastHello = now;
    nskyz::testservice::RoomPBHead head;
    head.seq = ++m.seq;
    head.subCmd = nskyz::testservice::kRoomHelloSubCmd;
    head.tinyId = m.tinyId;
    head.roomId = m.roomId;
    SendBytes(m, nskyz::testservice::EncodeRoomPBPacket(head, {}));
  }
  void Send(size_t i, double now) {
    Member& m = m_members[i];
    if ((now - m.lastHello) * 1000 >= kHelloEveryMs) SendHello(m, now);
    std::vector<uint8_t> body(kBodyBytes, 0x55);
    std::memcpy(body.data(), &kMagic, 4);
    std::memcpy(body.data() + 4, &now, sizeof now);
    nskyz::testservice::RoomUdtHeader head;
    head.subCmd = nskyz::testservice::kRoomMediaSubCmd;
    head.seq = ++m.seq;
    head.tinyId = m.tinyId;
    head.roomId = m.roomId;
    head.sendTime = static_cast<uint64_t>(now * 1000);
    head.streamType = 1;
    head.counter = m.seq;
    SendBytes(m, nskyz::testservice::EncodeRoomUdtPacket(head, {}, body));
  }
  void SendBytes(const Member& m, const std::vector<uint8_t>& bytes) {
    sendto(m.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_relay), sizeof m_relay);
  }
  // Each ready member's datagrams are read in one call, so the harness's own cost per datagram
  // stays small beside the relay's.
  void Receive(Figures& f, int timeoutMs) {
    epoll_event events[256];
    const int count = epoll_wait(m_epoll, events, 256, timeoutMs);
    auto& buffers = m_buffers;
    iovec vec[kBatch];
    mmsghdr msgs[kBatch];
    for (int k = 0; k < count; ++k) {
      const int fd = m_members[events[k].data.u32].fd;
      for (;;) {
        for (int j = 0; j < kBatch; ++j) {
          vec[j] = iovec{buffers[j], sizeof buffers[j]};
          msgs[j] = mmsghdr{};
          msgs[j].msg_hdr.msg_iov = &vec[j];
          msgs[j].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0) break;
        const double now = Now(CLOCK_MONOTONIC);
        for (int j = 0; j < got; ++j) {
          const uint8_t* buffer = buffers[j];
          const size_t size = msgs[j].msg_len;
          const uint8_t* mark = static_cast<const uint8_t*>(memmem(buffer, size, &kMagic, 4));
          if (mark == nullptr || mark + 4 + sizeof(double) > buffer + size)
            continue;  // acknowledgements, heartbeats
          double sentAt = 0;
          std::memcpy(&sentAt, mark + 4, sizeof sentAt);
          const double delay = now - sentAt;
          ++f.received;
          f.delaySum += delay;
          f.delayMax = std::max(f.delayMax, delay);
        }
        if (got < kBatch) break;
      }
    }
  }

  static constexpr int kBatch = 16;
  uint8_t m_buffers[kBatch][2048];
  int m_epoll;
  sockaddr_in m_relay{};
  std::vector<Member> m_members;
};

// The anchor: one libevent loop on one UDP socket, each datagram sent on to the sender's partner.
class Forwarder {
 public:
  Forwarder() : m_base(event_base_new()), m_fd(UdpSocket(&m_port)) {
    m_event = event_new(m_base, m_fd, EV_READ | EV_PERSIST, &Forwarder::OnRead, this);
    event_add(m_event, nullptr);
  }
  ~Forwarder() {
    event_base_loopbreak(m_base);
    // The loop sees the break once an event wakes it: one datagram to itself.
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    self.sin_port = htons(m_port);
    const uint8_t wake = 0;
    sendto(m_fd, &wake, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
    if (m_thread.joinable()) m_thread.join();
    event_free(m_event);
    event_base_free(m_base);
    close(m_fd);
  }
  uint16_t Port() const { return m_port; }
  // Members 2k and 2k+1 are partners.
  void Pair(const std::vector<uint16_t>& ports) {
    for (size_t i = 0; i < ports.size(); ++i) m_partner[ports[i]] = ports[i ^ 1];
    m_thread = std::thread([this] { event_base_loop(m_base, EVLOOP_NO_EXIT_ON_EMPTY); });
  }

 private:
  static void OnRead(evutil_socket_t fd, short, void* self) {
    auto* f = static_cast<Forwarder*>(self);
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t got;
    while ((got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      auto it = f->m_partner.find(ntohs(from.sin_port));
      if (it != f->m_partner.end()) {
        sockaddr_in to = from;
        to.sin_port = htons(it->second);
        sendto(fd, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      len = sizeof from;
    }
  }

  event_base* m_base;
  uint16_t m_port = 0;
  int m_fd;
  event* m_event = nullptr;
  std::map<uint16_t, uint16_t> m_partner;
  std::thread m_thread;
};

void Measure(benchmark::State& state, Traffic& traffic) {
  traffic.Join();
  Traffic::Figures all;
  double cpu = 0;
  for (auto _ : state) {
    const double process0 = ProcessCpu();
    const double thread0 = Now(CLOCK_THREAD_CPUTIME_ID);
    const Traffic::Figures f = traffic.Run();
    const double relayCpu = (ProcessCpu() - process0) - (Now(CLOCK_THREAD_CPUTIME_ID) - thread0);
    state.SetIterationTime(std::max(relayCpu, 1e-6));
    cpu += relayCpu;
    all.sent += f.sent;
    all.received += f.received;
    all.delaySum += f.delaySum;
    all.delayMax = std::max(all.delayMax, f.delayMax);
  }
  state.counters["rooms"] = static_cast<double>(state.range(0));
  state.counters["lost"] = static_cast<double>(all.sent - std::min(all.sent, all.received));
  state.counters["delay_ms"] = all.received ? all.delaySum / static_cast<double>(all.received) * 1000 : 0;
  state.counters["delay_max_ms"] = all.delayMax * 1000;
  state.counters["core_share"] = cpu / (1.2 * static_cast<double>(state.iterations()));
}

void Ours_RoomRelay(benchmark::State& state) {
  RoomServer server;
  RoomServer::Options options;
  options.tcp = false;
  // Every packet of the joins and the measured seconds is recorded, as in the tests.
  options.expectedPackets = static_cast<size_t>(state.range(0)) * 2 * (kPacketsPerSecond + 2) * 4;
  nskyz::testservice::ServeRoomMedia(server, 1);
  if (!server.Start(options)) return state.SkipWithError("the room server did not start");
  Traffic traffic(static_cast<int>(state.range(0)), server.UdpPort());
  Measure(state, traffic);
  server.Stop();
}

void Anchor_RoomRelay(benchmark::State& state) {
  Forwarder forwarder;
  Traffic traffic(static_cast<int>(state.range(0)), forwarder.Port());
  forwarder.Pair(traffic.Ports());
  Measure(state, traffic);
}

BENCHMARK(Ours_RoomRelay)->Arg(250)->Arg(500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor_RoomRelay)
    ->Arg(250)
    ->Arg(500)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
