// http_speed_calc.h: the transfer-speed measure of the HTTP body source and sink.
// Threads: none; one transfer uses it from one thread.
#pragma once

#include <cstdint>

#include "foundation/sys/tick_source.h"

namespace nskyz {
namespace av {

class CHttpSpeedCalc {
 public:
  CHttpSpeedCalc() = default;

  // Tests hand in their own clock; the default is the system tick count.
  void SetTickSource(const TickSource& clock) { m_clock = clock; }
  uint32_t Now() const { return static_cast<uint32_t>(m_clock.Now()); }

  // Counts n bytes; the first call starts the clock.
  void AddTransferLen(uint64_t n);
  // The average bytes per second since the first byte (0 while `now` is not later than it); hands
  // out and clears the bytes counted since the last query.
  uint64_t GetTransferSpeed(uint32_t now, uint64_t& bytesSinceLast);

  bool Started() const { return m_started; }
  uint32_t StartTick() const { return m_startTick; }

 private:
  TickSource m_clock;
  bool m_started = false;
  uint32_t m_startTick = 0;
  uint64_t m_totalBytes = 0;
  uint64_t m_bytesSinceLast = 0;
  uint32_t m_lastQueryTick = 0;
};

}  // namespace av
}  // namespace nskyz
