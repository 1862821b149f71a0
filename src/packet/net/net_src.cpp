/*
 * Turns delivered packets into stamped buffers and carries them from the delivery thread to a
 * receive thread that drives the graph. The user forms of Receive go through ReceiveUser; these,
 * the plain form and InjectEos all copy with CopyIn, stamp and queue with Accept, then signal the
 * semaphore. SysThreadProc waits on that semaphore, takes one buffer per wake and pushes it with
 * NotifyBuffer. The node lock serialises producers with start and stop, while the receive thread
 * shares only the queue, the semaphore and atomic words with them. Packets count only between
 * AfterStartParser and BeforeStopParser.
 */
#include "packet/net/net_src.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/log_trace.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_time.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/net/net_clock.h"
#include "packet/net/net_dump.h"
#include "packet/packet_strm_type.h"
#include "packet/packet_write.h"

namespace PX {

// Nodes have separate locks, so the atomic increment in Accept is what keeps numbers distinct
// between them. The count starts at 0 and wraps after 4294967295.
std::atomic<uint32_t> CNetSrc::g_nNetSrcRecvNo{0};

namespace {

constexpr int kLogInfo = 2;
constexpr int64_t kPeriod100n = 40000000;  // 4 s
constexpr uint64_t kDropLogEvery = 100;
constexpr int kDeltaRing = 50;

// Without an observer instance the engine counts as running.
bool EnginePaused() {
  CPYXODataObserver* o = CPYXODataObserver::GetDataObServerInstance();
  return o && o->IsEnginePause();
}

// LogRecvDelta's ring, shared by every receive node.
CSysLock g_deltaLock;  // guards the ring and the last arrival below
uint32_t g_aDelta[kDeltaRing] KYZ_GUARDED_BY(g_deltaLock);
int64_t g_nLastDeltaMs KYZ_GUARDED_BY(g_deltaLock) = 0;

}  // namespace

CNetSrc::CNetSrc() : CPushSrcParserBase(kName) { ToDumpForDebug(); }

// The thread uses the queue, semaphore and counters, so it has to end before the members are
// destroyed, even if nobody stopped the node.
CNetSrc::~CNetSrc() {
  BeforeStopParser();
  CPYXOEngineStat::GetInstance()->setNetSrc(nullptr);
}

int CNetSrc::GetOutputType(int pin, int index, CParStrmType** out) {
  // Cleared ahead of the checks, so a caller that ignores the error does not read a stale pointer.
  if (out) *out = nullptr;
  if (pin != 0) return kFWErrInvalidArgument;
  if (!out) return kFWErrNullPointer;
  if (index != 0) return kParNoMoreEntries;
  return CreatePacketStrmType(out);
}

int CNetSrc::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!req) return kFWErrNullPointer;
  *req = {1, kOutputBufBytes, 0};
  return 0;
}

int CNetSrc::AfterStartParser() {
  CPYXOEngineStat::GetInstance()->setNetSrc(this);
  CSysAutoLock hold(&m_oLock);
  // Cleared before the thread exists: a flag left true by an earlier stop would end the new thread
  // at its first wake.
  m_bStop.store(false, std::memory_order_release);
  const int r = SysThread_Create(nullptr, nullptr);
  m_bStarted = true;
  return r;
}

int CNetSrc::BeforeStopParser() {
  CSysAutoLock hold(&m_oLock);
  // The flag goes first, then the signal: the thread tests the flag right after waking, so it
  // leaves at once instead of sitting out its idle wait.
  m_bStop.store(true, std::memory_order_release);
  m_oSem.Release();
  SysThread_WaitForExit();
  // Cleared only after the thread has gone, since a stopping thread returns without draining the
  // queue.
  m_oQueue.Clear();
  m_bStarted = false;
  return 0;
}

