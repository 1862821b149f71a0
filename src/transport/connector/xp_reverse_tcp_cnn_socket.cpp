#include "transport/connector/xp_reverse_tcp_cnn_socket.h"

#include <errno.h>
#include <sys/random.h>

#include "foundation/call/asyn_call.h"
#include "foundation/call/scope_call.h"
#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "transport/http/http_log.h"

namespace nskyz {
namespace av {

KYZ_AC_CLASS(CXPReverseTCPCnnSocket);

// One answer on its way to the socket's task. A record dropped unrun (the socket is gone or the task
// refused it) still owns the descriptor and closes it.
struct tag_ac_CXPReverseTCPCnnSocketOnCreatReverseTcpSocket : public tag_ac_base_CXPReverseTCPCnnSocket {
  ~tag_ac_CXPReverseTCPCnnSocketOnCreatReverseTcpSocket() override {
    if (fd >= 0) xpsocket_close(fd);
  }
  unsigned char result = 0;
  long long fd = -1;
  unsigned int ip = 0;
  unsigned short port = 0;
  unsigned int cookie = 0;
};

namespace {

constexpr const char* kTag = "Http";
constexpr const char* kMethodName = "OnCreatReverseTcpSocket";

int OnCreatReverseTcpSocket_hidden(tag_ac_base* base) {
  auto* rec = static_cast<tag_ac_CXPReverseTCPCnnSocketOnCreatReverseTcpSocket*>(base);
  const long long fd = rec->fd;
  rec->fd = -1;  // handed on
  static_cast<CXPReverseTCPCnnSocket*>(rec->m_host)
      ->OnCreatReverseTcpSocket(rec->result, fd, rec->ip, rec->port, rec->cookie);
  return 0;
}

}  // namespace

bool XPNewReverseCookie(uint32_t previous, uint32_t& cookie) {
  // A predictable cookie would let anyone who can reach the creator answer for this request.
  for (int tries = 0; tries < 8; ++tries) {
    uint32_t v = 0;
    const ssize_t n = getrandom(&v, sizeof v, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof v)) return false;
    if (v == previous) continue;
    cookie = v;
    return true;
  }
  return false;
}

CXPReverseTCPCnnSocket::CXPReverseTCPCnnSocket(CXPIReverseTcpSocketCreater* creator, CXPTaskBase* task)
    : m_holder(new Holder(this)), m_creator(creator), m_task(task ? task : CXPTaskBase::GetCurrentTask()) {
  if (m_task) m_task->AddRef();
}

CXPReverseTCPCnnSocket::~CXPReverseTCPCnnSocket() {
  if (m_creator && m_requested) m_creator->CancelReverseTcpSocket(m_cookie);
  m_holder->Clear();
  m_holder->Release();
  if (m_fd >= 0) xpsocket_close(m_fd);
  if (m_task) m_task->Release();
}

int CXPReverseTCPCnnSocket::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  if (!m_creator) {
    KYZ_TAG_LOG(1, kTag, "CXPReverseTCPCnnSocket::Connect without a creator");
    return 0;
  }
  uint32_t cookie = 0;
  if (!XPNewReverseCookie(m_cookie, cookie)) {
    KYZ_TAG_LOG(1, kTag, "CXPReverseTCPCnnSocket::Connect no random cookie, errno %d", errno);
    return 0;
  }
  const unsigned int ip = xpnet_strtoip(host);  // all ones for a null or non-numeric host
  if (m_fd >= 0) xpsocket_close(m_fd);
  m_fd = -1;
  m_cookie = cookie;
  m_requested = true;
  m_pending = true;
  m_inConnect = true;
  m_creator->CreatReverseTcpSocket(XPReverseTcpAddress(ip, port), cookie, this, timeoutMs);
  m_inConnect = false;
  return 1;
}

long long CXPReverseTCPCnnSocket::Detach() {
  const long long fd = m_fd;
  m_fd = -1;
  return fd;
}

void CXPReverseTCPCnnSocket::OnCreatReverseTcpSocket(unsigned char result, long long fd, unsigned int ip,
                                                     unsigned short port, unsigned int cookie) {
  // Off the task, only the constant members are read here.
  if (m_task && (!m_task->IsCurrentThread() || m_inConnect)) {
    QueueAnswer(result, fd, ip, port, cookie);
    return;
  }
  HandleAnswer(result, fd, cookie);
}

void CXPReverseTCPCnnSocket::QueueAnswer(unsigned char result, long long fd, unsigned int ip,
                                         unsigned short port, unsigned int cookie) {
  auto* rec = new tag_ac_CXPReverseTCPCnnSocketOnCreatReverseTcpSocket();
  rec->m_methodName = kMethodName;
  rec->m_trampoline = &OnCreatReverseTcpSocket_hidden;
  rec->m_host = this;
  rec->result = result;
  rec->fd = fd;
  rec->ip = ip;
  rec->port = port;
  rec->cookie = cookie;
  auto* arg = new tag_CAsynCallArg(rec);
  // The holder is the call's target: once the socket is destroyed it is invalid and the call only
  // frees the record.
  const CScopeCall call(m_holder, this, &CXPReverseTCPCnnSocket::RunQueuedAnswer, arg);
  arg->Release();
  if (CXPTaskBase::PushTask(m_task, call) == 0)
    KYZ_TAG_LOG(1, kTag, "CXPReverseTCPCnnSocket answer for cookie %u dropped: the task refused it", cookie);
}

uint32_t CXPReverseTCPCnnSocket::RunQueuedAnswer(tag_CAsynCallArg* arg) {
  tag_ac_base* rec = arg ? arg->TakeRecord() : nullptr;
  if (!rec) return 0;
  rec->m_trampoline(rec);
  delete rec;
  return 0;
}

void CXPReverseTCPCnnSocket::HandleAnswer(unsigned char result, long long fd, unsigned int cookie) {
  if (!m_pending || cookie != m_cookie) {
    KYZ_TAG_LOG(2, kTag, "CXPReverseTCPCnnSocket ignores an answer for cookie %u", cookie);
    if (fd >= 0) xpsocket_close(fd);
    return;
  }
  m_pending = false;
  m_fd = fd;
  // The sink may delete this socket; nothing touches it afterwards.
  if (m_sink) m_sink->OnConnected(result && fd >= 0 ? 1 : 0, this, 0);
}

CXPITCPCnnSocket* XPCreateReverseCnnTCPSocket(CXPIReverseTcpSocketCreater* creator, CXPTaskBase* task) {
  return new CXPReverseTCPCnnSocket(creator, task);
}

}  // namespace av
}  // namespace nskyz
