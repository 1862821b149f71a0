#include "transport/channel/bi_tcp_channel.h"

#include <cstdlib>

#include "foundation/call/scope_call.h"
#include "foundation/net/xpnet.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/sockets/xp_combine_tcp_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

#define TCPCH_LOG(level, ...) xpsyslog((level), "tcpchannel", __LINE__, __VA_ARGS__)

namespace nskyz {
namespace av {

namespace {
// Holds a reference on a counted object for a scope.
template <class T>
struct Hold {
  explicit Hold(T* p) : p(p) { p->AddRef(); }
  ~Hold() { p->Release(); }
  T* p;
};
}  // namespace

int CBITCPChannel::CreateInstance(CBIIChannel** out, CBIITCPChannel** outTcp) {
  if (!out) return 0;
  auto* ch = new CBITCPChannel();
  *out = ch;
  if (outTcp) *outTcp = ch;
  return 1;
}

CBITCPChannel::CBITCPChannel()
    : CXPTimer(0, CXPTaskBase::GetCurrentTask()), m_task(CXPTaskBase::GetCurrentTask()) {
  if (m_task) m_task->AddRef();
  xplock_init(&m_sinkLock);
}

CBITCPChannel::~CBITCPChannel() {
  KillTimer(kAllTimers);
  m_pending.Clear();
  m_connector.reset();
  m_dataSocket.reset();
  if (m_sink) m_sink->Release();
  xplock_destroy(&m_sinkLock);
  if (m_task) m_task->Release();
}

void CBITCPChannel::SetSink(CBIIChannelSink* sink) {
  if (sink) sink->AddRef();
  xplock_lock(&m_sinkLock);
  CBIIChannelSink* old = m_sink;
  m_sink = sink;
  xplock_unlock(&m_sinkLock);
  if (old) old->Release();
}

CBIIChannelSink* CBITCPChannel::TakeSink() {
  xplock_lock(&m_sinkLock);
  CBIIChannelSink* s = m_sink;
  if (s) s->AddRef();
  xplock_unlock(&m_sinkLock);
  return s;
}

void CBITCPChannel::NotifyConnect(bool ok) {
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnConnect(ok);
    s->Release();
  }
}

void CBITCPChannel::Connect(u32 address, u16 port) {
  Hold<CBITCPChannel> hold(this);
  if (address == 0 || port == 0) {
    NotifyConnect(false);
    return;
  }
  m_address = address;
  m_port = port;
  m_dataSocket.reset();
  m_connector.reset();
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  m_connector.reset(
      XPCreateProxyCnnTCPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str()));
  if (!m_connector) {
    NotifyConnect(false);
    return;
  }
  m_connector->SetSink(this);
  char text[kXpnetIPv4TextMax];
  xpnet_iptostr(address, text, sizeof text);
  if (m_connector->Connect(text, port, kConnectTimeoutMs)) {
    TCPCH_LOG(3, "tcp connect %s:%d", text, port);
    return;
  }
  m_connector.reset();
  NotifyConnect(false);
}

void CBITCPChannel::OnConnected(unsigned char result, CXPITCPCnnSocket* /*socket*/,
                                unsigned char /*closed*/) {
  Hold<CBITCPChannel> hold(this);
  TCPCH_LOG(3, "CBITCPChannel::OnConnect [%d]", result);
  if (!result) {
    m_connector.reset();
    NotifyConnect(false);
    return;
  }
  const long long fd = m_connector ? m_connector->Detach() : -1;
  m_connector.reset();
  if (fd < 0) {
    NotifyConnect(false);
    return;
  }
  m_dataSocket.reset(XPCreateCombineTCPSocket());
  m_dataSocket->SetSink(this);
  m_dataSocket->SetCombineInfo(m_headLen, m_getLen, m_maxPacketLen);
  m_dataSocket->Attach(fd);
  m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  m_socket = fd;
  if (CBIIChannelSink* s = TakeSink()) {
    xp::strutf8 ip;
    unsigned short port = 0;
    m_dataSocket->GetPeerName(ip, port);
    TCPCH_LOG(4, "Notify OnConnect Success [%s:%d]!", ip.c_str(), port);
    s->OnConnect(true);
    s->Release();
  }
}

