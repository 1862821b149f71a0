/*
 * Turns delay samples and packet sizes into a jitter estimate in milliseconds. The two gated entry
 * points end in UpdateEstimate, which refreshes the size statistics, measures how far the delay
 * lies from the filter's prediction, and feeds that deviation to the noise estimate and, if it
 * qualifies, to the filter. CalculateEstimate combines the filter offset with the noise margin.
 * The state depends on arrival order, so packets must be given one by one as they come.
 */
#include "packet/arq/arq_adapt_filter.h"

#include <algorithm>
#include <cmath>

#include "engineos/pyxo_log.h"
#include "packet/net/arq_tick_count.h"

namespace PyxoARQ {

namespace {

constexpr int kLogInfo = 2;
constexpr long long kNoTs = 0xFFFFFFFFLL;
constexpr uint32_t kStartupUpdates = 30;
constexpr uint32_t kSizeSamples = 5;

}  // namespace

ARQAdaptFilter::ARQAdaptFilter() : m_oDelay(static_cast<int64_t>(arq_gettickcount())) { FilterReset(); }

void ARQAdaptFilter::FilterReset() {
  m_dP[0][0] = 1e-4;
  m_dP[0][1] = 0;
  m_dP[1][0] = 0;
  m_dP[1][1] = 100;
  m_dQ[0][0] = 2.5e-10;
  m_dQ[0][1] = 0;
  m_dQ[1][0] = 0;
  m_dQ[1][1] = 1e-10;
  // Slope in ms per byte: at the start, a packet 6400 bytes larger than the last is expected 0.1
  // ms later.
  m_dTheta[0] = 1.0 / 64000.0;
  m_dTheta[1] = 0;
  m_dNoiseVar = 4.0;
  m_dNoiseMean = 0;
  m_dSlopeFloor = 1e-6;
  m_ulPrevSize = 0;
  m_ulStartupCount = 0;
  m_dPostEstimate = 0;
  m_dPrevEstimate = -1.0;
  m_dNoiseDevs = 2.33;
  m_dNoiseOffset = 30.0;
  m_ulSizeSum = 0;
  m_ulSizeCount = 0;
  m_dAvgSize = 100.0;
  m_dSizeVar = 100.0;
  m_dMaxSize = 200.0;
  m_dPhi = 0.97;
  m_dPsi = 0.9999;
  m_ulAvgCount = 1;
  m_ulAvgCountMax = 400;
  m_ulDelayOutlierDevs = 15;
  m_ulSizeOutlierDevs = 3;
}

void ARQAdaptFilter::UpdateJitterEstimate(long long lastTs, long long ts, unsigned size) {
  if (lastTs == kNoTs || ts == kNoTs || size == 0) {
    PYXO_LOG(kLogInfo,
             "[INFO][EstimatorFilter] Input parameters Init. timestamplast: %lld, timestamp: %lld, "
             "frame_size: %d.\n",
             lastTs, ts, static_cast<int>(size));
    return;
  }
  int64_t delay = 0;
  if (m_oDelay.CalculateDelay(static_cast<uint32_t>(ts), &delay, lastTs)) UpdateEstimate(delay, size);
}

void ARQAdaptFilter::UpdateDelayEstimate(long long lastTs, long long ts, long long delay, unsigned size) {
  if (lastTs == kNoTs || ts == kNoTs || size == 0 || delay < 0) {
    PYXO_LOG(kLogInfo,
             "[INFO][EstimatorFilter] Input parameters Init. timestamplast: %ld, timestamp: %ld, "
             "packetdelay: %ld, frame_size: %d.\n",
             static_cast<long>(lastTs), static_cast<long>(ts), static_cast<long>(delay),
             static_cast<int>(size));
    return;
  }
  int64_t computed = 0;
  // Only the accept or refuse result is used; the computed variation is dropped in favour of the
  // caller's delay.
  if (m_oDelay.CalculateDelay(static_cast<uint32_t>(ts), &computed, lastTs)) UpdateEstimate(delay, size);
}

void ARQAdaptFilter::UpdateEstimate(long long delayMs, unsigned size) {
  if (size == 0) return;
  // The first five sizes are summed and the sixth packet sets the average to their mean: 100, 110,
  // 120, 130, 140 give 120. The counter then rests at 6, so this happens once per reset.
  if (m_ulSizeCount < kSizeSamples) {
    m_ulSizeSum += size;
    ++m_ulSizeCount;
  } else if (m_ulSizeCount == kSizeSamples) {
    m_dAvgSize = static_cast<double>(m_ulSizeSum) / kSizeSamples;
    ++m_ulSizeCount;
  }
  const double s = static_cast<double>(size);
  // Only packets above the average move these statistics. With average 100 and variance 100, a
  // size of 150 is not below 120, so the average stays, while the variance grows to about 167.6.
  if (s > m_dAvgSize) {
    const double avg = m_dPhi * m_dAvgSize + (1 - m_dPhi) * s;
    if (s < m_dAvgSize + 2 * std::sqrt(m_dSizeVar)) m_dAvgSize = avg;
    m_dSizeVar = std::max(m_dPhi * m_dSizeVar + (1 - m_dPhi) * (s - avg) * (s - avg), 1.0);
  }
  // A peak that decays slowly: 200 falls to 199.98 after one smaller packet.
  m_dMaxSize = std::max(m_dPsi * m_dMaxSize, s);
  const uint32_t prev = m_ulPrevSize;
  m_ulPrevSize = size;
  // The first packet after a reset has no predecessor, so there is no size change to model.
  if (prev == 0) return;
  const int32_t change = static_cast<int32_t>(size - prev);
  const double delay = static_cast<double>(delayMs);
  const double deviation = DeviationFromExpectedDelay(delay, change);
  // At the starting variance of 4 the bound is 15 * 2 = 30 ms. A deviation of 45 ms on a packet of
  // ordinary size enters the noise estimate as 30 and skips the filter, while an unusually large
  // packet passes with its full deviation.
  const double bound = m_ulDelayOutlierDevs * std::sqrt(m_dNoiseVar);
  if (std::fabs(deviation) < bound || s > m_dAvgSize + m_ulSizeOutlierDevs * std::sqrt(m_dSizeVar)) {
    EstimateRandomDelay(deviation);
    // Early packets and strong shrinks do not train the filter: with a peak size of 200, the
    // change must be above -50.
    if (deviation >= 0 && change > -0.25 * m_dMaxSize) FilterEstimateChannel(delay, change);
  } else {
    EstimateRandomDelay(deviation >= 0 ? bound : -bound);
  }
  // The first 30 updates are only counted; until then m_dPostEstimate keeps its earlier value, 0
  // after a reset.
  if (m_ulStartupCount < kStartupUpdates)
    ++m_ulStartupCount;
  else
    m_dPostEstimate = CalculateEstimate();
}

void ARQAdaptFilter::EstimateRandomDelay(double d) {
  const uint32_t n = m_ulAvgCount;
  if (n == 0) return;
  // The weight of the past is (n - 1) / n, so the first sample replaces the starting values: d =
  // 10 gives variance 100 and mean 10. From n = 400 on it stays at 399/400, which keeps the
  // estimate adapting.
  const double alpha = static_cast<double>(n - 1) / n;
  m_ulAvgCount = std::min(n + 1, m_ulAvgCountMax);
  // Uses the mean from before this sample, so it must run before the mean is updated.
  m_dNoiseVar = alpha * m_dNoiseVar + (1 - alpha) * (d - m_dNoiseMean) * (d - m_dNoiseMean);
  m_dNoiseMean = alpha * m_dNoiseMean + (1 - alpha) * d;
  if (m_dNoiseVar < 1.0) m_dNoiseVar = 1.0;
}

// One Kalman step: the covariance grows by the process noise, then the gains k0 and k1 correct
// slope and offset by the residual.
void ARQAdaptFilter::FilterEstimateChannel(double delay, int32_t sizeChange) {
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) m_dP[i][j] += m_dQ[i][j];
  }
  if (m_dMaxSize < 1.0) return;
  const double d = static_cast<double>(sizeChange);
  const double m0 = m_dP[0][0] * d + m_dP[0][1];
  const double m1 = m_dP[1][0] * d + m_dP[1][1];
  // Measurement noise is largest when the size hardly changes, since such a sample says little
  // about the slope. The factor is 301 for no change and about 111 for a change equal to the peak
  // size.
  const double sigma =
      std::max((300.0 * std::exp(-std::fabs(d) / m_dMaxSize) + 1) * std::sqrt(m_dNoiseVar), 1.0);
  const double s = d * m0 + m1 + sigma;
  if (std::fabs(s) < 1e-9) return;
  const double k0 = m0 / s;
  const double k1 = m1 / s;
  const double residual = delay - (m_dTheta[0] * d + m_dTheta[1]);
  m_dTheta[0] += k0 * residual;
  m_dTheta[1] += k1 * residual;
  // Keeps the slope positive, so a larger packet is never predicted to arrive earlier.
  if (m_dTheta[0] < m_dSlopeFloor) m_dTheta[0] = m_dSlopeFloor;
  // The old entries are saved because each new entry is computed from two of them.
  const double p00 = m_dP[0][0];
  const double p01 = m_dP[0][1];
  const double p10 = m_dP[1][0];
  const double p11 = m_dP[1][1];
  m_dP[0][0] = (1 - k0 * d) * p00 - k0 * p10;
  m_dP[0][1] = (1 - k0 * d) * p01 - k0 * p11;
  m_dP[1][0] = (1 - k1) * p10 - k1 * d * p00;
  m_dP[1][1] = (1 - k1) * p11 - k1 * d * p01;
}

