// dwk_room_logic_callbacks.h: the completion adapters the room logic gives its heartbeat job
// (CHelloCallback) and its game-report job (CDWKGameReportCallback). Each holds the room logic
// weakly, so a job never keeps it alive, and drops a completion once the room logic is gone.
// Threads: the heartbeat completes on the processor's network task, the game report on the host's
// main thread; the room logic is held by a strong reference for the call.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/commands/cs0x12b_0x12c.h"
#include "signalling/hello/i_hello_job.h"

template <class Host>
class CHelloCallback : public IHelloCallback {
 public:
  explicit CHelloCallback(Host* host) : m_host(host) {}

  void OnCallback(EDWKCALLBACK_RESULT result, tagHelloSend* send, tagHelloReply* reply) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->Hello_OnCallback(result, send, reply);
  }

 protected:
  ~CHelloCallback() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

template <class Host>
class CDWKGameReportCallback : public IDWKGameReportCallback {
 public:
  explicit CDWKGameReportCallback(Host* host) : m_host(host) {}

  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, int32_t x, int32_t y, int32_t z,
                  uint32_t range) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      host->GameReportCallback_OnCallback(result, reply, x, y, z, range);
  }

 protected:
  ~CDWKGameReportCallback() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
