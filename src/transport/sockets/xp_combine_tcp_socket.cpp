/*
 * Cuts the received stream into packets and keeps the tail of an outgoing one. OnRecv collects the
 * head, asks the length function for the total, collects the body and hands the packet to the
 * sink; a zero m_uRecvPacketTotalLen marks the head stage. Send goes through SendPacket, which
 * flushes an earlier rest, writes directly and stores what the descriptor did not take; OnSend
 * carries on from there. SetCombineInfo has to succeed first, since both directions stop without a
 * length function. Sink calls come last in their methods, because the sink may destroy the socket.
 */
#include "transport/sockets/xp_combine_tcp_socket.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/call/scope_call.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"

#define COMBINE_LOG(level, ...) XP_SYSLOG(level, "CombineTCP", __VA_ARGS__)

namespace nskyz {
namespace av {

// Carries an arm request from another thread to the socket's task. The socket clears it when it
// goes, so a request still queued then does nothing.
class CCombineArmProxy : public CRefCountSafe {
 public:
  explicit CCombineArmProxy(CXPCombineTCPSocket* host) : m_host(host) {}
  void Clear() { m_host.store(nullptr, std::memory_order_release); }
  bool IsValid() override { return m_host.load(std::memory_order_acquire) != nullptr; }
  uint32_t Arm(CRefCountSafe*) {
    // The destructor clears the pointer on this same thread, so a host read here stays alive for
    // the whole call.
    if (CXPCombineTCPSocket* host = m_host.load(std::memory_order_acquire)) host->ArmOnTask();
    return 0;
  }

