// xp_tcp_listen_socket.h: a TCP socket listening on a local address and port, accepting on the event
// loop of the IO task that created it.
// Threads: created, called and destroyed on that task's thread; OnListen, OnAccept and OnClose arrive
// there, and the sink may delete the socket inside them.
#pragma once

#include "transport/listen/xpi_tcp_listen_socket.h"
#include "transport/sockets/xp_fe_socket.h"

namespace nskyz {
namespace av {

class CXPTCPListenSocket : public CXPITCPListenSocket, public CXPFESocketSink {
 public:
  CXPTCPListenSocket();
  ~CXPTCPListenSocket() override;

  void SetSink(CXPITCPListenSocketSink* sink) override { m_sink = sink; }
  // 1 once listening (OnListen has been sent); 0 with nothing held and no callback.
  int Listen(unsigned int ip, unsigned short port, unsigned int timeoutMs, int backlog) override;
  // An unspecified bound address is given as the host's local address.
  int GetSocketName(unsigned int& ip, unsigned short& port) override;
  // Takes a descriptor that is already listening; no OnListen.
  int Attach(long long fd, unsigned int timeoutMs) override;
  long long Accept() override;
  int Close() override;

  // Pause of the accept wait while the process has no descriptor left.
  static constexpr unsigned int kAcceptBackoffMs = 100;

  // CXPFESocketSink
  void OnRecv() override;
  void OnSend() override {}
  void OnClose() override;
  void OnTimeout() override;

 private:
  // Waits for the next connection: lasting without a deadline, otherwise one-shot.
  int RegisterAccept();
  int Take(long long fd, unsigned int timeoutMs);
  // Out of descriptors, the pending connection stays pending and the level-triggered wait would
  // fire at once, for ever: stop waiting for a while instead.
  void PauseAccepts(int error);

  unsigned int m_timeoutMs = 0;
  long long m_fd = -1;  // copy of the listening descriptor
  CXPFESocket m_fesocket;
  CXPITCPListenSocketSink* m_sink = nullptr;  // not owned
  bool m_paused = false;                      // the accept wait is paused until its pause times out
  bool m_outOfDescriptors = false;            // since the last accept that got one; logged once
};

}  // namespace av
}  // namespace nskyz
