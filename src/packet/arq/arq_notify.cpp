/*
 * Turns the packets of one receive channel into retransmission requests and statistics. OnRecvData
 * sorts packets by format type: audio updates the tracker, the jitter filter and the item lists,
 * and an answer is rewritten in place into the audio packet it carries. After an audio packet, or
 * from UpdateLastDecodedPacket when arrivals stop, CallPacketRequest takes the missing numbers
 * from the tracker, picks where to start and calls the registered function. ArqStatisticProcess
 * feeds the statistics manager and starts the two reports, which need a sink to go out.
 */
#include "packet/arq/arq_notify.h"

#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"
#include "packet/format/byte_order.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/net/arq_tick_count.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr int kLogError = 1;
// Holds until the first jitter measurement makes SetArqThresholdValue choose another.
constexpr int kDefaultThreshold = 2;
constexpr int kNackSampleRate = 16000;
constexpr unsigned kFullRoundNoRttMs = 100;
constexpr int kPerRoundAdvance = 50;
constexpr unsigned kPlayoutRoundMs = 21;
constexpr unsigned kPlayoutSilenceMs = 100;
constexpr unsigned kBigAverageMs = 200;
constexpr unsigned kMaxThreshold = 9;

// Clamps of the nine stored parameters: "at most" limits, except fields 3 and 8 ("below").
constexpr uint32_t kParamMax[9] = {175000, 1000, 25, 10000, 100, 75, 10, 100000, 100000};

uint32_t Clamp(int i, uint32_t v) { return v > kParamMax[i] ? kParamMax[i] : v; }

// Returns 0 for an unlisted mode; OnRecvData then leaves the tracker's sample rate as it is.
int SampleRateOfMode(int mode) {
  switch (mode) {
    case 0:
      return 8000;
    case 2:
      return 16000;
    case 4:
      return 24000;
    case 6:
      return 32000;
    case 7:
      return 48000;
    default:
      return 0;
  }
}

// The first frame of a readable packet, or false.
bool FirstFrame(uint8_t* data, int len, pyxo_fmt_info_t* info, const uint8_t** frame, int* frameLen,
                int* result) {
  *result = pyxo_fmt_decode(data, len, info);
  // The payload lookup works on a decoded info, so it is skipped here; the code stays in result
  // for the caller's log.
  if (*result != 0) return false;
  *result = pyxo_fmt_payload(info, frame, frameLen);
  return *result == 0;
}

}  // namespace

// Written field by field, because the kind takes two bytes and the next word starts at offset 10,
// where the struct in memory would have padding.
void MakeArqBlock(const ArqBlock_t& b, uint8_t* out) {
  // The stores below cover bytes 0 to 29, so this is what gives bytes 30 to 35 a fixed value.
  memset(out, 0, kArqBlockBytes);
  StoreLe32(out, b.ulSeq);
  StoreLe32(out + 4, b.ulReqTick);
  out[8] = static_cast<uint8_t>(b.usKind);
  out[9] = static_cast<uint8_t>(b.usKind >> 8);
  StoreLe32(out + 10, b.ulAnswerTick);
  StoreLe32(out + 14, b.ulReqCnt);
  StoreLe32(out + 18, b.ulCovered);
  // Request time and sequence number are written a second time, at 22 and 26; ReadArqBlock uses
  // the copies at 4 and 0.
  StoreLe32(out + 22, b.ulReqTick);
  StoreLe32(out + 26, b.ulSeq);
}

int ReadArqBlock(const uint8_t* in, int length, ArqBlock_t* b) {
  if (!in || !b || length < kArqBlockBytes) return -1;
  // Kind, answer time and covered count stay 0 in the result, so a caller cannot learn them from
  // it.
  memset(b, 0, sizeof *b);
  b->ulSeq = LoadLe32(in);
  b->ulReqTick = LoadLe32(in + 4);
  b->ulReqCnt = LoadLe32(in + 14);
  return 0;
}

// The ticks start at the current time, so the first silence test and the first logged interval
// count from construction and not from tick 0. The tracker may be null after a failed allocation,
// in which case OnRecvData and CallPacketRequest return early.
ARQNotify::ARQNotify()
    : m_uLastArrivalTick(arq_gettickcount()),
      m_uLastPlayoutReqTick(arq_gettickcount()),
      m_uLastCommonLogTick(arq_gettickcount()),
      m_uLastSpecialLogTick(arq_gettickcount()),
      m_pNack(new (std::nothrow) PyxoARQ::NackTracker(kDefaultThreshold)) {
  // Walks the nine parameter words in declaration order, so the struct's field order fixes the
  // ParamWord index: 0 to 2 are the jitter limits and variance factor, 3 the longest delay, 4 the
  // most requests, 5 the hold factor, 6 the base NACK threshold, 7 and 8 the two list limits.
  const uint32_t* defaults = &kDefaultArqParam.ulCurJitterVarTh;
  for (int i = 0; i < 9; ++i) m_aParam[i].store(defaults[i], std::memory_order_relaxed);
  memset(m_aRequestSeqs, 0, sizeof m_aRequestSeqs);
  memset(m_aNackList, 0, sizeof m_aNackList);
  memset(&m_oRecord, 0, sizeof m_oRecord);
  if (m_pNack) {
    m_pNack->UpdateSampleRate(kNackSampleRate);
    m_pNack->SetMaxNackListSize(kNackListSize);
  }
}

