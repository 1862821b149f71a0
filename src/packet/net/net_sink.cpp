/*
 * Passes packets from the graph to the network through a queue and a sending thread of its own.
 * ProcessInput appends audio packets, while retransmission requests, their acknowledgements and
 * receiver reports are encoded here and put in front. Queue signals the semaphore for each packet,
 * and SysThreadProc wakes, empties the queue and gives each packet to SendAudioPacket, which calls
 * the sink under m_oSinkLock. The counters read by other threads are atomics. StopParser has to
 * end the thread before the queue is cleared.
 */
#include "packet/net/net_sink.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/log_trace.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "packet/fec/fec_dec_sink.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/net/arq_tick_count.h"
#include "packet/net/net_dump.h"
#include "packet/packet_strm_type.h"
#include "packet/packet_write.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr uint32_t kPeriodMs = 4000;
constexpr uint8_t kArqFlags = FMT_V3_PREFIX16 | FMT_V3_SEQ | FMT_V3_TS;
constexpr uint8_t kReportFlags = FMT_V3_PREFIX16 | FMT_V3_SEQ | FMT_V3_SRCID;
constexpr uint64_t kDropLogEvery = 50;

bool EnginePaused() {
  // Without an observer the engine counts as running.
  CPYXODataObserver* o = CPYXODataObserver::GetDataObServerInstance();
  return o && o->IsEnginePause();
}

// The result is rounded down, so a peak of 100 becomes 97, 10 becomes 9 and 1 becomes 0; small
// peaks therefore fade out completely.
uint32_t Decayed(uint32_t peak) { return static_cast<uint32_t>(peak * 0.97); }

}  // namespace

CNetSink::CNetSink() : CRndBase(kName) { ToDumpForDebug(); }

CNetSink::~CNetSink() {
  // The thread uses this object's members, so it has to end before they are destroyed.
  StopParser();
  CPYXOEngineStat::GetInstance()->setNetsink(nullptr);
}

int CNetSink::GetInputType(int pin, int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  if (pin != 0 || index != 0) return kParNoMoreEntries;
  return CreatePacketStrmType(out);
}

int CNetSink::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!type) return 0;
  return type->GetCat() == CAT_MUX && type->GetType() == TYPE_FW ? 0 : -1;
}

int CNetSink::GetInputStrmId(int pin, CParStrmId* id) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!id) return kFWErrNullPointer;
  *id = m_oInStrmId;
  return 0;
}

int CNetSink::SetInputStrmId(int pin, CParStrmId* id) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!id) return kFWErrNullPointer;
  m_oInStrmId = *id;
  return 0;
}

int CNetSink::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = {1, kInputBufBytes, 0};
  return 0;
}

int CNetSink::SetSink(CNetworkSink* sink) {
  // SendAudioPacket holds the same lock during its call into the sink. When another thread calls
  // SetSink, the sending thread is no longer inside the old sink once this returns.
  nskyz::av::CXPRecursiveLockGuard hold(m_oSinkLock);
  m_pSink.store(sink, std::memory_order_release);
  return 0;
}

void CNetSink::Queue(CDatBuf* buf, bool front) {
  // Only audio packets are held to the limit. A full queue gives up its oldest packet, and control
  // packets at the front go in whatever the depth.
  if (!front && m_oQueue.GetCount() >= static_cast<uint32_t>(kMaxQueuedPackets)) {
    CDatBuf* old = nullptr;
    if (m_oQueue.QueueOut(&old) == 0 && old) {
      old->Release();
      const uint64_t dropped = m_nDropped.fetch_add(1, std::memory_order_relaxed) + 1;
      // Logs the 1st, 51st, 101st and so on, to keep a long overload from flooding the log.
      if (dropped % kDropLogEvery == 1)
        PYXO_LOG(1, "[ERROR][NetSink] Send queue full, dropped the oldest packet (%" PRIu64 " so far)\n",
                 dropped);
    }
  }
  if (front) {
    m_oQueue.QueueInFront(buf);
  } else {
    m_oQueue.QueueIn(buf);
  }
  // The signal follows the queueing, so the woken thread finds the packet.
  m_oSem.Release();
}

void CNetSink::UpdatePeak(CDatBuf* buf) {
  // An end of stream starts the measure afresh, so the next stream does not inherit this peak.
  if (buf->GetFlags() & DATBUF_FLAG_EOS) {
    m_nPeak.store(0, std::memory_order_relaxed);
    return;
  }
  const uint32_t count = m_oQueue.GetCount();
  const uint32_t decayed = Decayed(m_nPeak.load(std::memory_order_relaxed));
  // The peak rises at once and falls slowly: with a peak of 100 and 20 packets waiting it becomes
  // 97, with 120 waiting it becomes 120.
  m_nPeak.store(count > decayed ? count : decayed, std::memory_order_relaxed);
}

