#include "transport/asr/av_asr_tcp_channel.h"

#include <errno.h>

#include "foundation/call/scope_call.h"
#include "foundation/log/log_writer.h"
#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xp_tcp_socket.h"

namespace nskyz {
namespace av {

namespace {
template <class T>
struct Hold {
  explicit Hold(T* p) : p(p) { p->AddRef(); }
  ~Hold() { p->Release(); }
  T* p;
};
}  // namespace

int AVASRTcpChannel::CreateInstance(AVASRTcpChannel** out) {
  if (!out) return 0;
  *out = new AVASRTcpChannel();
  return 1;
}

AVASRTcpChannel::AVASRTcpChannel()
    : CXPTimer(0, CXPTaskBase::GetCurrentTask()),
      m_task(CXPTaskBase::GetCurrentTask()),
      m_recvBuf(new unsigned char[kRecvChunkBytes]) {
  if (m_task) m_task->AddRef();
  xplock_init(&m_sinkLock);
}

AVASRTcpChannel::~AVASRTcpChannel() {
  KillTimer(kAllTimers);
  m_pending.Clear();
  m_connector.reset();
  m_dataSocket.reset();
  if (m_sink) m_sink->Release();
  xplock_destroy(&m_sinkLock);
  if (m_task) m_task->Release();
}

void AVASRTcpChannel::SetSink(CBIIChannelSink* sink) {
  if (sink) sink->AddRef();
  xplock_lock(&m_sinkLock);
  CBIIChannelSink* old = m_sink;
  m_sink = sink;
  xplock_unlock(&m_sinkLock);
  if (old) old->Release();
}

CBIIChannelSink* AVASRTcpChannel::TakeSink() {
  xplock_lock(&m_sinkLock);
  CBIIChannelSink* s = m_sink;
  if (s) s->AddRef();
  xplock_unlock(&m_sinkLock);
  return s;
}

void AVASRTcpChannel::NotifyConnect(bool ok) {
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnConnect(ok);
    s->Release();
  }
}

void AVASRTcpChannel::Connect(u32 address, u16 port) {
  Hold<AVASRTcpChannel> hold(this);
  if (address == 0 || port == 0) {
    NotifyConnect(false);
    return;
  }
  m_port = port;
  m_dataSocket.reset();
  m_connector.reset(XPCreateCnnTCPSocket());
  m_rest.clear();
  m_restSent = 0;
  if (!m_connector) {
    NotifyConnect(false);
    return;
  }
  m_connector->SetSink(this);
  char text[kXpnetIPv4TextMax];
  xpnet_iptostr(address, text, sizeof text);
  if (m_connector->Connect(text, port, kConnectTimeoutMs)) {
    KYZ_LOGE("tcp connect %s:%d", text, port);
    return;
  }
  m_connector.reset();
  NotifyConnect(false);
}

void AVASRTcpChannel::OnConnected(unsigned char result, CXPITCPCnnSocket* /*socket*/,
                                  unsigned char /*closed*/) {
  Hold<AVASRTcpChannel> hold(this);
  KYZ_LOGE("CBITCPChannel::OnConnect [%d]", result);
  if (!result) {
    m_connector.reset();
    NotifyConnect(false);
    return;
  }
  const long long fd = m_connector ? m_connector->Detach() : -1;
  m_connector.reset();
  if (!xpsocket_isvalid(fd)) {
    NotifyConnect(false);
    return;
  }
  m_dataSocket.reset(new CXPTCPSocket());
  m_dataSocket->SetSink(this);
  m_dataSocket->Attach(fd);
  int size = 0;
  if (m_dataSocket->GetSendBufferSize(size) && size < kMinSendBufferBytes) {
    m_dataSocket->SetSendBufferSize(kMinSendBufferBytes);
    m_dataSocket->GetSendBufferSize(size);
    KYZ_LOGE("Set Send Buf Size[%d]", size);
  }
  if (m_dataSocket->GetRecvBufferSize(size) && size < kMinRecvBufferBytes) {
    m_dataSocket->SetRecvBufferSize(kMinRecvBufferBytes);
    m_dataSocket->GetRecvBufferSize(size);
    KYZ_LOGE("Set Recv Buf Size[%d]", size);
  }
  m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  m_socket = fd;
  if (CBIIChannelSink* s = TakeSink()) {
    xp::strutf8 ip;
    unsigned short port = 0;
    m_dataSocket->GetPeerName(ip, port);
    KYZ_LOGE("Notify OnConnect Success [%s:%d]!", ip.c_str(), port);
    s->OnConnect(true);
    s->Release();
  }
  SetTimer(kTimerPeriodMs, kTimerId, 0);
}

int AVASRTcpChannel::SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
                              void* /*list*/) {
  if (!data || length == 0) return 0;
  id = m_pending.Add(data, length, tries, interval, bCallTimeOut);
  if (!m_task || m_task->IsCurrentThread()) {
    if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  } else {
    CXPTaskBase::PushTask(m_task, CScopeCall(this, this, &AVASRTcpChannel::ArmOnTask, nullptr));
  }
  return 1;
}

