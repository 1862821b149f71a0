/*
 * Holds one callback and its user pointer in two atomics and forwards events while both are set.
 */
#include "enginegraph/rr_stat_notify.h"

namespace PX {

int CRRStatNotify::RegisterRRStatNotify(RRStatNotifyFunc callback, void* user) {
  if (!callback || !user) return -1;
  // The user is stored first, so a notifier that loads the new callback also sees its user.
  m_pUser.store(user, std::memory_order_release);
  m_pCallback.store(callback, std::memory_order_release);
  return 0;
}

int CRRStatNotify::UnregisterRRStatNotify() {
  m_pCallback.store(nullptr, std::memory_order_release);
  m_pUser.store(nullptr, std::memory_order_release);
  return 0;
}

int CRRStatNotify::NotifyParserEvent(uint32_t event, SysGenericType_t p1, SysGenericType_t p2) {
  const RRStatNotifyFunc callback = GetCallback();
  void* user = GetUser();
  if (!callback || !user) return -1;
  return callback(user, event, p1, p2);
}

}  // namespace PX
