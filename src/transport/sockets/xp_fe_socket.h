// xp_fe_socket.h: the binding of one descriptor to the event table of the IO task that created it.
// Threads: created, called and destroyed on that task's thread only; its events arrive there from the
// task's select loop. Only CFEventProxy's count is touched by both the table and the socket, and it
// is atomic. An object made on a thread without an IO task has no table and registers nothing.
#pragma once

#include <cstdint>

#include "foundation/fe/xpfe.h"
#include "foundation/obj/ref_count.h"
#include "foundation/task/xp_task_base.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPFESocketSink {
 public:
  virtual ~CXPFESocketSink() = default;
  virtual void OnRecv() = 0;
  virtual void OnSend() = 0;
  virtual void OnClose() = 0;
  virtual void OnTimeout() {}
};

class CXPFESocket;

// The counted trampoline the table calls; its host is cleared when the socket dies, so an event that
// is still being dispatched reaches nothing.
class CFEventProxy : public CRefCountSafe {
 public:
  explicit CFEventProxy(CXPFESocket* host) : m_host(host) {}
  void SetHost(CXPFESocket* host) { m_host = host; }
  CXPFESocket* GetHost() const { return m_host; }

  static void OnEvent(xpfe* table, long long fd, uint32_t events, void* user);
  static void OnRelease(xpfe* table, long long fd, void* user);

 protected:
  ~CFEventProxy() override = default;

 private:
  CXPFESocket* m_host;  // task thread only
};

class CXPFESocket {
 public:
  CXPFESocket();
  virtual ~CXPFESocket();
  CXPFESocket(const CXPFESocket&) = delete;
  CXPFESocket& operator=(const CXPFESocket&) = delete;

  void SetSink(CXPFESocketSink* sink) { m_sink = sink; }
  void SetCheckClose(unsigned char on) { m_checkClose = on; }
  // Closes the held descriptor and takes fd; returns what Close returned.
  int Attach(long long fd);
  // Removes every registration and hands the descriptor to the caller; -1 when none.
  long long Detach();
  // Removes every registration and closes the descriptor; 1 when closed.
  int Close();
  int SelectEvent(FESOCKET_EVNET event, unsigned char remove);
  // One-shot registration with a deadline (0: none).
  int SelectEventOnce(FESOCKET_EVNET event, unsigned int timeoutMs);
  // One-shot registration that times out at a tick of the table's clock; 0 once that has passed,
  // so an exchange of several waits keeps one deadline.
  int SelectEventOnceUntil(FESOCKET_EVNET event, uint64_t deadlineTick);
  // The table's clock in ms (the tick count unless a test set another).
  uint64_t NowMs() const;

  long long GetFd() const { return m_fd; }
  xpfe* GetTable() const { return m_fe; }
  CXPFESocketSink* GetSink() const { return m_sink; }
  // The readable event: peer-close detection, then the sink's OnRecv.
  void HandleRead();
  // Bytes ready to read. During a readable event's OnRecv, the count the event found less what has
  // been read since, so the system is asked once per event; otherwise asked of the system.
  uint32_t UnreadBytes();
  // Bytes read (a receive's result) during the event.
  void NoteRead(int got);
  // Ends the event's count; the dispatch calls it once OnRecv has returned.
  void EndRead() { m_readyBytes = -1; }

 private:
  // False (and a log line) when called off the owning task's thread.
  bool OnOwnerThread(const char* what) const;
  void RemoveRegistration();

  unsigned char m_checkClose = 1;
  unsigned char m_acceptMode = 0;
  long long m_fd = -1;
  long long m_readyBytes = -1;  // the readable event's count while its OnRecv runs, else -1
  xpfe* m_fe;
  CXPFESocketSink* m_sink = nullptr;  // not owned
  CFEventProxy* m_proxy;              // one reference of our own
  CXPTaskBase* m_task;                // one reference for the object's life
};

}  // namespace av
}  // namespace nskyz
