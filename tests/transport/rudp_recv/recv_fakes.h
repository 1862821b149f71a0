// recv_fakes.h: an owner for the receiver that decodes a small test head from each datagram and
// records what the receiver gives out, asks for and clears, plus a fixture that runs the receiver's
// passes by hand on a stepped clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/udt_fakes.h"
#include "transport/rudp/receiver/dwk_udt_recv.h"
#include "transport/rudp/runtime/udt_entry.h"

namespace recv_test {

// Test datagram: seq (4, big-endian), subtype, FT, PkgIdx, TotalPkgCnt, fecN, FrmIdx, GopIdx, METS (4).
constexpr uint32_t kHeadBytes = 15;

struct Head {
  uint8_t sub = kUDTSubTypeAudio;
  uint8_t ft = 0, pkgIdx = 0, total = 0, fec = 0, frmIdx = 0, gopIdx = 0;
  uint32_t mets = 0;
};

inline std::vector<uint8_t> EncodeHead(uint32_t seq, const Head& h) {
  std::vector<uint8_t> b(kHeadBytes, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(seq >> (24 - 8 * i));
  b[4] = h.sub;
  b[5] = h.ft;
  b[6] = h.pkgIdx;
  b[7] = h.total;
  b[8] = h.fec;
  b[9] = h.frmIdx;
  b[10] = h.gopIdx;
  for (int i = 0; i < 4; ++i) b[11 + i] = static_cast<uint8_t>(h.mets >> (24 - 8 * i));
  return b;
}

inline bool DecodeHead(const uint8_t* d, uint32_t n, uint32_t& seq, tagUdtPacketHeadInfo& head) {
  if (!d || n < kHeadBytes) return false;
  seq = (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
  head.byLen = 12;
  head.bySubType = d[4];
  head.FT = d[5];
  if (d[4] != kUDTSubTypeAudio) {
    head.PkgIdx = d[6];
    head.TotalPkgCnt = d[7];
    head.fecN = d[8];
    head.FrmIdx = d[9];
    head.GopIdx = d[10];
  }
  head.METS = (uint32_t{d[11]} << 24) | (uint32_t{d[12]} << 16) | (uint32_t{d[13]} << 8) | d[14];
  return true;
}

struct Out {
  uint8_t sub;
  uint32_t seq;
  uint32_t mets;
  uint32_t clock;  // the user's playout clock when it was given out
  uint64_t tick;
};

class RecvOwner : public IUDTRecvEventCallBack {
 public:
  int32_t OnUDTRecvOutData(IUDTRawData* data, int32_t* playDelay) override {
    uint32_t seq = 0;
    tagUdtPacketHeadInfo h{};
    if (data && DecodeHead(data->GetNativeBuf(), data->GetSize(), seq, h)) {
      uint32_t clock = 0;
      if (recv) {
        auto it = recv->Users().find(clockUin);
        if (it != recv->Users().end()) clock = it->second.dwTimelineOut;
      }
      outs.push_back(Out{h.bySubType, seq, h.METS, clock, VGetTickCount()});
    }
    if (playDelay && setPlayDelay >= 0) *playDelay = setPlayDelay;
    return 0;
  }
  int32_t UdtRecvHandleEvent(uint16_t event, uint8_t* data, uint32_t count, uint32_t extra,
                             uint32_t mode) override {
    ++events;
    lastExtra = extra;
    lastMode = mode;
    if (event != kUDTRecvEventLossRequest) return 0;
    eventSizes.push_back(count);
    auto* recs = reinterpret_cast<tagLossReqInfo*>(data);
    for (uint32_t i = 0; i < count; ++i) requests.push_back(recs[i]);
    return 1;
  }
  int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) override {
    uint32_t seq;
    if (!data) return -1;
    return DecodeHead(data->GetNativeBuf(), data->GetSize(), seq, head) ? 1 : -1;
  }
  void OnUDTRecvNoPacket(uint64_t uin, uint8_t sub) override { noPacket.push_back({uin, sub}); }

  size_t RequestsFor(uint32_t seq) const {
    size_t n = 0;
    for (const auto& r : requests) n += r.dwSenerSeq == seq;
    return n;
  }

  CDWKUdtRecv* recv = nullptr;
  uint64_t clockUin = 0;  // whose clock is recorded with each output
  int32_t setPlayDelay = -1;
  std::vector<Out> outs;
  std::vector<tagLossReqInfo> requests;
  std::vector<std::pair<uint64_t, uint8_t>> noPacket;
  std::vector<uint32_t> eventSizes;  // records per resend-request event
  uint32_t events = 0, lastExtra = 0, lastMode = 0;
};

class RecvFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    recv_ = new CDWKUdtRecv(&owner_);
    owner_.recv = recv_;
  }
  void TearDown() override { delete recv_; }

  // Hands in one datagram; the test's reference is dropped after the call, as an owner would.
  void Feed(uint64_t uin, uint32_t seq, const Head& h, uint32_t downSeq = 0) {
    auto b = EncodeHead(seq, h);
    auto* raw = new udt_test::TestRawData(b.data(), static_cast<uint32_t>(b.size()));
    recv_->UDTReceiveNetData(seq, uin, downSeq ? downSeq : ++down_seq_, static_cast<uint16_t>(h.mets), h.sub,
                             raw, raw->GetSize());
    raw->Release();
  }
  void FeedAudio(uint64_t uin, uint32_t seq, uint32_t mets) {
    Head h;
    h.mets = mets;
    Feed(uin, seq, h);
  }
  // Advances the clock in 10 ms passes.
  void Passes(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      tick_.Advance(10);
      recv_->RunOnePass();
    }
  }

  udt_test::FakeTick tick_{100000};
  udt_test::ScopedTick scoped_{&tick_};
  RecvOwner owner_;
  CDWKUdtRecv* recv_ = nullptr;
  uint32_t down_seq_ = 0;
};

}  // namespace recv_test
