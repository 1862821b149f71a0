/*
 * Assigns each packet to its user's channel and pushes what the channels have ready. ProcessInput
 * drives it all: it decodes the packet, purges silent channels, lets AllocChannel find, reuse or
 * take over a channel, gives the packet to that channel and then calls PushPending, which fetches
 * output through ProcessOutput. Channel changes go through NotifyChannelChanged, and the idle
 * count through SetIdle, which also keeps the time per occupancy level. StartParser resets the
 * channels and the counters, so it must run after a change of the channel count.
 */
#include "packet/dmx/dmx.h"

#include <new>

#include "engine/parser/par_ctx.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/net/net_clock.h"
#include "packet/packet_strm_type.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr uint64_t kNoSenderLogEvery = 100;

uint32_t Low(uint64_t uid) { return static_cast<uint32_t>(uid); }
uint32_t High(uint64_t uid) { return static_cast<uint32_t>(uid >> 32); }

int ReqOne(ParBufReq_t* req) {
  if (!req) return kFWErrNullPointer;
  *req = {1, CDmx::kBufBytes, 0};
  return 0;
}

int OfferPacket(int index, CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = nullptr;
  return index == 0 ? CreatePacketStrmType(out) : kParNoMoreEntries;
}

}  // namespace

CDmx::CDmx() : CParserBase(kName) {
  for (auto& ms : m_aLevelMs) ms.store(0, std::memory_order_relaxed);
  // The channels come first, because ResetStatistics takes the idle count and the starting level
  // from their number.
  SetStrmCnt(kDefaultChannels);
  ResetStatistics();
}

CDmx::~CDmx() = default;

int CDmx::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CDmx::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = m_nChannels;
  return 0;
}

int CDmx::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0) {
    if (out) *out = nullptr;
    return kFWErrInvalidArgument;
  }
  return OfferPacket(index, out);
}

int CDmx::SetInputType(int pin, CParStrmType* /*type*/) { return pin == 0 ? 0 : kFWErrInvalidArgument; }

int CDmx::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin < 0 || pin >= m_nChannels) {
    if (out) *out = nullptr;
    return kFWErrInvalidArgument;
  }
  return OfferPacket(index, out);
}

int CDmx::SetOutputType(int pin, CParStrmType* /*type*/) {
  return pin >= 0 && pin < m_nChannels ? 0 : kFWErrInvalidArgument;
}

int CDmx::GetInputBufReq(int pin, ParBufReq_t* req) { return pin == 0 ? ReqOne(req) : kFWErrInvalidArgument; }

int CDmx::GetOutputBufReq(int pin, ParBufReq_t* req) {
  return pin >= 0 && pin < m_nChannels ? ReqOne(req) : kFWErrInvalidArgument;
}

int CDmx::SetStrmCnt(int n) {
  if (n < 0 || n > kMaxChannels) {
    PYXO_LOG(1, "[ERROR][Dmx] SetStrmCnt %d refused: 0 to %d channels\n", n, kMaxChannels);
    return -1;
  }
  if (n == m_nChannels && m_pChannels) return 0;
  // Built before the old array is replaced, so a failed allocation leaves the old channels and
  // count in place.
  std::unique_ptr<CDmxCh[]> channels(new (std::nothrow) CDmxCh[n > 0 ? n : 1]);
  if (!channels) return -1;
  m_pChannels = std::move(channels);
  m_nChannels = n;
  m_nLastAlloc = 0;
  return 0;
}

int CDmx::SetRRStatNotify(CParserEventNotify* listener) {
  if (!listener) return -1;
  m_pRRNotify = listener;
  return 0;
}

int CDmx::GetCurChannel() const {
  const int c = m_nCurChannel.load(std::memory_order_relaxed);
  // ProcessInput stores -1 when a packet got no channel, and that is answered as it is.
  return c >= 0 && c < m_nChannels ? c : -1;
}

