// xp_combine_tcp_socket.h: whole length-framed packets over one connected TCP descriptor. Received
// bytes are cut into packets by the owner's length function and delivered whole, one per readable
// event; an outgoing packet is sent whole, its unsent rest (at most one packet) kept until the socket
// is writable again, and a Send while a rest is pending is refused with 0. Write readiness is asked
// for only while a rest waits; once it has gone out the sink hears OnSend.
// Threads: created, called and destroyed on its IO task's thread, where the sink callbacks arrive.
// The multi-thread variant also takes Send from other threads: its lock guards the pending-send state
// and the descriptor such a Send writes to, and the write wait that flushes a rest is armed on the
// task. Another thread must not Send once the socket may be destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/sys/xp_lock.h"
#include "transport/sockets/xp_tcp_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CCombineArmProxy;

class CXPCombineTCPSocket : public CXPICombineTCPSocket, public CXPITCPSocketSink {
 public:
  static constexpr uint32_t MAX_PACKET_LEN = 0x100000;
  static constexpr uint32_t kGrowthMarginBytes = 128;

  explicit CXPCombineTCPSocket(bool withLock);
  ~CXPCombineTCPSocket() override;

  void SetSink(CXPICombineTCPSocketSink* sink) override { m_sink = sink; }
  void SetSinkSafe(CXPICombineTCPSocketSinkSafe* sink) override;
  int SetCombineInfo(unsigned int headLen, XPGetPacketLenFn getLen, unsigned int maxPacketSize) override;
  int Attach(long long fd) override;
  long long Detach() override;
  unsigned int Send(const unsigned char* data, unsigned int len) override;
  unsigned int GetUnReadDataLen() override { return m_socket.GetUnReadDataLen(); }
  int SetSendBufferSize(int bytes) override { return m_socket.SetSendBufferSize(bytes); }
  int SetRecvBufferSize(int bytes) override { return m_socket.SetRecvBufferSize(bytes); }
  int SetNoDelay(unsigned char on) override { return m_socket.SetNoDelay(on); }
  int GetSocketName(unsigned int& ip, unsigned short& port) override {
    return m_socket.GetSocketName(ip, port);
  }
  int GetPeerName(unsigned int& ip, unsigned short& port) override { return m_socket.GetPeerName(ip, port); }
  int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) override {
    return m_socket.SelectEvent(event, remove);
  }
  int Close() override;
  int GetSocketName(xp::strutf8& ip, unsigned short& port) override {
    return m_socket.GetSocketName(ip, port);
  }
  int GetPeerName(xp::strutf8& ip, unsigned short& port) override { return m_socket.GetPeerName(ip, port); }

  // CXPITCPSocketSink
  void OnRecv(CXPITCPSocket* socket) override;
  void OnSend(CXPITCPSocket* socket) override;
  void OnClose(CXPITCPSocket* socket) override;

  // Tests: whether an outgoing rest is waiting for the socket.
  bool HasPendingSend();

 private:
  void Lock() {
    if (m_hasLock) xplock_lock(&m_lock);
  }
  void Unlock() {
    if (m_hasLock) xplock_unlock(&m_lock);
  }
  friend class CCombineArmProxy;

  bool OnTask() const;
  // Off the task the write wait is armed there (one request queued at a time).
  void RequestArm();
  void ArmOnTask();
  // Send's steps after the length check: flush a rest, refuse, send, keep what did not go.
  unsigned int SendPacket(const unsigned char* data, unsigned int len);
  // One send on the descriptor; the lock is held.
  int SendLocked(const unsigned char* data, unsigned int len);
  // Forgets the descriptor Send writes to, before it is closed or handed away.
  void ForgetSendFd();
  // Sends more of the pending rest; the lock is held.
  void FlushPendingLocked();
  void RaiseSendBuffer();
  void RaiseRecvBuffer();
  void FailFraming();
  void NotifyRecv(const unsigned char* data, unsigned int len);
  void NotifySend();
  void NotifyClose();

  XPGetPacketLenFn m_pgetpklenfun = nullptr;
  CXPICombineTCPSocketSink* m_sink = nullptr;          // not owned
  CXPICombineTCPSocketSinkSafe* m_sinkSafe = nullptr;  // one reference held
  uint32_t m_uMaxSendPacketSize = 0;
  uint32_t m_uMaxRecvPacketSize = 0;
  uint32_t m_uPacketHeadLen = 0;
  unsigned char* m_recvBuf = nullptr;
  uint32_t m_recvBufSize = 0;
  uint32_t m_recvLen = 0;
  uint32_t m_uRecvPacketTotalLen = 0;
  const bool m_hasLock;
  // Guards m_sendFd, m_sendBuf, m_sendBufSize, m_sendLen and m_sentLen in the multi-thread variant.
  xplock m_lock;
  long long m_sendFd = -1;  // the descriptor sends go to
  unsigned char* m_sendBuf = nullptr;
  uint32_t m_sendBufSize = 0;
  uint32_t m_sendLen = 0;
  uint32_t m_sentLen = 0;
  CXPTCPSocket m_socket;
  CXPTaskBase* m_task;                     // the creating task; its thread owns the socket
  CCombineArmProxy* m_armProxy = nullptr;  // multi-thread variant: carries arm requests
  std::atomic<bool> m_armQueued{false};
};

CXPICombineTCPSocket* XPCreateCombineTCPSocket();
CXPICombineTCPSocket* XPCreateCombineTCPSocket_MutilThread();

}  // namespace av
}  // namespace nskyz
