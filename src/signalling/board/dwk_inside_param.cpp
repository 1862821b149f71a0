/*
 * Collects the transport's per-tick reports under one lock and hands them out as averages when
 * they are read. Reports arrive through the OnSet methods, which add to sums and counts or replace
 * the last value, while the matching Get methods divide, answer and start a new period. Queries
 * and settings that the board does not keep itself go straight to the transport object, which may
 * be null. GetInstance ties the two together by passing the board to the transport as its callback
 * and keeping the pointer it gets back.
 */
#include "signalling/board/dwk_inside_param.h"

#include <cinttypes>

#include "foundation/log/log_writer.h"

namespace {

// A return of 0 and a null object both count as failure. The caller then gets null, and the board
// goes on without a transport: its sums still work and its forwarded queries answer 0.
IUDTParam* RegisterWithTransport(CDWKInsideParam* board) {
  IUDTParam* transport = nullptr;
  if (GetUDTParam(&transport, board) == 0 || transport == nullptr) {
    KYZ_LOGE("GetUDTParam Failed!");
    return nullptr;
  }
  return transport;
}

}  // namespace

CDWKInsideParam* CDWKInsideParam::GetInstance() {
  // Registered after construction: the transport may report as soon as it knows the board.
  static CDWKInsideParam* board = [] {
    // Built with a null transport first, because registration needs the address of a finished
    // board. A report arriving during the next line is handled normally, since the OnSet methods
    // touch only the state under m_lock and not m_pTransport.
    static CDWKInsideParam instance(nullptr, nskyz::av::TickSource());
    instance.m_pTransport = RegisterWithTransport(&instance);
    return &instance;
  }();
  // The initialiser runs once even when several threads make the first call together; the others
  // wait until registration is done.
  return board;
}

CDWKInsideParam::CDWKInsideParam(IUDTParam* transport, nskyz::av::TickSource clock)
    : m_pTransport(transport), m_clock(clock) {}

void CDWKInsideParam::OnSetSkipInfo(uint8_t, uint32_t, uint32_t) {}

// Sum and count change under one lock, so a reader cannot divide by a count that belongs to
// another sum.
void CDWKInsideParam::OnSetUnsendDataInTick(uint32_t bytes) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_dwUnsendSum += bytes;
  ++m_dwUnsendCount;
}

void CDWKInsideParam::OnSetLostRateBeforeArq(uint32_t loss, uint32_t total, uint32_t real, uint32_t resend) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_accLoss += loss;
  m_accTotal += total;
  m_accReal += real;
  m_accResend += resend;
  ++m_accCount;
  KYZ_LOGD(
      "acc_cnt %2d, acc_loss %d acc_t %d acc_r %d acc_resend %d, cur_loss %d cur_t %d cur_r %d cur_resend %d",
      m_accCount, m_accLoss, m_accTotal, m_accReal, m_accResend, loss, total, real, resend);
}

// The window is a level and not an amount per tick, so the latest report replaces the one before
// it.
void CDWKInsideParam::OnSetUDTSendCwnd(uint32_t cwnd) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_dwSendCwnd = cwnd;
}

// m_pTransport is read without m_lock here and in the other forwarding methods: it is set before
// GetInstance returns the board and not changed afterwards.
bool CDWKInsideParam::GetSendFastFlag() { return m_pTransport != nullptr && m_pTransport->GetSendFastFlag(); }

void CDWKInsideParam::SetSyncDiff(uint64_t tinyId, int a, int b, int c) {
  if (m_pTransport != nullptr) m_pTransport->SetSyncDiff(tinyId, a, b, c);
}

void CDWKInsideParam::DisableSyncTemp(uint64_t tinyId) {
  if (m_pTransport != nullptr) m_pTransport->DisableSyncTemp(tinyId);
}

uint32_t CDWKInsideParam::GetUnsendDataInTick() {
  nskyz::av::CXPLockGuard g(m_lock);
  // Integer average of the reports since the last read: 1000 and 3000 bytes give 2000, and a
  // second read with no report in between gives 0.
  const uint32_t average = m_dwUnsendCount != 0 ? m_dwUnsendSum / m_dwUnsendCount : 0;
  m_dwUnsendSum = 0;
  m_dwUnsendCount = 0;
  return average;
}