int CDmx::GetStat(DmxStat_t* stat) {
  if (!stat) return kFWErrNullPointer;
  *stat = DmxStat_t{};
  for (int i = 0; i < m_nChannels && i < kDmxStatChannels; ++i) {
    stat->ch[i].uid = m_pChannels[i].GetUID();
    stat->ch[i].state = m_pChannels[i].GetState();
  }
  stat->nErrPkt = m_nErrPkt.load(std::memory_order_relaxed);
  stat->nOutOfCh = m_nOutOfCh.load(std::memory_order_relaxed);
  stat->nPreempt = m_nPreempt.load(std::memory_order_relaxed);
  stat->nPurge = m_nPurge.load(std::memory_order_relaxed);
  stat->nIdleCh = m_nIdleCh.load(std::memory_order_relaxed);
  stat->nForceHeartbeat = m_nForceHeartbeat.load(std::memory_order_relaxed);
  // Time at the present level is missing here until the next change of the idle count books it.
  for (int i = 0; i < kDmxLevels; ++i) stat->nLevelMs[i] = m_aLevelMs[i].load(std::memory_order_relaxed);
  return 0;
}

void CDmx::SetIdle(int idle) {
  const int64_t now = NetWall100N();
  // The level being left is worked out before the count changes. With 6 channels all idle it is 19
  // - 6 = 13, and the first user moves it to 14. More than 19 idle channels give a negative level,
  // which is not booked. Times are in 100 ns units, so 10000 make a millisecond.
  const int from = kDmxLevels - 1 - m_nIdleCh.load(std::memory_order_relaxed);
  if (from >= 0 && from < kDmxLevels) {
    m_aLevelMs[from].fetch_add(static_cast<int32_t>((now - m_aLevelEnter[from]) / 10000),
                               std::memory_order_relaxed);
  }
  m_nIdleCh.store(idle, std::memory_order_relaxed);
  const int to = kDmxLevels - 1 - idle;
  if (to >= 0 && to < kDmxLevels) m_aLevelEnter[to] = now;
}

// A load and a separate store, not one atomic step: this relies on a single thread changing the
// count.
void CDmx::IncIdleCh() { SetIdle(m_nIdleCh.load(std::memory_order_relaxed) + 1); }

void CDmx::DecIdleCh() { SetIdle(m_nIdleCh.load(std::memory_order_relaxed) - 1); }

void CDmx::ResetStatistics() {
  m_nErrPkt.store(0, std::memory_order_relaxed);
  m_nOutOfCh.store(0, std::memory_order_relaxed);
  m_nPreempt.store(0, std::memory_order_relaxed);
  m_nPurge.store(0, std::memory_order_relaxed);
  m_nForceHeartbeat.store(0, std::memory_order_relaxed);
  for (auto& ms : m_aLevelMs) ms.store(0, std::memory_order_relaxed);
  m_nIdleCh.store(m_nChannels, std::memory_order_relaxed);
  const int level = kDmxLevels - 1 - m_nChannels;
  for (int64_t& t : m_aLevelEnter) t = 0;
  if (level >= 0 && level < kDmxLevels) m_aLevelEnter[level] = NetWall100N();
}

void CDmx::ResetChannels() {
  for (int i = 0; i < m_nChannels; ++i) {
    m_pChannels[i].Reset();
    m_pChannels[i].SetCtx(GetCtx());
  }
  m_nLastAlloc = 0;
  m_nCurChannel.store(0, std::memory_order_relaxed);
}

int CDmx::StartParser() {
  ResetChannels();
  ResetStatistics();
  if (m_pRRNotify && GetCtx()) GetCtx()->InstallParserEventListener(kEventLeave, m_pRRNotify);
  return 0;
}

int CDmx::StopParser() {
  // The count is then raised one by one through SetIdle, which books the time of the last level.
  // NotifyChannelChanged is not called here, so this function itself reports no leave.
  ResetChannels();
  while (m_nIdleCh.load(std::memory_order_relaxed) < m_nChannels) IncIdleCh();
  return 0;
}