ARQNotify::~ARQNotify() = default;

// Takes the request lock, which a round holds through its callback, so a call from another thread
// waits for a running round and no later round uses the old pair. Null is refused, so the pair can
// be replaced but not removed.
int ARQNotify::RegisterARQFunc(FECARQ_CBFunction function, void* context) {
  if (!function || !context) return -1;
  CSysAutoLock hold(&m_oRequestLock);
  m_pFunc.store(function);
  m_pFuncCtx.store(context);
  return 0;
}

// The sink is not owned and must outlive its use here. With a null sink no report goes out, and
// AudioPacket stops before it updates the tracker.
int ARQNotify::SetSink(CFECDecSink* sink) {
  m_pSink.store(sink);
  return 0;
}

int ARQNotify::EnableArq(bool on) {
  const bool old = m_bEnabled.load();
  if (old == on) return 0;
  // Must come before ResetArqStatInfo, which returns at once while ARQ is enabled: switching on
  // sends no report, switching off sends the cleared one.
  m_bEnabled.store(on);
  if (m_pNack) m_pNack->Reset();
  ResetArqStatInfo();
  PYXO_LOG(kLogInfo, "[INFO][ARQNotify]: Arq new enable: %d, old enable: %d.\n", on ? 1 : 0, old ? 1 : 0);
  return 0;
}

int ARQNotify::SetPyxoArqParam(const stArqParam* param) {
  if (!param) {
    PYXO_LOG(kLogError, "[ERROR][ARQNotify]:SetPyxoArqParam error. \n");
    return -1;
  }
  const uint32_t* in = &param->ulCurJitterVarTh;
  // Stores the range through Clamp and returns true when at least one input was above its limit.
  // Field 4 given as 120 is kept as 100 and gives true; given as 80 it is kept unchanged.
  const auto store = [&](int from, int to) {
    bool changed = false;
    for (int i = from; i <= to; ++i) {
      const uint32_t v = Clamp(i, in[i]);
      m_aParam[i].store(v, std::memory_order_relaxed);
      changed = changed || v != in[i];
    }
    return changed;
  };
  // The store happens inside the condition; its result only decides whether the line is logged.
  if (in[0] != 0 && store(0, 2)) {
    PYXO_LOG(kLogInfo,
             "[INFO][ARQNotify]: m_bPyxoARQOn: %d, ulCurJitterVarTh: %d, ulCurAvgJitterTh: %d, "
             "ulJitterVarFactor: %d. \n",
             IsArqEnabled() ? 1 : 0, ParamWord(0), ParamWord(1), ParamWord(2));
  }
  if (in[3] != 0 && store(3, 8)) {
    PYXO_LOG(kLogInfo,
             "[INFO][ARQNotify]: ulMaxArqDelayTh: %d, ulMaxArqRequestCnTh: %d, ulBigJitterHoldFactor: "
             "%d, ulNackPacketMissGapTh:%d, ulArqJitterListATh: %d, ulArqJitterListBTh: %d. \n",
             ParamWord(3), ParamWord(4), ParamWord(5), ParamWord(6), ParamWord(7), ParamWord(8));
  }
  return 0;
}

stArqParam ARQNotify::GetPyxoArqParam() const {
  stArqParam p{};
  uint32_t* out = &p.ulCurJitterVarTh;
  for (int i = 0; i < 9; ++i) out[i] = ParamWord(i);
  return p;
}

// Damps a jump only when the new value is more than twice both averages; while either average is 0
// it is stored as given. With averages of 100 (round trip) and 80 (jitter), field 3 at 600 and a
// new value of 400, the result is (3 * 100 + 400) / 3 + 1 = 234. The round-trip ring is fed from
// the stored value, so the damped figure is what enters later averages.
int ARQNotify::SetRttValue(unsigned rtt) {
  const unsigned rttAvg = m_oRttRing.CalcAvg();
  const unsigned jitterAvg = m_oJitterRing.CalcAvg();
  unsigned value = rtt;
  if (rttAvg != 0 && jitterAvg != 0 && rtt > 2 * jitterAvg && rtt > 2 * rttAvg) {
    const unsigned half = ParamWord(3) / 2;
    value = (3 * (rttAvg < half ? rttAvg : half) + rtt) / 3 + 1;
  }
  m_uRtt.store(value, std::memory_order_relaxed);
  return 0;
}

void ARQNotify::SetUserUinValue(unsigned high, unsigned low) {
  m_uUidHigh.store(high, std::memory_order_relaxed);
  m_uUidLow.store(low, std::memory_order_relaxed);
}

void ARQNotify::SetBufferEmptyListener(BufferEmptyListener listener, void* context) {
  // The context goes in before the listener, and NotifyBufferEmpty loads them in the opposite
  // order, so a thread that sees a newly set listener also sees its context.
  m_pEmptyCtx.store(context);
  m_pEmptyListener.store(listener);
}

int ARQNotify::NotifyBufferEmpty(unsigned uidLow, unsigned uidHigh) {
  if (BufferEmptyListener l = m_pEmptyListener.load()) l(m_pEmptyCtx.load(), uidLow, uidHigh);
  // The tracker is reset even when no listener is set; unlike Reset, this sends no report.
  if (m_pNack) m_pNack->Reset();
  return 0;
}

