/*
 * Runs the FEC decoder as a graph node with one input and two outputs, and is itself the decoder's
 * sink. ProcessInput reads the header, updates the bit rate and splits merged packets; the decoder
 * calls back into SendPacket within the same call, which drops repeated sequence numbers and
 * queues the rest. ProcessOutput empties that queue on pin 0 and gives the single report stored by
 * SendRR on pin 1.
 */
#include "packet/fec/fec_dec_parser.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/packet_strm_type.h"
#include "packet/packet_write.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr uint32_t kFlagsRebuilt = 0x300;
constexpr int kRateWindowMs = 500;
constexpr float kRateScale = 8000.0f;
constexpr int kHeaderBytes = 15;
constexpr int kMinRemainder = 4;

int ReqOne(ParBufReq_t* req) {
  if (!req) return kFWErrNullPointer;
  *req = {1, CFECDecParser::kBufBytes, 0};
  return 0;
}

int TypeOf(int index, int type, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  // Each pin offers one type, so an index other than 0 ends the enumeration with a null result.
  if (index != 0) return kParNoMoreEntries;
  const int r = CreatePacketStrmType(out);
  if (r == 0) (*out)->SetType(type);
  return r;
}

}  // namespace

CFECDecParser::CFECDecParser() : CParserBase(kName), m_oRate(kRateWindowMs, kRateScale) {
  m_oDec.SetSink(this);
}

CFECDecParser::~CFECDecParser() {
  // The decoder lets go of its sink first, since that sink is the object being destroyed.
  m_oDec.SetSink(nullptr);
  m_oQueue.Clear();
}

int CFECDecParser::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CFECDecParser::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 2;
  return 0;
}

int CFECDecParser::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) return kFWErrInvalidArgument;
  return TypeOf(index, TYPE_FW, out);
}

int CFECDecParser::SetInputType(int /*pin*/, CParStrmType* /*type*/) { return 0; }

int CFECDecParser::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin > 1) return kFWErrInvalidArgument;
  return TypeOf(index, pin == 0 ? TYPE_FW : TYPE_RR, out);
}

int CFECDecParser::SetOutputType(int pin, CParStrmType* /*type*/) {
  return pin == 0 || pin == 1 ? 0 : kFWErrInvalidArgument;
}

int CFECDecParser::GetInputBufReq(int pin, ParBufReq_t* req) {
  return pin == 0 ? ReqOne(req) : kFWErrInvalidArgument;
}

int CFECDecParser::GetOutputBufReq(int pin, ParBufReq_t* req) {
  return pin == 0 || pin == 1 ? ReqOne(req) : kFWErrInvalidArgument;
}

int CFECDecParser::StartParser() {
  // The published bit rate and its windows are not cleared, so they carry on across a stop and a
  // start.
  m_oDec.Reset();
  m_oQueue.Clear();
  ClearRecent();
  return 0;
}

int CFECDecParser::StopParser() { return StartParser(); }

int CFECDecParser::RegisterRRStatCallback(RRStatNotifyFunc callback, void* context) {
  if (!callback || !context) return -1;
  // The context is stored first because NotifyRRStat loads the callback before the context: a
  // thread that sees the new callback then also sees its context.
  m_pCallbackCtx.store(context);
  m_pCallback.store(callback);
  return 0;
}

int CFECDecParser::EnableRRStat(bool on) {
  m_oDec.EnableRRStat(on);
  return 0;
}

int CFECDecParser::SetRttValue(uint32_t ms) {
  m_uRtt.store(ms, std::memory_order_relaxed);
  return m_oDec.SetRttValue(ms);
}

int CFECDecParser::GetChannelUid(uint32_t* uidLow, uint32_t* uidHigh) const {
  if (!uidLow || !uidHigh) return kFWErrNullPointer;
  unsigned a = 0;
  unsigned b = 0;
  m_oDec.GetUinParam(a, b);
  *uidHigh = a;
  *uidLow = b;
  return 0;
}

int CFECDecParser::ProcessInput(int /*pin*/, CDatBuf* packet) {
  if (!packet) return kFWErrNullPointer;
  // The packet is read once for the rate and the split (an end of stream is not read).
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  const bool eos = (packet->GetFlags() & DATBUF_FLAG_EOS) != 0;
  const bool read =
      !eos && packet->GetBuf(&data, &len) == 0 && data && pyxo_fmt_decode(data, len, &info) == 0;
  if (!eos) CalcBitRateValue(read ? &info : nullptr, len);
  SplitPacket(packet, read ? &info : nullptr, data, len);
  // An empty queue is a normal result: duplicates, reports and FEC packets that rebuild nothing
  // add no output.
  return m_oQueue.Empty() ? 6 : 5;
}