int CNetSink::ProcessInput(int /*pin*/, CDatBuf* buf) {
  if (m_bDump) DbgDumpPacket_Input(buf, false);
  if (!buf) {
    m_nError.fetch_or(kErrNoBuffer, std::memory_order_relaxed);
    return 0;
  }
  const uint32_t now = SysGetTimeMS();
  // Zero means that no packet has come yet, so the first one is not reported as late.
  if (m_nLastInputMs != 0 && now - m_nLastInputMs >= kLateMs)
    PYXO_LOG(kLogInfo, "Netsink Processin AudioPacket deleta %u\n", now - m_nLastInputMs);
  m_nLastInputMs = now;
  Queue(buf, false);
  m_nTotalFrames.fetch_add(buf->GetAllFrames(), std::memory_order_relaxed);
  UpdatePeak(buf);
  return kParInputHold;
}

int CNetSink::StartParser() {
  CPYXOEngineStat::GetInstance()->setNetsink(this);
  // The flag must be cleared before the thread is created, or the new thread could see the old
  // stop and end at its first signal.
  m_bStop.store(false, std::memory_order_release);
  SysThread_Create(nullptr, nullptr);
  m_nPeak.store(0, std::memory_order_relaxed);
  m_nTotalFrames.store(0, std::memory_order_relaxed);
  return 0;
}

int CNetSink::StopParser() {
  m_bStop.store(true, std::memory_order_release);
  // The thread may be blocked in Acquire; this signal wakes it after the flag is set, so that it
  // sees the stop.
  m_oSem.Release();
  SysThread_WaitForExit();
  m_oQueue.Clear();
  m_nPeak.store(0, std::memory_order_relaxed);
  return 0;
}

int CNetSink::SysThreadProc() {
  SysThread_TimeCriticalPriority();
  m_nSent.store(0, std::memory_order_relaxed);
  m_nSentAtPeriodStart = 0;
  for (;;) {
    m_oSem.Acquire();
    // The stop is tested only after a wake-up, so packets already waiting when the inner loop runs
    // are still sent before the thread ends.
    if (m_bStop.load(std::memory_order_acquire)) {
      PYXO_LOG(kLogInfo, "CNetSink End of sendpacket,send packets = %" PRId64 "\n",
               m_nSent.load(std::memory_order_relaxed));
      return 0;
    }
    // One wake-up empties the whole queue. Signals left over from packets sent this way find it
    // empty and go straight back to waiting.
    for (;;) {
      CDatBuf* raw = nullptr;
      if (m_oQueue.QueueOut(&raw) != 0 || !raw) break;
      CRefPtr<CDatBuf> packet;
      packet.Attach(raw);
      // Paused: this packet is lost, the rest wait for the next signal.
      if (EnginePaused()) break;
      if (m_nLastSendMs == 0) {
        PYXO_LOG(kLogInfo, "CNetSink Send First Packet\n");
        // The first period starts with the first packet, not with the thread, so idle time before
        // it is not counted.
        m_nPeriodStartMs = SysGetTimeMS();
      }
      // Counted before the call, because SendAudioPacket compares the number with the current
      // packet included.
      m_nSent.fetch_add(1, std::memory_order_relaxed);
      SendAudioPacket(packet.get());
    }
  }
}