uint32_t AVASRTcpChannel::ArmOnTask(CRefCountSafe*) {
  if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  return 0;
}

int AVASRTcpChannel::CancelSend(u32 id) { return m_pending.Cancel(id) ? 1 : 0; }

void AVASRTcpChannel::Close() {
  if (m_dataSocket) m_dataSocket->Close();
}

bool AVASRTcpChannel::FlushRest() {
  if (m_restSent >= m_rest.size()) return true;
  if (!m_dataSocket) return false;
  const int n =
      m_dataSocket->Send(m_rest.data() + m_restSent, static_cast<unsigned int>(m_rest.size() - m_restSent));
  if (n > 0) m_restSent += static_cast<size_t>(n);
  if (m_restSent < m_rest.size()) return false;
  m_rest.clear();
  m_restSent = 0;
  return true;
}

CBIPendingTable::SendOutcome AVASRTcpChannel::SendOne(AVASRTcpChannel* self, tagsenddata& rec) {
  if (!self->m_dataSocket) return CBIPendingTable::kFailed;
  const int n = self->m_dataSocket->Send(rec.data, rec.length);
  if (n == static_cast<int>(rec.length)) return CBIPendingTable::kSent;
  if (n > 0) {
    // Cut frame: keep its tail; it goes out before anything else, and this pass ends here.
    self->m_rest.assign(rec.data + n, rec.data + rec.length);
    self->m_restSent = 0;
    return CBIPendingTable::kFailed;
  }
  // A full socket is back-pressure, not a failed try.
  if (errno == EAGAIN || errno == EWOULDBLOCK) return CBIPendingTable::kRefused;
  return CBIPendingTable::kFailed;
}

void AVASRTcpChannel::LogTimeOut(AVASRTcpChannel* /*self*/, const tagsenddata& rec) {
  KYZ_LOGE("TimeOut,TryCount[%u] Next Time[%u]", 0u, rec.nextTime);
}

void AVASRTcpChannel::OnSend(CXPITCPSocket* /*socket*/) {
  Hold<AVASRTcpChannel> hold(this);
  if (!FlushRest()) return;  // Send armed the next writable event
  std::vector<u32> timedOut;
  const bool remain = m_pending.Pass(this, &AVASRTcpChannel::SendOne, CBIPendingTable::kStopAtFailure,
                                     timedOut, &AVASRTcpChannel::LogTimeOut);
  if ((remain || !m_rest.empty()) && m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  if (timedOut.empty()) return;
  if (CBIIChannelSink* s = TakeSink()) {
    for (u32 id : timedOut) s->OnTimeOut(id, 0);
    s->Release();
  }
}

void AVASRTcpChannel::OnTimer(uint32_t /*id*/) {
  Hold<AVASRTcpChannel> hold(this);
  if (m_dataSocket && (m_pending.AnyDue() || !m_rest.empty()))
    m_dataSocket->SelectEvent(FESOCKET_EVENT_WRITE, 0);
  if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READ, 0);
}

void AVASRTcpChannel::OnRecv(CXPITCPSocket* socket) {
  Hold<AVASRTcpChannel> hold(this);
  const int n = socket->Recv(m_recvBuf.get(), kRecvChunkBytes);
  if (n == -1) return;
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnRecv(m_recvBuf.get(), n);
    s->Release();
  }
}

void AVASRTcpChannel::OnClose(CXPITCPSocket* /*socket*/) {
  Hold<AVASRTcpChannel> hold(this);
  KYZ_LOGE("OnClose...");
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnClose();
    s->Release();
  }
}

void AVASRTcpChannel::ForceAllTimeOut(int reason) {
  Hold<AVASRTcpChannel> hold(this);
  const std::vector<u32> ids = m_pending.TakeAll(reason);
  if (!ids.empty()) {
    if (CBIIChannelSink* s = TakeSink()) {
      for (u32 id : ids) s->OnTimeOut(id, reason);
      s->Release();
    }
  }
  m_dataSocket.reset();
  m_rest.clear();
  m_restSent = 0;
}

}  // namespace av
}  // namespace nskyz