int ARQNotify::JitterBufferEmptyReset() { return Reset(); }

int ARQNotify::Reset() {
  if (m_pNack) m_pNack->Reset();
  return ResetArqStatInfo();
}

int ARQNotify::ResetArqStatInfo() {
  if (IsArqEnabled()) return 0;
  // Before the first audio packet there is no user to report for.
  if (m_uUidLow.load(std::memory_order_relaxed) == 0 && m_uUidHigh.load(std::memory_order_relaxed) == 0)
    return 0;
  // Held through the sink call, so the receiver reads a record that no other thread is rewriting.
  CSysAutoLock hold(&m_oRecordLock);
  memset(&m_oRecord, 0, sizeof m_oRecord);
  m_oRecord.w[kArqInfoUidLow] = m_uUidLow.load(std::memory_order_relaxed);
  m_oRecord.w[kArqInfoUidHigh] = m_uUidHigh.load(std::memory_order_relaxed);
  // Taken from the atomic copies, because this can run on the control thread while the statistics
  // manager belongs to the receive thread.
  m_oRecord.w[kArqInfoRttMax] = m_uRttMax.load(std::memory_order_relaxed);
  m_oRecord.w[kArqInfoRttAvg] = m_uRttAvg.load(std::memory_order_relaxed);
  if (CFECDecSink* sink = m_pSink.load())
    sink->NotifyBwEstimatorState(kEventArqStatCommon, &m_oRecord, nullptr);
  return 0;
}

int ARQNotify::OnRecvData(CDatBuf* packet, int /*reserved*/) {
  // While disabled, packets pass untouched, so a retransmitted packet keeps its block in front.
  if (!IsArqEnabled() || !m_pNack || !packet) return 0;
  uint8_t* data = nullptr;
  int len = 0;
  if (packet->GetBuf(&data, &len) != 0 || !data || len <= 0) return 0;
  pyxo_fmt_info_t info;
  if (pyxo_fmt_decode(data, len, &info) != 0) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: Fmt error.\n");
    return 0;
  }
  switch (info.type) {
    case FMT_TYPE_ARQ_ACK:
      return RetransmitPacket(packet);
    // A request from the far side is only probed for a readable payload; nothing is stored or
    // answered here.
    case FMT_TYPE_ARQ_REQ: {
      const uint8_t* frame = nullptr;
      int frameLen = 0;
      if (pyxo_fmt_payload(&info, &frame, &frameLen) != 0)
        PYXO_LOG(kLogInfo, "[INFO][BwNotify]::Receive error notify ack data. \n");
      return 0;
    }
    case FMT_TYPE_AUDIO: {
      const uint32_t s = packet->GetUdtSeq();
      // Runs before the caching below, so the statistics step for this packet works on the lists
      // as they were before it. A failure only sets the return value: caching and the request
      // round still follow.
      const int r = AudioPacket(packet, s);
      const uint32_t length = static_cast<uint32_t>(len);
      // The request list remembers numbers that have arrived. CallPacketRequest looks here and
      // passes over a number it finds.
      if (!m_oReq.FindRequestARQItem(s)) m_oReq.CacheRequestARQList(s, length);
      // A number in the multi list was asked for earlier, so its arrival counts as an answer even
      // if the packet is the late original. Other numbers go into the loss list as arrivals that
      // needed no request.
      if (m_oReq.FindMultiARQItem(s))
        m_uRecvCnt.fetch_add(1, std::memory_order_relaxed);
      else
        m_oReq.CacheLossStatARQList(s, length);
      const int rate = SampleRateOfMode(info.mode);
      if (rate != 0) m_pNack->UpdateSampleRate(rate);
      // Values outside 1 to 5 become 1, which also keeps the divisor in SetArqThresholdValue above
      // zero.
      m_nFramesPerPacket.store(info.duration >= 1 && info.duration <= 5 ? info.duration : 1,
                               std::memory_order_relaxed);
      // The two flags let one side skip its round while the other is in one. Both sides may still
      // pass their tests together; the request lock then runs the rounds one after the other.
      m_bTriggerA.store(true);
      if (!m_bTriggerB.load()) CallPacketRequest();
      m_bTriggerA.store(false);
      // The playout side starts rounds of its own only once this tick is old enough.
      m_uLastArrivalTick.store(arq_gettickcount(), std::memory_order_relaxed);
      return r;
    }
    default:
      return 0;
  }
}

int ARQNotify::AudioPacket(CDatBuf* packet, uint32_t udtSeq) {
  m_uLastAudioUdtSeq.store(udtSeq, std::memory_order_relaxed);
  uint8_t* data = nullptr;
  int len = 0;
  packet->GetBuf(&data, &len);
  pyxo_fmt_info_t info;
  const uint8_t* frame = nullptr;
  int frameLen = 0;
  int result = 0;
  if (!FirstFrame(data, len, &info, &frame, &frameLen, &result)) {
    PYXO_LOG(kLogInfo, "[ERROR][BwNotify]::Receive error probe less audio data. \n");
    return -1;
  }
  if (!m_pSink.load() || !frame || frameLen <= 0) return 0;
  const uint32_t ts2 = static_cast<uint32_t>(packet->GetTS2());
  m_pNack->UpdateLastReceivedPacket(udtSeq, info.ts);
  // A number that was requested arrives late because of the wait for the answer, so its timing is
  // kept out of the jitter estimate.
  if (!m_oReq.FindMultiARQItem(udtSeq)) DetectJitterScenes(ts2, static_cast<uint32_t>(len));
  // Sets the delay and request count that ArqStatisticProcess reads next, so the order matters.
  UpdateRetransmitPaketInfo(udtSeq);
  ArqStatisticProcess(udtSeq);
  return 0;
}

