// rr_stat_notify.h: the listener through which the nodes' statistics events (receiver reports,
// jitter and retransmission records, users purged) reach the engine graph's dispatcher. The graph
// registers its dispatcher and itself as user; the demultiplexer installs the listener with the
// graph context, the jitter nodes hold it, and the FEC decoder nodes call the same dispatcher
// directly.
// Threads: the listener holds no lock of its own. The graph registers before its nodes start and
// clears after they stopped; events arrive on the nodes' threads in between.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/parser_event_notify.h"
#include "packet/fec/fec_dec_sink.h"

namespace PX {

// The dispatcher is an RRStatNotifyFunc (fec_dec_sink.h): user, event and the two values.
class CRRStatNotify : public CParserEventNotify {
 public:
  // -1 when either is null; otherwise stores both, 0.
  int RegisterRRStatNotify(RRStatNotifyFunc callback, void* user);
  int UnregisterRRStatNotify();
  // -1 without a callback or user; otherwise the callback's answer.
  int NotifyParserEvent(uint32_t event, SysGenericType_t p1, SysGenericType_t p2) override;

  RRStatNotifyFunc GetCallback() const { return m_pCallback.load(std::memory_order_acquire); }
  void* GetUser() const { return m_pUser.load(std::memory_order_acquire); }

 private:
  std::atomic<RRStatNotifyFunc> m_pCallback{nullptr};
  std::atomic<void*> m_pUser{nullptr};
};

}  // namespace PX
