// delay_peak_detector.h: recognises recurring delay peaks in the packet inter-arrival times (and,
// with retransmissions on, the retransmission delay) so that the delay manager keeps its target up
// while they recur. Two hold records remember the highest recent peaks and let the target come
// down only slowly after them. Times are milliseconds of the engine's monotonic clock.
// Threads: owned by an adaptive PCM buffer and used under the jitter node's lock only.
#pragma once

#include <cstdint>

namespace PyxoJBM {

class DelayPeakDetector {
 public:
  static constexpr int kMaxPeakPeriodMs = 5000;
  static constexpr int kMinPeaksToTrigger = 2;
  static constexpr int kPeakHeightMs = 78;
  static constexpr int kMaxPeaks = 256;  // stored peaks; they age out within seconds

  DelayPeakDetector();
  virtual ~DelayPeakDetector() = default;

  // Forgets the peaks, the flags and the retransmission delay; the hold records stay.
  virtual void Reset();
  // The threshold becomes 78 ms in packets of ms (nothing for ms below 1).
  virtual void SetPacketAudioLength(int ms);
  virtual bool peak_found() const { return peak_found_; }
  // The highest stored peak (-1 with none), raised to the retransmission delay in packets.
  virtual int MaxPeakHeight() const;
  // The longest stored period, -1 with none.
  virtual int MaxPeakPeriod() const;
  // One inter-arrival time (packets) against the current target (packets); true while peaks recur.
  virtual bool Update(int iat, int targetLevel);
  // Time since the last peak, while the period counter runs.
  virtual void IncrementCounter(int ms);
  // The hold level in packets scaled by 256, or 0; lowers the records as their hold times pass.
  virtual int SlowlyDownCalculateLevel();
  // ms times 4, 8, 16 or 32 for counts 1, 2, 3 and more; at most 10000.
  virtual int PowPeakTime(int ms, int count) const;

  void SetArqDelayMs(int ms) { arq_delay_ms_ = ms; }
  int GetArqDelayMs() const { return arq_delay_ms_; }
  void SetArqScenePeak(bool on) { arq_scene_ = on; }
  bool GetArqScenePeak() const { return arq_scene_; }
  bool CheckPeakConditions();

  int peak_count() const { return num_peaks_; }
  int period_counter_ms() const { return peak_period_counter_ms_; }
  int threshold() const { return peak_detection_threshold_; }

 private:
  struct Peak {
    int period_ms;
    int peak_height_packets;
    uint32_t time_ms;
  };
  struct HoldRecord {
    int step_count;
    int level_packets;
    int level_ms;
    uint32_t time_ms;
  };

  static uint32_t NowMs();
  // The retransmission delay in packets, 0 without a packet length.
  int ArqPackets() const;
  void AppendPeak(const Peak& p);
  void DropPeaksOlderThan(uint32_t now, uint32_t ageMs);

  Peak peaks_[kMaxPeaks] = {};  // oldest first
  int num_peaks_ = 0;
  bool peak_found_ = false;
  int peak_detection_threshold_ = 0;
  int peak_period_counter_ms_ = -1;
  int packet_len_ms_ = 20;
  int arq_delay_ms_ = 0;
  bool arq_scene_ = false;
  HoldRecord hold_[2] = {};
};

}  // namespace PyxoJBM
