// vjv_sample_stat.h: a windowed sum and count of samples, turned into per-second rates and averages.
// The current window collects samples; closing it (automatically after 2,000 ms, or in manual mode
// through UpdateStat after 1,000 ms, or ResetEx) publishes its figures to readers.
// Threads: one thread adds samples (AddSample/AddSampleEx take no lock); any thread may read. The
// object's lock guards the closing of a window, the closed window's figures and the totals.
// Time: a 32-bit millisecond tick (VJV_GetTickCount unless another source is handed in); durations
// are wrap-around differences. All figures are unsigned 32-bit and wrap, except GetValueRate.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/sys/xp_lock.h"

// The millisecond tick count of the portability layer cut to 32 bits.
uint32_t VJV_GetTickCount();
typedef uint32_t (*VJV_TickSource)();

class CVjvSampleStat {
 public:
  static constexpr uint32_t kAutoWindowMs = 2000;
  static constexpr uint32_t kManualWindowMs = 1000;

  explicit CVjvSampleStat(bool autoWindow, VJV_TickSource tick = VJV_GetTickCount);
  ~CVjvSampleStat();
  CVjvSampleStat(const CVjvSampleStat&) = delete;
  CVjvSampleStat& operator=(const CVjvSampleStat&) = delete;

  void AddSample(uint32_t value);    // then the automatic window check
  void AddSampleEx(uint32_t value);  // no window check
  void UpdateStat();                 // manual mode: close after at least 1,000 ms
  void ResetEx();                    // close now, either mode

  // Closed-window figures, after the automatic window check. S is the caller's multiplier.
  uint32_t GetSampleCount();
  uint32_t GetSampleValue();
  uint32_t GetValueAvg(uint32_t scale);    // last sum * S / last count
  uint32_t GetSampleRate(uint32_t scale);  // S * last count * 1000 / last duration
  uint32_t GetValueRate(uint32_t scale);   // S * last sum * 1000 / last duration, product in 64 bits
  // The same two rates without the window check, in 32 bits.
  uint32_t GetSampleRateEx(uint32_t scale);
  uint32_t GetValueRateEx(uint32_t scale);
  // Rounded average of the still open window: (sum + count / 2) * S / count.
  uint32_t GetValueAvgEx(uint32_t scale);

  uint32_t GetSampleAcc();
  uint32_t GetValueAcc();
  void ResetAcc();

 private:
  void CheckWindow();
  // Takes the lock; closes unless the window has lasted less than minDurationMs by then.
  void CloseWindow(uint32_t minDurationMs);

  const VJV_TickSource m_tick;
  const bool m_bAutoWindow;
  // Written by the adding thread, taken over by the window closing.
  std::atomic<uint32_t> m_dwCurSum{0};
  std::atomic<uint32_t> m_dwCurCount{0};
  std::atomic<uint32_t> m_dwStartTick;
  xplock m_lock;  // guards the fields below and the closing of a window
  uint32_t m_dwLastSum = 0;
  uint32_t m_dwLastCount = 0;
  uint32_t m_dwLastDuration = 0;
  uint32_t m_dwAccCount = 0;
  uint32_t m_dwAccSum = 0;
};