 private:
  std::atomic<CXPCombineTCPSocket*> m_host;  // cleared on the task thread, read there when run
};

CXPCombineTCPSocket::CXPCombineTCPSocket(bool withLock)
    : m_hasLock(withLock), m_task(CXPTaskBase::GetCurrentTask()) {
  if (m_hasLock) {
    xplock_init(&m_lock);
    m_armProxy = new CCombineArmProxy(this);
  }
  m_socket.SetSink(this);
}

CXPCombineTCPSocket::~CXPCombineTCPSocket() {
  if (m_armProxy) {
    m_armProxy->Clear();
    m_armProxy->Release();
  }
  // The sink goes before Close, so nothing m_socket does while closing can call back into a
  // half-destroyed object.
  m_socket.SetSink(nullptr);
  ForgetSendFd();
  m_socket.Close();
  free(m_recvBuf);
  free(m_sendBuf);
  if (m_sinkSafe) m_sinkSafe->Release();
  if (m_hasLock) xplock_destroy(&m_lock);
}

void CXPCombineTCPSocket::SetSinkSafe(CXPICombineTCPSocketSinkSafe* sink) {
  // The new reference is taken before the old one is dropped, so setting the same sink again
  // cannot destroy it in between.
  if (sink) sink->AddRef();
  CXPICombineTCPSocketSinkSafe* old = m_sinkSafe;
  m_sinkSafe = sink;
  if (old) old->Release();
}

int CXPCombineTCPSocket::SetCombineInfo(unsigned int headLen, XPGetPacketLenFn getLen,
                                        unsigned int maxPacketSize) {
  // A head no longer than the maximum fits the receive buffer OnRecv makes. Refused values leave
  // the earlier settings in force.
  if (!getLen || headLen < 1 || headLen > maxPacketSize) return 0;
  m_uPacketHeadLen = headLen;
  m_pgetpklenfun = getLen;
  m_uMaxSendPacketSize = maxPacketSize;
  m_uMaxRecvPacketSize = maxPacketSize;
  return 1;
}

void CXPCombineTCPSocket::RaiseSendBuffer() {
  int size = 0;
  if (m_socket.GetSendBufferSize(size) && size < static_cast<int>(m_uMaxSendPacketSize)) {
    m_socket.SetSendBufferSize(static_cast<int>(m_uMaxSendPacketSize));
    m_socket.GetSendBufferSize(size);
    COMBINE_LOG(4, "Set Send Buf Size[%d]", size);
  }
}

void CXPCombineTCPSocket::RaiseRecvBuffer() {
  int size = 0;
  if (m_socket.GetRecvBufferSize(size) && size < static_cast<int>(m_uMaxRecvPacketSize)) {
    m_socket.SetRecvBufferSize(static_cast<int>(m_uMaxRecvPacketSize));
    m_socket.GetRecvBufferSize(size);
    COMBINE_LOG(3, "Set Recv Buf Size[%d]", size);
  }
}

int CXPCombineTCPSocket::Attach(long long fd) {
  ForgetSendFd();
  const int r = m_socket.Attach(fd);
  Lock();
  m_sendFd = m_socket.NativeSocket();
  Unlock();
  RaiseSendBuffer();
  RaiseRecvBuffer();
  return r;
}

long long CXPCombineTCPSocket::Detach() {
  ForgetSendFd();
  return m_socket.Detach();
}

int CXPCombineTCPSocket::Close() {
  ForgetSendFd();
  return m_socket.Close();
}

// Taking the lock waits out a Send in progress. Once this returns no Send can write to the old
// descriptor, whose number the system may give to another connection after the close.
void CXPCombineTCPSocket::ForgetSendFd() {
  Lock();
  m_sendFd = -1;
  Unlock();
}

// With no task at creation, every thread counts as the right one.
bool CXPCombineTCPSocket::OnTask() const { return !m_task || m_task->IsCurrentThread(); }

void CXPCombineTCPSocket::RequestArm() {
  // The exchange lets one caller queue the request; others rely on it until ArmOnTask clears the
  // flag.
  if (!m_armProxy || m_armQueued.exchange(true, std::memory_order_acq_rel)) return;
  if (!CXPTaskBase::PushTask(m_task, CScopeCall(m_armProxy, m_armProxy, &CCombineArmProxy::Arm, nullptr))) {
    // Reset so that a later Send can try again; left set, it would block every further request.
    m_armQueued.store(false, std::memory_order_release);
    COMBINE_LOG(1, "Send from another thread: the socket's task took no call");
  }
}

void CXPCombineTCPSocket::ArmOnTask() {
  // Cleared first: a Send after this point queues a request of its own.
  m_armQueued.store(false, std::memory_order_release);
  m_socket.SelectEvent(FESOCKET_EVENT_READWRITE, 0);
}

int CXPCombineTCPSocket::SendLocked(const unsigned char* data, unsigned int len) {
  if (m_sendFd < 0) return -1;
  return xpsocket_send(m_sendFd, data, len);
}

void CXPCombineTCPSocket::NotifyRecv(const unsigned char* data, unsigned int len) {
  if (m_sink) {
    m_sink->OnRecv(data, len, this);
  } else if (CXPICombineTCPSocketSinkSafe* s = m_sinkSafe) {
    // The extra reference keeps the sink alive through the callback even if it replaces itself or
    // destroys this socket; only the local s is used afterwards.
    s->AddRef();
    s->OnRecv(data, len, this);
    s->Release();
  }
}

void CXPCombineTCPSocket::NotifySend() {
  if (m_sink) {
    m_sink->OnSend(this);
  } else if (CXPICombineTCPSocketSinkSafe* s = m_sinkSafe) {
    s->AddRef();
    s->OnSend(this);
    s->Release();
  }
}

void CXPCombineTCPSocket::NotifyClose() {
  if (m_sink) {
    m_sink->OnClose(this);
  } else if (CXPICombineTCPSocketSinkSafe* s = m_sinkSafe) {
    s->AddRef();
    s->OnClose(this);
    s->Release();
  }
}

void CXPCombineTCPSocket::FailFraming() {
  ForgetSendFd();
  m_socket.Close();
  NotifyClose();
}

void CXPCombineTCPSocket::OnRecv(CXPITCPSocket* /*socket*/) {
  if (!m_uPacketHeadLen || !m_pgetpklenfun || !m_uMaxRecvPacketSize) return;
  if (!m_recvBuf || m_recvBufSize < m_uMaxRecvPacketSize) {
    // SetCombineInfo may have raised the maximum after the buffer was made for a smaller one.
    auto* buf = static_cast<unsigned char*>(malloc(m_uMaxRecvPacketSize));
    if (!buf) return;
    if (m_recvBuf) memcpy(buf, m_recvBuf, m_recvLen);
    free(m_recvBuf);
    m_recvBuf = buf;
    m_recvBufSize = m_uMaxRecvPacketSize;
  }
  const bool inHead = m_uRecvPacketTotalLen == 0;
  const uint32_t target = inHead ? m_uPacketHeadLen : m_uRecvPacketTotalLen;
  if (m_recvLen >= target) {
    // Only a head shortened while one was half read gets here; the stream cannot be cut any more.
    COMBINE_LOG(1, "m_pgetpklenfun fail or m_uRecvPacketTotalLen[%u] < m_uPacketHeadLen[%u]", m_recvLen,
                m_uPacketHeadLen);
    FailFraming();
    return;
  }
  // Never reads past the current packet, so bytes of the next one stay in the system's buffer and
  // nothing has to be shifted after delivery.
  const uint32_t wanted = target - m_recvLen;
  const uint32_t toRead = std::min(wanted, m_socket.GetUnReadDataLen());
  if (toRead == 0 || m_socket.NativeSocket() < 0) return;
  const int got = m_socket.Recv(m_recvBuf + m_recvLen, toRead);
  if (got <= 0) return;
  m_recvLen += static_cast<uint32_t>(got);

  if (inHead && m_recvLen == m_uPacketHeadLen) {
    uint32_t total = 0;
    // The total counts the head too. A total equal to the head length is a packet without a body
    // and is delivered in this same pass.
    if (!m_pgetpklenfun(m_recvBuf, m_recvLen, total) || total < m_uPacketHeadLen) {
      COMBINE_LOG(1, "m_pgetpklenfun fail or m_uRecvPacketTotalLen[%u] < m_uPacketHeadLen[%u]", total,
                  m_uPacketHeadLen);
      FailFraming();
      return;
    }
    // Comes before the growth below, so a length taken from the stream cannot ask for an
    // allocation beyond the limit; 1048575 is the largest total accepted.
    if (total >= MAX_PACKET_LEN) {
      COMBINE_LOG(1, "m_pgetpklenfun m_uRecvPacketTotalLen[%u] > MAX_PACKET_LEN[%u]", total, MAX_PACKET_LEN);
      FailFraming();
      return;
    }
    // With a maximum of 1000, a total of 1500 moves the head into a buffer of 1628 bytes, and 1628
    // stays the maximum for later packets.
    if (total > m_uMaxRecvPacketSize) {
      const uint32_t grown = total + kGrowthMarginBytes;
      COMBINE_LOG(3, "Reset m_uMaxRecvPacketSize[%u->%u]", m_uMaxRecvPacketSize, grown);
      auto* bigger = static_cast<unsigned char*>(malloc(grown));
      if (!bigger) {
        FailFraming();
        return;
      }
      memcpy(bigger, m_recvBuf, m_recvLen);
      free(m_recvBuf);
      m_recvBuf = bigger;
      m_recvBufSize = grown;
      m_uMaxRecvPacketSize = grown;
      RaiseRecvBuffer();
    }
    m_uRecvPacketTotalLen = total;
    const uint32_t body = total - m_recvLen;
    // A body that has fully arrived is read now; otherwise later events add to it piece by piece.
    if (body > 0 && m_socket.GetUnReadDataLen() >= body) {
      const int more = m_socket.Recv(m_recvBuf + m_recvLen, body);
      if (more > 0) m_recvLen += static_cast<uint32_t>(more);
    }
  }

  if (m_uRecvPacketTotalLen != 0 && m_recvLen == m_uRecvPacketTotalLen) {
    const uint32_t total = m_uRecvPacketTotalLen;
    // Reset before the callback so the next event starts on a new head. The buffer is reused for
    // that packet, so the sink's data pointer holds only during the call.
    m_recvLen = 0;
    m_uRecvPacketTotalLen = 0;
    // The sink may destroy this socket; nothing is touched afterwards.
    NotifyRecv(m_recvBuf, total);
  }
}

// A rest exists while m_sentLen is below m_sendLen. If 600 of 1000 bytes went out, this sends from
// offset 600, and the rest is gone when both are 1000. A failed send changes nothing.
void CXPCombineTCPSocket::FlushPendingLocked() {
  if (m_sentLen >= m_sendLen) return;
  const int sent = SendLocked(m_sendBuf + m_sentLen, m_sendLen - m_sentLen);
  if (sent > 0) m_sentLen += static_cast<uint32_t>(sent);
}

unsigned int CXPCombineTCPSocket::Send(const unsigned char* data, unsigned int len) {
  uint32_t total = 0;
  // The data must be exactly one packet by its own length field; otherwise the receiving end would
  // cut the stream at the wrong places.
  if (!data || !m_pgetpklenfun || !m_pgetpklenfun(data, len, total) || total != len) {
    COMBINE_LOG(1, "Send ulen[%u] ,but len is error,why ???????????", len);
    return 0;
  }
  // Write readiness only while a rest waits (kept now, or one that refused this packet): an
  // always-writable socket asked for more would only bring an empty pass. Armed after the send, so
  // the writable event that flushes a rest cannot come before it is kept.
  const unsigned int r = SendPacket(data, len);
  // Also true when SendPacket refused the packet, as the older rest still needs its writable
  // event.
  if (!HasPendingSend()) return r;
  if (OnTask()) {
    m_socket.SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  } else {
    RequestArm();
  }
  return r;
}

unsigned int CXPCombineTCPSocket::SendPacket(const unsigned char* data, unsigned int len) {
  Lock();
  // The older rest goes first; new bytes written before it would land in the middle of a packet.
  FlushPendingLocked();
  if (m_sentLen < m_sendLen) {
    Unlock();
    return 0;
  }
  if (len >= MAX_PACKET_LEN) {
    Unlock();
    COMBINE_LOG(1, "Send ulen[%u] > MAX_PACKET_LEN[%u]", len, MAX_PACKET_LEN);
    return 0;
  }
  const int sent = SendLocked(data, len);
  if (sent == static_cast<int>(len)) {
    Unlock();
    return len;
  }
  if (sent < 1) COMBINE_LOG(1, "Send ulen[%u] error. r:%d, errno:%d", len, sent, errno);
  // No rest waits at this point, so the old buffer holds nothing needed. A packet of 3000 with a
  // maximum of 2000 raises it to 3128.
  if (len > m_uMaxSendPacketSize) {
    free(m_sendBuf);
    m_sendBuf = nullptr;
    const uint32_t grown = len + kGrowthMarginBytes;
    COMBINE_LOG(3, "Reset m_uMaxSendPacketSize[%u->%u]", m_uMaxSendPacketSize, grown);
    m_uMaxSendPacketSize = grown;
    RaiseSendBuffer();
  }
  if (m_sendBuf && m_sendBufSize < len) {
    // Made for a smaller maximum than SetCombineInfo has set since.
    free(m_sendBuf);
    m_sendBuf = nullptr;
  }
  if (!m_sendBuf) {
    m_sendBuf = static_cast<unsigned char*>(malloc(m_uMaxSendPacketSize));
    m_sendBufSize = m_sendBuf ? m_uMaxSendPacketSize : 0;
  }
  if (!m_sendBuf) {
    // Nowhere to keep the rest: refuse rather than drop bytes mid-stream.
    Unlock();
    return sent > 0 ? len : 0;
  }
  // The whole packet is copied and m_sentLen marks where to resume. Returning len means the packet
  // was taken over, not that all of it is on the wire, so the caller must not send it again.
  memcpy(m_sendBuf, data, len);
  m_sendLen = len;
  m_sentLen = sent > 0 ? static_cast<uint32_t>(sent) : 0;
  Unlock();
  return len;
}

void CXPCombineTCPSocket::OnSend(CXPITCPSocket* /*socket*/) {
  Lock();
  // The sink is not told in this pass even if the flush finishes the rest; it hears OnSend at the
  // next writable event that finds none.
  if (m_sentLen < m_sendLen) {
    FlushPendingLocked();
    Unlock();
    m_socket.SelectEvent(FESOCKET_EVENT_READWRITE, 0);
    return;
  }
  // Unlocked first, so a sink that calls Send from OnSend does not meet a lock this thread already
  // holds.
  Unlock();
  NotifySend();
}

void CXPCombineTCPSocket::OnClose(CXPITCPSocket* /*socket*/) {
  ForgetSendFd();
  NotifyClose();
}

bool CXPCombineTCPSocket::HasPendingSend() {
  // Both lengths are read under one lock, as a Send on another thread may be changing them
  // together.
  Lock();
  const bool pending = m_sentLen < m_sendLen;
  Unlock();
  return pending;
}

// This variant has no lock and no arm proxy, so a Send off its task would be unguarded and
// RequestArm would do nothing for its rest.
CXPICombineTCPSocket* XPCreateCombineTCPSocket() { return new CXPCombineTCPSocket(false); }
CXPICombineTCPSocket* XPCreateCombineTCPSocket_MutilThread() { return new CXPCombineTCPSocket(true); }

}  // namespace av
}  // namespace nskyz
