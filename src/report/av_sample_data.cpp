/*
 * Collects the samples of one slot and works out its result, the type deciding both how a sample
 * is stored and how the result is read. Numbers come in through AddSampleUint32 and on/off changes
 * through AddSampleBool. Averages and shares are worked out only when asked for, and reading
 * changes nothing.
 */
#include "report/av_sample_data.h"

namespace nskyz {
namespace av {

void AVSampleData::AddSampleUint32(unsigned v) {
  m_last = v;
  switch (m_type) {
    case SAMPLE_AVERAGE:
    case SAMPLE_COUNTED_SUM:
      m_sum += v;
      ++m_count;
      break;
    case SAMPLE_SUM:
      m_sum += v;
      break;
    case SAMPLE_HISTOGRAM:
      m_hasHistogram = true;
      if (v < kHistogramBuckets) ++m_histogram[v];
      break;
    case SAMPLE_NONZERO_AVERAGE:
      if (v != 0) {
        m_sum += v;
        ++m_count;
      }
      break;
    case SAMPLE_LATEST:
      m_sum = v;
      ++m_count;
      break;
    default:  // an on-time slot keeps only the latest value
      break;
  }
}

void AVSampleData::AddSampleBool(unsigned char b, uint64_t nowMs) {
  const bool on = m_onTick != 0;
  // A repeated "on" keeps the first tick, so no time is lost.
  if (b && !on) {
    // A tick of 0 would read as "off"; the clock starts at boot, so this only matters in tests.
    m_onTick = nowMs != 0 ? nowMs : 1;
  } else if (!b && on) {
    if (nowMs > m_onTick) m_sum += nowMs - m_onTick;
    m_onTick = 0;
  }
}

uint64_t AVSampleData::GetResult(unsigned divisor, unsigned factor, uint64_t nowMs) const {
  switch (m_type) {
    case SAMPLE_AVERAGE:
    case SAMPLE_NONZERO_AVERAGE:
      // Multiplying first keeps precision: sum 7, factor 10 and count 2 give 35, not 30.
      return m_count == 0 ? 0 : m_sum * factor / m_count;
    case SAMPLE_SUM:
      return divisor == 0 ? 0 : m_sum * factor / divisor;
    case SAMPLE_ON_TIME:
      // On from 1000 to 1500 and again from 2000, a read at 2300 gives 500 + 300 = 800.
      return m_sum + (m_onTick != 0 && nowMs > m_onTick ? nowMs - m_onTick : 0);
    case SAMPLE_LATEST:
    case SAMPLE_COUNTED_SUM:
      return m_sum;
    default:  // histograms are read with GetResult64
      return 0;
  }
}

uint64_t AVSampleData::GetResult64() const {
  if (m_type != SAMPLE_HISTOGRAM || !m_hasHistogram) return 0;
  uint64_t total = 0;
  for (uint32_t bucket : m_histogram) total += bucket;
  // Samples that were all outside the buckets set the flag but leave a total of 0.
  if (total == 0) return 0;
  uint64_t result = 0;
  for (int i = 0; i < kHistogramBuckets; ++i) {
    // Shares round down: counts 1 and 2 give 33 and 66. None exceeds 100, so each fits its byte.
    result |= (uint64_t{m_histogram[i]} * 100 / total) << (8 * i);
  }
  return result;
}

bool AVSampleData::IsOpening() const {
  if (m_type == SAMPLE_NONZERO_AVERAGE) return m_last != 0;
  if (m_type == SAMPLE_ON_TIME) return m_onTick != 0;
  return false;
}

}  // namespace av
}  // namespace nskyz
