// The receiver behind the seeded impairment relay on loopback UDP, on simulated time: synthetic audio
// and video of several users with a source that answers resend requests, and a stream carried end to
// end by the reliable-UDP sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/udp_impair_relay.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp_recv/recv_fakes.h"

namespace recv_test {
namespace {

using udt_relay::Impairment;
using udt_relay::OpenLoopbackSocket;
using udt_relay::RecvExactly;
using udt_relay::UdpImpairRelay;

constexpr uint32_t kUinBytes = 8;
// Media time from which the playout buffer has built up (the clock starts with no buffer).
constexpr uint32_t kSteadyFromMets = 14000;

// Owner of a receiver fed from datagrams that start with an 8-byte user id and then the test head.
class RelayOwner : public RecvOwner {
 public:
  int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) override {
    uint32_t seq;
    if (!data || data->GetSize() < kUinBytes) return -1;
    return DecodeHead(data->GetNativeBuf() + kUinBytes, data->GetSize() - kUinBytes, seq, head) ? 1 : -1;
  }
  int32_t OnUDTRecvOutData(IUDTRawData* data, int32_t*) override {
    uint32_t seq = 0;
    tagUdtPacketHeadInfo h{};
    const uint8_t* d = data->GetNativeBuf();
    uint64_t uin = 0;
    for (uint32_t i = 0; i < kUinBytes; ++i) uin = (uin << 8) | d[i];
    DecodeHead(d + kUinBytes, data->GetSize() - kUinBytes, seq, h);
    uint32_t clock = recv->Users().at(uin).dwTimelineOut;
    out[{uin, h.bySubType}].push_back(seq);
    if (h.METS >= kSteadyFromMets) ++steadyOut[{uin, h.bySubType}];
    uint32_t& newest = newestOut[{uin, h.bySubType}];
    if (seq < newest) {
      // Out of sequence order only when it arrived after the clock had passed its media time.
      auto a = arrivalClock.find({uin, h.bySubType, seq});
      if (a != arrivalClock.end() && a->second < h.METS) ++misordered;
      ++late;
    } else {
      newest = seq;
    }
    if (h.METS > clock) ++early;
    return 0;
  }
  std::map<std::pair<uint64_t, uint8_t>, std::vector<uint32_t>> out;
  std::map<std::pair<uint64_t, uint8_t>, uint32_t> newestOut;
  std::map<std::pair<uint64_t, uint8_t>, uint32_t> steadyOut;
  std::map<std::tuple<uint64_t, uint8_t, uint32_t>, uint32_t> arrivalClock;  // user's clock at first arrival
  uint32_t early = 0;       // packets given out before their user's clock reached them
  uint32_t late = 0;        // packets given out after a newer one of their stream
  uint32_t misordered = 0;  // of those, ones that were not late for the clock
};

inline std::vector<uint8_t> Datagram(uint64_t uin, uint32_t seq, const Head& h, uint32_t payload) {
  std::vector<uint8_t> b(kUinBytes);
  for (uint32_t i = 0; i < kUinBytes; ++i) b[i] = static_cast<uint8_t>(uin >> (56 - 8 * i));
  auto head = EncodeHead(seq, h);
  b.insert(b.end(), head.begin(), head.end());
  b.resize(b.size() + payload, 0x3C);
  return b;
}

struct SourceResult {
  bool ok = true;
  std::map<std::pair<uint64_t, uint8_t>, uint32_t> sent;        // packets per stream
  std::map<std::pair<uint64_t, uint8_t>, uint32_t> steadySent;  // of those, from kSteadyFromMets on
  uint32_t requests = 0, resends = 0;
  RelayOwner* owner = nullptr;
  int32_t mainSyncApplied = 0;
};

// Three users, each with audio every 20 ms and main video of three packets per 40 ms frame (an I frame
// every 25 frames). The source keeps every packet and resends what the receiver asks for.
SourceResult RunSources(const Impairment& imp, uint16_t maxResend, RelayOwner& owner) {
  SourceResult r;
  r.owner = &owner;
  udt_relay::SimTick tick;
  SetUDTTickCount(&tick);
  sockaddr_in recvAddr{};
  int recvFd = OpenLoopbackSocket(&recvAddr);
  int srcFd = OpenLoopbackSocket(nullptr);
  UdpImpairRelay relay(imp, recvAddr);
  sockaddr_in relayAddr = relay.address();
  CDWKUdtRecv recv(&owner);
  owner.recv = &recv;
  tagUDTRecvParams params;
  params.MaxResendCnt = maxResend;
  recv.UDTSetRecvParams(params);
  recv.UDTSetRecvRTT(120);
  recv.StartManual();
  recv.SetRoomState(kUDTRecvRoomStateIn);

  std::map<std::tuple<uint64_t, uint8_t, uint32_t>, Head> cache;
  std::map<std::pair<uint64_t, uint8_t>, uint32_t> seqs;
  uint64_t sentToRelay = 0;
  uint32_t downSeq = 0;
  auto send = [&](uint64_t uin, uint32_t seq, const Head& h) {
    auto b = Datagram(uin, seq, h, 60);
    sendto(srcFd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&relayAddr), sizeof(relayAddr));
    ++sentToRelay;
  };
  const uint64_t start = tick.now;
  const uint32_t kMediaMs = 8000, kDrainMs = 4000;
  uint32_t frame = 0;
  uint64_t taken = 0;  // datagrams the relay forwarded that the receiver side has read
  while (tick.now < start + kMediaMs + kDrainMs) {
    ++tick.now;
    uint32_t t = static_cast<uint32_t>(tick.now - start);
    if (t < kMediaMs) {
      for (uint64_t uin = 1; uin <= 3; ++uin) {
        if (t % 20 == 0) {
          Head h;
          h.mets = 10000 + t;
          uint32_t s = ++seqs[{uin, 1}];
          if (h.mets >= kSteadyFromMets) ++r.steadySent[{uin, 1}];
          cache[{uin, 1, s}] = h;
          send(uin, s, h);
        }
        if (t % 40 == 0) {
          for (uint8_t k = 0; k < 3; ++k) {
            Head h{kUDTSubTypeMainVideo,
                   static_cast<uint8_t>(frame % 25 ? 1 : 0),
                   k,
                   3,
                   0,
                   static_cast<uint8_t>(frame % 25),
                   static_cast<uint8_t>(frame / 25),
                   10000 + t};
            uint32_t s = ++seqs[{uin, 2}];
            if (h.mets >= kSteadyFromMets) ++r.steadySent[{uin, 2}];
            cache[{uin, 2, s}] = h;
            send(uin, s, h);
          }
        }
      }
      if (t % 40 == 0) ++frame;
      if (t == 3000) CUDTInsideParam::GetInstance()->SetSyncDiff(2, -200, 0, 0);
    }
    if (!relay.Pump(tick.now, sentToRelay - relay.received)) r.ok = false;
    uint64_t arrived = relay.toServer;
    if (!RecvExactly(recvFd, arrived - taken, [&](const uint8_t* d, size_t n, const sockaddr_in&) {
          uint64_t uin = 0;
          for (uint32_t i = 0; i < kUinBytes; ++i) uin = (uin << 8) | d[i];
          uint32_t seq = udt_relay::GetSeq(d + kUinBytes);
          auto users = recv.Users().find(uin);
          owner.arrivalClock.emplace(std::make_tuple(uin, d[kUinBytes + 4], seq),
                                     users == recv.Users().end() ? 0 : users->second.dwTimelineOut);
          auto* raw = new udt_relay::VectorRawData(std::vector<uint8_t>(d, d + n));
          recv.UDTReceiveNetData(seq, uin, ++downSeq, static_cast<uint16_t>(seq), d[kUinBytes + 4], raw,
                                 static_cast<uint32_t>(n));
          raw->Release();
        })) {
      r.ok = false;
    }
    taken = arrived;
    if (tick.now % 10 == 0) {
      size_t before = owner.requests.size();
      recv.RunOnePass();
      for (size_t i = before; i < owner.requests.size(); ++i) {
        const tagLossReqInfo& q = owner.requests[i];
        ++r.requests;
        auto it = cache.find({q.llAccount, q.bySubType, q.dwSenerSeq});
        if (it == cache.end()) continue;
        send(q.llAccount, q.dwSenerSeq, it->second);
        ++r.resends;
      }
      owner.requests.resize(before);
    }
  }
  r.sent = seqs;
  r.mainSyncApplied = recv.Buffers().at(tagInPktKey{2, kUDTSubTypeMainVideo}).iCurSyncDiff;
  recv.Stop();
  close(recvFd);
  close(srcFd);
  SetUDTTickCount(nullptr);
  return r;
}

