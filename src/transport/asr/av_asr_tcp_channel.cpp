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
}

AVASRTcpChannel::~AVASRTcpChannel() {
  KillTimer(kAllTimers);
  m_pending.Clear();
  m_connector.reset();
  m_dataSocket.reset();
  m_sink.Set(nullptr);
  if (m_task) m_task->Release();
}

void AVASRTcpChannel::SetSink(CBIIChannelSink* sink) { m_sink.Set(sink); }

void AVASRTcpChannel::Connect(u32 address, u16 port) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  if (address == 0 || port == 0) {
    m_sink.NotifyConnect(false);
    return;
  }
  m_port = port;
  m_dataSocket.reset();
  m_connector.reset(XPCreateCnnTCPSocket());
  m_rest.clear();
  m_restSent = 0;
  if (!m_connector) {
    m_sink.NotifyConnect(false);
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
  m_sink.NotifyConnect(false);
}

void AVASRTcpChannel::OnConnected(unsigned char result, CXPITCPCnnSocket* /*socket*/,
                                  unsigned char /*closed*/) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  KYZ_LOGE("CBITCPChannel::OnConnect [%d]", result);
  if (!result) {
    m_connector.reset();
    m_sink.NotifyConnect(false);
    return;
  }
  const long long fd = m_connector ? m_connector->Detach() : -1;
  m_connector.reset();
  if (!xpsocket_isvalid(fd)) {
    m_sink.NotifyConnect(false);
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
  if (CBIIChannelSink* s = m_sink.Take()) {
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
  CBIRefScope<AVASRTcpChannel> hold(this);
  if (!FlushRest()) return;  // Send armed the next writable event
  std::vector<u32> timedOut;
  m_pending.Pass(this, &AVASRTcpChannel::SendOne, CBIPendingTable::kStopAtFailure, timedOut,
                 &AVASRTcpChannel::LogTimeOut);
  // Write readiness only while bytes wait to go out now; packets not yet due wait for the timer (an
  // always-writable socket asked for them would spin the loop).
  if (m_dataSocket && (!m_rest.empty() || m_pending.AnyDue()))
    m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  m_sink.NotifyTimeOut(timedOut, 0);
}

void AVASRTcpChannel::OnTimer(uint32_t /*id*/) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  if (m_dataSocket && (m_pending.AnyDue() || !m_rest.empty()))
    m_dataSocket->SelectEvent(FESOCKET_EVENT_WRITE, 0);
  if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READ, 0);
}

void AVASRTcpChannel::OnRecv(CXPITCPSocket* socket) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  const int n = socket->Recv(m_recvBuf.get(), kRecvChunkBytes);
  if (n == -1) return;
  m_sink.NotifyRecv(m_recvBuf.get(), n);
}

void AVASRTcpChannel::OnClose(CXPITCPSocket* /*socket*/) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  KYZ_LOGE("OnClose...");
  m_sink.NotifyClose();
}

void AVASRTcpChannel::ForceAllTimeOut(int reason) {
  CBIRefScope<AVASRTcpChannel> hold(this);
  const std::vector<u32> ids = m_pending.TakeAll(reason);
  m_sink.NotifyTimeOut(ids, reason);
  m_dataSocket.reset();
  m_rest.clear();
  m_restSent = 0;
}

}  // namespace av
}  // namespace nskyz
