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

MainThreadHelpImpl::~MainThreadHelpImpl() {
  // Calls still queued are freed, not run.
  m_carry.clear();
  for (auto& list : m_lists) list.clear();
}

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
  auto* item = new CallList::Item(call);  // copied outside the lock
  Lock();
  m_pending->insert(m_pending->end(), *item);
  Unlock();
  return true;
}

void MainThreadHelpImpl::RunAndFree(CallList::Item* item) {
  item->value();  // the result, 9 included, is not the poll's concern
  delete item;
}

bool MainThreadHelpImpl::Poll() {
  KYZ_DCHECK_OWNER_THREAD(m_mainThread.load(std::memory_order_acquire) == 0 || IsMainThread(),
                          "MainThreadHelp::Poll");
  KYZ_DCHECK_OWNER_THREAD(!m_polling.exchange(true), "MainThreadHelp::Poll (re-entered)");
  struct PollMark {
    std::atomic<bool>& polling;
    ~PollMark() { polling.store(false); }
  } mark{m_polling};
  const uint64_t start = m_clock.Now();
  auto overBudget = [&] { return m_clock.Now() - start > kPollBudgetMs; };

  while (!m_carry.empty()) {
    if (overBudget()) return false;
    CallList::Item* item = m_carry.begin().getItem();
    m_carry.Detach(*item);
    RunAndFree(item);
  }

  if (TryLock() != 0) return false;  // a pusher holds it: never wait on the main thread
  // Take the whole list in one step; calls pushed from now on wait for the next poll.
  CallList& local = *m_pending;
  m_pending = m_spare;
  Unlock();
  m_spare = &local;  // empty again once the loop below is done

  while (!local.empty()) {
    auto* item = local.begin().getItem();
    local.Detach(*item);
    if (overBudget()) {
      m_carry.insert(m_carry.end(), *item);
      continue;
    }
    RunAndFree(item);
  }
  return m_carry.empty();
}

}  // namespace av
}  // namespace nskyz