int ARQNotify::RetransmitPacket(CDatBuf* packet) {
  uint8_t* data = nullptr;
  int len = 0;
  packet->GetBuf(&data, &len);
  pyxo_fmt_info_t info;
  const uint8_t* payload = nullptr;
  int payloadLen = 0;
  int result = 0;
  if (!FirstFrame(data, len, &info, &payload, &payloadLen, &result)) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]::Receive error arq retransmit data, lReValue: %d. \n", result);
    return -1;
  }
  // A payload with nothing behind the block carries no audio. Past this line the length is above
  // 36, so ReadArqBlock cannot fail on it.
  if (payloadLen <= kArqBlockBytes) return 0;
  ArqBlock_t block;
  ReadArqBlock(payload, payloadLen, &block);
  // The inner packet lies within the payload, which lies within the bytes received.
  const uint8_t* inner = payload + kArqBlockBytes;
  const int innerLen = payloadLen - kArqBlockBytes;
  pyxo_fmt_info_t innerInfo;
  result = pyxo_fmt_decode(inner, innerLen, &innerInfo);
  if (result != 0 || pyxo_fmt_is_audio(&innerInfo) != 1) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]::Receive error arq retransmit carried data, lReValue: %d. \n",
             result);
    return -1;
  }
  // Source and target lie in the same buffer and can overlap, hence memmove. The length and
  // sequence number are then set so that later stages see the lost audio packet itself.
  memmove(data, inner, static_cast<size_t>(innerLen));
  packet->SetLen(innerLen);
  packet->SetUdtSeq(block.ulSeq);
  const uint32_t now = arq_gettickcount();
  // Unsigned subtraction stays right when the tick count wraps. The block's request time is
  // compared with the local clock, so it must be the time this side put in its request. The stored
  // delay is capped at field 3: a wait of 230 with a limit of 200 is stored as 200.
  const uint32_t waited = now - block.ulReqTick;
  m_uArqDelay.store(waited < ParamWord(3) ? waited : ParamWord(3), std::memory_order_relaxed);
  m_uArqCount.store(block.ulReqCnt, std::memory_order_relaxed);
  const uint32_t b = block.ulSeq;
  if (!m_oReq.FindRequestARQItem(b)) m_oReq.CacheRequestARQList(b, static_cast<uint32_t>(payloadLen));
  if (m_oReq.FindMultiARQItem(b))
    m_uRecvCnt.fetch_add(1, std::memory_order_relaxed);
  else
    m_oReq.CacheLossStatARQList(b, static_cast<uint32_t>(payloadLen));
  // The inner packet now lies at the start of the buffer.
  pyxo_fmt_decode(data, innerLen, &innerInfo);
  const uint32_t q = innerInfo.seq;
  m_pNack->UpdateLastReceivedPacket(q, 1);
  if (m_oReq.SetMultiARQItemReceived(q) == 0) {
    m_uProcessed.fetch_add(1, std::memory_order_relaxed);
  } else if (m_oReq.IsMultiListEmpty()) {
    PyxoARQ::MultiArqItem item{};
    item.bRecv = 1;
    m_oReq.CacheMultiARQList(q, &item);
    m_uProcessed.fetch_add(1, std::memory_order_relaxed);
  } else {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: Get multi arq item error.\n");
  }
  ArqStatisticProcess(q);
  return 0;
}

// Returns the index to request from, or -1 when nothing is new; count must be above 0. A full
// round from index 0 is allowed once 9/8 of the round trip plus 5 ms has passed, which gives
// answers time to come: 95 ms for a round trip of 80. Inside that window only numbers behind the
// last remembered one are taken: with {10, 11, 12} and 11 remembered, the result is 2. If the
// remembered number has left the list, it starts at 0.
int ARQNotify::CalcArqRequestInterval(const uint32_t* list, int count) {
  const unsigned rtt = GetRttValue();
  const uint64_t window = rtt == 0 ? kFullRoundNoRttMs : 9ull * rtt / 8 + 5;
  const uint32_t now = arq_gettickcount();
  int start = 0;
  if (static_cast<uint32_t>(now - static_cast<uint32_t>(m_ullLastFullReqTick.load())) > window) {
    m_ullLastFullReqTick.store(now);
  } else {
    const uint32_t last = m_uLastReqSeq.load();
    if (last == list[count - 1]) return -1;
    for (int k = 0; k < count; ++k) {
      if (list[k] == last) {
        start = k + 1;
        break;
      }
    }
  }
  const int left = count - start;
  // The remembered number moves by at most 50 places: with 120 missing and start 0 it becomes
  // list[49], and the next call inside the window starts at index 50.
  const int advance = left < kPerRoundAdvance ? left : kPerRoundAdvance;
  // start is below count here, since a match on the last element has already returned, so the
  // index stays within the list.
  m_uLastReqSeq.store(list[(start + advance - 1 + count) % count]);
  return start;
}

