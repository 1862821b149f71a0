#include "transport/http/http_speed_calc.h"

namespace nskyz {
namespace av {

void CHttpSpeedCalc::AddTransferLen(uint64_t n) {
  if (!m_started) {
    m_started = true;
    m_startTick = Now();
    m_lastQueryTick = m_startTick;
  }
  m_totalBytes += n;
  m_bytesSinceLast += n;
}

uint64_t CHttpSpeedCalc::GetTransferSpeed(uint32_t now, uint64_t& bytesSinceLast) {
  bytesSinceLast = m_bytesSinceLast;
  m_bytesSinceLast = 0;
  if (!m_started) return 0;
  // Ticks wrap; a difference that reads negative is "not later".
  const int32_t elapsed = static_cast<int32_t>(now - m_startTick);
  if (elapsed <= 0) return 0;
  m_lastQueryTick = now;
  return m_totalBytes * 1000 / static_cast<uint32_t>(elapsed);
}

}  // namespace av
}  // namespace nskyz
