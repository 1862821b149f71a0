// report_margin_manager.h: four millisecond marks around the handling of two server replies: the
// application server's command reply and the room server's reply to the enter-room command. The
// enter-room path leaves their total handling delay out of its end time once it exceeds a second.
// Threads: each mark is written by one thread (the reply's arrival or its owner's thread) and read
// without a common lock; every mark is one atomic value.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/sys/tick_source.h"

class ReportMarginManager {
 public:
  // The process-wide marks, all 0 at first.
  static ReportMarginManager* GetInstance();

  void Mark01Begin();
  void Mark01End();
  void Mark109Begin();
  void Mark109End();
  // (01 handled + 0x109 handled) - (01 arrived + 0x109 arrived), in 32-bit wrap-around arithmetic.
  uint32_t GetTotalGap() const;
  void Clear();

  // The monotonic clock of the marks; empty for the system's. Set before marks are taken.
  void SetTickSource(nskyz::av::TickSource clock) { m_clock = clock; }

 private:
  ReportMarginManager() = default;
  uint32_t Now() const { return static_cast<uint32_t>(m_clock.Now()); }

  nskyz::av::TickSource m_clock;
  std::atomic<uint32_t> m_01Begin{0};
  std::atomic<uint32_t> m_01End{0};
  std::atomic<uint32_t> m_109Begin{0};
  std::atomic<uint32_t> m_109End{0};
};
