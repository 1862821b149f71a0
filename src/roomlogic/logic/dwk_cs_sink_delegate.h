// dwk_cs_sink_delegate.h: DWKCsSinkDelegate<Host>, the sink a room logic gives each network
// processor it creates. It holds the room logic weakly (a processor never keeps its room logic
// alive; a call after the room logic has gone is dropped) and says which processor it belongs to,
// so that the room logic can tell its current processor from one it has let go.
// Threads: every call comes on the processor's network task; the room logic is held by a strong
// reference for the call.
#pragma once

#include <cstdint>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/network/i_dwk_cs_sink.h"

template <class Host>
class DWKCsSinkDelegate : public IDWKCsSink {
 public:
  // `processorId` names the processor this sink is given to.
  DWKCsSinkDelegate(Host* host, uint32_t processorId) : m_host(host), m_processorId(processorId) {}

  void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      host->CsSink_OnCsStateChanged(m_processorId, oldState, newState);
  }
  void OnRecvScPush(tagScPushPacketRecv* push) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->CsSink_OnRecvScPush(m_processorId, push);
  }
  void OnRecvScPBPush(tagPBCmdPacket* push) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->CsSink_OnRecvScPBPush(m_processorId, push);
  }
  void OnRecvStream(tagStreamPacket* packet, int* audioDelay) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->CsSink_OnRecvStream(m_processorId, packet, audioDelay);
  }
  void OnRoomEvent(int event, int value, void* data) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->CsSink_OnRoomEvent(event, value, data);
  }

 protected:
  ~DWKCsSinkDelegate() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
  const uint32_t m_processorId;
};
