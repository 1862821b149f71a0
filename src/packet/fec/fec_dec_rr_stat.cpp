/*
 * Measures loss, loss bursts and jitter over two adjoining ranges of sequence numbers, A from
 * m_usS0 up to m_usS1 and B from there up to m_usS2. DoAudioStatisProcess takes a packet through
 * resets, frame duration, sync and report before counting it. A is reported only when B is about
 * half through, which leaves late packets of A time to arrive. SetRReport then moves B's marks and
 * count into A, and CalcCountTime must follow to move the bounds likewise, or marks and numbers
 * would no longer match.
 */
#include "packet/fec/fec_dec_rr_stat.h"

#include <cstring>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {
constexpr int kLogInfo = 2;
constexpr int64_t kDurationUnit = 10000;  // 100 ns per ms
// 2001 ms in 100 ns units; a deviation this large or larger counts as no jitter.
constexpr int32_t kJitterCap = 20010000;
}  // namespace

CFECDecRRStat::CFECDecRRStat() {
  memset(&m_oRecord, 0, sizeof m_oRecord);
  m_oRecord.dwLossBurst = 100;
  // The event points into this object, and the next report overwrites the record.
  m_oEvent = {0, &m_oRecord};
}

// The result lies in -32768 to 32768: 2 against 65534 gives -65532 + 65536 = 4, so 2 is four
// later.
int CFECDecRRStat::Diff(uint16_t a, uint16_t b) {
  int d = static_cast<int>(a) - static_cast<int>(b);
  if (d < -32768) d += 65536;
  if (d >= 32769) d -= 65536;
  return d;
}

int CFECDecRRStat::ExpectedInWindowA() const {
  int w = static_cast<int>(m_usS1) - static_cast<int>(m_usS0);
  if (w < -32768) w += 65536;
  return w;
}

void CFECDecRRStat::SendSync(uint32_t first, uint32_t end) {
  StatSyncData_t sync{first, end, static_cast<uint32_t>(m_llDuration)};
  if (m_pSink) m_pSink->SyncDecoderRRState(&sync);
}

// Window B becomes window A. The 20 ms floor on the duration keeps the count within the 75 mark
// slots: 20 ms gives 1500 / 20 = 75 packets, 60 ms gives 25.
void CFECDecRRStat::CalcCountTime() {
  m_uPeriod = kPeriodMs;
  m_usS0 = m_usS1;
  if (m_llDuration < kMinDuration + 1) m_llDuration = kMinDuration;
  const int n = static_cast<int>(kPeriodMs / (m_llDuration / kDurationUnit));
  m_usS1 = static_cast<uint16_t>(m_usS0 + n);
  m_usS2 = static_cast<uint16_t>(m_usS0 + 2 * n);
}

// Starts over with sn as the first number of window A, assuming 20 ms frames: sn 100 gives the
// bounds 100, 175 and 250. m_uLastLoss survives as the fallback rate for SetRReport.
int CFECDecRRStat::PLDReset(uint16_t sn) {
  m_nCounted = m_nCountA = m_nCountB = 0;
  m_usS0 = sn;
  const int n = static_cast<int>(m_uPeriod / 20);
  m_usS1 = static_cast<uint16_t>(sn + n);
  m_usS2 = static_cast<uint16_t>(sn + 2 * n);
  m_uPeriod = kPeriodMs;
  m_llDuration = kMinDuration;
  m_llJitterArrival = 0;
  m_uCurJitter = 0;
  m_usJitterSn = 0;
  m_bFirstPacket = true;
  m_usPrevSn = 0;
  m_oRecord.dwJitterMs = m_oRecord.dwWord4 = m_oRecord.dwWindowMs = m_oRecord.dwCumLoss =
      m_oRecord.dwLossRate = 0;
  m_oRecord.dwLossBurst = 100;
  memset(m_aA, 0, sizeof m_aA);
  memset(m_aB, 0, sizeof m_aB);
  m_nHighLoss = 0;
  m_uNextSync = m_usS1;
  return 0;
}