void ARQNotify::CallPacketRequest() {
  if (!IsArqEnabled() || !m_pNack) return;
  // Covers m_aNackList and the request record for the whole round, since rounds come from both the
  // receive and the playout thread.
  CSysAutoLock hold(&m_oRequestLock);
  const int count =
      m_pNack->GetNackList(static_cast<long long>(GetRttValue()), m_aNackList, kNackListSize + 1);
  m_nLastNackLen.store(count, std::memory_order_relaxed);
  if (count == 0) return;
  const int start = CalcArqRequestInterval(m_aNackList, count);
  if (start < 0 || start >= count) return;
  int heldAt = -1;
  for (int i = start; i < count; ++i) {
    const uint32_t seq = m_aNackList[i];
    m_uReqCnt.fetch_add(1, std::memory_order_relaxed);
    if (m_oReq.FindRequestARQItem(seq)) continue;
    // Updates the number's item first, because GiveUpAndHoldCheck reads the request count from it.
    m_oReq.ManageMultiARQList(seq, HoldTest(seq, true));
    // The first held number ends the loop, so the numbers behind it are not looked at in this
    // round.
    if (GiveUpAndHoldCheck(seq)) {
      heldAt = i;
      break;
    }
  }
  const unsigned high = m_uUidHigh.load(std::memory_order_relaxed);
  const unsigned low = m_uUidLow.load(std::memory_order_relaxed);
  // Nothing was held: the list from start goes out as one run, cut at 200 numbers.
  if (heldAt < 0) {
    const int n = count - start;
    AutoRepeatRequestPacket(high, low, m_aNackList + start, n < kMaxRequestCount ? n : kMaxRequestCount);
    return;
  }
  PyxoARQ::MultiArqItem item{};
  // In a held round only the held number can go out, and only while its item shows one request and
  // no wait.
  if (m_oReq.GetMultiARQItem(m_aNackList[heldAt], &item) == 0 && item.ulReqCnt == 1 && item.ulWaitMs == 0)
    AutoRepeatRequestPacket(high, low, m_aNackList + heldAt, 1);
}

// A number is held while jitter is big and the time since its first request is within (field 5 /
// 10) * requests * round trip, with requests counted up to 5. The division is whole: field 5 at 45
// gives 4, so two requests at a round trip of 100 hold for 800 ms. A number without an item has
// waited 0 against a limit of 0, so big jitter alone holds it.
bool ARQNotify::HoldTest(uint32_t sequence, bool log) {
  PyxoARQ::MultiArqItem item{};
  const uint32_t now = arq_gettickcount();
  item.ulFirstReqTick = now;
  if (!m_oReq.FindMultiARQItem(sequence) || m_oReq.GetMultiARQItem(sequence, &item) != 0) {
    item.ulReqCnt = 0;
    item.ulFirstReqTick = now;
  }
  const uint64_t count = item.ulReqCnt < 5 ? item.ulReqCnt : 5;
  const uint64_t hold = static_cast<uint64_t>(ParamWord(5) / 10) * count * GetRttValue();
  const bool held = IsJitterRealBig() && static_cast<uint32_t>(now - item.ulFirstReqTick) <= hold;
  if (held && log) {
    PYXO_LOG(kLogInfo, "[INFO][ARQNotify]: There is big jitter scenes, not add count, jitter: %d  rtt: %d.\n",
             m_uSmoothedJitter.load(std::memory_order_relaxed), GetRttValue());
  }
  return held;
}

// The result tells only whether the number is held, not whether it was given up. Without a sink it
// is false.
bool ARQNotify::GiveUpAndHoldCheck(uint32_t sequence) {
  if (!m_pSink.load()) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: Fmt error.\n");
    return false;
  }
  PyxoARQ::MultiArqItem item{};
  if (m_oReq.GetMultiARQItem(sequence, &item) == 0 && item.ulReqCnt >= ParamWord(4)) {
    // Reporting the number to the tracker as received is how it is given up; AbandonRequest does
    // the same.
    m_pNack->UpdateLastReceivedPacket(sequence, 1);
    m_uGiveUps.fetch_add(1, std::memory_order_relaxed);
  }
  // Logging is off because CallPacketRequest has already run the logging test for this number.
  return HoldTest(sequence, false);
}

// One of four signs is enough: a jump of the latest jitter away from the smoothed one, a high
// smoothed variance, a high smoothed jitter or a long round trip. For a latest value of 80 and a
// smoothed 30 the square is 2500; with field 0 at 2000 and field 2 times the variance at 1500, the
// limit is 2000 and the jitter counts as big.
bool ARQNotify::IsJitterRealBig() const {
  // Signed 64-bit, so that the difference may be negative before it is squared.
  const int64_t e = m_uLatestJitter.load(std::memory_order_relaxed);
  const int64_t s = m_uSmoothedJitter.load(std::memory_order_relaxed);
  const uint64_t v = m_uNoiseVar.load(std::memory_order_relaxed);
  const uint64_t sv = m_uSmoothedVar.load(std::memory_order_relaxed);
  const uint64_t varTh = ParamWord(0);
  const uint64_t avgTh = ParamWord(1);
  const uint64_t scaled = ParamWord(2) * v;
  const uint64_t square = static_cast<uint64_t>((e - s) * (e - s));
  return square > (scaled > varTh ? scaled : varTh) || sv > varTh || static_cast<uint64_t>(s) > avgTh ||
         GetRttValue() > avgTh;
}

