// arq_adapt_filter.h: the network jitter estimate of one remote user's audio stream, for the
// receive-side retransmission. Each audio packet that was not retransmitted gives a delay-variation
// sample (inter_frame_delay.h); a two-parameter Kalman filter models the variation as a linear
// function of the change in packet size, beside running estimates of the noise mean and variance
// and of the packet size. The estimate is the filter's offset plus a noise margin, in ms.
// Threads: belongs to its retransmission object, used on the receive thread only.
#pragma once

#include <cstdint>

#include "packet/arq/inter_frame_delay.h"

namespace PyxoARQ {

class ARQAdaptFilter {
 public:
  ARQAdaptFilter();

  // Gate: lastTs or ts 0xFFFFFFFF, or size 0, logs and does nothing.
  void UpdateJitterEstimate(long long lastTs, long long ts, unsigned size);
  // As above, with delay < 0 also refused; an accepted packet updates with delay.
  void UpdateDelayEstimate(long long lastTs, long long ts, long long delay, unsigned size);
  void UpdateDelayEstimate(long long delay) { UpdateEstimate(delay, 100); }
  void UpdateEstimate(long long delayMs, unsigned size);
  double CalculateEstimate();
  void PostProcessEstimate() { m_dPostEstimate = CalculateEstimate(); }
  long long GetDelayEstimate();
  long long EstimatedDelayMs() { return GetDelayEstimate(); }
  double NoiseThreshold() const;
  unsigned GetCurrentVariance() const { return static_cast<unsigned>(m_dNoiseVar); }
  double DeviationFromExpectedDelay(double delay, int32_t sizeChange) const;
  // Every value back to its start except the inter-packet state.
  void FilterReset();

  // For inspection.
  double GetNoiseMean() const { return m_dNoiseMean; }
  double GetNoiseVariance() const { return m_dNoiseVar; }
  double GetAvgSize() const { return m_dAvgSize; }
  double GetOffset() const { return m_dTheta[1]; }
  double GetSlope() const { return m_dTheta[0]; }

 private:
  void EstimateRandomDelay(double d);
  void FilterEstimateChannel(double delay, int32_t sizeChange);

  double m_dP[2][2];
  double m_dQ[2][2];
  double m_dTheta[2];
  double m_dNoiseVar;
  double m_dNoiseMean;
  double m_dSlopeFloor;
  uint32_t m_ulPrevSize;
  uint32_t m_ulStartupCount;
  double m_dPostEstimate;
  double m_dPrevEstimate;
  double m_dNoiseDevs;
  double m_dNoiseOffset;
  uint32_t m_ulSizeSum;
  uint32_t m_ulSizeCount;
  double m_dAvgSize;
  double m_dSizeVar;
  double m_dMaxSize;
  double m_dPhi;
  double m_dPsi;
  uint32_t m_ulAvgCount;
  uint32_t m_ulAvgCountMax;
  uint32_t m_ulDelayOutlierDevs;
  uint32_t m_ulSizeOutlierDevs;
  InterFrameDelay m_oDelay;
};

}  // namespace PyxoARQ
