// dev_meter_window.h: the device nodes' level windows for the engine status: the peak of the meter
// over each 100 frames (2 s) goes to the status with the node's digital gain, and every five
// windows (10 s) the five peaks go together and become the previous five.
// Threads: one node's capture or render thread at a time; Reset runs while that thread is stopped.
#pragma once

#include <cstdint>

namespace PX {

class CDevMeterWindow {
 public:
  static constexpr int kFramesPerWindow = 100;
  static constexpr int kWindows = 5;

  // What Add did beside taking the value.
  enum EWindowStep { WINDOW_OPEN = 0, WINDOW_CLOSED = 1, WINDOWS_ROLLED = 2 };

  // Takes one frame's meter value into the current window (kept to 16 bits); reports a closed
  // window (onReportDevMeter(kind, peak) and onReportDevApplyGain(kind, gain)) and five closed
  // windows (onReportDevMeter(kind, peaks, 5)) to the engine status.
  EWindowStep Add(int kind, float meterValue, float digitalGain);
  // The current window's peak after the last Add (before a window closed by it moved on).
  int16_t LastPeak() const { return m_nLastPeak; }
  // The five peaks that rolled over last.
  const int16_t* PreviousPeaks() const { return m_aPrevPeaks; }
  bool PreviousAllNonZero() const;
  void Reset();

 private:
  int32_t m_nFrames = 0;
  int16_t m_aPeaks[kWindows] = {};
  int16_t m_aPrevPeaks[kWindows] = {};
  int32_t m_nIndex = 0;
  int16_t m_nLastPeak = 0;
};

}  // namespace PX