void ARQNotify::DetectJitterScenes(uint32_t ts, uint32_t length) {
  // Returning here also keeps the previous time stamp, so the next usable packet is measured
  // against the last usable one.
  if (ts == 0 || length == 0) return;
  m_oFilter.UpdateJitterEstimate(m_uPrevTs2, ts, length);
  const unsigned e = static_cast<unsigned>(m_oFilter.GetDelayEstimate());
  const unsigned v = m_oFilter.GetCurrentVariance();
  m_uPrevTs2 = ts;
  // Three parts old to one part new: 40 smoothed and 80 measured give 50. The 64-bit factor keeps
  // the product from overflowing.
  const unsigned s =
      static_cast<unsigned>((3ull * m_uSmoothedJitter.load(std::memory_order_relaxed) + e) / 4);
  m_uSmoothedJitter.store(s, std::memory_order_relaxed);
  m_uNoiseVar.store(v, std::memory_order_relaxed);
  m_uSmoothedVar.store(static_cast<unsigned>((3ull * m_uSmoothedVar.load(std::memory_order_relaxed) + v) / 4),
                       std::memory_order_relaxed);
  m_uLatestJitter.store(e, std::memory_order_relaxed);
  // Passing the larger value lets a rise reach the threshold at once, while a fall follows the
  // slower smoothed figure.
  SetArqThresholdValue(s > e ? s : e);
}

// Field 6 applies unless both averages reach 200. Then the larger average sets the threshold: 250
// with 2 frames per packet gives 250 / 40 + 1 = 7, and with 1 frame 13, cut to 9. From 4 frames on
// the step is 80, so 400 gives 6, and 640 or more gives 9.
void ARQNotify::SetArqThresholdValue(unsigned j) {
  m_oRttRing.RecvPacket(GetRttValue());
  m_oJitterRing.RecvPacket(j);
  const unsigned rttAvg = m_oRttRing.CalcAvg();
  const unsigned jitterAvg = m_oJitterRing.CalcAvg();
  unsigned threshold = ParamWord(6);
  if (rttAvg >= kBigAverageMs && jitterAvg >= kBigAverageMs) {
    const unsigned m = rttAvg > jitterAvg ? rttAvg : jitterAvg;
    const unsigned fpp = static_cast<unsigned>(GetFramesPerPacket());
    if (fpp < 4) {
      const unsigned t = m / (fpp * 20) + 1;
      threshold = t < kMaxThreshold ? t : kMaxThreshold;
    } else {
      threshold = m < 640 ? m / 80 + 1 : kMaxThreshold;
    }
  }
  if (m_pNack) m_pNack->SetNackThreshold(static_cast<int>(threshold));
}

void ARQNotify::UpdateRetransmitPaketInfo(uint32_t sequence) {
  PyxoARQ::MultiArqItem item{};
  if (m_oReq.FindMultiARQItem(sequence) && m_oReq.GetMultiARQItem(sequence, &item) == 0) {
    // The wait counts from the first request and is taken only for the first arrival, so a
    // duplicate does not overwrite it.
    if (!item.bRecv) {
      const uint32_t waited = arq_gettickcount() - item.ulFirstReqTick;
      m_uArqDelay.store(waited < ParamWord(3) ? waited : ParamWord(3), std::memory_order_relaxed);
    }
    m_oReq.SetMultiARQItemReceived(sequence);
    m_uArqCount.store(item.ulReqCnt, std::memory_order_relaxed);
    return;
  }
  // A number that was never requested is given the round trip as its delay; the request count
  // keeps its last value.
  m_uArqDelay.store(GetRttValue(), std::memory_order_relaxed);
}

int ARQNotify::UpdateLastDecodedPacket(unsigned sequence, unsigned timestamp) {
  if (!IsArqEnabled() || !m_pNack) return 0;
  // Time stamp 0 means no audio was played: the tracker is left alone, but the silence test below
  // still runs.
  if (timestamp != 0) {
    m_pNack->UpdateLastDecodedPacket(sequence, timestamp);
    PyxoARQ::MultiArqItem item{};
    // Playout has reached a requested number whose item is not marked as received, so it is
    // counted as a jitter discard.
    if (m_oReq.FindMultiARQItem(sequence) && m_oReq.GetMultiARQItem(sequence, &item) == 0 && !item.bRecv) {
      const unsigned discards = m_uJitterDiscards.fetch_add(1, std::memory_order_relaxed) + 1;
      PYXO_LOG(kLogInfo, "[INFO][ARQNotify]:: Jitter discard: %d, JitterDis: %d, WatchCnt: %d, Sn: %d. \n",
               sequence, discards, m_uWatched.load(std::memory_order_relaxed), sequence);
      // Marking the item keeps a second call for the same number from counting it again.
      if (m_oReq.SetMultiARQItemReceived(sequence) != 0)
        PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]: Set the receive flag true, Get multi arq item error.\n");
    }
  }
  const uint32_t now = arq_gettickcount();
  // At a round trip of 80 this needs more than 180 ms without audio, at least 21 ms since the last
  // playout round, and no round on the receive side.
  if (now - m_uLastPlayoutReqTick.load() >= kPlayoutRoundMs &&
      now - m_uLastArrivalTick.load() > GetRttValue() + kPlayoutSilenceMs && !m_bTriggerA.load()) {
    m_bTriggerB.store(true);
    CallPacketRequest();
    m_bTriggerB.store(false);
    m_uLastPlayoutReqTick.store(now);
  }
  return 0;
}

