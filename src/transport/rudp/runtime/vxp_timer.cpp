/*
 * Forwards the timer requests of a derived class to the owner's callback; while no callback is
 * set, a request is only logged.
 */
#include "transport/rudp/runtime/vxp_timer.h"

#include "transport/rudp/runtime/udt_entry.h"

void VXPTimer::SetTimer(uint32_t elapseMs, uint32_t timerId) {
  if (callback_) callback_->UDTSetTimer(elapseMs, timerId);
  UDT_LOG(UDT_LOG_ERROR, "VTimer", "VXPTimer ms:%u, id:%u", elapseMs, timerId);
}

void VXPTimer::KillTimer(uint32_t timerId) {
  if (callback_) callback_->UDTKillTimer(timerId);
  UDT_LOG(UDT_LOG_ERROR, "VTimer", "VXPTimer id:%u", timerId);
}