int CNetSrc::SysThreadProc() {
  SysThread_TimeCriticalPriority();
  m_nBaseline.store(0, std::memory_order_relaxed);
  int timeouts = 0;
  for (;;) {
    const int waited = m_oSem.Acquire(m_nIdleMs.load(std::memory_order_relaxed));
    if (m_bStop.load(std::memory_order_acquire)) {
      if (timeouts != 0) PYXO_LOG(kLogInfo, "[CNetSrc] Count of timeout -- %d.\n", timeouts);
      PYXO_LOG(kLogInfo, "[CNetSrc] End of Recevie,Revevie %" PRId64 " packets\n",
               m_nReceived.load(std::memory_order_relaxed));
      return 0;
    }
    if (waited != 0) {
      ++timeouts;
      PYXO_LOG(kLogInfo, "[CNetSrc] Waiting data timeout.\n");
    }
    CDatBuf* raw = nullptr;
    // A wake can find the queue empty without a timeout. With one packet queued, this thread may
    // take its signal, then DropStale removes the packet before this line runs; the result is an
    // empty call, not an error.
    if (m_oQueue.QueueOut(&raw) != 0) raw = nullptr;
    CRefPtr<CDatBuf> buf;
    buf.Attach(raw);
    if (buf) m_nReceived.fetch_add(1, std::memory_order_relaxed);
    // Also without a packet: the demultiplexer then times out its idle channels.
    NotifyBuffer(0, buf.get());
  }
}

// The caller owns the one reference returned; failure paths release theirs. A packet longer than
// the buffer is cut: 7000 bytes into 6250 of room keeps the first 6250. A null packet or negative
// length gives an empty buffer, which InjectEos uses to write its own content.
CDatBuf* CNetSrc::CopyIn(const unsigned char* packet, int length) {
  CDatBuf* buf = nullptr;
  if (!GetParserNotify() || GetOutputBuffer(0, &buf) != 0 || !buf) {
    if (buf) buf->Release();
    return nullptr;
  }
  uint8_t* data = nullptr;
  int len = 0;
  if (buf->GetBuf(&data, &len) != 0 || !data) {
    buf->Release();
    return nullptr;
  }
  const int room = buf->GetMaxLen();
  const int n = !packet || length < 0 ? 0 : (length < room ? length : room);
  if (n > 0) memcpy(data, packet, static_cast<size_t>(n));
  buf->SetLen(n);
  return buf;
}

// Runs before the new packet is queued, and producers hold the node lock, so the count limit holds
// afterwards: at 2000 waiting, one goes and the newcomer makes 2000 again. A packet exactly 2 s
// old stays, as the comparison is strict.
void CNetSrc::DropStale(int64_t arrival) {
  for (;;) {
    CDatBuf* front = nullptr;
    if (m_oQueue.Peek(&front) != 0 || !front) return;
    const bool stale = arrival - front->GetTS1() > kMaxQueued100n || m_oQueue.GetCount() >= kMaxQueuedPackets;
    // Drops the reference Peek handed out; the queue still holds the packet.
    front->Release();
    if (!stale) return;
    CDatBuf* old = nullptr;
    if (m_oQueue.QueueOut(&old) != 0 || !old) return;
    old->Release();
    // A zero wait cannot block the delivery thread if the receive thread has already taken that
    // signal.
    m_oSem.Acquire(0);  // its signal goes with it
    const uint64_t dropped = m_nDropped.fetch_add(1, std::memory_order_relaxed) + 1;
    // Logs the 1st, 101st, 201st drop and so on, so a stalled graph does not flood the log.
    if (dropped % kDropLogEvery == 1)
      PYXO_LOG(1, "[ERROR][NetSrc] Receive queue past 2 s, dropped the oldest packet (%" PRIu64 " so far)\n",
               dropped);
  }
}