int CBITCPChannel::SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
                            void* /*list*/) {
  if (!data || length == 0) return 0;
  id = m_pending.Add(data, length, tries, interval, bCallTimeOut);
  if (!m_task || m_task->IsCurrentThread()) {
    ArmAfterQueue();
  } else {
    // Sockets and timers belong to the network task: arm them there.
    CXPTaskBase::PushTask(m_task, CScopeCall(this, this, &CBITCPChannel::ArmOnTask, nullptr));
  }
  return 1;
}

uint32_t CBITCPChannel::ArmOnTask(CRefCountSafe*) {
  ArmAfterQueue();
  return 0;
}

void CBITCPChannel::ArmAfterQueue() {
  if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  SetTimer(kTimerPeriodMs, kTimerId, 0);
}

int CBITCPChannel::CancelSend(u32 id) { return m_pending.Cancel(id) ? 1 : 0; }

CBIPendingTable::SendOutcome CBITCPChannel::SendOne(CBITCPChannel* self, tagsenddata& rec) {
  CXPICombineTCPSocket* s = self->m_dataSocket.get();
  if (!s) return CBIPendingTable::kFailed;
  if (s->Send(rec.data, rec.length) >= 1) return CBIPendingTable::kSent;
  // The framed socket refuses a packet it can never send (its length disagrees with the head or is
  // too long) and, for now, any packet while a previous one is still going out. Only the first
  // kind uses up a try; the second waits for the next writable pass.
  unsigned int total = 0;
  const bool wellFormed = self->m_getLen(rec.data, rec.length, total) && total == rec.length &&
                          rec.length < CXPCombineTCPSocket::MAX_PACKET_LEN;
  return wellFormed ? CBIPendingTable::kRefused : CBIPendingTable::kFailed;
}

void CBITCPChannel::LogTimeOut(CBITCPChannel* /*self*/, const tagsenddata& rec) {
  TCPCH_LOG(3, "TimeOut,TryCount[%u] Next Time[%u]", 0u, rec.nextTime);
}

void CBITCPChannel::OnSend(CXPICombineTCPSocket* /*socket*/) {
  Hold<CBITCPChannel> hold(this);
  std::vector<u32> timedOut;
  const bool remain = m_pending.Pass(this, &CBITCPChannel::SendOne, CBIPendingTable::kStopAtFailure, timedOut,
                                     &CBITCPChannel::LogTimeOut);
  if (remain && m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  if (timedOut.empty()) return;
  if (CBIIChannelSink* s = TakeSink()) {
    for (u32 id : timedOut) s->OnTimeOut(id, 0);
    s->Release();
  }
}

void CBITCPChannel::OnTimer(uint32_t /*id*/) {
  Hold<CBITCPChannel> hold(this);
  if (m_dataSocket && m_pending.AnyDue()) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
}

void CBITCPChannel::OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket* /*socket*/) {
  Hold<CBITCPChannel> hold(this);
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnRecv(data, static_cast<int>(len));
    s->Release();
  }
}

void CBITCPChannel::OnClose(CXPICombineTCPSocket* /*socket*/) {
  Hold<CBITCPChannel> hold(this);
  TCPCH_LOG(3, "OnClose...");
  if (CBIIChannelSink* s = TakeSink()) {
    s->OnClose();
    s->Release();
  }
}

void CBITCPChannel::ForceAllTimeOut(int reason) {
  Hold<CBITCPChannel> hold(this);
  const std::vector<u32> ids = m_pending.TakeAll(reason);
  if (!ids.empty()) {
    if (CBIIChannelSink* s = TakeSink()) {
      for (u32 id : ids) s->OnTimeOut(id, reason);
      s->Release();
    }
  }
  m_dataSocket.reset();
}

}  // namespace av
}  // namespace nskyz
