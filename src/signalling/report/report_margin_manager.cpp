/*
 * Stores four tick marks in independent relaxed atomics and derives from them the total local
 * handling time of the two replies.
 */
#include "signalling/report/report_margin_manager.h"

#include "foundation/sys/xp_time.h"

namespace {
uint32_t Now32() { return static_cast<uint32_t>(xp_gettickcount()); }
}  // namespace

ReportMarginManager* ReportMarginManager::GetInstance() {
  static ReportMarginManager* instance = new ReportMarginManager();  // lives until unload
  return instance;
}

void ReportMarginManager::Mark01Begin() { m_01Begin.store(Now32(), std::memory_order_relaxed); }
void ReportMarginManager::Mark01End() { m_01End.store(Now32(), std::memory_order_relaxed); }
void ReportMarginManager::Mark109Begin() { m_109Begin.store(Now32(), std::memory_order_relaxed); }
void ReportMarginManager::Mark109End() { m_109End.store(Now32(), std::memory_order_relaxed); }

// With 01 from 100 to 130 and 0x109 from 200 to 250, this gives 380 - 300 = 80. The sums may wrap
// past 32 bits, as the subtraction wraps back. The four loads are not one snapshot.
uint32_t ReportMarginManager::GetTotalGap() const {
  const uint32_t handled = m_01End.load(std::memory_order_relaxed) + m_109End.load(std::memory_order_relaxed);
  const uint32_t arrived =
      m_01Begin.load(std::memory_order_relaxed) + m_109Begin.load(std::memory_order_relaxed);
  return handled - arrived;
}

void ReportMarginManager::Clear() {
  m_01Begin.store(0, std::memory_order_relaxed);
  m_01End.store(0, std::memory_order_relaxed);
  m_109Begin.store(0, std::memory_order_relaxed);
  m_109End.store(0, std::memory_order_relaxed);
}
