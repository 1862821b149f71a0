// udp_impair_relay.h: a user-space impairment relay on loopback UDP (seeded loss, delay and
// reordering, no root needed) and a harness that carries a media stream over the reliable-UDP sender
// through it to a minimal acknowledging peer. Time is simulated: the relay holds datagrams until the
// simulated clock reaches their release time, and every hop waits (bounded) for exactly the
// datagrams it knows were sent to it, so the outcome never depends on the machine's timing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "transport/rudp/sender/dwk_udt_send.h"
#include "transport/rudp/udt_interface.h"

namespace udt_relay {

constexpr int kWaitBoundMs = 5000;

inline int OpenLoopbackSocket(sockaddr_in* bound) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (bound) *bound = a;
  int big = 1 << 21;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
  return fd;
}

// Reads exactly `expected` datagrams (each waited for at most kWaitBoundMs). False on a time-out.
inline bool RecvExactly(int fd, uint64_t expected,
                        const std::function<void(const uint8_t*, size_t, const sockaddr_in&)>& onDatagram) {
  uint8_t buf[2048];
  for (uint64_t i = 0; i < expected; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitBoundMs) != 1) return false;
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;
    onDatagram(buf, static_cast<size_t>(n), from);
  }
  return true;
}

struct Impairment {
  double loss = 0.0;      // share of datagrams dropped, each direction
  uint32_t delayMs = 50;  // one-way delay
  uint32_t jitterMs = 0;  // extra delay drawn uniformly from [0, jitter]: reorders datagrams
  uint32_t seed = 1;
};

// Forwards datagrams from any client to `server` and from the server back to the last client.
class UdpImpairRelay {
 public:
  UdpImpairRelay(const Impairment& imp, const sockaddr_in& server)
      : imp_(imp), server_(server), rng_(imp.seed) {
    fd_ = OpenLoopbackSocket(&addr_);
  }
  ~UdpImpairRelay() {
    if (fd_ >= 0) close(fd_);
  }
  const sockaddr_in& address() const { return addr_; }
  bool ok() const { return fd_ >= 0; }

