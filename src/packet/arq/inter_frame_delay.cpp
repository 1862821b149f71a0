/*
 * Compares the spacing of time stamps with the spacing of their arrivals. CalculateDelay refuses
 * time stamps that run backwards and passes later ones with the current tick to CalcJitter, which
 * keeps two groups and yields a sample for that pair when a newer time stamp comes in.
 */
#include "packet/arq/inter_frame_delay.h"

#include <cmath>

#include "packet/net/arq_tick_count.h"

namespace PyxoARQ {

InterFrameDelay::InterFrameDelay(int64_t wallClock) : m_llReference(wallClock) {}

void InterFrameDelay::Reset(int64_t wallClock) {
  m_llReference = wallClock;
  m_nWraps = 0;
  m_ulPrevTs = 0;
  m_llPrevWallClock = 0;
  m_llLastTsDiff = 0;
}

// The signed view of the difference tells a wrap from a step back: 10 after 4294967290 differs by
// 16 and gives 1, whereas 90 after 100 gives 0 and is refused by CalculateDelay.
int InterFrameDelay::CheckForWrapArounds(uint32_t ts) const {
  if (ts < m_ulPrevTs) return static_cast<int32_t>(ts - m_ulPrevTs) > 0 ? 1 : 0;
  return static_cast<int32_t>(m_ulPrevTs - ts) > 0 ? -1 : 0;
}

bool InterFrameDelay::CalculateDelay(uint32_t ts, int64_t* delay, int64_t wallClock) {
  *delay = 0;
  // A stored value of 0 means no packet so far, so packets passed with a wallClock of 0 keep being
  // taken as the first. A first packet is not fed to the sampler.
  if (m_llPrevWallClock == 0) {
    m_llPrevWallClock = wallClock;
    m_ulPrevTs = ts;
    return true;
  }
  const int wrap = CheckForWrapArounds(ts);
  if (wrap < 0 || (wrap == 0 && ts < m_ulPrevTs)) return false;
  m_nWraps += wrap;
  m_llLastTsDiff = static_cast<int64_t>(
      std::llround(static_cast<double>(ts) - m_ulPrevTs + static_cast<double>(m_nWraps) * 4294967296.0));
  int64_t sample = 0;
  if (CalcJitter(ts, static_cast<int64_t>(arq_gettickcount()), &sample)) *delay = sample;
  m_ulPrevTs = ts;
  m_llPrevWallClock = wallClock;
  return true;
}

void InterFrameDelay::SwitchTimeBase() {
  m_oPrevious = m_oCurrent;
  m_oCurrent.llArrival = -1;
  m_oCurrent.llTs = -1;
}

bool InterFrameDelay::PacketInOrder(uint32_t ts, int64_t second) const {
  if (m_oCurrent.llSecondTs >= 0) return m_oCurrent.llSecondTs < 1 || m_oCurrent.llSecondTs < second;
  return m_oCurrent.llTs < 0 || InOrderTimestamp(ts, static_cast<uint32_t>(m_oCurrent.llTs));
}

void InterFrameDelay::TimeDeltas(const Group& current, const Group& previous, int64_t* arrivalDelta,
                                 double* tsDelta) const {
  *arrivalDelta = current.llArrival - previous.llArrival;
  if (current.llSecondTs >= 0 && previous.llSecondTs >= 0)
    *tsDelta = static_cast<double>(current.llSecondTs - previous.llSecondTs);
  else
    *tsDelta = static_cast<double>(current.llTs - previous.llTs) / 90.0;
}

bool InterFrameDelay::CalcJitter(uint32_t ts, int64_t arrival, int64_t* out) {
  if (!m_bSamplerStarted) {
    m_bSamplerStarted = true;
    m_oPrevious = {-1, -1, -1};
    m_oCurrent = {ts, ts, arrival};
    return false;
  }
  // A time stamp not newer than the current group's belongs to it (or is late): no new sample.
  if (m_oCurrent.llTs >= 1 && !InOrderTimestamp(ts, static_cast<uint32_t>(m_oCurrent.llTs) + 1)) return false;
  bool produced = false;
  // Time stamps 100, 120 and 140 arriving at 1000, 1025 and 1040 give a sample only with the
  // third: 25 - 20 = 5, for the first pair.
  if (m_oPrevious.llTs >= 0) {
    int64_t arrivalDelta = 0;
    double tsDelta = 0;
    // Narrowing the result to 32 bits absorbs a time stamp wrap: from 4294967290 to 10 with
    // arrivals 20 apart, 20 + 4294967280 becomes 4.
    TimeDeltas(m_oCurrent, m_oPrevious, &arrivalDelta, &tsDelta);
    *out = static_cast<int32_t>(arrivalDelta - static_cast<int64_t>(tsDelta));
    produced = true;
  }
  SwitchTimeBase();
  m_oCurrent = {ts, ts, arrival};
  return produced;
}

}  // namespace PyxoARQ
