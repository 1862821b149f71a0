/*
 * Holds the id of one owner thread in an atomic, where 0 means unbound, and compares it with the
 * caller's id; a broken rule is reported and ends the process.
 */
#include "foundation/sys/xp_thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_thread.h"

namespace nskyz {
namespace av {

void XPThreadRuleBroken(const char* what, const char* file, int line) {
  // Also to stderr: without the log writer's hook the channel formats nothing.
  std::fprintf(stderr, "%s called off its owner thread (%s:%d)\n", what, file, line);
  xpsyslog(esyslog_important, "threadcheck", line, "%s called off its owner thread (%s:%d)", what, file,
           line);
  std::abort();
}

void CXPOwnerThread::Bind() { m_thread.store(xpthread_selfid64(), std::memory_order_release); }

bool CXPOwnerThread::OnOwner() const {
  const uint64_t owner = m_thread.load(std::memory_order_acquire);
  return owner == 0 || owner == xpthread_selfid64();
}

bool CXPOwnerThread::BindOrCheck() {
  const uint64_t self = xpthread_selfid64();
  uint64_t owner = 0;
  // A failed exchange loads the stored id into owner, so a repeat call from the bound thread still
  // passes and another thread's call returns false.
  return m_thread.compare_exchange_strong(owner, self, std::memory_order_acq_rel) || owner == self;
}

}  // namespace av
}  // namespace nskyz
