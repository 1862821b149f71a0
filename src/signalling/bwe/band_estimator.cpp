/*
 * Turns received packets into a bandwidth estimate by joining a delay detector, a byte-rate
 * counter and a rate controller. Each packet feeds the counter and the detector, and a verdict of
 * over-use can update the estimate at once; otherwise Process does so periodically. UpdateEstimate
 * closes the loop: the controller's new region goes back to the detector as its sensitivity for
 * later packets.
 */
#include "signalling/bwe/band_estimator.h"

#include "foundation/log/log_writer.h"

IBandEstimator* IBandEstimator::CreateBandEstimator(uint32_t minBitrate) {
  KYZ_LOGI("Create Multi--User Audio Kalman Module.");
  return new CBandEstimator(minBitrate);
}

void IBandEstimator::DestroyBandEstimator(IBandEstimator* estimator) { delete estimator; }

CBandEstimator::CBandEstimator(uint32_t minBitrate) : rate_control_(minBitrate) {}

AVREST::OverUseDetectorOptions CBandEstimator::DetectorOptions() { return AVREST::OverUseDetectorOptions(); }

bool CBandEstimator::OnRecvPacket(uint32_t size, uint32_t timeStamp, uint32_t now) {
  if (!detector_) {
    detector_ = std::make_unique<AVREST::OveruseDetector>(DetectorOptions());
    detector_->SetMedianAndTimeAndScaleAbility(median_, time_, scale_);
  }
  incoming_rate_.Update(size, now);
  // The verdict has to be saved before Update changes it: a change to over-use updates the
  // estimate at once, while continued over-use does so only when the controller agrees to reduce
  // further.
  const AVREST::BandwidthUsage prior = detector_->State();
  detector_->Update(static_cast<uint16_t>(size), timeStamp, timeStamp, now);
  if (detector_->State() != AVREST::kBwOverusing) return false;
  const uint32_t incoming = incoming_rate_.Rate(now);
  if (prior == AVREST::kBwOverusing && !rate_control_.TimeToReduceFurther(now, incoming)) return false;
  UpdateEstimate(now);
  return rate_control_.ValidEstimate();
}

void CBandEstimator::Process(uint32_t now) {
  // With a last run at 5000, a call at 5999 returns and one at 6000 runs. Updates triggered by
  // packets do not move last_process_time_, so they do not delay the periodic one.
  if (static_cast<uint32_t>(last_process_time_ + kProcessIntervalMs) > now) return;
  UpdateEstimate(now);
  last_process_time_ = now;
}

void CBandEstimator::UpdateEstimate(int64_t now) {
  if (!detector_) return;
  const int64_t last = detector_->time_of_last_received_packet();
  if (last >= 0 && now - last >= kDetectorIdleMs) {
    // Silent for ten minutes: the next packet starts a fresh detector.
    detector_.reset();
    // The controller restarts together with the detector, so that no estimate outlives the delay
    // history it was built on.
    rate_control_.Reset();
    return;
  }
  const AVREST::BandwidthUsage state = detector_->State() < 0 ? AVREST::kBwNormal : detector_->State();
  const AVREST::RateControlInput input(state, incoming_rate_.Rate(now), detector_->NoiseVar());
  const AVREST::RateControlRegion region = rate_control_.Update(&input, now);
  rate_control_.UpdateBandwidthEstimate(now);
  detector_->SetRateControlRegion(region);
}

uint32_t CBandEstimator::LatestEstimateBW() {
  return rate_control_.ValidEstimate() ? rate_control_.LatestEstimate() : 0;
}

void CBandEstimator::SetOverUseInitialThreshold(double threshold) {
  if (detector_) detector_->SetInitialThreshold(threshold);
}

void CBandEstimator::SetMedianAndTimeAndScaleFlag(bool median, bool time, bool scale) {
  median_ = median;
  time_ = time;
  scale_ = scale;
  if (detector_) detector_->SetMedianAndTimeAndScaleAbility(median, time, scale);
}

int CBandEstimator::LatestEstimateStatus() { return detector_ ? detector_->State() : AVREST::kBwNormal; }
