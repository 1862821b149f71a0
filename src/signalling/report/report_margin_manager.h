// report_margin_manager.h: ReportMarginManager, four millisecond marks around the local handling of
// two replies: an application-server answer (01) and the enter-room reply (0x109): when each
// arrived and when its completion ran on the main thread.
// Threads: every member may be called from any thread; the marks are atomic.
#pragma once

#include <atomic>
#include <cstdint>

class ReportMarginManager {
 public:
  // The process-wide object, all marks 0 at first use.
  static ReportMarginManager* GetInstance();

  // Each stores the monotonic millisecond tick, cut to 32 bits.
  void Mark01Begin();
  void Mark01End();
  void Mark109Begin();
  void Mark109End();
  // (01 handled + 0x109 handled) - (01 arrived + 0x109 arrived), in 32-bit wrap-around arithmetic.
  uint32_t GetTotalGap() const;
  void Clear();

 private:
  ReportMarginManager() = default;

  std::atomic<uint32_t> m_01Begin{0};
  std::atomic<uint32_t> m_01End{0};
  std::atomic<uint32_t> m_109Begin{0};
  std::atomic<uint32_t> m_109End{0};
};