bool CFECDecRRStat::ReportDue(uint16_t sn) const {
  if (m_nCountB >= ExpectedInWindowA()) return true;
  if (m_usS2 >= m_usS1) {
    const int mid = (m_usS1 + m_usS2) / 2;
    // When A crosses the wrap, as with bounds 65500, 39 and 114, the number 65510 is above the
    // middle 76 but older, so it must not trigger the report.
    const bool aWraps = m_usS1 < m_usS0;
    return mid <= sn && !(aWraps && sn >= m_usS2);
  }
  // Here B crosses the wrap: 65500 and 39 give (65539 + 65536) / 2 = 65537, so the middle is 1.
  const uint16_t mid = static_cast<uint16_t>(((m_usS1 + m_usS2 + 65536) / 2) % 65536);
  return static_cast<uint16_t>(sn - mid) < 32768;
}

void CFECDecRRStat::DoAudioStatisProcess(CDatBuf* packet, const pyxo_fmt_info_t& info,
                                         const RSFecStatistics& fec) {
  const uint16_t sn = info.seq;
  const bool on = IsRRStatEnabled();
  if (on != m_bPrevEnabled) {
    PLDReset(sn);
    m_bPrevEnabled = on;
  }
  if (!on) return;
  const int64_t t = static_cast<int64_t>(pyxo_fmt_ts_100n(&info, info.ts));
  // Only a direct successor shows the frame duration, since a gap would stretch it. A previous
  // number of 0 stands for none.
  if (m_usPrevSn != 0 && sn == static_cast<uint16_t>(m_usPrevSn + 1))
    m_llDuration = t - m_llPrevTs > kMinDuration ? t - m_llPrevTs : kMinDuration;
  if (m_llDuration != m_llPrevDuration) {
    m_bDurationChanged = true;
    m_llPrevDuration = m_llDuration;
    // The count belongs to the old window width; m_bDurationChanged makes the next report fall
    // back on an earlier loss rate.
    m_nCountA = 0;
    CalcCountTime();
  }
  m_usPrevSn = sn;
  m_llPrevTs = t;
  if (m_bStartPending) {
    PLDReset(sn);
    m_bStartPending = false;
  }
  // Reading and clearing in one step keeps a request that another thread raises meanwhile.
  if (m_bResetPending.exchange(false, std::memory_order_relaxed)) PLDReset(sn);
  // The sync number is a running count; its low 16 bits are compared with sn across the wrap.
  if (static_cast<int16_t>(static_cast<uint16_t>(sn - m_uNextSync)) >= 0) {
    m_uPrevSync = m_uNextSync;
    m_uNextSync += static_cast<uint32_t>(kPeriodMs / (m_llDuration / kDurationUnit));
    SendSync(m_uPrevSync, m_uNextSync);
  }
  if (ReportDue(sn)) {
    SetRReport(packet, info, fec);
    if (m_oRecord.dwLossRate > kHighLossRate) {
      // The third report in a row with a loss of 70% or more restarts the measurement.
      if (m_nHighLoss++ >= 2) PLDReset(sn);
    } else {
      m_nHighLoss = 0;
    }
    if (m_pSink) m_pSink->NotifyRRStat(kEventRRStat, &m_oEvent);
    CalcCountTime();
    SendSync(m_usS0, m_usS1);
  }
  DetectPacketloss(sn);
  DetectJitterms(packet, sn);
}

int CFECDecRRStat::DetectPacketloss(uint16_t sn) {
  ++m_nCounted;
  if (Diff(sn, m_usS0) >= 0 && Diff(sn, m_usS1) < 0) {
    m_aA[static_cast<uint16_t>(sn - m_usS0) % kWindowSlots] = 1;
    ++m_nCountA;
  }
  if (Diff(sn, m_usS1) >= 0 && Diff(sn, m_usS2) < 0) {
    m_aB[static_cast<uint16_t>(sn - m_usS1) % kWindowSlots] = 1;
    ++m_nCountB;
  }
  return 0;
}

int CFECDecRRStat::DetectJitterms(CDatBuf* packet, uint16_t sn) {
  const int64_t a = packet ? packet->GetTS1() : 0;
  const int raw = static_cast<int>(sn) - static_cast<int>(m_usJitterSn);
  const int d = Diff(sn, m_usJitterSn);
  if (d == raw && m_bFirstPacket) {
    m_bFirstPacket = false;
    m_uCurJitter = 0;
    m_usJitterSn = sn;
    m_llJitterArrival = a;
    return 0;
  }
  // Arrival spacing minus the spacing the numbers call for: two numbers apart at 20 ms but 55 ms
  // apart on arrival gives 550000 - 400000, or 15 ms. Unsigned subtraction lets the low 32 bits
  // wrap harmlessly.
  const int32_t diff =
      static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(m_llJitterArrival) -
                           static_cast<uint32_t>(m_llDuration * d));
  // Widened first, because the lowest 32-bit value has no positive counterpart.
  const int64_t mag = diff < 0 ? -static_cast<int64_t>(diff) : diff;
  const uint32_t jitter = mag < kJitterCap ? static_cast<uint32_t>(mag / kDurationUnit) : 0;
  m_uCurJitter = jitter;
  m_usJitterSn = sn;
  m_llJitterArrival = a;
  if (jitter > m_uMaxJitter) m_uMaxJitter = jitter;
  return 0;
}