int CDmx::DecodePacket(CDatBuf* buf, uint64_t* uid, bool* isEos) {
  uint8_t* data = nullptr;
  int len = 0;
  pyxo_fmt_info_t info;
  if (!buf || !uid || !isEos || buf->GetBuf(&data, &len) != 0 || !data ||
      pyxo_fmt_decode(data, len, &info) != 0)
    return -1;
  if (!(buf->GetFlags() & DATBUF_FLAG_UID_VALID)) {
    const uint64_t n = m_nNoSender.fetch_add(1, std::memory_order_relaxed) + 1;
    // Logs the 1st, 101st, 201st such packet and so on, so that a steady stream of them cannot
    // flood the log.
    if (n % kNoSenderLogEvery == 1)
      PYXO_LOG(1,
               "[ERROR][Dmx] Packet without the transport's sender id dropped, source id %u (%llu so far)\n",
               info.srcid, static_cast<unsigned long long>(n));
    return -1;
  }
  *isEos = pyxo_fmt_is_eos(&info) == 1;
  if (*isEos) {
    buf->SetFlags(buf->GetFlags() | DATBUF_FLAG_EOS);
    PYXO_LOG(kLogInfo, "EOS packet, Ts: %u, Sn: %u. \n.", info.ts, info.seq);
  }
  uint32_t high = 0;
  uint32_t low = 0;
  buf->GetUID(&high, &low);
  *uid = (static_cast<uint64_t>(high) << 32) | low;
  // Reported before a channel is sought, so packets that AllocChannel then turns away are
  // included.
  CPYXOEngineStat::GetInstance()->onReportDecChannelSending(*uid, *isEos, info.ts);
  return 0;
}

void CDmx::PurgeChannels(int64_t now) {
  for (int i = 0; i < m_nChannels; ++i) {
    CDmxCh& ch = m_pChannels[i];
    if (ch.GetState() != CDmxCh::kActive) continue;
    const int delay = ch.GetDelayResetEOSTime();
    // The delay in ms shortens the 5 s limit: 4700 leaves 300 ms of silence before the channel is
    // released.
    if (now - ch.GetLastRTS() <= kSilence100n - int64_t{10000} * delay) continue;
    PYXO_LOG(kLogInfo, "%s ,DelayEOSTime: %d", "PurgeChannels", delay);
    IncPurge();
    IncIdleCh();
    NotifyChannelChanged(i, ch.GetUID(), false);
    ch.Deactivate();
  }
}

// Order of choice: the user's active channel, its own idle one, a free one, any idle one, and last
// the active channel heard least recently. A return of -1 means the packet is not handed to a
// channel; result then tells ProcessInput what to answer.
int CDmx::AllocChannel(uint64_t uid, bool isEos, int64_t now, int* result) {
  *result = kParInputPush;
  int firstIdle = -1;
  int ownIdle = -1;
  int firstFree = -1;
  int oldest = -1;
  int own = -1;
  for (int k = 0; k < m_nChannels && own < 0; ++k) {
    // The search starts at the channel used last, so a run of packets from one user is matched at
    // the first step. With no channels the loop does not run and the modulo is not reached.
    const int i = (m_nLastAlloc + k) % m_nChannels;
    const CDmxCh& ch = m_pChannels[i];
    switch (ch.GetState()) {
      case CDmxCh::kIdle:
        if (firstIdle < 0) firstIdle = i;
        if (ownIdle < 0 && ch.GetUID() == uid) ownIdle = i;
        break;
      case CDmxCh::kFree:
        if (firstFree < 0) firstFree = i;
        break;
      default:
        if (ch.GetUID() == uid) {
          own = i;
        } else if (oldest < 0 || ch.GetLastRTS() < m_pChannels[oldest].GetLastRTS()) {
          oldest = i;
        }
        break;
    }
  }
  if (own >= 0) {
    m_nLastAlloc = own;
    if (!isEos) return own;
    const int target = CPYXOEngineStat::GetInstance()->getTargetJitterMs(uid);
    // A target of 100 ms gives 4700, which leaves PurgeChannels a limit of 300 ms. A target of
    // 4800 or more gives 0, the full 5 s.
    const int delay = kEosReleaseMs - target;
    // Released 200 ms plus the target delay after the user's last packet.
    m_pChannels[own].SetDelayResetEOSTime(delay > 0 ? delay : 0);
    return -1;
  }
  // An end of stream must not open a channel, not even the user's own idle one.
  if (isEos) {
    *result = kParInputHold;
    return -1;
  }
  // A returning user gets its own idle channel back; any idle one only when none is free.
  const int idle = ownIdle >= 0 ? ownIdle : (firstFree < 0 ? firstIdle : -1);
  const int take = idle >= 0 ? idle : firstFree;
  if (take >= 0) {
    // Activated before the notice, because NotifyChannelChanged passes on the user id it reads
    // from the channel.
    m_pChannels[take].Activate(uid);
    DecIdleCh();
    NotifyChannelChanged(take, uid, true);
    m_nLastAlloc = take;
    return take;
  }
  if (oldest < 0 || now - m_pChannels[oldest].GetLastRTS() < kTakeover100n) {
    // The packet is lost, but the result stays kParInputPush, so output pending on other channels
    // is still pushed.
    IncOutOfCh();
    return -1;
  }
  IncPreempt();
  // The leave must come before Reactivate, while the channel still holds the old user's id. The
  // channel stays active throughout, so the idle count does not change.
  NotifyChannelChanged(oldest, m_pChannels[oldest].GetUID(), false);
  m_pChannels[oldest].Reactivate(uid);
  NotifyChannelChanged(oldest, uid, true);
  m_nLastAlloc = oldest;
  return oldest;
}