  // Takes in `expected` datagrams, then sends every held datagram due by `now`. Returns false when a
  // datagram known to be on its way did not arrive.
  bool Pump(uint64_t now, uint64_t expected) {
    bool got = RecvExactly(fd_, expected, [&](const uint8_t* d, size_t n, const sockaddr_in& from) {
      bool fromServer = from.sin_port == server_.sin_port && from.sin_addr.s_addr == server_.sin_addr.s_addr;
      if (!fromServer) client_ = from;
      ++received;
      if (std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < imp_.loss) {
        ++dropped;
        return;
      }
      uint64_t jitter = imp_.jitterMs ? std::uniform_int_distribution<uint32_t>(0, imp_.jitterMs)(rng_) : 0;
      held_.emplace(now + imp_.delayMs + jitter, Held{std::vector<uint8_t>(d, d + n), !fromServer});
    });
    while (!held_.empty() && held_.begin()->first <= now) {
      const Held& h = held_.begin()->second;
      const sockaddr_in& to = h.toServer ? server_ : client_;
      sendto(fd_, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
      if (h.toServer) {
        ++toServer;
      } else {
        ++toClient;
      }
      held_.erase(held_.begin());
    }
    return got;
  }

  uint64_t received = 0, dropped = 0, toServer = 0, toClient = 0;

 private:
  struct Held {
    std::vector<uint8_t> bytes;
    bool toServer;
  };
  Impairment imp_;
  sockaddr_in server_;
  sockaddr_in addr_{};
  sockaddr_in client_{};
  int fd_ = -1;
  std::mt19937 rng_;
  std::multimap<uint64_t, Held> held_;
};

class SimTick : public ITickCount {
 public:
  uint64_t GetTickCount() override { return now; }
  uint64_t now = 1000000;
};

class VectorRawData : public IUDTRawData {
 public:
  explicit VectorRawData(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  uint32_t GetSize() override { return static_cast<uint32_t>(bytes_.size()); }
  uint8_t* GetNativeBuf() override { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

struct StreamConfig {
  Impairment impairment;
  uint32_t packets = 500;
  uint32_t intervalMs = 20;
  uint32_t payloadBytes = 40;
  uint8_t subType = kUDTSubTypeAudio;
  uint16_t mode = 1;        // send parameters' Mode (1: double sends of resent audio)
  uint32_t burstEvery = 0;  // when non-zero, every burstEvery packets a burst of video packets
  uint32_t burstPackets = 0;
  uint32_t drainMs = 3000;
};

struct StreamResult {
  bool ok = true;                          // every bounded wait was met
  std::vector<int64_t> delayMs;            // per media packet: first arrival minus hand-over, -1 = lost
  std::map<uint32_t, uint32_t> sendCount;  // datagrams put on the wire per sequence
  uint32_t maxFirstSendsPerTick = 0;       // video first sends in one simulated ms
  uint32_t acked = 0;
  uint32_t boardSpeed = 0, boardPackets = 0, boardCwnd = 0, boardCwndCalls = 0;
};

inline void PutSeq(std::vector<uint8_t>& b, uint32_t seq) {
  b[0] = static_cast<uint8_t>(seq >> 24);
  b[1] = static_cast<uint8_t>(seq >> 16);
  b[2] = static_cast<uint8_t>(seq >> 8);
  b[3] = static_cast<uint8_t>(seq);
}
inline uint32_t GetSeq(const uint8_t* d) {
  return (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

// Carries one media stream over our sender through the relay to a peer that acknowledges every
// datagram it receives with its 4-byte sequence number.
class OursLink : public IUDTSendEventCallBack, public IUDTParamCallback {
 public:
  StreamResult Run(const StreamConfig& cfg) {
    StreamResult r;
    SetUDTTickCount(&tick_);
    IUDTParam* board = nullptr;
    GetUDTParam(&board, this);
    sockaddr_in peerAddr{};
    int peer = OpenLoopbackSocket(&peerAddr);
    owner_fd_ = OpenLoopbackSocket(nullptr);
    UdpImpairRelay relay(cfg.impairment, peerAddr);
    relay_ = relay.address();
    IUDTSend* sender = nullptr;
    CreateUDTSend(&sender, this);
    sender->Start();
    tagUDTSendParams params;
    params.bCongestion = 1;
    params.Mode = cfg.mode;
    sender->UDTSetSendParams(params);

    std::map<uint32_t, uint64_t> handedOver;
    std::map<uint32_t, uint64_t> arrived;
    uint32_t seq = 0;
    uint32_t media = 0;
    uint64_t start = tick_.now;
    uint64_t end = start + uint64_t{cfg.packets} * cfg.intervalMs + cfg.drainMs;
    uint64_t toRelay = 0;
    result_ = &r;
    while (tick_.now < end) {
      ++tick_.now;
      first_sends_this_tick_ = 0;
      for (auto& [id, t] : timers_) {
        if (t.due <= tick_.now) {
          t.due += t.interval;
          sender->UDTOnTimer(id);
        }
      }
      if (media < cfg.packets && (tick_.now - start) % cfg.intervalMs == 0) {
        auto save = [&](uint8_t subType, bool isMedia) {
          std::vector<uint8_t> b(cfg.payloadBytes < 5 ? 5 : cfg.payloadBytes, 0x5A);
          PutSeq(b, ++seq);
          b[4] = isMedia ? 1 : 0;
          auto* raw = new VectorRawData(std::move(b));
          if (isMedia) handedOver[seq] = tick_.now;
          if (sender->UDTSaveRawData(raw, raw->GetSize(), seq, subType) == 1) {
            SendDatagram(raw->GetNativeBuf(), raw->GetSize(), seq);
          }
          raw->Release();
        };
        save(cfg.subType, true);
        ++media;
        if (cfg.burstEvery && media % cfg.burstEvery == 0) {
          for (uint32_t i = 0; i < cfg.burstPackets; ++i) save(2, false);
        }
      }
      r.maxFirstSendsPerTick = std::max(r.maxFirstSendsPerTick, first_sends_this_tick_);
      toRelay += sent_to_relay_;
      sent_to_relay_ = 0;
      uint64_t beforeServer = relay.toServer, beforeClient = relay.toClient;
      if (!relay.Pump(tick_.now, toRelay - relay.received)) r.ok = false;
      // The peer acknowledges each datagram it receives.
      uint64_t acksSent = 0;
      if (!RecvExactly(peer, relay.toServer - beforeServer,
                       [&](const uint8_t* d, size_t n, const sockaddr_in&) {
                         if (n < 5) return;
                         uint32_t s = GetSeq(d);
                         if (d[4] == 1 && !arrived.count(s)) arrived[s] = tick_.now;
                         sendto(peer, d, 4, 0, reinterpret_cast<const sockaddr*>(&relay_), sizeof(relay_));
                         ++acksSent;
                       })) {
        r.ok = false;
      }
      toRelay += acksSent;
      if (!RecvExactly(owner_fd_, relay.toClient - beforeClient,
                       [&](const uint8_t* d, size_t n, const sockaddr_in&) {
                         if (n < 4) return;
                         uint32_t s = GetSeq(d);
                         sender->UDTRecvACK(&s, 1);
                         ++r.acked;
                       })) {
        r.ok = false;
      }
    }
    board->GetTotalSendSpeed(r.boardSpeed, r.boardPackets);
    sender->Stop();
    DestroyUDTSend(sender);
    GetUDTParam(&board, nullptr);
    SetUDTTickCount(nullptr);
    close(peer);
    close(owner_fd_);
    for (const auto& [s, t] : handedOver) {
      auto a = arrived.find(s);
      r.delayMs.push_back(a == arrived.end() ? -1 : static_cast<int64_t>(a->second - t));
    }
    r.boardCwnd = cwnd_;
    r.boardCwndCalls = cwnd_calls_;
    return r;
  }

  // IUDTSendEventCallBack
  void UDTSendDataToNet(uint8_t* buf, uint32_t len) override {
    if (len >= 5 && buf[4] == 0) {
      uint32_t s = GetSeq(buf);
      if (result_->sendCount[s] == 0) ++first_sends_this_tick_;
    }
    SendDatagram(buf, len, len >= 4 ? GetSeq(buf) : 0);
    std::free(buf);
  }
  void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) override {
    timers_[timerId] = Timer{elapseMs, tick_.now + elapseMs};
  }
  void UDTKillTimer(uint32_t timerId) override { timers_.erase(timerId); }

  // IUDTParamCallback
  void OnSetSkipInfo(uint8_t, uint32_t, uint32_t) override {}
  void OnSetUnsendDataInTick(uint32_t) override {}
  void OnSetLostRateBeforeArq(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void OnSetUDTSendCwnd(uint32_t c) override {
    cwnd_ = c;
    ++cwnd_calls_;
  }

 private:
  void SendDatagram(const uint8_t* buf, uint32_t len, uint32_t seq) {
    ++result_->sendCount[seq];
    sendto(owner_fd_, buf, len, 0, reinterpret_cast<const sockaddr*>(&relay_), sizeof(relay_));
    ++sent_to_relay_;
  }

  struct Timer {
    uint32_t interval;
    uint64_t due;
  };
  SimTick tick_;
  std::map<uint32_t, Timer> timers_;
  int owner_fd_ = -1;
  sockaddr_in relay_{};
  uint64_t sent_to_relay_ = 0;
  uint32_t first_sends_this_tick_ = 0;
  uint32_t cwnd_ = 0, cwnd_calls_ = 0;
  StreamResult* result_ = nullptr;
};

// Share of packets that arrived within `limitMs` and the 95th-percentile delay (a lost packet counts
// as later than any arrival).
inline void Summarise(const std::vector<int64_t>& delays, int64_t limitMs, double& within, double& p95) {
  std::vector<int64_t> d;
  size_t ok = 0;
  for (int64_t x : delays) {
    d.push_back(x < 0 ? INT64_MAX : x);
    if (x >= 0 && x <= limitMs) ++ok;
  }
  within = delays.empty() ? 0 : static_cast<double>(ok) / static_cast<double>(delays.size());
  std::sort(d.begin(), d.end());
  if (d.empty()) {
    p95 = 0;
    return;
  }
  size_t idx = (d.size() * 95 + 99) / 100 - 1;
  p95 = d[idx] == INT64_MAX ? 100000.0 : static_cast<double>(d[idx]);
}

}  // namespace udt_relay
