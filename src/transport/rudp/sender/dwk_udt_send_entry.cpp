// The sender's C entry points.
#include "transport/rudp/runtime/udt_entry.h"
#include "transport/rudp/sender/dwk_udt_send.h"

extern "C" {

int32_t CreateUDTSend(IUDTSend** out, IUDTSendEventCallBack* cb) {
  // Without a place to return the pointer nothing is created.
  if (!out) return 0;
  *out = nullptr;
  auto* sender = new CDWKUdtSend(cb);
  UDT_LOG(UDT_LOG_INFO, "DWKUDT", "CreateUDTSend, pUdtSend 0x%x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(sender)));
  *out = sender;
  return 1;
}

int32_t DestroyUDTSend(IUDTSend* sender) {
  if (!sender) return 0;
  // The cast picks the concrete destructor, as IUDTSend's own is protected and not virtual; the
  // sender must come from CreateUDTSend.
  delete static_cast<CDWKUdtSend*>(sender);
  return 1;
}

}  // extern "C"