int CDmx::NotifyChannelChanged(int channel, uint64_t uid, bool enter) {
  PYXO_LOG(kLogInfo, " Dmx -- Channel Changed [%ld] [%s]\n", static_cast<long>(uid),
           enter ? "Enter" : "Leave");
  CParCtx* ctx = GetCtx();
  // This event carries just the low half of the user id; the leave event below carries both
  // halves.
  const int r = ctx ? ctx->NotifyEvent(kEventChannel, Low(uid), enter ? 1 : 0) : -1;
  if (!enter && ctx) ctx->NotifyParserEvent(kEventLeave, Low(uid), High(uid));
  const CDmxCh* ch = GetChannel(channel);
  CPYXOEngineStat::GetInstance()->addDeleteDecChannel(channel, enter, ch ? ch->GetUID() : uid);
  return r;
}

int CDmx::ProcessInput(int pin, CDatBuf* buf) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!buf) {
    PurgeChannels(NetWall100N());
    PushPending();
    return kParInputPush;
  }
  uint64_t uid = 0;
  bool isEos = false;
  if (DecodePacket(buf, &uid, &isEos) != 0) {
    IncErrPkt();
    return kParInputHold;
  }
  const int64_t now = buf->GetTS1();
  // Purging before the search lets a new user have a channel that has just timed out. A user back
  // after 6 s of silence gets a leave and then an enter.
  PurgeChannels(now);
  int result = kParInputPush;
  const int ch = AllocChannel(uid, isEos, now, &result);
  m_nCurChannel.store(ch, std::memory_order_relaxed);
  if (ch >= 0) result = m_pChannels[ch].RecvPkt(buf, uid);
  if (result == kParInputPush) PushPending();
  return result;
}

int CDmx::GetParserFlags() { return PARSER_FLAG_SELF_DRIVEN; }

int CDmx::SetOutputStreamMode(int pin, int mode) {
  const int r = CParserBase::SetOutputStreamMode(pin, mode);
  // A refused mode clears the flag as well, so PushPending skips that pin.
  if (pin >= 0 && pin < kMaxChannels) m_aPushPin[pin] = r == 0 && mode == STREAM_MODE_PUSH;
  return r;
}

void CDmx::PushPending() {
  CParserNotify* vertex = GetParserNotify();
  if (!vertex) return;
  for (int i = 0; i < m_nChannels; ++i) {
    CDmxCh& ch = m_pChannels[i];
    if (!m_aPushPin[i]) continue;
    // An end of stream first (more follows when a packet waits behind it), then the packet.
    while (ch.HasOutput()) {
      CDatBuf* buf = nullptr;
      // Without a buffer the output stays in the channel and is tried again at the next push.
      if (vertex->GetOutputBuffer(i, &buf) != 0 || !buf) {
        if (buf) buf->Release();
        break;
      }
      const int q = ProcessOutput(i, buf);
      // An error or an empty answer is not passed on, yet the buffer is released in each case.
      // Only kParOutputMore goes round again, with a new buffer.
      if (q >= 0 && q != kParOutputNeedInput) vertex->NotifyBuffer(i, buf);
      buf->Release();
      if (q != kParOutputMore) break;
    }
  }
}

int CDmx::ProcessOutput(int pin, CDatBuf* buf) {
  if (pin < 0 || pin >= m_nChannels) return kFWErrInvalidArgument;
  return m_pChannels[pin].GetOutput(buf);
}

}  // namespace PX