void CFECDecParser::SplitPacket(CDatBuf* packet, pyxo_fmt_info_t* info, uint8_t* data, int len) {
  if (packet->GetFlags() & DATBUF_FLAG_EOS) {
    PYXO_LOG(kLogInfo, "[INFO] splitPacket: Eos packet come.\n");
    m_oDec.Reset();
    SendPacket(packet);
    return;
  }
  if (!info) {
    PYXO_LOG(kLogInfo, "[ERROR] CFECDec: Fmt error.\n");
    return;
  }
  if (info->type == FMT_TYPE_MERGE) {
    SplitMerged(packet, *info, data, len);
    return;
  }
  // Only packets that carry audio change the flag; a FEC packet or a report between two merged
  // packets leaves it set.
  if (info->type == FMT_TYPE_AUDIO || (info->type == FMT_TYPE_CMD && info->cmd == FMT_CMD_PACK))
    m_nMerged = 0;
  m_oDec.Receive(packet, info);
}

void CFECDecParser::SplitMerged(CDatBuf* packet, pyxo_fmt_info_t& info, uint8_t* data, int len) {
  const uint8_t* frame = nullptr;
  int frameLen = 0;
  if (pyxo_fmt_payload(&info, &frame, &frameLen) != 0 || !frame) {
    PYXO_LOG(kLogInfo, "[ERROR] CFECDec: Fmt error.\n");
    return;
  }
  // The reader keeps the frame inside the packet; the FEC packet follows the terminator.
  const int audioEnd = static_cast<int>(frame - data) + frameLen;
  // For example, a frame of 100 bytes starting at byte 12 of a 200-byte packet gives audioEnd 112
  // and remaining 88; with a 16-bit prefix the terminator takes 2, which leaves a FEC packet of 86
  // bytes.
  const int remaining = len - audioEnd;
  CRefPtr<CDatBuf> fec;
  if (remaining >= kMinRemainder) {
    const int terminator = (info.flags & FMT_V3_PREFIX16) ? 2 : (info.flags & FMT_V3_PREFIX8) ? 1 : 0;
    const int rest = remaining - terminator;
    CDatBuf* raw = nullptr;
    // If no buffer can be had, the FEC part is lost but the audio part below still goes through.
    if (AllocOutputBuffer(&raw) == 0 && raw) {
      fec.Attach(raw);
      uint8_t* out = nullptr;
      int room = 0;
      if (GetWritableRoom(fec.get(), &out, &room) && rest > 0 && rest <= room) {
        memcpy(out, data + audioEnd + terminator, static_cast<size_t>(rest));
        fec->SetLen(rest);
        fec->SetFlags(kFlagsRebuilt);
        uint32_t a = 0;
        uint32_t b = 0;
        if (packet->GetFlags() & DATBUF_FLAG_UID_VALID) packet->GetUID(&a, &b);
        fec->SetUID(a, b);
      } else {
        PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Merged remainder of %d bytes does not fit, dropped.\n", rest);
        fec.Reset();
      }
    }
  }
  packet->SetLen(audioEnd);
  // The type sits in the high four bits of the first byte. Rewriting it makes the shortened packet
  // read as plain audio, and Receive gets no header because info still says merged. The FEC bytes
  // have already been copied out.
  data[0] = static_cast<uint8_t>(FMT_TYPE_AUDIO << 4);
  // Audio goes before FEC, so that the group already holds this packet when its FEC block is
  // judged and does not take it for lost.
  m_oDec.Receive(packet);
  if (fec) m_oDec.Receive(fec.get());
  m_nMerged = 1;
}

bool CFECDecParser::SeenRecently(uint16_t seq) const {
  for (int i = 0; i < m_nRecentCount; ++i) {
    if (m_aRecent[(m_nRecentHead + i) % kRecentSeqs] == seq) return true;
  }
  return false;
}

// A full ring gives up its oldest entry first. In a ring of 4 with head 0, the head moves to 1,
// the count drops to 3 and the new number goes to slot (1 + 3) % 4 = 0, the one just freed.
void CFECDecParser::Remember(uint16_t seq) {
  if (m_nRecentCount == kRecentSeqs) {
    m_nRecentHead = (m_nRecentHead + 1) % kRecentSeqs;
    --m_nRecentCount;
  }
  m_aRecent[(m_nRecentHead + m_nRecentCount) % kRecentSeqs] = seq;
  ++m_nRecentCount;
}