TEST(RecvRelayTest, SeveralUsersStreamsLeaveInOrderAndLossIsRecoveredByRequests) {
  Impairment imp;
  imp.loss = 0.08;
  imp.delayMs = 40;
  imp.jitterMs = 30;
  imp.seed = 7;
  RelayOwner withResend;
  SourceResult a = RunSources(imp, 65535, withResend);
  ASSERT_TRUE(a.ok);
  RelayOwner noResend;
  SourceResult b = RunSources(imp, 0, noResend);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.requests, 0u);
  EXPECT_GT(a.requests, 0u);
  for (const auto& [key, count] : a.sent) {
    const auto& got = withResend.out[key];
    SCOPED_TRACE(testing::Message() << "user " << key.first << " subtype " << int(key.second));
    EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()).size(), got.size());
    EXPECT_LE(got.size(), count);
    // Once the buffer has built up, requests recover nearly all of the 8 % lost; without them about
    // that share stays missing.
    uint32_t steady = a.steadySent[key];
    EXPECT_GE(withResend.steadyOut[key] * 1000, steady * 995u);
    EXPECT_LE(noResend.steadyOut[key] * 100, steady * 95u);
  }
  EXPECT_EQ(withResend.early, 0u);
  EXPECT_EQ(withResend.misordered, 0u);

  // The board's sync report moved user 2's main video toward +200 ms, one ms per 21 ms, until 50
  // remained.
  EXPECT_EQ(a.mainSyncApplied, 150);
}

