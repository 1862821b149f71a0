// Feeds arbitrary packets, head fields, parameters and clock steps into a reliable-UDP receiver
// driven by hand; nothing may crash, leak a datagram or read outside a record, and what the buffers
// hold stays counted and under the receiver's ceilings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "transport/rudp/receiver/dwk_udt_recv.h"
#include "transport/rudp/runtime/udt_entry.h"

namespace {

using kyz_fuzz::Raw;
using kyz_fuzz::Reader;
using kyz_fuzz::Tick;

// The head is the datagram's first nine bytes: subtype, FT, PkgIdx, TotalPkgCnt, fecN, FrmIdx,
// GopIdx and a 16-bit media time (scaled so streams advance).
class Owner : public IUDTRecvEventCallBack {
 public:
  int32_t OnUDTRecvOutData(IUDTRawData* data, int32_t* playDelay) override {
    if (data) data->GetSize();
    if (playDelay) *playDelay = 40;
    return 0;
  }
  int32_t UdtRecvHandleEvent(uint16_t event, uint8_t* data, uint32_t count, uint32_t, uint32_t) override {
    if (event != kUDTRecvEventLossRequest) return 0;
    const auto* recs = reinterpret_cast<const tagLossReqInfo*>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += recs[i].dwSenerSeq;  // every record must be readable
    return static_cast<int32_t>(sum & 1);
  }
  int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) override {
    if (!data || data->GetSize() < 9) return -1;
    const uint8_t* d = data->GetNativeBuf();
    head.byLen = 12;
    head.bySubType = d[0];
    head.FT = d[1];
    head.PkgIdx = d[2];
    head.TotalPkgCnt = d[3];
    head.fecN = d[4];
    head.FrmIdx = d[5];
    head.GopIdx = d[6];
    head.METS = ((uint32_t{d[7]} << 8) | d[8]) * 20u;
    return 1;
  }
  void OnUDTRecvNoPacket(uint64_t, uint8_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tick tick;
  tick.now = 0xFFFF0000u;  // the 32-bit tick wraps during the run
  SetUDTTickCount(&tick);
  Owner owner;
  {
    CDWKUdtRecv recv(&owner);
    recv.StartManual();
    Reader r{data, size};
    uint32_t seqBase = 0;
    while (r.n) {
      uint8_t op = r.U8();
      switch (op % 8) {
        case 0:
        case 1:
        case 2: {  // one packet
          uint64_t uin = r.U8() % 4;
          seqBase += r.U8();
          uint32_t seq = (op & 0x80) ? r.U32() : seqBase;
          uint32_t down = r.U16();
          uint8_t sub = (op & 0x40) ? r.U8() : static_cast<uint8_t>(1 + r.U8() % 7);
          uint8_t head[9];
          head[0] = sub;
          for (int i = 1; i < 9; ++i) head[i] = r.U8();
          auto* raw = new Raw(head, sizeof head);
          recv.UDTReceiveNetData(seq, uin, down, static_cast<uint16_t>((head[7] << 8) | head[8]), sub, raw,
                                 raw->GetSize());
          raw->Release();
          break;
        }
        case 3:  // time passes
          for (uint8_t k = r.U8() % 32; k > 0; --k) {
            tick.now += 10;
            recv.RunOnePass();
          }
          break;
        case 4: {  // parameters
          tagUDTRecvParams p;
          p.TimelineDeltaMax = r.U16();
          p.TimelineDelta = r.U16();
          p.Mode = r.U8();
          p.MaxResendCnt = r.U8();
          p.ResendScanTime = r.U8();
          p.ResendTimeDelta = r.U16();
          p.FirstReqLimitCnt = r.U16();
          p.m_dwMinLossOfResend = r.U8();
          p.PushGopN = r.U8();
          p.BufExWaitFactor = r.U32();
          p.BufFastSlowFactor = r.U16();
          recv.UDTSetRecvParams(p);
          break;
        }
        case 5:
          recv.UDTSetRecvRTT(r.U16());
          recv.SetRoomState(r.U8() & 3);
          break;
        case 6:
          recv.ClearRecvChn(r.U8() % 4, r.U8());
          break;
        case 7: {
          uint32_t a, b, c, d;
          recv.GetDownPacketRecvInfo(a, b, c, d);
          recv.UDTCalcRecvLoss(a, b, c, d);
          tagRecvChnStatInfo out[4];
          recv.GetRecvChnInfo(out, 4);
          recv.SetSyncDiff(r.U8() % 4, static_cast<int16_t>(r.U16()), 0, 0);
          break;
        }
      }
    }
    for (int k = 0; k < 20; ++k) {
      tick.now += 10;
      recv.RunOnePass();
    }
    // The running counts behind the receiver-wide ceilings agree with what the buffers hold.
    size_t pkts = 0, records = 0;
    uint64_t bytes = 0;
    for (const auto& kv : recv.Buffers()) {
      pkts += kv.second.mapPkg.size();
      records += kv.second.mapRecvSeq.size();
      for (const auto& pk : kv.second.mapPkg) bytes += pk.second.pData ? pk.second.pData->GetSize() : 0;
    }
    if (pkts != recv.HeldPackets() || bytes != recv.HeldBytes() || records != recv.SeqRecords())
      __builtin_trap();
    if (pkts > kUDTRecvHeldPktsMax || bytes > kUDTRecvHeldBytesMax || records > kUDTRecvSeqRecordTotalMax)
      __builtin_trap();
    recv.Stop();
  }
  SetUDTTickCount(nullptr);
  return 0;
}