double ARQAdaptFilter::NoiseThreshold() const {
  // With variance 400 this is 2.33 * 20 - 30 = 16.6 ms; at the starting variance it would be
  // negative and becomes 1.
  return std::max(m_dNoiseDevs * std::sqrt(m_dNoiseVar) - m_dNoiseOffset, 1.0);
}

double ARQAdaptFilter::DeviationFromExpectedDelay(double delay, int32_t sizeChange) const {
  return delay - (m_dTheta[0] * sizeChange + m_dTheta[1]);
}

double ARQAdaptFilter::CalculateEstimate() {
  double e = m_dTheta[1] + NoiseThreshold();
  // A sum below 1 ms repeats the previous estimate, or gives 1 if there is none. Each call stores
  // its result, so this is not a plain getter.
  if (e < 1.0) e = m_dPrevEstimate > 0.01 ? m_dPrevEstimate : 1.0;
  if (e > 10000.0) e = 10000.0;
  m_dPrevEstimate = e;
  return e;
}

long long ARQAdaptFilter::GetDelayEstimate() {
  // Adding 0.5 before the cast rounds to the nearest ms. Right after a reset the answer is 2.
  return static_cast<long long>(std::max(m_dPostEstimate, CalculateEstimate() + 1.0) + 0.5);
}

}  // namespace PyxoARQ