// Our sender carries one audio stream through the relay to a peer that acknowledges every datagram
// and hands it to the receiver; lost datagrams come back through the sender's resends.
class SenderLink : public IUDTSendEventCallBack {
 public:
  void UDTSendDataToNet(uint8_t* buf, uint32_t len) override {
    Send(buf, len);
    std::free(buf);
  }
  void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) override {
    timers[timerId] = {elapseMs, tick.now + elapseMs};
  }
  void UDTKillTimer(uint32_t timerId) override { timers.erase(timerId); }
  void Send(const uint8_t* buf, uint32_t len) {
    sendto(fd, buf, len, 0, reinterpret_cast<const sockaddr*>(&relay), sizeof(relay));
    ++sent;
    if (len >= kUinBytes + 4) ++sends[udt_relay::GetSeq(buf + kUinBytes)];
  }
  udt_relay::SimTick tick;
  std::map<uint32_t, std::pair<uint32_t, uint64_t>> timers;  // id -> interval, due
  std::map<uint32_t, uint32_t> sends;                        // datagrams per sequence
  int fd = -1;
  sockaddr_in relay{};
  uint64_t sent = 0;
};

TEST(RecvRelayTest, SenderAndReceiverCarryAStreamEndToEndAndRecoverLossByResend) {
  SenderLink link;
  SetUDTTickCount(&link.tick);
  sockaddr_in peerAddr{};
  int peer = OpenLoopbackSocket(&peerAddr);
  link.fd = OpenLoopbackSocket(nullptr);
  Impairment imp;
  imp.loss = 0.1;
  imp.delayMs = 30;
  imp.jitterMs = 0;
  imp.seed = 11;
  UdpImpairRelay relay(imp, peerAddr);
  link.relay = relay.address();
  IUDTSend* sender = nullptr;
  ASSERT_EQ(CreateUDTSend(&sender, &link), 1);
  sender->Start();
  tagUDTSendParams sp;
  sp.bCongestion = 1;  // the sender keeps and paces the packets, so it can resend them
  sender->UDTSetSendParams(sp);
  sender->UDTSetResendTimeByRTT(60);
  RelayOwner owner;
  IUDTRecv* face = nullptr;
  ASSERT_EQ(CreateUDTRecv(&face, &owner), 1);
  auto* recv = static_cast<CDWKUdtRecv*>(face);
  owner.recv = recv;
  recv->StartManual();
  recv->SetRoomState(kUDTRecvRoomStateIn);
  constexpr uint64_t kUser = 77;
  const uint64_t start = link.tick.now;
  const uint32_t kPackets = 400;
  uint32_t seq = 0, downSeq = 0;
  uint64_t toRelay = 0;
  bool ok = true;
  while (link.tick.now < start + kPackets * 20 + 4000) {
    uint64_t now = ++link.tick.now;
    for (auto& [id, t] : link.timers) {
      if (t.second <= now) {
        t.second += t.first;
        sender->UDTOnTimer(id);
      }
    }
    if (seq < kPackets && (now - start) % 20 == 0) {
      Head h;
      h.mets = 20000 + 20 * (seq + 1);
      auto b = Datagram(kUser, ++seq, h, 40);
      auto* raw = new udt_relay::VectorRawData(b);
      if (sender->UDTSaveRawData(raw, raw->GetSize(), seq, kUDTSubTypeAudio) == 1)
        link.Send(raw->GetNativeBuf(), raw->GetSize());
      raw->Release();
    }
    toRelay += link.sent;
    link.sent = 0;
    uint64_t toPeer = relay.toServer, toOwner = relay.toClient;
    ok &= relay.Pump(now, toRelay - relay.received);
    uint64_t acks = 0;
    ok &= RecvExactly(peer, relay.toServer - toPeer, [&](const uint8_t* d, size_t n, const sockaddr_in&) {
      uint32_t s = udt_relay::GetSeq(d + kUinBytes);
      auto* raw = new udt_relay::VectorRawData(std::vector<uint8_t>(d, d + n));
      recv->UDTReceiveNetData(s, kUser, ++downSeq, static_cast<uint16_t>(s), kUDTSubTypeAudio, raw,
                              static_cast<uint32_t>(n));
      raw->Release();
      uint8_t ack[4];
      std::copy(d + kUinBytes, d + kUinBytes + 4, ack);
      sendto(peer, ack, 4, 0, reinterpret_cast<const sockaddr*>(&link.relay), sizeof(link.relay));
      ++acks;
    });
    toRelay += acks;
    ok &= RecvExactly(link.fd, relay.toClient - toOwner, [&](const uint8_t* d, size_t n, const sockaddr_in&) {
      if (n < 4) return;
      uint32_t s = udt_relay::GetSeq(d);
      sender->UDTRecvACK(&s, 1);
    });
    if (now % 10 == 0) recv->RunOnePass();
  }
  ASSERT_TRUE(ok);
  uint32_t resent = 0;
  for (const auto& [s, n] : link.sends) resent += n > 1;
  EXPECT_GT(relay.dropped, 0u);
  EXPECT_GT(resent, 0u);
  const auto& got = owner.out[{kUser, kUDTSubTypeAudio}];
  EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()).size(), kPackets) << "every packet given out once";
  EXPECT_EQ(got.size(), kPackets);
  EXPECT_EQ(owner.misordered, 0u);
  EXPECT_EQ(owner.early, 0u);
  recv->Stop();
  DestroyUDTRecv(face);
  sender->Stop();
  DestroyUDTSend(sender);
  close(peer);
  close(link.fd);
  SetUDTTickCount(nullptr);
}

}  // namespace
}  // namespace recv_test
