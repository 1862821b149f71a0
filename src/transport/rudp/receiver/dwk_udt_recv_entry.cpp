// The receiver's C entry points.
#include "transport/rudp/receiver/dwk_udt_recv.h"
#include "transport/rudp/runtime/udt_entry.h"

extern "C" {

// Creates and destroys the receiver behind the IUDTRecv interface; both calls return 1, or 0 for a
// null argument.
int32_t CreateUDTRecv(IUDTRecv** out, IUDTRecvEventCallBack* cb) {
  if (!out) return 0;
  *out = nullptr;
  auto* recv = new CDWKUdtRecv(cb);
  UDT_LOG(UDT_LOG_INFO, "DWKUDT", "CreateUDTRecv, pUdtRecv 0x%x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(recv)));
  *out = recv;
  return 1;
}

int32_t DestroyUDTRecv(IUDTRecv* recv) {
  if (!recv) return 0;
  // The cast is unchecked, so recv must come from CreateUDTRecv.
  delete static_cast<CDWKUdtRecv*>(recv);
  return 1;
}

}  // extern "C"
