#include "transport/channel/bi_tcp_channel.h"

#include <cstdlib>

#include "foundation/call/scope_call.h"
#include "foundation/net/xpnet.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/sockets/xp_combine_tcp_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

#define TCPCH_LOG(level, ...) XP_SYSLOG(level, "tcpchannel", __VA_ARGS__)

namespace nskyz {
namespace av {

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
}

CBITCPChannel::~CBITCPChannel() {
  KillTimer(kAllTimers);
  m_pending.Clear();
  m_connector.reset();
  m_dataSocket.reset();
  m_sink.Set(nullptr);
  if (m_task) m_task->Release();
}

void CBITCPChannel::SetSink(CBIIChannelSink* sink) { m_sink.Set(sink); }

void CBITCPChannel::Connect(u32 address, u16 port) {
  CBIRefScope<CBITCPChannel> hold(this);
  if (address == 0 || port == 0) {
    m_sink.NotifyConnect(false);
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
    m_sink.NotifyConnect(false);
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
  m_sink.NotifyConnect(false);
}

void CBITCPChannel::OnConnected(unsigned char result, CXPITCPCnnSocket* /*socket*/,
                                unsigned char /*closed*/) {
  CBIRefScope<CBITCPChannel> hold(this);
  TCPCH_LOG(3, "CBITCPChannel::OnConnect [%d]", result);
  if (!result) {
    m_connector.reset();
    m_sink.NotifyConnect(false);
    return;
  }
  const long long fd = m_connector ? m_connector->Detach() : -1;
  m_connector.reset();
  if (fd < 0) {
    m_sink.NotifyConnect(false);
    return;
  }
  m_dataSocket.reset(XPCreateCombineTCPSocket());
  m_dataSocket->SetSink(this);
  m_dataSocket->SetCombineInfo(m_headLen, m_getLen, m_maxPacketLen);
  m_dataSocket->Attach(fd);
  m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  m_socket = fd;
  if (CBIIChannelSink* s = m_sink.Take()) {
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
    CXPTaskBase::PushTask(m_task, CScopeCall(this, this, &CBITCPChannel::SendOnTask, nullptr));
  }
  return 1;
}

uint32_t CBITCPChannel::SendOnTask(CRefCountSafe*) {
  // Queued by another thread: the packet goes out in this pass, without waiting for the loop to
  // report the socket writable. The timer is armed first, so the write is the call's last work
  // before the loop waits for the answer.
  ArmTimer();
  if (m_dataSocket) OnSend(m_dataSocket.get());
  return 0;
}

void CBITCPChannel::ArmAfterQueue() {
  if (m_dataSocket) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  ArmTimer();
}

void CBITCPChannel::ArmTimer() {
  if (m_timerArmed.load(std::memory_order_relaxed)) return;
  SetTimer(kTimerPeriodMs, kTimerId, 0);
  if (GetTimerTask() != nullptr) m_timerArmed.store(true, std::memory_order_relaxed);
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
  CBIRefScope<CBITCPChannel> hold(this);
  std::vector<u32> timedOut;
  m_pending.Pass(this, &CBITCPChannel::SendOne, CBIPendingTable::kStopAtFailure, timedOut,
                 &CBITCPChannel::LogTimeOut);
  // Write readiness only for packets due now (a pass that ended early, a sub-second interval): a
  // connected socket is always writable, so asking for packets that wait would spin the loop. The
  // others wait for the timer, answers for read readiness.
  if (m_dataSocket && m_pending.AnyDue()) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  m_sink.NotifyTimeOut(timedOut, 0);
}

void CBITCPChannel::OnTimer(uint32_t /*id*/) {
  CBIRefScope<CBITCPChannel> hold(this);
  if (m_dataSocket && m_pending.AnyDue()) m_dataSocket->SelectEvent(FESOCKET_EVENT_READWRITE, 0);
}

void CBITCPChannel::OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket* /*socket*/) {
  CBIRefScope<CBITCPChannel> hold(this);
  m_sink.NotifyRecv(data, static_cast<int>(len));
}

void CBITCPChannel::OnClose(CXPICombineTCPSocket* /*socket*/) {
  CBIRefScope<CBITCPChannel> hold(this);
  TCPCH_LOG(3, "OnClose...");
  m_sink.NotifyClose();
}

void CBITCPChannel::ForceAllTimeOut(int reason) {
  CBIRefScope<CBITCPChannel> hold(this);
  const std::vector<u32> ids = m_pending.TakeAll(reason);
  m_sink.NotifyTimeOut(ids, reason);
  m_dataSocket.reset();
}

}  // namespace av
}  // namespace nskyz
