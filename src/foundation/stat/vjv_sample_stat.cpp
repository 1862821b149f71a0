/*
 * Samples add up in two atomics until CloseWindow moves them into the last-window fields and the
 * running totals, which the locked readers use. In automatic mode AddSample and the readers that
 * call CheckWindow trigger the close. In manual mode the published figures stand still until
 * UpdateStat or ResetEx is called. The running totals leave out the open window's samples until it
 * closes.
 */
#include "foundation/stat/vjv_sample_stat.h"

#include "foundation/sys/xp_time.h"

uint32_t VJV_GetTickCount() { return static_cast<uint32_t>(xp_gettickcount()); }

// m_tick is declared before m_dwStartTick, so the source is already set when the first start tick
// is read through it. A null source falls back to VJV_GetTickCount.
CVjvSampleStat::CVjvSampleStat(bool autoWindow, VJV_TickSource tick)
    : m_tick(tick ? tick : VJV_GetTickCount), m_bAutoWindow(autoWindow), m_dwStartTick(m_tick()) {
  xplock_init(&m_lock);
}

CVjvSampleStat::~CVjvSampleStat() { xplock_destroy(&m_lock); }

void CVjvSampleStat::AddSample(uint32_t value) {
  AddSampleEx(value);
  CheckWindow();
}

void CVjvSampleStat::AddSampleEx(uint32_t value) {
  m_dwCurSum.fetch_add(value, std::memory_order_relaxed);
  m_dwCurCount.fetch_add(1, std::memory_order_relaxed);
}

void CVjvSampleStat::CheckWindow() {
  if (!m_bAutoWindow) return;
  uint32_t now = m_tick();
  // Unsigned subtraction survives the tick's wrap: start 0xFFFFFF00 and now 0x000006D0 give 2000,
  // so the window is due.
  if (now - m_dwStartTick.load(std::memory_order_relaxed) >= kAutoWindowMs) CloseWindow(kAutoWindowMs);
}

void CVjvSampleStat::UpdateStat() {
  if (m_bAutoWindow) return;
  uint32_t now = m_tick();
  if (now - m_dwStartTick.load(std::memory_order_relaxed) >= kManualWindowMs) CloseWindow(kManualWindowMs);
}

// No difference is below a minimum of 0, so this closes even an empty or zero-length window.
void CVjvSampleStat::ResetEx() { CloseWindow(0); }

void CVjvSampleStat::CloseWindow(uint32_t minDurationMs) {
  xplock_lock(&m_lock);
  // The adding thread and a reader may both have found the window due: the tick is taken and the
  // check repeated under the lock, so the second of them neither closes the fresh window again nor
  // closes it with a tick older than its start.
  const uint32_t now = m_tick();
  if (now - m_dwStartTick.load(std::memory_order_relaxed) < minDurationMs) {
    xplock_unlock(&m_lock);
    return;
  }
  // Each exchange reads and zeroes in one step, so an addition made meanwhile to that counter goes
  // to this window or the next and is not lost.
  uint32_t count = m_dwCurCount.exchange(0, std::memory_order_relaxed);
  uint32_t sum = m_dwCurSum.exchange(0, std::memory_order_relaxed);
  m_dwLastCount = count;
  // Must be taken before the start tick moves on. It is the real length, longer than the minimum
  // when no call came in time, and the rates divide by it.
  m_dwLastDuration = now - m_dwStartTick.load(std::memory_order_relaxed);
  m_dwLastSum = sum;
  m_dwStartTick.store(now, std::memory_order_relaxed);
  m_dwAccCount += count;
  m_dwAccSum += sum;
  xplock_unlock(&m_lock);
}

uint32_t CVjvSampleStat::GetSampleCount() {
  CheckWindow();
  xplock_lock(&m_lock);
  uint32_t count = m_dwLastCount;
  xplock_unlock(&m_lock);
  return count;
}

uint32_t CVjvSampleStat::GetSampleValue() {
  CheckWindow();
  xplock_lock(&m_lock);
  uint32_t sum = m_dwLastSum;
  xplock_unlock(&m_lock);
  return sum;
}

uint32_t CVjvSampleStat::GetValueAvg(uint32_t scale) {
  // Runs before the lock is taken, because CloseWindow takes the same lock itself.
  CheckWindow();
  xplock_lock(&m_lock);
  uint32_t avg = m_dwLastCount ? m_dwLastSum * scale / m_dwLastCount : 0;
  xplock_unlock(&m_lock);
  return avg;
}

uint32_t CVjvSampleStat::GetSampleRate(uint32_t scale) {
  CheckWindow();
  return GetSampleRateEx(scale);
}

uint32_t CVjvSampleStat::GetValueRate(uint32_t scale) {
  CheckWindow();
  xplock_lock(&m_lock);
  // Scale 8, sum 3,000,000 and duration 2000 make a product of 24,000,000,000, beyond 32 bits, and
  // a rate of 12,000,000. A zero duration gives 0.
  uint64_t rate =
      m_dwLastDuration ? static_cast<uint64_t>(scale) * m_dwLastSum * 1000u / m_dwLastDuration : 0;
  xplock_unlock(&m_lock);
  return static_cast<uint32_t>(rate);
}

uint32_t CVjvSampleStat::GetSampleRateEx(uint32_t scale) {
  xplock_lock(&m_lock);
  uint32_t rate = m_dwLastDuration ? scale * m_dwLastCount * 1000u / m_dwLastDuration : 0;
  xplock_unlock(&m_lock);
  return rate;
}

uint32_t CVjvSampleStat::GetValueRateEx(uint32_t scale) {
  xplock_lock(&m_lock);
  uint32_t rate = m_dwLastDuration ? scale * m_dwLastSum * 1000u / m_dwLastDuration : 0;
  xplock_unlock(&m_lock);
  return rate;
}

uint32_t CVjvSampleStat::GetValueAvgEx(uint32_t scale) {
  uint32_t count = m_dwCurCount.load(std::memory_order_relaxed);
  uint32_t sum = m_dwCurSum.load(std::memory_order_relaxed);
  // Adding half the count rounds to nearest at scale 1: sum 11 over 4 samples gives 13 / 4 = 3
  // rather than 2.
  return count ? (sum + count / 2) * scale / count : 0;
}

uint32_t CVjvSampleStat::GetSampleAcc() {
  xplock_lock(&m_lock);
  uint32_t acc = m_dwAccCount;
  xplock_unlock(&m_lock);
  return acc;
}

uint32_t CVjvSampleStat::GetValueAcc() {
  xplock_lock(&m_lock);
  uint32_t acc = m_dwAccSum;
  xplock_unlock(&m_lock);
  return acc;
}

// Samples still in the open window are untouched and join the new totals when it closes.
void CVjvSampleStat::ResetAcc() {
  xplock_lock(&m_lock);
  m_dwAccCount = 0;
  m_dwAccSum = 0;
  xplock_unlock(&m_lock);
}
