#include "nodes/jitter/delay_peak_detector.h"

#include <algorithm>

#include "engineos/sys_time.h"

namespace PyxoJBM {

namespace {

constexpr int kHoldStepMs = 60;    // a hold record comes down by this much per step
constexpr int kHoldFloorMs = 120;  // below this a record is dropped instead
constexpr int kMaxHoldTimeMs = 10000;

}  // namespace

DelayPeakDetector::DelayPeakDetector() = default;

uint32_t DelayPeakDetector::NowMs() { return static_cast<uint32_t>(xc_tick_count()); }

void DelayPeakDetector::Reset() {
  peak_period_counter_ms_ = -1;
  num_peaks_ = 0;
  peak_found_ = false;
  arq_delay_ms_ = 0;
  arq_scene_ = false;
}

void DelayPeakDetector::SetPacketAudioLength(int ms) {
  if (ms < 1) return;
  packet_len_ms_ = ms;
  peak_detection_threshold_ = kPeakHeightMs / ms;
}

int DelayPeakDetector::ArqPackets() const { return packet_len_ms_ > 0 ? arq_delay_ms_ / packet_len_ms_ : 0; }

int DelayPeakDetector::MaxPeakHeight() const {
  int height = -1;
  for (int i = 0; i < num_peaks_; ++i) height = std::max(height, peaks_[i].peak_height_packets);
  if (packet_len_ms_ != 0) height = std::max(height, ArqPackets());
  return height;
}

int DelayPeakDetector::MaxPeakPeriod() const {
  int period = -1;
  for (int i = 0; i < num_peaks_; ++i) period = std::max(period, peaks_[i].period_ms);
  return period;
}

void DelayPeakDetector::AppendPeak(const Peak& p) {
  if (num_peaks_ == kMaxPeaks) {
    std::copy(peaks_ + 1, peaks_ + kMaxPeaks, peaks_);
    --num_peaks_;
  }
  peaks_[num_peaks_++] = p;
}

void DelayPeakDetector::DropPeaksOlderThan(uint32_t now, uint32_t ageMs) {
  int kept = 0;
  for (int i = 0; i < num_peaks_; ++i) {
    if (now - peaks_[i].time_ms <= ageMs) peaks_[kept++] = peaks_[i];
  }
  num_peaks_ = kept;
}

bool DelayPeakDetector::Update(int iat, int targetLevel) {
  const auto isPeak = [&](int v) {
    return v > targetLevel + peak_detection_threshold_ || v > 2 * targetLevel;
  };
  const int arqPackets = ArqPackets();
  const bool arqPeak = arq_scene_ && packet_len_ms_ > 0 && isPeak(arqPackets);
  if (isPeak(iat) || arqPeak) {
    if (peak_period_counter_ms_ == -1) {
      peak_period_counter_ms_ = 0;
    } else if (peak_period_counter_ms_ <= kMaxPeakPeriodMs) {
      const int height = arq_scene_ ? std::max(iat, arqPackets) : iat;
      const uint32_t now = NowMs();
      AppendPeak({peak_period_counter_ms_, height, now});
      DropPeaksOlderThan(now, static_cast<uint32_t>(2 * height * packet_len_ms_));
      HoldRecord& hold = hold_[0].level_packets <= hold_[1].level_packets ? hold_[0] : hold_[1];
      if (hold.level_packets < height) hold = {1, height, height * packet_len_ms_, now};
      peak_period_counter_ms_ = 0;
    } else if (peak_period_counter_ms_ <= 2 * kMaxPeakPeriodMs) {
      peak_period_counter_ms_ = 0;
    } else {
      Reset();
    }
  }
  return CheckPeakConditions();
}

bool DelayPeakDetector::CheckPeakConditions() {
  peak_found_ = num_peaks_ >= kMinPeaksToTrigger && peak_period_counter_ms_ <= 2 * MaxPeakPeriod();
  return peak_found_;
}

void DelayPeakDetector::IncrementCounter(int ms) {
  if (peak_period_counter_ms_ >= 0) peak_period_counter_ms_ += ms;
}

int DelayPeakDetector::PowPeakTime(int ms, int count) const {
  int factor = 32;
  if (count == 1) factor = 4;
  if (count == 2) factor = 8;
  if (count == 3) factor = 16;
  const int64_t t = static_cast<int64_t>(ms) * factor;
  return t >= kMaxHoldTimeMs ? kMaxHoldTimeMs : static_cast<int>(t);
}

int DelayPeakDetector::SlowlyDownCalculateLevel() {
  if (hold_[0].level_packets == 0 || hold_[1].level_packets == 0) return 0;
  const uint32_t now = NowMs();
  for (HoldRecord& h : hold_) {
    const int holdMs = PowPeakTime(h.level_ms + kHoldStepMs * (h.step_count - 1), h.step_count);
    if (now - h.time_ms <= static_cast<uint32_t>(holdMs)) continue;
    if (h.level_ms < kHoldFloorMs) {
      h = {};
      continue;
    }
    h.level_ms -= kHoldStepMs;
    h.level_packets = packet_len_ms_ > 0 ? h.level_ms / packet_len_ms_ : 0;
    h.time_ms = now;
    ++h.step_count;
  }
  return std::max(hold_[0].level_packets, hold_[1].level_packets) << 8;
}

}  // namespace PyxoJBM