void ARQNotify::ArqStatisticProcess(uint32_t sequence) {
  // The calculations work on copies, because request rounds on the playout thread can use the same
  // lists meanwhile.
  const int cached = m_oReq.CopyCacheList(m_aCacheCopy);
  const int lost = m_oReq.CopyLossList(m_aLossCopy);
  const unsigned n = m_uProcessed.fetch_add(1, std::memory_order_relaxed);
  m_oStat.ArqLossRateCalcProcess(m_aLossCopy, lost, m_aCacheCopy, cached, n);
  m_oStat.ArqBitRateCalcProcess(m_aLossCopy, lost, m_aCacheCopy, cached, n + 1);
  m_oStat.CalcArqRttValueStatistic(GetRttValue());
  m_oStat.CalcArqTimeCostSatstic(GetArqDelayValue());
  m_oStat.CalcArqReqCountsSatstic(GetArqCountsValue());
  // Published as atomics for ResetArqStatInfo, which may run on another thread.
  m_uRttMax.store(m_oStat.GetArqRttValueMax(), std::memory_order_relaxed);
  m_uRttAvg.store(m_oStat.GetArqRttValueAvg(), std::memory_order_relaxed);
  PyxoARQ::MultiArqItem item{};
  if (m_oReq.FindMultiARQItem(sequence) && m_oReq.GetMultiARQItem(sequence, &item) == 0) {
    const unsigned events = m_uRecoveryEvents.fetch_add(1, std::memory_order_relaxed) + 1;
    m_oStat.CalcArqOkRateStatistic(&item, events);
    const unsigned watched = m_uWatched.fetch_add(1, std::memory_order_relaxed) + 1;
    if (watched % kEveryRecoveries == 0) {
      const unsigned discards = m_uJitterDiscards.load(std::memory_order_relaxed);
      const unsigned giveUps = m_uGiveUps.load(std::memory_order_relaxed);
      // The three rates share one total: 30 recoveries, 6 discards and 4 give-ups make 40, which
      // gives 7500, 1500 and 1000.
      const uint64_t t = static_cast<uint64_t>(discards) + watched + giveUps;
      m_uOkRate.store(t ? static_cast<unsigned>(watched * 10000ull / t) : 0, std::memory_order_relaxed);
      m_uJitterDisRate.store(t ? static_cast<unsigned>(discards * 10000ull / t) : 0,
                             std::memory_order_relaxed);
      m_uGiveUpRate.store(t ? static_cast<unsigned>(giveUps * 10000ull / t) : 0, std::memory_order_relaxed);
      PYXO_LOG(kLogInfo,
               "[INFO][ARQNotify]:: Arq: %d, Receive arq ok rate: %d, Jitter discard: %d, Nack pop: "
               "%d.**************!!!!!!!!!!!!!! \n",
               IsArqEnabled() ? 1 : 0, GetArqStatOkRate(), GetArqJitterDisRate(), GetArqNackListPopRate());
      // Cleared so that each set of rates covers its own batch of 30 recoveries.
      m_uWatched.store(0, std::memory_order_relaxed);
      m_uJitterDiscards.store(0, std::memory_order_relaxed);
      m_uGiveUps.store(0, std::memory_order_relaxed);
    }
  }
  if ((n + 1) % kEveryPackets == 0) ReportCommon();
  const unsigned events = m_uRecoveryEvents.load(std::memory_order_relaxed);
  // Packets that are no recovery leave the event count where it is, so the last reported value
  // keeps the same multiple of 30 from being reported again.
  if (events != 0 && events % kEveryRecoveries == 0 && events != m_uLastReportedEvents) {
    m_uLastReportedEvents = events;
    ReportSpecial();
  }
}