// Callers signal the semaphore only after this returns, so a woken thread finds the packet queued.
// TS1 must be set before queueing because DropStale judges age by it.
void CNetSrc::Accept(CDatBuf* buf, int64_t arrival, const char* firstLine) {
  buf->SetTS1(arrival);
  buf->SetKey(g_nNetSrcRecvNo.fetch_add(1, std::memory_order_relaxed));
  if (m_nLastArrival == 0 && firstLine) PYXO_LOG(kLogInfo, "%s", firstLine);
  m_nLastArrival = arrival;
  // The period is checked only when a packet arrives, so a gap in traffic stretches it beyond 4 s.
  // The start is initially 0, so the first packet already prints a trace.
  if (arrival - m_nPeriodStart >= kPeriod100n) {
    const int64_t received = m_nReceived.load(std::memory_order_relaxed);
    m_nLastPeriodCount = received - m_nBaseline.load(std::memory_order_relaxed);
    LogElement trace(0, __LINE__, this, kName);
    const unsigned long total = static_cast<unsigned long>(received);
    const unsigned long last = static_cast<unsigned long>(m_nLastPeriodCount);
    trace.add(&total, "countofReceive");
    trace.add(&last, "last4SCyclerecvcount");
    trace.print();
    m_nPeriodStart = arrival;
    m_nBaseline.store(received, std::memory_order_relaxed);
  }
  // The arrival's own millisecond (every caller stamps it with NetWall100N a moment before).
  buf->SetArrivalTS(static_cast<uint64_t>(arrival / 10000));
  if (m_bDump) DbgDumpPacket(buf, (buf->GetFlags() & DATBUF_FLAG_EOS) != 0);
  DropStale(arrival);
  m_oQueue.QueueIn(buf);
}

bool CNetSrc::TakesPackets() {
  if (m_bStarted) return true;
  PYXO_LOG(kLogInfo, "Not Started CNetSrc::Receive will throw data\n ");
  return false;
}

int CNetSrc::ReceiveUser(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
                         unsigned captureTs, unsigned udtSeq, EForm form) {
  // Tested ahead of the lock, so unwanted packets do not wait behind a start or stop. On this and
  // the other early returns, delay is left unwritten.
  if (!CPYXOEngineStat::GetInstance()->IsNeedRecvNetStream() || EnginePaused()) return 0;
  // Only the dump's exit line reads it (the switch is set when the node is made).
  const uint32_t enterMs = form == kFormPlain && m_bDump ? SysGetTimeMS() : 0;
  CSysAutoLock hold(&m_oLock);
  if (!TakesPackets()) return 0;
  CRefPtr<CDatBuf> buf;
  buf.Attach(CopyIn(packet, length));
  if (!buf) {
    m_nError.fetch_or(kErrNoBuffer, std::memory_order_relaxed);
    return -1;
  }
  buf->SetTS2(captureTs);
  buf->SetFlags(kFlagsUid);
  // The high word comes first here but second in getAudioJitterBufferMs below; swapping them would
  // name another user. High 1 and low 5 mean user 4294967301.
  buf->SetUID(high, low);
  if (form == kFormUdt) buf->SetUdtSeq(udtSeq);
  Accept(buf.get(), NetWall100N(),
         form == kFormUdt ? "[Info][NetSrc] Receive Frist Packet\n" : "[NetSrc] Receive Frist Packet\n");
  if (delay) *delay = CPYXOEngineStat::GetInstance()->getAudioJitterBufferMs(low, high);
  m_oSem.Release();
  if (form == kFormPlain && m_bDump)
    PYXO_LOG(kLogInfo, "CNetSrc::Receive Exit %u ms\n", SysGetTimeMS() - enterMs);
  return 0;
}

int CNetSrc::Receive(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
                     unsigned captureTs, unsigned udtSeq) {
  return ReceiveUser(packet, length, low, high, delay, captureTs, udtSeq, kFormUdt);
}

int CNetSrc::Receive(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
                     unsigned captureTs) {
  return ReceiveUser(packet, length, low, high, delay, captureTs, 0, kFormPlain);
}

int CNetSrc::Receive(const unsigned char* packet, int length, unsigned low, unsigned high) {
  return ReceiveUser(packet, length, low, high, nullptr, 0, 0, kFormPlain);
}

// Unlike ReceiveUser, this form does not look at the pause state or at whether the stream is
// wanted.
int CNetSrc::Receive(const unsigned char* packet, int length) {
  CSysAutoLock hold(&m_oLock);
  if (!TakesPackets()) return 0;
  CRefPtr<CDatBuf> buf;
  buf.Attach(CopyIn(packet, length));
  if (!buf) return -1;
  buf->SetFlags(kFlagsNoUid);
  Accept(buf.get(), NetWall100N(), "[NetSrc] Receive Frist Packet\n");
  m_oSem.Release();
  return 0;
}

