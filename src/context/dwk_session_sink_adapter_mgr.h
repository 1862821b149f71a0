// dwk_session_sink_adapter_mgr.h: the one sink the room session reports to, fanned out to two slots:
// the context's own adapter (first, from the context's construction on) and the room object's
// adapter (second, while a room object lives). Each event reaches the first slot's sink, then the
// second's.
// Threads: AddSink and RemoveSink on any thread; events on the session's threads. m_lock guards the
// slots; a delivery takes a strong reference to each slot's sink under it and calls outside it, so a
// sink removed meanwhile lives until its call returns. The second slot is read after the first sink
// returned, so a change the first sink makes to it counts for the same event.
#pragma once

#include <string>

#include "context/dwk_session_sink_ops.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "roomlogic/sdk/dwk_sdk.h"

namespace nskyz {
namespace av {

class CDWKSessionSinkAdapterMgr : public IDWKSessionSink {
 public:
  CDWKSessionSinkAdapterMgr() = default;

  // Into the first empty slot; nothing for null, a sink already held, or two other sinks held.
  void AddSink(IDWKSessionSink* sink);
  // Empties the slot holding it; nothing otherwise.
  void RemoveSink(IDWKSessionSink* sink);

  // Calls fn(sink) for the first slot's sink, then for the second's, each held for its call.
  template <class Fn>
  void Deliver(Fn&& fn) {
    if (AVScopePtr<IDWKSessionSink> first = Slot(0)) fn(first.get());
    if (AVScopePtr<IDWKSessionSink> second = Slot(1)) fn(second.get());
  }

  // A slot's sink with a reference (0 first, 1 second).
  AVScopePtr<IDWKSessionSink> Slot(int index);

#ifdef KYZ_SESSION_SINK_OPS
  // Every session event goes to both slots, each sink getting its own copy of by-value arguments.
#define KYZ_FAN_OUT(name, params, args)                 \
  void name params override {                           \
    Deliver([&](IDWKSessionSink* s) { s->name args; }); \
  }
  KYZ_SESSION_SINK_OTHER_OPS(KYZ_FAN_OUT)
#undef KYZ_FAN_OUT
  void AudioLogic_OnDeviceStart(std::string name, int code) override {
    Deliver([&](IDWKSessionSink* s) { s->AudioLogic_OnDeviceStart(name, code); });
  }
  void AudioLogic_OnDeviceStop(std::string name, int code) override {
    Deliver([&](IDWKSessionSink* s) { s->AudioLogic_OnDeviceStop(name, code); });
  }
#endif

 protected:
  ~CDWKSessionSinkAdapterMgr() override;

 private:
  nskyz::av::CXPLock m_lock;  // guards both slots
  AVScopePtr<IDWKSessionSink> m_first KYZ_GUARDED_BY(m_lock);
  AVScopePtr<IDWKSessionSink> m_second KYZ_GUARDED_BY(m_lock);
};

}  // namespace av
}  // namespace nskyz