bool CFECDecParser::CheckMultipleEos(CDatBuf* packet) {
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  // An end of stream known by its flag alone, without a readable command header, passes as new and
  // leaves the remembered values alone.
  if (packet->GetBuf(&data, &len) != 0 || !data || pyxo_fmt_decode(data, len, &info) != 0) return false;
  if (info.type != FMT_TYPE_CMD || info.cmd != FMT_CMD_EOS) return false;
  const uint32_t t = info.ts;
  const uint16_t s = info.seq;
  // The first end of stream is always new: nothing is remembered before it.
  if (m_bEosSeen && ((t == 0 && m_uEosTs == 0) || (s == 0 && m_usEosSn == 0))) {
    PYXO_LOG(kLogInfo,
             "[INFO][CFECDec] Receive Eos info. Cur Ts: %u, Cur Sn: %u, Ts: %u, Sn: %u, Type: %u.\n", t, s,
             m_uEosTs, m_usEosSn, info.type);
    return true;
  }
  m_bEosSeen = true;
  m_uEosTs = t;
  m_usEosSn = s;
  return false;
}

int CFECDecParser::SendPacket(CDatBuf* packet) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!packet || packet->GetBuf(&data, &len) != 0 || !data) {
    PYXO_LOG(kLogInfo, "[INFO][CFECDec] Receive GetBuf error.\n");
    return -1;
  }
  if (packet->GetFlags() & DATBUF_FLAG_EOS) {
    if (CheckMultipleEos(packet)) {
      PYXO_LOG(kLogInfo, "CFECDecParser::Receive same EOS packet. \n");
      return 0;
    }
    // The next stream may use the same sequence numbers again; without this its first packets
    // could be dropped as duplicates. Packets already queued stay ahead of the end of stream.
    ClearRecent();
    m_oQueue.QueueIn(packet);
    PYXO_LOG(kLogInfo, "CFECDecParser::SendPacket receive EOS. \n");
    return 0;
  }
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(data, len, &info) != 0) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec] Decode packet Header fmt error.\n");
    return -1;
  }
  // A received packet and its rebuilt or retransmitted copy share a sequence number, so the first
  // to come wins. The -1 keeps the decoder from counting a refused copy as rebuilt.
  if (SeenRecently(info.seq)) return -1;
  Remember(info.seq);
  m_oQueue.QueueIn(packet);
  return 0;
}

int CFECDecParser::AllocOutputBuffer(CDatBuf** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (GetParserNotify()) return GetOutputBuffer(0, out) == 0 && *out ? 0 : -1;
  // Outside a graph (a node driven on its own) the buffer comes from the heap.
  CDatBuf* buf = nullptr;
  CDatBlk* blk = nullptr;
  if (CDatBuf::Create(&buf) != 0 || CDatBlk::Create(&blk, kBufBytes) != 0) {
    if (buf) buf->Release();
    return -1;
  }
  buf->SetBlk(blk, 0, kBufBytes);
  // The buffer keeps the block from here on, so the reference from Create is given up.
  blk->Release();
  *out = buf;
  return 0;
}

int CFECDecParser::ProcessOutput(int pin, CDatBuf* out) {
  if (!out) return kFWErrNullPointer;
  if (pin != 0) {
    if (!m_bReportPending) return kNothingQueued;
    uint8_t* dst = nullptr;
    int room = 0;
    // Checked before the flag is cleared, so a report that does not fit stays pending for a later
    // call.
    if (!GetWritableRoom(out, &dst, &room) || room < static_cast<int>(sizeof m_oReport.data))
      return kNothingQueued;
    m_bReportPending = false;
    memcpy(dst, m_oReport.data, sizeof m_oReport.data);
    out->SetLen(sizeof m_oReport.data);
    return kParOutputLast;
  }
  for (;;) {
    CDatBuf* raw = nullptr;
    if (m_oQueue.QueueOut(&raw) != 0 || !raw) return kNothingQueued;
    CRefPtr<CDatBuf> packet;
    packet.Attach(raw);
    if (!CopyPacketInto(packet.get(), out)) {
      PYXO_LOG(kLogInfo, "[ERROR][CFECDec] A packet of %d bytes does not fit its output.\n",
               packet->GetLen());
      // The packet is dropped and the next one tried, so one that is too large cannot block the
      // queue.
      continue;
    }
    int n = 0;
    int m = 0;
    m_oDec.GetRSFecParam(n, m);
    // With n = 8 and m = 2, the output carries 10, 2 while merged packets arrive and 8, 2
    // otherwise.
    out->SetRSFecParam(n + (m_nMerged ? m : 0), m);
    out->SetBitRate(GetPublishedBitRate());
    out->SetArqDelayParam(static_cast<int>(m_oDec.GetArqDelayValue()));
    m_nPassed.fetch_add(1, std::memory_order_relaxed);
    return m_oQueue.Empty() ? kParOutputLast : kParOutputMore;
  }
}

