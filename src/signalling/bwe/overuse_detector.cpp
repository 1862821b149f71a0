/*
 * Judges from packet times whether delay is building up on the path. Update gathers packets into
 * frames, and when a new frame opens, the two finished ones before it give a send-time and an
 * arrival-time difference. UpdateKalman makes a delay sample of these, optionally cleaned by
 * FilterSample, and splits it into a part that follows frame size (slope_) and a rest (offset_).
 * Detect then weighs the offset against threshold_ and sets hypothesis_. Packets must be fed in
 * order of arrival, since each step builds on the state left by the last.
 */
#include "signalling/bwe/overuse_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AVREST {

namespace {

constexpr double kFramePeriodScaleMs = 1000.0 / 30.0;
constexpr double kOutlierThresholdMs = 100.0;
constexpr double kOutlierStdFactor = 20.0;
constexpr double kFixedStdMs = 5.0;
constexpr uint32_t kFixedStdBelowCount = 201;
constexpr uint16_t kFastNoiseDeltas = 300;
constexpr double kNoiseBase = 0.99;
constexpr double kNoiseBaseSlow = 0.998;
constexpr double kMinNoiseVar = 1e-7;
constexpr double kResidualClipSigmas = 3.0;
constexpr double kUnderuseNoiseBoost = 10.0;

// Single precision, as the detector has always compared; a double beyond the float range becomes
// the largest float instead of an undefined conversion.
float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

// a - b without signed overflow, for times that can come from anywhere.
int64_t Diff(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

OveruseDetector::OveruseDetector(const OverUseDetectorOptions& options)
    : options_(options),
      slope_(options.initial_slope),
      offset_(options.initial_offset),
      avg_noise_(options.initial_avg_noise),
      var_noise_(options.initial_var_noise),
      threshold_(options.initial_threshold) {
  std::copy(&options.initial_e[0][0], &options.initial_e[0][0] + 4, &E_[0][0]);
  process_noise_[0] = options.initial_process_noise[0];
  process_noise_[1] = options.initial_process_noise[1];
}

// Restores the filter and the over-use timing only. Frames, delta count, period history,
// threshold_ and the current verdict in hypothesis_ stay as they are.
void OveruseDetector::ResetFilter() {
  slope_ = options_.initial_slope;
  offset_ = options_.initial_offset;
  prev_offset_ = options_.initial_offset;
  std::copy(&options_.initial_e[0][0], &options_.initial_e[0][0] + 4, &E_[0][0]);
  process_noise_[0] = options_.initial_process_noise[0];
  process_noise_[1] = options_.initial_process_noise[1];
  avg_noise_ = options_.initial_avg_noise;
  var_noise_ = options_.initial_var_noise;
  time_over_using_ = -1.0;
  over_use_counter_ = 0;
}

void OveruseDetector::SetRateControlRegion(RateControlRegion region) {
  switch (region) {
    case kRcNearMax:
    case kRcAboveMax:
      // Near or above the known maximum the detector reacts to half the delay evidence: an initial
      // threshold of 25 becomes 12.5. It is derived from the initial value each time, so repeated
      // calls do not halve it again.
      threshold_ = options_.initial_threshold / 2;
      break;
    case kRcMaxUnknown:
      threshold_ = options_.initial_threshold;
      break;
    default:
      break;
  }
}

void OveruseDetector::SetMedianAndTimeAndScaleAbility(bool median, bool time, bool scale) {
  median_filter_ = median;
  time_grouping_ = time;
  scale_ = scale;
}

// Forgets both frames so that no difference is taken between stamps of two time bases. The
// timestamp of -1 makes Update open a new frame, and the completion time of -1 keeps it from
// computing a delta against the empty one.
void OveruseDetector::SwitchTimeBase() {
  current_frame_.size = 0;
  current_frame_.complete_time_ms = -1;
  current_frame_.timestamp = -1;
  prev_frame_ = current_frame_;
}

bool OveruseDetector::InOrderTimestamp(uint32_t timestamp, uint32_t previous) {
  const int64_t diff = static_cast<int64_t>(timestamp) - static_cast<int64_t>(previous);
  return diff >= 0 && diff < (int64_t{1} << 31);
}

bool OveruseDetector::PacketInOrder(uint32_t timestamp, int64_t timestampMs) const {
  if (current_frame_.timestamp_ms != -1) {
    // A stamp equal to the frame's is refused as well, so with positive millisecond stamps a frame
    // gains further packets only through time grouping. A frame stamped 0 accepts any packet.
    return !(current_frame_.timestamp_ms >= 1 && timestampMs <= current_frame_.timestamp_ms);
  }
  if (current_frame_.timestamp < 0) return true;
  return InOrderTimestamp(timestamp, static_cast<uint32_t>(current_frame_.timestamp));
}

void OveruseDetector::Update(uint16_t packetSize, int64_t timestampMs, uint32_t timestamp,
                             int64_t arrivalMs) {
  // Set before the order check, so packets refused below still count as activity for the
  // estimator's idle test.
  time_of_last_received_packet_ = arrivalMs;
  bool newFrame = static_cast<int64_t>(timestamp) != current_frame_.timestamp;
  if (timestampMs >= 0) {
    // Both frames lack a millisecond stamp at the first packet, or when such stamps begin after
    // packets without them.
    if (current_frame_.timestamp_ms == -1 && prev_frame_.timestamp_ms == -1) SwitchTimeBase();
    newFrame = timestampMs != current_frame_.timestamp_ms;
  }
  if (current_frame_.timestamp == -1) {
    current_frame_.timestamp = timestamp;
    current_frame_.timestamp_ms = timestampMs;
  } else if (!PacketInOrder(timestamp, timestampMs)) {
    return;
  } else {
    // The span is measured from the stamp that opened the frame, which grouped packets do not
    // move, so a steady stream cannot stretch one frame without end.
    if (time_grouping_ && timestampMs >= 1 && current_frame_.timestamp_ms > 0 &&
        timestampMs - current_frame_.timestamp_ms <= kGroupingSpanMs) {
      newFrame = false;  // in order, so timestampMs is above the frame's
    }
    if (newFrame) {
      int64_t tDelta = 0;
      double tsDelta = 0;
      // The arriving packet only closes the current frame; the delta is between that frame and the
      // one before. With frames stamped 100, 133 and 166, the packet at 133 finds no earlier
      // complete frame, and the one at 166 yields the first delta, 133 - 100 = 33.
      if (prev_frame_.complete_time_ms >= 0 && TimeDeltas(current_frame_, prev_frame_, tDelta, tsDelta)) {
        UpdateKalman(tDelta, tsDelta, current_frame_.size, prev_frame_.size);
      }
      prev_frame_ = current_frame_;
      current_frame_.timestamp = timestamp;
      current_frame_.timestamp_ms = timestampMs;
      current_frame_.size = 0;
    }
  }
  current_frame_.size += packetSize;
  current_frame_.complete_time_ms = arrivalMs;
}

bool OveruseDetector::TimeDeltas(const FrameSample& current, const FrameSample& prev, int64_t& tDelta,
                                 double& tsDelta) {
  if (current.timestamp_ms == -1) {
    // Without millisecond stamps the raw ones are taken at 90 ticks per millisecond: a difference
    // of 3000 gives 33.3 ms.
    tsDelta = static_cast<double>(static_cast<uint64_t>(current.timestamp) -
                                  static_cast<uint64_t>(prev.timestamp)) /
              90.0;
  } else {
    tsDelta = static_cast<double>(Diff(current.timestamp_ms, prev.timestamp_ms));
  }
  // A pair that went back in send time (mixed negative ms time stamps) says nothing of the path.
  if (!(tsDelta > 0)) return false;
  // The count stops at kMaxDeltas instead of wrapping, as a small count would make the detector
  // treat itself as newly started.
  num_of_deltas_ = static_cast<uint16_t>(std::min<int>(num_of_deltas_ + 1, kMaxDeltas));
  tDelta = Diff(current.complete_time_ms, prev.complete_time_ms);
  return true;
}

// Smallest send spacing among the new one and those kept in the ring. When the ring is full the
// oldest leaves before the comparison, so one very short spacing stops counting after
// kFrameHistory further deltas.
double OveruseDetector::UpdateMinFramePeriod(double tsDelta) {
  if (ts_delta_count_ == kFrameHistory) {
    ts_delta_first_ = (ts_delta_first_ + 1) % kFrameHistory;
    --ts_delta_count_;
  }
  double minPeriod = tsDelta;
  for (int i = 0; i < ts_delta_count_; ++i) {
    minPeriod = std::min(minPeriod, ts_delta_hist_[(ts_delta_first_ + i) % kFrameHistory]);
  }
  ts_delta_hist_[(ts_delta_first_ + ts_delta_count_) % kFrameHistory] = tsDelta;
  ++ts_delta_count_;
  return minPeriod;
}

bool OveruseDetector::MeanVar(const double* values, int n, double& mean, double& variance) {
  if (values == nullptr || n < 2) return false;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  mean = sum / n;
  double squares = 0;
  for (int i = 0; i < n; ++i) squares += (values[i] - mean) * (values[i] - mean);
  // Divides by n - 1: the values 2, 4 and 6 have mean 4 and variance 8 / 2 = 4. Fewer than two
  // values are refused above, with the outputs left untouched.
  variance = squares / (n - 1);
  return true;
}

void OveruseDetector::Swap(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

// Moves values up to the pivot (the last one) to the front and returns the pivot's final index.
// For 5, 1, 4, 3 the pivot 3 ends at index 1, with the array as 1, 3, 4, 5.
int OveruseDetector::Partition(double* values, int low, int high) {
  const double pivot = values[high];
  int up = low;
  int down = high - 1;
  for (;;) {
    while (up <= down && values[up] <= pivot) ++up;
    while (down >= up && values[down] > pivot) --down;
    if (up >= down) break;
    Swap(values[up], values[down]);
  }
  Swap(values[up], values[high]);
  return up;
}

// Returns the median value itself and not its index, by partitioning only the side that holds the
// middle place. For an even count it is the lower middle value: 5, 1, 4, 3 gives 3. The array is
// reordered on the way.
double OveruseDetector::GetMidIndex(double* values, int n) {
  if (values == nullptr || n < 1) return -1.0;
  const int k = (n - 1) / 2;
  int low = 0;
  int high = n - 1;
  while (low < high) {
    const int p = Partition(values, low, high);
    if (p == k) return values[k];
    if (p < k) {
      low = p + 1;
    } else {
      high = p - 1;
    }
  }
  return values[k];
}

// Passes a normal sample through and replaces an outlier with the median of the recent window.
// Until the window is full there is nothing to judge by, so samples pass unchanged.
double OveruseDetector::FilterSample(double sample) {
  window_count_ = std::min(window_count_ + 1, kMaxWindowCount);
  if (window_count_ <= static_cast<uint32_t>(kMedianWindow)) {
    window_[window_count_ - 1] = sample;
    if (window_count_ == static_cast<uint32_t>(kMedianWindow)) {
      MeanVar(window_, kMedianWindow, accepted_mean_, accepted_var_);
      accepted_std_ = std::sqrt(accepted_var_);
      accepted_count_ = kMedianWindow;
    }
    return sample;
  }
  // Outliers enter the window too, so a lasting change of level soon moves the median with it. The
  // search runs on the copy in working_, because it would destroy the window's time order.
  std::copy(window_ + 1, window_ + kMedianWindow, window_);
  window_[kMedianWindow - 1] = sample;
  std::copy(window_, window_ + kMedianWindow, working_);
  if (window_count_ < kFixedStdBelowCount) {
    outlier_threshold_ = kOutlierThresholdMs;
    accepted_std_ = kFixedStdMs;
  } else {
    // The bound widens with the spread of accepted samples but does not drop below 100: a
    // deviation of 4 gives 80 and so 100, one of 8 gives 160.
    outlier_threshold_ = std::max(kOutlierStdFactor * accepted_std_, kOutlierThresholdMs);
  }
  if (std::fabs(sample) < outlier_threshold_) {
    const double n = static_cast<double>(accepted_count_);
    const double mean = (sample + accepted_mean_ * n) / (n + 1);
    // Extends mean and variance without keeping old samples. With 2, 4, 6 accepted (mean 4,
    // variance 4), a sample of 8 gives mean 5 and variance (3 + 8 + 9) / 3 = 6.67, the same as
    // computing it over all four.
    accepted_var_ = ((accepted_mean_ - mean) * (accepted_mean_ - mean) * n + accepted_var_ * (n - 1) +
                     (sample - mean) * (sample - mean)) /
                    n;
    accepted_mean_ = mean;
    accepted_std_ = std::sqrt(accepted_var_);
    ++accepted_count_;
    return sample;
  }
  return GetMidIndex(working_, kMedianWindow);
}

void OveruseDetector::UpdateKalman(int64_t tDelta, double tsDelta, uint32_t currentSize, uint32_t prevSize) {
  const double minFramePeriod = UpdateMinFramePeriod(tsDelta);
  // Positive when frames arrive further apart than they were sent: sent 33 ms and received 40 ms
  // apart, with a drift factor of 1, they give 7.
  double sample = static_cast<double>(tDelta) - tsDelta * CurrentDrift();
  if (median_filter_) sample = FilterSample(sample);
  const double fsDelta = static_cast<double>(currentSize) - static_cast<double>(prevSize);
  // Uncertainty grows with the time between frames: a shortest spacing of 20 ms gives a scale of
  // 0.6, one of 33.3 ms gives 1.
  const double scale = scale_ ? minFramePeriod / kFramePeriodScaleMs : 1.0;
  E_[0][0] += process_noise_[0] * scale;
  E_[1][1] += process_noise_[1] * scale;
  // The offset is moving back after an under-use or over-use verdict. Extra uncertainty on it
  // makes the filter follow the recovery faster instead of holding the old verdict.
  if ((hypothesis_ == kBwUnderusing && offset_ > prev_offset_) ||
      (hypothesis_ == kBwOverusing && offset_ < prev_offset_)) {
    E_[1][1] += kUnderuseNoiseBoost * process_noise_[1] * scale;
  }
  const double h[2] = {fsDelta, 1.0};
  const double Eh[2] = {E_[0][0] * h[0] + E_[0][1] * h[1], E_[1][0] * h[0] + E_[1][1] * h[1]};
  // What slope and offset did not predict. For a size change of 1000 bytes, slope 0.005 and offset
  // 1, a sample of 7 leaves 1.
  const double residual = sample - slope_ * h[0] - offset_;
  const int deltas = std::min<int>(num_of_deltas_, kDeltaCountForScale);
  const bool stable =
      static_cast<double>(static_cast<float>(deltas) * std::fabs(ToFloat(offset_))) < threshold_;
  // Limits how far one spike can inflate the noise estimate: with a variance of 4 the limit is 6,
  // and a residual of 50 enters as 6. The filter's own correction further down still uses the full
  // residual.
  const double limit = kResidualClipSigmas * std::sqrt(var_noise_);
  if (static_cast<double>(std::fabs(ToFloat(residual))) < limit) {
    UpdateNoiseEstimate(residual, minFramePeriod, stable);
  } else {
    UpdateNoiseEstimate(limit, minFramePeriod, stable);
  }
  // Must follow the noise update, since the gain uses the new variance. More noise means a smaller
  // gain, so the sample moves slope and offset less.
  const double denom = var_noise_ + h[0] * Eh[0] + Eh[1];
  const double K[2] = {Eh[0] / denom, Eh[1] / denom};
  const double IKh[2][2] = {{1.0 - K[0] * h[0], -K[0] * h[1]}, {-K[1] * h[0], 1.0 - K[1] * h[1]}};
  // The first row is overwritten before the second is computed, and the second needs the first
  // row's old values.
  const double e00 = E_[0][0];
  const double e01 = E_[0][1];
  E_[0][0] = e00 * IKh[0][0] + E_[1][0] * IKh[0][1];
  E_[0][1] = e01 * IKh[0][0] + E_[1][1] * IKh[0][1];
  E_[1][0] = e00 * IKh[1][0] + E_[1][0] * IKh[1][1];
  E_[1][1] = e01 * IKh[1][0] + E_[1][1] * IKh[1][1];
  // A covariance has to pass these tests to mean anything. A NaN in it fails the comparisons too
  // and so leads to the reset.
  const bool positiveSemiDefinite =
      E_[0][0] + E_[1][1] >= 0 && E_[0][0] >= 0 && E_[0][0] * E_[1][1] - E_[1][0] * E_[0][1] >= 0;
  const double slope = slope_ + K[0] * residual;
  const double offset = offset_ + K[1] * residual;
  if (!positiveSemiDefinite || !std::isfinite(slope) || !std::isfinite(offset) ||
      !std::isfinite(var_noise_)) {
    // Fed values no path produces (or a numeric breakdown): start the filter afresh instead of
    // carrying a state that means nothing.
    ResetFilter();
    return;
  }
  slope_ = slope;
  // Saved before the new offset is stored, because Detect and the next call's recovery test
  // compare the two to see the direction.
  prev_offset_ = offset_;
  offset_ = offset;
  Detect(tsDelta);
}

void OveruseDetector::UpdateNoiseEstimate(double residual, double minFramePeriod, bool stableState) {
  // Noise is learned only while the offset is small, so that a real build-up of delay is not
  // absorbed as noise.
  if (!stableState) return;
  const double base = num_of_deltas_ > kFastNoiseDeltas ? kNoiseBaseSlow : kNoiseBase;
  // Makes forgetting depend on time and not on frame count: at 33.3 ms the exponent is 1 and the
  // old value keeps a weight of 0.99, at 66.7 ms about 0.98. After 300 deltas the slower base
  // takes over.
  const double beta = std::pow(base, minFramePeriod * 30.0 / 1000.0);
  avg_noise_ = beta * avg_noise_ + (1 - beta) * residual;
  var_noise_ = beta * var_noise_ + (1 - beta) * (avg_noise_ - residual) * (avg_noise_ - residual);
  // Keeps the variance above zero, as it is part of the divisor of the gain.
  if (var_noise_ < kMinNoiseVar) var_noise_ = kMinNoiseVar;
}

// Under-use and normal are declared at once, but over-use needs evidence that lasts: enough time
// above the threshold, at least two deltas in a row and an offset that is not falling. Until these
// hold, the earlier verdict stands.
BandwidthUsage OveruseDetector::Detect(double tsDelta) {
  if (num_of_deltas_ < 2) return kBwNormal;
  const double T = std::fabs(ToFloat(std::min<int>(num_of_deltas_, kDeltaCountForScale) * offset_));
  if (T > threshold_) {
    if (offset_ > 0) {
      if (time_over_using_ == -1) {
        // The crossing happened somewhere within the first interval, so half of it is counted:
        // with deltas of 33 ms the time is 16.5 after the first and 49.5 after the second.
        time_over_using_ = tsDelta / 2;
      } else {
        time_over_using_ += tsDelta;
      }
      ++over_use_counter_;
      if (time_over_using_ > kOverUsingTimeMs && over_use_counter_ > 1 && offset_ >= prev_offset_) {
        // Set to 0 and not -1, so that if the evidence goes on, the next delta counts in full. The
        // verdict remains over-use until a later delta falls to the threshold or turns negative.
        time_over_using_ = 0;
        over_use_counter_ = 0;
        hypothesis_ = kBwOverusing;
      }
    } else {
      time_over_using_ = -1;
      over_use_counter_ = 0;
      hypothesis_ = kBwUnderusing;
    }
  } else {
    time_over_using_ = -1;
    over_use_counter_ = 0;
    hypothesis_ = kBwNormal;
  }
  return hypothesis_;
}

}  // namespace AVREST
