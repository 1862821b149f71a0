/*
 * Carries wake-ups through an eventfd counter: a signal adds to it, which makes the descriptor
 * readable and ends the poll in Wait.
 */
#include "foundation/sys/xp_wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/sys/xp_syslog.h"
#include "foundation/sys/xp_time.h"

namespace nskyz {
namespace av {

CXPWakeup::CXPWakeup() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (m_fd < 0) XP_SYSLOG(esyslog_error, "wakeup", "eventfd failed (errno %d)", errno);
}

CXPWakeup::~CXPWakeup() {
  if (m_fd >= 0) close(m_fd);
}

void CXPWakeup::Disarm(bool signalled) {
  m_armed.store(false, std::memory_order_seq_cst);
  if (m_fd < 0 || !signalled) return;
  uint64_t count;
  // One read resets the counter to zero, so several signals are consumed together; on an empty
  // counter the non-blocking read fails and the loop ends.
  while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void CXPWakeup::SignalSlow() {
  if (m_fd < 0) return;
  const uint64_t one = 1;
  while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool CXPWakeup::Wait(int timeoutMs) {
  if (timeoutMs <= 0) return false;
  if (m_fd < 0) {
    // Sleeping for the time-out keeps a caller's loop from spinning when there is no descriptor.
    kyz_xp_msleep(timeoutMs);
    return false;
  }
  pollfd p{m_fd, POLLIN, 0};
  int rc;
  while ((rc = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

}  // namespace av
}  // namespace nskyz