int CNetSink::SendAudioPacket(CDatBuf* buf) {
  if (!buf) {
    m_nError.fetch_or(kErrNoBuffer, std::memory_order_relaxed);
    return -1;
  }
  CNetworkSink* sink = m_pSink.load(std::memory_order_acquire);
  // An early exit without the lock; the pointer that is really used is loaded again under the lock
  // below.
  if (!sink) return -1;
  uint8_t* data = nullptr;
  int len = 0;
  if (buf->GetBuf(&data, &len) != 0) {
    data = nullptr;
    len = 0;
  }
  // TS0 holds the sequence number here, and for an acknowledgement the word that
  // EncodeArqRequestAck stored.
  const int sequence = static_cast<int>(static_cast<uint32_t>(buf->GetTS0()));
  const uint32_t now = SysGetTimeMS();
  if (m_nLastSendMs != 0 && now - m_nLastSendMs >= kLateMs)
    PYXO_LOG(kLogInfo, "large SendAudioPacket deleta %u\n", now - m_nLastSendMs);
  m_nLastSendMs = now;
  const uint32_t capture = static_cast<uint32_t>(buf->GetTS2());
  // A capture time of 0 counts as not set, and the monotonic clock in milliseconds takes its
  // place.
  m_nSendTs = capture != 0 ? capture : static_cast<uint32_t>(xc_get_timestamp() / 1000);
  if (m_bDump) DbgDumpPacket(buf, false);
  const int64_t sent = m_nSent.load(std::memory_order_relaxed);
  // The difference is taken as signed, so a start 5 ms ahead of now gives -5 and not 4294967291,
  // which would end the period at once.
  if (static_cast<int32_t>(now - m_nPeriodStartMs) >= static_cast<int32_t>(kPeriodMs)) {
    // With 450 packets sent by now and 250 at the start of the period this is 200.
    m_nLastPeriodCount = sent - m_nSentAtPeriodStart;
    LogElement trace(0, __LINE__, this, kName);
    const unsigned long total = static_cast<unsigned long>(sent);
    const unsigned long last = static_cast<unsigned long>(m_nLastPeriodCount);
    trace.add(&total, "sendPacketCnt");
    trace.add(&last, "last4SRoutePacketCnt");
    trace.print();
    m_nPeriodStartMs = now;
    m_nSentAtPeriodStart = sent;
  }
  // An end of stream this early is dropped but answered with 0, as if it had been sent. The count
  // includes the end-of-stream packet itself and any control packets since the thread started.
  if ((buf->GetFlags() & DATBUF_FLAG_EOS) && sent <= kEosIgnoreCount) {
    PYXO_LOG(kLogInfo, "Ignore First 6 packet include EOS Packet, sendPacketCnt: %d\n",
             static_cast<int>(sent));
    return 0;
  }
  if (m_bDump) PYXO_LOG(kLogInfo, "CNetSink::SendNetPacket Exit %u ms\n", SysGetTimeMS() - now);
  nskyz::av::CXPRecursiveLockGuard hold(m_oSinkLock);
  sink = m_pSink.load(std::memory_order_acquire);  // the sink may have been swapped meanwhile
  if (!sink) return -1;
  return sink->SendNetPacket(data, len, sequence, m_nSendTs);
}

// The caller owns the reference it gets and attaches it to a CRefPtr. Null means that the node has
// no graph connection or no buffer was to be had.
CDatBuf* CNetSink::InputBuffer() {
  CDatBuf* buf = nullptr;
  if (!GetParserNotify() || GetInputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return nullptr;
  }
  return buf;
}

int CNetSink::EncodeArq(CDatBuf* buf, int type, int length, const unsigned char* data, uint16_t seq) {
  uint8_t* out = nullptr;
  int room = 0;
  if (!data || length < 0 || !GetWritableRoom(buf, &out, &room)) return -1;
  const pyxo_fmt_param_t p = MakePacketParam(static_cast<uint8_t>(type), kArqFlags, seq, arq_gettickcount());
  pyxo_fmt_enc_t st;
  int n = 0;
  // The three steps must run in this order on the same state. The length is set on the buffer only
  // when all succeed, and a failed packet is not queued.
  if (pyxo_fmt_enc_begin_v3(&p, out, room, &st) != 0 || pyxo_fmt_enc_payload_v3(&st, data, length) != 0 ||
      pyxo_fmt_enc_end_v3(&st, &n) != 0)
    return -1;
  buf->SetLen(n);
  return 0;
}

int CNetSink::EncodeArqRequest(CDatBuf* buf, int length, const unsigned char* data) {
  // A request carries sequence number 0.
  return EncodeArq(buf, FMT_TYPE_ARQ_REQ, length, data, 0);
}

int CNetSink::EncodeArqRequestAck(CDatBuf* buf, int length, const unsigned char* data) {
  if (!data || length < 4) return -1;
  uint32_t word = 0;
  // The first four bytes are copied instead of read through a cast, since data need not be aligned
  // for a 32-bit word.
  memcpy(&word, data, sizeof word);
  if (EncodeArq(buf, FMT_TYPE_ARQ_ACK, length, data, static_cast<uint16_t>(word)) != 0) return -1;
  // The packet header has room for the low 16 bits only, so the whole word travels in TS0 to the
  // sink. The word 0x00012345 gives sequence number 0x2345 in the packet and 74565 in TS0.
  buf->SetTS0(word);
  buf->SetFlags(DATBUF_FLAG_CODED);
  return 0;
}

