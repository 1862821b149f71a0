// xp_reverse_tcp_cnn_socket.h: a connector that does not connect itself but asks an outside creator
// for a connected descriptor, and reports the creator's answer as its one OnConnected. Each request
// carries a fresh unpredictable cookie; an answer with another cookie, a second answer, or an answer
// for a socket destroyed meanwhile is dropped and its descriptor closed.
// Threads: created, called and destroyed on its IO task's thread, where OnConnected arrives (never
// before Connect has returned). OnCreatReverseTcpSocket is the one method other threads may call: off
// the task's thread the answer is queued to the task through the socket's scope holder.
#pragma once

#include <cstdint>

#include "foundation/obj/ref_count.h"
#include "foundation/stl/scope_holder.h"
#include "foundation/task/xp_task_base.h"
#include "transport/connector/xpi_reverse_tcp_socket_creater.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

struct tag_CAsynCallArg;

class CXPReverseTCPCnnSocket : public CXPITCPCnnSocket, public CXPIReverseTcpSocketCreaterSink {
 public:
  using Holder = CScopeHolder<CXPReverseTCPCnnSocket, false, CRefCountSafe>;

  // task: the task whose thread gets the answer (a reference is held); null means the calling one.
  CXPReverseTCPCnnSocket(CXPIReverseTcpSocketCreater* creator, CXPTaskBase* task);
  ~CXPReverseTCPCnnSocket() override;

  void SetSink(CXPITCPCnnSocketSink* sink) override { m_sink = sink; }
  void SetReverseTcpMgr(CXPIReverseTcpSocketCreater* creator) { m_creator = creator; }
  // Asks the creator for a connection to the numeric IPv4 host; 1 when asked. Without a creator, or
  // without a cookie source, 0: nothing would ever answer.
  int Connect(const char* host, unsigned short port, unsigned int timeoutMs) override;
  // The received descriptor (the caller owns it), or -1.
  long long Detach() override;

  // Any thread.
  void OnCreatReverseTcpSocket(unsigned char result, long long fd, unsigned int ip, unsigned short port,
                               unsigned int cookie) override;

 private:
  // The queued answer, on the task's thread while the holder still points here.
  uint32_t RunQueuedAnswer(tag_CAsynCallArg* arg);
  void QueueAnswer(unsigned char result, long long fd, unsigned int ip, unsigned short port,
                   unsigned int cookie);
  void HandleAnswer(unsigned char result, long long fd, unsigned int cookie);

  Holder* const m_holder;                  // counted; cleared by the destructor so queued answers are dropped
  CXPIReverseTcpSocketCreater* m_creator;  // not owned
  CXPITCPCnnSocketSink* m_sink = nullptr;  // not owned
  uint32_t m_cookie = 0;
  long long m_fd = -1;
  CXPTaskBase* const m_task;  // one reference for the object's life
  // Task thread only.
  bool m_requested = false;  // a cookie has been handed to the creator
  bool m_pending = false;    // the current request has not been answered yet
  bool m_inConnect = false;  // answers arriving inside Connect wait for the next turn
};

// A new reverse connector owned by the caller.
CXPITCPCnnSocket* XPCreateReverseCnnTCPSocket(CXPIReverseTcpSocketCreater* creator, CXPTaskBase* task);

// A fresh cookie from the system's unpredictable source, different from `previous`; false when the
// source fails.
bool XPNewReverseCookie(uint32_t previous, uint32_t& cookie);

}  // namespace av
}  // namespace nskyz