// The end of stream takes the same queue as the packets, so it reaches the graph behind those
// already waiting. It is accepted while the engine is paused.
int CNetSrc::InjectEos(bool withSource, unsigned sourceId, unsigned low, unsigned high) {
  CSysAutoLock hold(&m_oLock);
  if (!m_bStarted) return 0;
  CRefPtr<CDatBuf> buf;
  buf.Attach(CopyIn(nullptr, 0));
  uint8_t* data = nullptr;
  int len = 0;
  if (!buf || buf->GetBuf(&data, &len) != 0 || !data) {
    if (!withSource) m_nError.fetch_or(kErrNoBuffer, std::memory_order_relaxed);
    return -1;
  }
  pyxo_fmt_param_t p =
      MakePacketParam(FMT_TYPE_CMD, withSource ? FMT_V3_PREFIX8 | FMT_V3_SRCID : FMT_V3_PREFIX8, 0, 0);
  p.srcid = sourceId;
  int n = 0;
  if (pyxo_fmt_enc_eos_v3(&p, data, buf->GetMaxLen(), &n) != 0) return -1;
  buf->SetLen(n);
  // Both forms carry the user id as the transport's sender: a source id is the id's low word.
  buf->SetFlags(withSource ? kFlagsEosSource : kFlagsEosUid);
  buf->SetUID(withSource ? 0 : high, withSource ? sourceId : low);
  Accept(buf.get(), NetWall100N(), nullptr);
  m_oSem.Release();
  return 0;
}

int CNetSrc::ReceiveEOS(unsigned sourceId) { return InjectEos(true, sourceId, 0, 0); }

int CNetSrc::ReceiveEOS(unsigned low, unsigned high) { return InjectEos(false, 0, low, high); }

// Runs the graph on the caller's own thread, bypassing the queue, the stamps and the received
// count.
int CNetSrc::SendBuffer(CDatBuf* buf) { return GetParserNotify() ? NotifyBuffer(0, buf) : -1; }

// Reading does not clear the word; error bits accumulate.
int CNetSrc::GetNetSrcError(int& error) {
  error = static_cast<int>(m_nError.load(std::memory_order_relaxed));
  return 0;
}

const char* CNetSrc::GetTips() {
  const uint32_t now = SysGetTimeMS();
  const int64_t received = m_nReceived.load(std::memory_order_relaxed);
  // The baseline is shared with the 4 s trace in Accept, so the figure counts from whichever of
  // the two last reset it. The returned text lives in the node and is overwritten by the next
  // call.
  const int64_t baseline = m_nBaseline.exchange(received, std::memory_order_relaxed);
  snprintf(m_szTips, sizeof m_szTips, "NetRecv : TotalAudCnt: %-5ld  Last(%u ms)Cycle: %-5ld\n",
           static_cast<long>(received), now - m_nTipsMs, static_cast<long>(received - baseline));
  m_nTipsMs = now;
  return m_szTips;
}

void CNetSrc::LogRecvDelta() {
  const uint32_t no = g_nNetSrcRecvNo.load(std::memory_order_relaxed);
  CSysAutoLock hold(&g_deltaLock);
  const int64_t now = NetWallMs();
  // The slot follows the receive number: at 100 the delta lands in slot 0 and the line is printed,
  // so the newest value comes first and slots 1 to 49 follow from older calls. The very first call
  // has no predecessor and stores 0.
  g_aDelta[no % kDeltaRing] = g_nLastDeltaMs ? static_cast<uint32_t>(now - g_nLastDeltaMs) : 0;
  g_nLastDeltaMs = now;
  if (no == 0 || no % kDeltaRing != 0 || GetReceivedCount() == 0) return;
  std::string line;
  char item[16];
  for (uint32_t d : g_aDelta) {
    snprintf(item, sizeof item, "%u ", d);
    line += item;
  }
  PYXO_LOG(kLogInfo, "[NetSrc] Receive delta: %s\n", line.c_str());
}

void CNetSrc::ToDumpForDebug() {
  // The file is opened only if the switch is on, and a failed open leaves dumping off, so Accept
  // does not write to an unopened file.
  m_bDump = NetDumpSwitchOn(kDumpSwitch) && OpenNetDump(&m_oDump, "NetSrcDump") == 0;
}

void CNetSrc::DbgDumpPacket(CDatBuf* buf, bool /*eos*/) { WriteNetDump(&m_oDump, buf); }

}  // namespace PX