int CNetSink::EncodeReport(CDatBuf* buf, const RReport_t* report) {
  uint8_t* out = nullptr;
  int room = 0;
  if (!report || !GetWritableRoom(buf, &out, &room)) return -1;
  const pyxo_fmt_param_t p = MakePacketParam(FMT_TYPE_RR, kReportFlags, 0, 0);
  pyxo_fmt_enc_t st;
  int n = 0;
  if (pyxo_fmt_enc_begin_v3(&p, out, room, &st) != 0 || pyxo_fmt_encodereport_payload(&st, report) != 0 ||
      pyxo_fmt_enc_end_v3(&st, &n) != 0)
    return -1;
  buf->SetLen(n);
  return 0;
}

int CNetSink::SendArqRequest(int length, const unsigned char* data, unsigned /*reserved*/) {
  CRefPtr<CDatBuf> buf;
  buf.Attach(InputBuffer());
  // Front packets overtake each other too: of two that wait together, the later one leaves first.
  // The result is 0 even when nothing was queued.
  if (buf && EncodeArqRequest(buf.get(), length, data) == 0) Queue(buf.get(), true);
  return 0;
}

int CNetSink::SendArqRequestAck(int length, const unsigned char* data, unsigned /*reserved*/) {
  CRefPtr<CDatBuf> buf;
  buf.Attach(InputBuffer());
  if (buf && EncodeArqRequestAck(buf.get(), length, data) == 0) Queue(buf.get(), true);
  return 0;
}

int CNetSink::SendRRFeedback(void* event) {
  const RRStatEvent_t* e = static_cast<const RRStatEvent_t*>(event);
  const RReport_t* report = e ? static_cast<const RReport_t*>(e->pData) : nullptr;
  if (!report) return 0;
  CDatBuf* raw = nullptr;
  CDatBlk* blk = nullptr;
  // The report gets a buffer and block of its own and does not take one from the graph as the
  // retransmission packets do.
  if (CDatBuf::Create(&raw) != 0 || CDatBlk::Create(&blk, kReportBlockBytes) != 0) {
    if (raw) raw->Release();
    return 0;
  }
  CRefPtr<CDatBuf> buf;
  buf.Attach(raw);
  buf->SetBlk(blk, 0, kReportBlockBytes);
  // The buffer keeps the block from here on, so the reference from Create is given back.
  blk->Release();
  if (EncodeReport(buf.get(), report) != 0) return 0;
  Queue(buf.get(), true);
  UpdatePeak(buf.get());
  return 0;
}

const char* CNetSink::GetTips() {
  const uint32_t now = SysGetTimeMS();
  const int64_t sent = m_nSent.load(std::memory_order_relaxed);
  snprintf(m_szTips, sizeof m_szTips, "NetSend : TotalAudCnt: %-5ld  Last(%u ms)Cycle: %-5ld\n",
           static_cast<long>(sent), now - m_nTipsMs, static_cast<long>(sent - m_nSentAtTips));
  m_nSentAtTips = sent;
  m_nTipsMs = now;
  // The text lives in a member that the next call overwrites, and each call also starts a new
  // interval for the second count.
  return m_szTips;
}

int CNetSink::StatReset() {
  m_nPeak.store(0, std::memory_order_relaxed);
  return 0;
}

int CNetSink::StatUpdateWaitCnt(uint32_t n) {
  // The same rule as in UpdatePeak, with a depth supplied by the caller.
  const uint32_t decayed = Decayed(m_nPeak.load(std::memory_order_relaxed));
  m_nPeak.store(decayed > n ? decayed : n, std::memory_order_relaxed);
  return 0;
}

int CNetSink::GetStat(NetSinkStat_s* stat) {
  if (stat) stat->nPeakQueueDepth = m_nPeak.load(std::memory_order_relaxed);
  return 0;
}

int CNetSink::GetNetSinkError(int& error) {
  error = static_cast<int>(m_nError.load(std::memory_order_relaxed));
  return 0;
}

int CNetSink::EnableRTTEstimate(bool on) {
  m_bRttEstimate.store(on, std::memory_order_relaxed);
  return 0;
}

void CNetSink::ToDumpForDebug() {
  // Both dumps are open or neither is: the chain stops at the first failure, and the block below
  // closes whatever did open. The switch is read once, in the constructor.
  m_bDump = NetDumpSwitchOn(kDumpSwitch) && OpenNetDump(&m_oSendDump, "NetSinkDump") == 0 &&
            OpenNetDump(&m_oInputDump, "NetSinkDump_Input") == 0;
  if (!m_bDump) {
    m_oSendDump.Close();
    m_oInputDump.Close();
  }
}

void CNetSink::DbgDumpPacket(CDatBuf* buf, bool /*eos*/) { WriteNetDump(&m_oSendDump, buf); }

void CNetSink::DbgDumpPacket_Input(CDatBuf* buf, bool /*eos*/) { WriteNetDump(&m_oInputDump, buf); }

}  // namespace PX