void ARQNotify::ReportCommon() {
  const uint32_t now = arq_gettickcount();
  unsigned lastRequest = 0;
  {
    // The request lock is released before the record lock is taken, so this method does not hold
    // both at once.
    CSysAutoLock request(&m_oRequestLock);
    lastRequest = m_uRequestCount;
  }
  CSysAutoLock hold(&m_oRecordLock);
  uint32_t* w = m_oRecord.w;
  w[kArqInfoUidLow] = m_uUidLow.load(std::memory_order_relaxed);
  w[kArqInfoUidHigh] = m_uUidHigh.load(std::memory_order_relaxed);
  w[kArqInfoLossBefore] = m_oStat.GetLossRateBeforeArq();
  w[kArqInfoLossAfter] = m_oStat.GetLossRateAfterArq();
  w[kArqInfoBitRateBefore] = m_oStat.GetBitRateBeforeArq();
  w[kArqInfoBitRateAfter] = m_oStat.GetBitRateAfterArq();
  w[kArqInfoCountMax] = m_oStat.GetArqCountValueMax();
  w[kArqInfoCountAvg] = m_oStat.GetArqCountValueAvg();
  w[kArqInfoDelayMax] = m_oStat.GetArqCostValueMax();
  w[kArqInfoDelayAvg] = m_oStat.GetArqCostValueAvg();
  w[kArqInfoRttMax] = m_oStat.GetArqRttValueMax();
  w[kArqInfoRttAvg] = m_oStat.GetArqRttValueAvg();
  const unsigned req = m_uReqCnt.load(std::memory_order_relaxed);
  const unsigned recv = m_uRecvCnt.load(std::memory_order_relaxed);
  w[kArqInfoReqCnt] = req;
  w[kArqInfoRecvCnt] = recv;
  // 12 requests with 10 arrivals give 12000. Requests without an arrival leave the word at its
  // previous value.
  if (req == 0 && recv == 0)
    w[kArqInfoReqRatio] = 10000;
  else if (recv != 0)
    w[kArqInfoReqRatio] = static_cast<uint32_t>(req * 10000ull / recv);
  PYXO_LOG(kLogInfo,
           "[INFO][ARQNotify]::Arq Stat Common: LossBefore: %d, LossAfter:%d, BitrateBefore: %d, "
           "BitrateAfter: %d, CntMax: %d, CntAvg: %d, CostM: %d, CostA: %d, RttM: %d, RttA: %d, ReqCnt: "
           "%d, RecvCnt: %d, ReqRatio: %2f, Interval: %d!!!! \n",
           w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[20], w[21], w[22] / 10000.0,
           now - m_uLastCommonLogTick);
  m_uLastCommonLogTick = now;
  if (m_pFunc.load()) {
    PYXO_LOG(
        kLogInfo,
        "[INFO][ARQNotify]:: Arq: %d, Rtt: %d, Count: %d, Seq: %d, TriggerA: %d, TriggerB: %d, Cb: %u. \n",
        IsArqEnabled() ? 1 : 0, GetRttValue(), m_nLastNackLen.load(std::memory_order_relaxed),
        m_uLastAudioUdtSeq.load(std::memory_order_relaxed), m_bTriggerA.load() ? 1 : 0,
        m_bTriggerB.load() ? 1 : 0, lastRequest);
  }
  if (CFECDecSink* sink = m_pSink.load())
    sink->NotifyBwEstimatorState(kEventArqStatCommon, &m_oRecord, nullptr);
  // Counting restarts, so the next report covers only its own period.
  m_uReqCnt.store(0, std::memory_order_relaxed);
  m_uRecvCnt.store(0, std::memory_order_relaxed);
  m_uArqCount.store(0, std::memory_order_relaxed);
}

void ARQNotify::ReportSpecial() {
  const uint32_t now = arq_gettickcount();
  CSysAutoLock hold(&m_oRecordLock);
  uint32_t* w = m_oRecord.w;
  w[kArqInfoUidLow] = m_uUidLow.load(std::memory_order_relaxed);
  w[kArqInfoUidHigh] = m_uUidHigh.load(std::memory_order_relaxed);
  w[kArqInfoShareOne] = m_oStat.GetArqOkRateCntOne();
  w[kArqInfoShareTwo] = m_oStat.GetArqOkRateCntTwo();
  w[kArqInfoShareThree] = m_oStat.GetArqOkRateCntThree();
  w[kArqInfoShareFourEight] = m_oStat.GetArqOkRateCntFourEight();
  w[kArqInfoShareEightMore] = m_oStat.GetArqOkRateCntEightMore();
  w[kArqInfoOkRate] = GetArqStatOkRate();
  w[kArqInfoJitterDisRate] = GetArqJitterDisRate();
  w[kArqInfoGiveUpRate] = GetArqNackListPopRate();
  PYXO_LOG(kLogInfo,
           "[INFO][ARQNotify]::Arq: %d,Arq Stat Special: One: %d, Two:%d, Three: %d, Four: %d, Eight: "
           "%d, ArqOk: %d, JitterDis: %d, NackPop: %d, Interval: %d!!!! \n",
           IsArqEnabled() ? 1 : 0, w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19],
           now - m_uLastSpecialLogTick);
  m_uLastSpecialLogTick = now;
  if (CFECDecSink* sink = m_pSink.load())
    sink->NotifyBwEstimatorState(kEventArqStatSpecial, &m_oRecord, nullptr);
  // Cleared after sending, so the next shares are built from later recoveries only.
  m_oStat.ResetArqCntDistributeVariables();
}

// Runs under the request lock taken by CallPacketRequest, which guards the record filled here.
int ARQNotify::AutoRepeatRequestPacket(unsigned high, unsigned low, const uint32_t* list, int count) {
  const FECARQ_CBFunction f = m_pFunc.load();
  void* const ctx = m_pFuncCtx.load();
  if (!f || !ctx) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]::Please Register ARQ Func. \n");
    return -1;
  }
  if (!list || count <= 0) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]::Arq len or sequenst in param error. \n");
    return -1;
  }
  if (count > kMaxRequestCount) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]::Request count is big, Len: %d. \n", count);
    return -1;
  }
  memcpy(m_aRequestSeqs, list, sizeof(unsigned) * static_cast<size_t>(count));
  m_uRequestCount = static_cast<unsigned>(count);
  m_uRequestLow = low;
  m_uRequestHigh = high;
  // The function gets pointers into this object, and the next round overwrites what they point to,
  // so it must use or copy the values before it returns.
  return f(&m_uRequestLow, &m_uRequestHigh, &m_uRequestCount, m_aRequestSeqs, nullptr, ctx);
}

}  // namespace PX