int CFECDecParser::SendRR(RRData_s* data) {
  if (!data) return -1;
  // There is one slot: a new report replaces one that has not been fetched yet.
  m_oReport = *data;
  m_bReportPending = true;
  return 0;
}

int CFECDecParser::NotifyRRStat(unsigned int event, void* data) {
  const RRStatNotifyFunc cb = m_pCallback.load();
  if (event != kEventRRStat || !cb) return -1;
  SysGenericType_t a = static_cast<SysGenericType_t>(reinterpret_cast<uintptr_t>(data));
  SysGenericType_t b = 0;
  return cb(m_pCallbackCtx.load(), event, a, b);
}

int CFECDecParser::NotifyBwEstimatorState(unsigned int event, void* a, void* b) {
  if (event < 3005 || event > 3009) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDecParser]::NotifyBwEstimatorState, nEvent: %d. \n",
             static_cast<int>(event));
    return -1;
  }
  const RRStatNotifyFunc cb = m_pCallback.load();
  if (!cb) return -1;
  SysGenericType_t va = static_cast<SysGenericType_t>(reinterpret_cast<uintptr_t>(a));
  SysGenericType_t vb = static_cast<SysGenericType_t>(reinterpret_cast<uintptr_t>(b));
  return cb(m_pCallbackCtx.load(), event, va, vb);
}

int CFECDecParser::SyncDecoderRRState(StatSyncData_t* record) {
  // Outside a graph there is no node to notify, which counts as success.
  if (!GetParserNotify()) return 0;
  return SendNotifyDownstream(0, kNotifySync,
                              static_cast<SysGenericType_t>(reinterpret_cast<uintptr_t>(record)), 0);
}

void CFECDecParser::CalcBitRateValue(const pyxo_fmt_info_t* info, int len) {
  if (!info) {
    PYXO_LOG(kLogInfo, "[CFECDecParser] Fmt error.\n");
    return;
  }
  // FEC packets, reports and retransmitted packets stay out of the rate.
  if (info->type != FMT_TYPE_AUDIO && info->type != FMT_TYPE_MERGE &&
      !(info->type == FMT_TYPE_CMD && info->cmd == FMT_CMD_PACK))
    return;
  const int64_t now = static_cast<int64_t>(PYXO_SysGetTickCount());
  if (!m_bRateStarted) {
    m_bRateStarted = true;
    m_llFirstMs = now;
    m_llWindowStartMs = now;
  }
  // A packet of 120 bytes counts as 105; one of 15 bytes or fewer counts as 0 instead of wrapping
  // round in the unsigned value.
  m_oRate.Update(static_cast<unsigned>(len > kHeaderBytes ? len - kHeaderBytes : 0), now);
  unsigned loss = 0;
  m_oDec.GetLossRate(loss);
  const uint32_t smoothed = m_oSmooth.Add(m_oRate.Rate(now), loss);
  // During the first kRiseWindowMs the published rate follows each new high at once and never
  // falls; later it changes only when a pair of windows ends.
  if (now - m_llFirstMs < kRiseWindowMs && smoothed > GetPublishedBitRate())
    m_uPublishedRate.store(smoothed, std::memory_order_relaxed);
  if (smoothed > m_aWindowMax[m_nWindow]) m_aWindowMax[m_nWindow] = smoothed;
  // Windows end on the arrival of a packet, so a pause makes one longer. After two of them the
  // mean of their maxima is published, which may also lower the rate: 40000 and 50000 give 45000.
  // The index then returns to 0, which keeps it inside the two-entry table, and both maxima start
  // again from 0.
  if (now - m_llWindowStartMs >= kRiseWindowMs) {
    m_llWindowStartMs = now;
    if (++m_nWindow == 2) {
      m_uPublishedRate.store((m_aWindowMax[0] + m_aWindowMax[1]) / 2, std::memory_order_relaxed);
      m_nWindow = 0;
      m_aWindowMax[0] = m_aWindowMax[1] = 0;
    }
  }
}

}  // namespace PX
