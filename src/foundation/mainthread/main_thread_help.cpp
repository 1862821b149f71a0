#include "foundation/mainthread/main_thread_help.h"

#include "foundation/sys/xp_thread_check.h"

namespace nskyz {
namespace av {

MainThreadHelp* MainThreadHelp::GetInstance() {
  // Lives until unload: never destroyed, so late pushes from other threads stay safe.
  static MainThreadHelpImpl* instance = new MainThreadHelpImpl();
  return instance;
}

MainThreadHelpImpl::MainThreadHelpImpl() = default;

// Calls still queued are freed with the arrays, not run.
MainThreadHelpImpl::~MainThreadHelpImpl() = default;

void MainThreadHelpImpl::RecordThread() {
  m_mainThread.store(xpthread_selfid64(), std::memory_order_release);
  m_mainThreadId.store(static_cast<uint32_t>(xpthread_selfid()), std::memory_order_release);
}

bool MainThreadHelpImpl::Init() {
  bool expected = false;
  if (m_initialised.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) RecordThread();
  return true;
}

bool MainThreadHelpImpl::InitTreadId() {
  RecordThread();
  m_initialised.store(true, std::memory_order_release);
  return true;
}

uint32_t MainThreadHelpImpl::GetMainThreadId() { return m_mainThreadId.load(std::memory_order_acquire); }

bool MainThreadHelpImpl::IsMainThread() {
  const uint64_t id = m_mainThread.load(std::memory_order_acquire);
  return id != 0 && id == xpthread_selfid64();
}

bool MainThreadHelpImpl::PushTask(const CScopeCall& call) {
  Lock();
  m_pending->push_back(call);
  Unlock();
  return true;
}

namespace {
// An array this much larger than a poll needed gives its memory back.
constexpr size_t kKeepCalls = 1024;
void Recycle(std::vector<CScopeCall>& calls) {
  const size_t used = calls.size();
  calls.clear();
  if (calls.capacity() > kKeepCalls && used < calls.capacity() / 8) {
    calls.shrink_to_fit();
    calls.reserve(used);
  }
}
}  // namespace

bool MainThreadHelpImpl::RunTaken(uint64_t start) {
  CallArray& taken = *m_taken;
  while (m_next < taken.size()) {
    // Checked before each call; a call that starts within the budget runs to its end.
    if (OverBudget(start)) return false;
    const CScopeCall call = std::move(taken[m_next++]);
    call();  // the result, 9 included, is not the poll's concern; its references go with it
  }
  Recycle(taken);
  m_next = 0;
  return true;
}

bool MainThreadHelpImpl::Poll() {
  KYZ_DCHECK_OWNER_THREAD(m_mainThread.load(std::memory_order_acquire) == 0 || IsMainThread(),
                          "MainThreadHelp::Poll");
#ifndef NDEBUG
  KYZ_DCHECK_OWNER_THREAD(!m_polling.exchange(true), "MainThreadHelp::Poll (re-entered)");
  struct PollMark {
    std::atomic<bool>& polling;
    ~PollMark() { polling.store(false); }
  } mark{m_polling};
#endif
  // The budget starts at the poll's start; an empty poll has no use for the clock.
  const bool carried = m_next < m_taken->size();
  uint64_t start = carried ? BudgetNow() : 0;

  // Calls an earlier poll took and had no time for run first.
  if (carried && !RunTaken(start)) return false;

  if (TryLock() != 0) return false;  // a pusher holds it: never wait on the main thread
  // Take the whole array in one step; calls pushed from now on wait for the next poll.
  std::swap(m_pending, m_taken);
  Unlock();
  if (m_taken->empty()) return true;
  if (!carried) start = BudgetNow();
  return RunTaken(start);
}

}  // namespace av
}  // namespace nskyz