void CFECDecRRStat::SetRReport(CDatBuf* packet, const pyxo_fmt_info_t& info, const RSFecStatistics& fec) {
  const int w = ExpectedInWindowA();
  if (w < 2) return;
  if (packet && (packet->GetFlags() & DATBUF_FLAG_UID_VALID)) {
    uint32_t first = 0;
    uint32_t second = 0;
    packet->GetUID(&first, &second);
    m_oRecord.dwSourceSecond = second;
    m_oRecord.dwSourceFirst = first;
  } else {
    m_oRecord.dwSourceSecond = info.srcid;
    m_oRecord.dwSourceFirst = 0;
  }
  const int r = m_nCountA;
  if (m_nCounted > 0) {
    if (w >= r) {
      if (m_bDurationChanged) {
        uint32_t rate = GetLossRate();
        PYXO_LOG(kLogInfo, "[INFO][CFECDec] Use old loss Rate %d.\n", rate);
        if (rate == 0 && fec.lRSLossRate >= 1) {
          rate = static_cast<uint32_t>(fec.lRSLossRate) * 100;
          PYXO_LOG(kLogInfo, "[INFO][CFECDec] Use RS calculated loss Rate %d.\n", rate);
        }
        m_oRecord.dwLossRate = rate;
      } else {
        // In hundredths of a percent: 72 of 75 received gives 3 * 10000 / 75 = 400, or 4%.
        m_oRecord.dwLossRate = static_cast<uint32_t>((w - r) * 10000 / w);
        m_uLastLoss.store(m_oRecord.dwLossRate, std::memory_order_relaxed);
      }
      m_bDurationChanged = false;
    }
  } else {
    m_oRecord.dwLossRate = 0;
  }
  m_ucCumLoss = static_cast<uint8_t>(m_ucCumLoss + static_cast<int32_t>(m_oRecord.dwLossRate) / 4);
  m_oRecord.dwCumLoss = m_ucCumLoss;
  int bursts = 0;
  for (int i = 0; i <= w - 2; ++i) {
    // A run of losses is counted where a received packet follows it.
    if (m_aA[i % kWindowSlots] == 0 && m_aA[(i + 1) % kWindowSlots] == 1) ++bursts;
  }
  const int lost = w - r > 0 ? w - r : 0;
  for (int i = 0; i < w; ++i) m_aA[i % kWindowSlots] = m_aB[i % kWindowSlots];
  if (bursts != 0 && lost != 0 && lost > bursts) {
    // Mean run length times 100: 6 lost in 2 runs gives 300.
    const int mean = lost * 100 / bursts;
    m_oRecord.dwLossBurst = static_cast<uint32_t>(mean > 100 ? mean : 100);
  } else {
    m_oRecord.dwLossBurst = 100;
  }
  m_oRecord.dwWindowMs = static_cast<uint32_t>((m_llDuration / kDurationUnit) * w);
  m_oRecord.dwJitterMs = m_uMaxJitter;
  m_uMaxJitter = m_uCurJitter;
  m_uCurJitter = 0;
  m_nCounted = m_nCountA = m_nCountB;
  m_nCountB = 0;
  memset(m_aB, 0, sizeof m_aB);
  m_oRecord.lRecoverRatio = static_cast<uint32_t>(fec.lRecoverRatio);
  m_oRecord.lRedunUseRatio = static_cast<uint32_t>(fec.lRedunUseRatio);
  m_oRecord.lRSLossRate = static_cast<uint32_t>(fec.lRSLossRate);
  m_oRecord.lBrokenGroupSum = static_cast<uint32_t>(fec.lBrokenGroupSum);
  m_oRecord.lGroupSum = static_cast<uint32_t>(fec.lGroupSum);
}

}  // namespace PX