uint32_t CDWKInsideParam::GetLostRateBeforeArq(uint32_t& total, uint32_t& real, uint32_t& resend) {
  const uint64_t now = m_clock.Now();
  nskyz::av::CXPLockGuard g(m_lock);
  const uint64_t last = m_ddwLastAverageMs;
  // The test now > last comes first because the times are unsigned: the clock is read before the
  // lock is taken, so another reader may have stored a later time by now, and now - last would
  // wrap to a huge interval.
  if (m_accCount != 0 && now > last && now - last >= kLossAverageIntervalMs) {
    // All four averages share one count because each report adds to all four sums. Losses of 10
    // and 15 over two reports give 12, the fraction being dropped.
    m_avgLoss = m_accLoss / m_accCount;
    m_avgTotal = m_accTotal / m_accCount;
    m_avgReal = m_accReal / m_accCount;
    m_avgResend = m_accResend / m_accCount;
    KYZ_LOGD("time_diff %" PRIu64
             ", cnt %2d, avg_loss %d avg_total %d avg_real %d avg_resend %d, acc_loss %d acc_total "
             "%d "
             "acc_real %d acc_resend %d",
             now - last, m_accCount, m_avgLoss, m_avgTotal, m_avgReal, m_avgResend, m_accLoss, m_accTotal,
             m_accReal, m_accResend);
    m_accCount = 0;
    m_accLoss = 0;
    m_accTotal = 0;
    m_accReal = 0;
    m_accResend = 0;
    // Moved only when averages were really taken. A read that finds no reports leaves the old
    // time, so the next report can be averaged without waiting out another interval.
    m_ddwLastAverageMs = now;
  } else {
    // The sums are kept here, so reports from a short interval count towards the next average
    // instead of being lost.
    KYZ_LOGD("time is short, cnt %2d, time_diff %" PRIu64 ", now %" PRIu64 " last %" PRIu64, m_accCount,
             now - last, now, last);
  }
  total = m_avgTotal;
  real = m_avgReal;
  resend = m_avgResend;
  KYZ_LOGD("return loss %d total %d real %d resend %d", m_avgLoss, m_avgTotal, m_avgReal, m_avgResend);
  return m_avgLoss;
}

uint32_t CDWKInsideParam::GetUDTSendCwnd() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_dwSendCwnd;
}

uint32_t CDWKInsideParam::GetAvgSkipRate() {
  nskyz::av::CXPLockGuard g(m_lock);
  if (m_dwSkipCount == 0) return 0;
  const uint32_t average = m_dwSkipSum / m_dwSkipCount;
  m_dwSkipSum = 0;
  m_dwSkipCount = 0;
  return average;
}

uint32_t CDWKInsideParam::GetTotalSendSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalSendSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetSendSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetSendSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetTotalRecvSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalRecvSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetTotalAudioSendSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalAudioSendSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetTotalAudioRecvSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalAudioRecvSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetTotalVideoSendSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalVideoSendSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetTotalVideoRecvSpeed(uint32_t& kbps, uint32_t& pps) {
  return m_pTransport != nullptr ? m_pTransport->GetTotalVideoRecvSpeed(kbps, pps) : 0;
}

uint32_t CDWKInsideParam::GetUDTSendRTT() { return m_pTransport != nullptr ? m_pTransport->GetSendRTT() : 0; }

void CDWKInsideParam::SetSkipInfoTable(tagUDTSkipInfo* table, int count, uint8_t type) {
  if (table == nullptr || count < 1 || m_pTransport == nullptr) return;
  m_pTransport->SetSkipInfoTable(table, count, type);
}

// The result keeps owning its tables and only lends the pointers for the call. For a table that is
// missing or empty no call is made for its type.
void CDWKInsideParam::SetSkipInfoTables(tagAbilityOptionRes& result) {
  if (result.pSkipTable && result.nSkipTableCount >= 1)
    SetSkipInfoTable(result.pSkipTable.get(), result.nSkipTableCount, 0);
  if (result.pMicSkipTable && result.nMicSkipTableCount >= 1)
    SetSkipInfoTable(result.pMicSkipTable.get(), result.nMicSkipTableCount, 1);
}

void CDWKInsideParam::ResetParam() {
  KYZ_LOGE("InsideParam::ResetParam");
  {
    // The inner scope gives the lock back before the transport is called below, because the
    // transport's reports take the same lock.
    nskyz::av::CXPLockGuard g(m_lock);
    m_dwUnsendSum = m_dwUnsendCount = 0;
    m_accLoss = m_dwSendCwnd = m_accTotal = m_accReal = m_accResend = 0;
    m_dwSkipSum = m_dwSkipCount = 0;
    m_accCount = m_avgLoss = m_avgTotal = m_avgReal = m_avgResend = 0;
    // With the last time at 0, the first read after a reset that finds a report takes new averages
    // as soon as the clock stands at 1000 ms or more.
    m_ddwLastAverageMs = 0;
  }
  if (m_pTransport != nullptr) m_pTransport->ResetParam();
}

void CDWKInsideParam::SetUdtLogDetail(bool on) {
  nskyz::av::CXPLockGuard g(m_lock);
  m_bUdtLogDetail = on;
}

bool CDWKInsideParam::GetUdtLogDetail() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_bUdtLogDetail;
}
