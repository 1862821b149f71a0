#include "nodes/device/dev_meter_window.h"

#include <algorithm>

#include "engine/stat/pyxo_engine_stat.h"

namespace PX {

CDevMeterWindow::EWindowStep CDevMeterWindow::Add(int kind, float meterValue, float digitalGain) {
  const float clamped = std::min(std::max(meterValue, 0.0f), 32767.0f);
  int16_t& peak = m_aPeaks[m_nIndex];
  peak = std::max(peak, static_cast<int16_t>(clamped));
  m_nLastPeak = peak;
  if (++m_nFrames < kFramesPerWindow) return WINDOW_OPEN;
  m_nFrames = 0;
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportDevMeter(kind, peak);
  stat->onReportDevApplyGain(kind, digitalGain);
  if (++m_nIndex < kWindows) return WINDOW_CLOSED;
  stat->onReportDevMeter(kind, m_aPeaks, kWindows);
  std::copy(m_aPeaks, m_aPeaks + kWindows, m_aPrevPeaks);
  std::fill(m_aPeaks, m_aPeaks + kWindows, static_cast<int16_t>(0));
  m_nIndex = 0;
  return WINDOWS_ROLLED;
}

bool CDevMeterWindow::PreviousAllNonZero() const {
  return std::all_of(m_aPrevPeaks, m_aPrevPeaks + kWindows, [](int16_t p) { return p != 0; });
}

void CDevMeterWindow::Reset() {
  m_nFrames = 0;
  std::fill(m_aPeaks, m_aPeaks + kWindows, static_cast<int16_t>(0));
  std::fill(m_aPrevPeaks, m_aPrevPeaks + kWindows, static_cast<int16_t>(0));
  m_nIndex = 0;
  m_nLastPeak = 0;
}

}  // namespace PX
