// band_estimator.h: IBandEstimator, the receive-side bandwidth estimator of the room session, and
// CBandEstimator, its delay-based implementation: an over-use detector (created with the first
// packet and dropped after 600 s without one), a one-second rate counter of the received bytes and
// a rate controller that turns both into the downlink estimate the heartbeat reports.
// Threads: no lock of its own; the session calls every operation under its session lock, from its
// stream receive path and its heartbeat cycle. Times are the session's monotonic milliseconds.
#pragma once

#include <cstdint>
#include <memory>

#include "signalling/bwe/bwe_rate_statistics.h"
#include "signalling/bwe/overuse_detector.h"
#include "signalling/bwe/remote_rate_control.h"

class IBandEstimator {
 public:
  // A new estimator whose estimate never falls below minBitrate (bits per second).
  static IBandEstimator* CreateBandEstimator(uint32_t minBitrate);
  // Null is ignored.
  static void DestroyBandEstimator(IBandEstimator* estimator);

  virtual ~IBandEstimator() = default;
  // One received packet: payload bytes, its time stamp (ms) and its arrival (ms). True when it
  // triggered an update that left a valid estimate.
  virtual bool OnRecvPacket(uint32_t size, uint32_t timeStamp, uint32_t now) = 0;
  // The periodic update, at most once per 1000 ms.
  virtual void Process(uint32_t now) = 0;
  virtual void UpdateRtt(uint32_t rtt) = 0;
  // Bits per second; 0 until the estimate is valid.
  virtual uint32_t LatestEstimateBW() = 0;
  // Sets the current detector's initial threshold; a detector made later starts from 25.
  virtual void SetOverUseInitialThreshold(double threshold) = 0;
  virtual void SetMedianAndTimeAndScaleFlag(bool median, bool time, bool scale) = 0;
  // The detector's AVREST::BandwidthUsage; 0 without a detector.
  virtual int LatestEstimateStatus() = 0;
};

class CBandEstimator : public IBandEstimator {
 public:
  static constexpr uint32_t kProcessIntervalMs = 1000;
  static constexpr int64_t kDetectorIdleMs = 600001;
  static constexpr uint32_t kRateWindowMs = 1000;
  static constexpr float kRateScale = 8000.0f;

  explicit CBandEstimator(uint32_t minBitrate);

  bool OnRecvPacket(uint32_t size, uint32_t timeStamp, uint32_t now) override;
  void Process(uint32_t now) override;
  void UpdateRtt(uint32_t rtt) override { rate_control_.SetRtt(rtt); }
  uint32_t LatestEstimateBW() override;
  void SetOverUseInitialThreshold(double threshold) override;
  void SetMedianAndTimeAndScaleFlag(bool median, bool time, bool scale) override;
  int LatestEstimateStatus() override;

  // Read-only views for tests and diagnostics.
  const AVREST::OveruseDetector* Detector() const { return detector_.get(); }
  const AVREST::RemoteRateControl& RateControl() const { return rate_control_; }

  // The options every detector of the estimator starts from.
  static AVREST::OverUseDetectorOptions DetectorOptions();

 private:
  void UpdateEstimate(int64_t now);

  uint32_t last_process_time_ = 0;
  std::unique_ptr<AVREST::OveruseDetector> detector_;
  AVREST::RateStatistics incoming_rate_{kRateWindowMs, kRateScale};
  AVREST::RemoteRateControl rate_control_;
  bool median_ = false;
  bool time_ = false;
  bool scale_ = true;
};
