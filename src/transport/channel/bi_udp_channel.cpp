#include "transport/channel/bi_udp_channel.h"

#include <errno.h>

#include "foundation/call/scope_call.h"
#include "foundation/net/xpnet.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

#define UDPCH_LOG(level, ...) XP_SYSLOG(level, "udpchannel", __VA_ARGS__)

namespace nskyz {
namespace av {

namespace {
constexpr size_t kCmdLogMinBytes = 8;

bool SocketGoneError(int e) {
  return e == ENETUNREACH || e == EHOSTUNREACH || e == EBADF || e == ENOTSOCK || e == EPROTOTYPE ||
         e == ESOCKTNOSUPPORT;
}

u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
}  // namespace

int CBIUDPChannel::CreateInstance(CBIIChannel** out) {
  if (!out) return 0;
  *out = new CBIUDPChannel();
  return 1;
}

CBIUDPChannel::CBIUDPChannel()
    : CXPTimer(0, CXPTaskBase::GetCurrentTask()), m_task(CXPTaskBase::GetCurrentTask()) {
  if (m_task) m_task->AddRef();
}

CBIUDPChannel::~CBIUDPChannel() {
  UDPCH_LOG(3, "clear all send data");
  KillTimer(kAllTimers);
  m_pending.Clear();
  m_socket.reset();
  m_sink.Set(nullptr);
  if (m_task) m_task->Release();
}

void CBIUDPChannel::SetSink(CBIIChannelSink* sink) { m_sink.Set(sink); }

void CBIUDPChannel::Connect(u32 address, u16 port) {
  CBIRefScope<CBIUDPChannel> hold(this);
  if (address == 0 || port == 0) {
    m_sink.NotifyConnect(false);
    return;
  }
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  if (p.type == XPProxyType_None) {
    char text[kXpnetIPv4TextMax];
    int flag = 0;
    const u32 resolved = xpnet_gethostbyname(xpnet_iptostr(address, text, sizeof text), &flag);
    if (resolved == 0) {
      m_sink.NotifyConnect(false);
      return;
    }
    address = resolved;
  }
  m_address = address;
  m_port = port;
  m_socket.reset(XPCreateProxyUDPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str()));
  if (!m_socket) {
    m_sink.NotifyConnect(false);
    return;
  }
  m_socket->SetSink(this);
  if (!m_socket->Create(kCreateTimeoutMs, 0, 0)) {
    m_socket.reset();
    m_sink.NotifyConnect(false);
  }
}

void CBIUDPChannel::OnBind(unsigned char result, unsigned int /*ip*/, unsigned short /*port*/,
                           CXPIUDPSocket* /*socket*/) {
  CBIRefScope<CBIUDPChannel> hold(this);
  m_waitingForBind = 0;
  UDPCH_LOG(3, "Enter CBIUDPChannel::OnBind [%d]", result);
  if (!m_recreating) m_sink.NotifyConnect(result != 0);
  if (result) {
    SetTimer(kTimerPeriodMs, kTimerId, 0);
    if (!m_recreating) CheckData();
  }
}

int CBIUDPChannel::SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
                            void* /*list*/) {
  if (!data || length == 0) return 0;
  id = m_pending.Add(data, length, tries, interval, bCallTimeOut);
  UDPCH_LOG(3, "SendData id = %d", id);
  UDPCH_LOG(3, "SendData size = %d", m_pending.Size());
  if (m_waitingForBind) return 1;
  if (!m_task || m_task->IsCurrentThread()) {
    CheckData();
  } else {
    // The socket belongs to the network task: send from there.
    CXPTaskBase::PushTask(m_task, CScopeCall(this, this, &CBIUDPChannel::CheckDataOnTask, nullptr));
  }
  return 1;
}

uint32_t CBIUDPChannel::CheckDataOnTask(CRefCountSafe*) {
  CheckData();
  return 0;
}

int CBIUDPChannel::CancelSend(u32 id) {
  UDPCH_LOG(3, "cancelSend id = %d", id);
  return m_pending.Cancel(id) ? 1 : 0;
}

void CBIUDPChannel::Recreate(tagsenddata& rec, int error) {
  char text[kXpnetIPv4TextMax];
  xpnet_iptostr(m_address, text, sizeof text);
  UDPCH_LOG(1, "send [%u:%d] fail $$$$ ret[%d],to rebind udp port[%d]", m_address, m_port, error, m_port);
  const uint64_t nowMs = m_pending.NowMs();
  if (nowMs - m_lastRecreateMs <= kRecreateSpacingMs) return;
  m_recreating = 1;
  m_socket->Close();
  const int created = m_socket->Create(kCreateTimeoutMs, 0, 0);
  m_socket->SetSink(this);
  m_reconnected = true;
  if (created) {
    UDPCH_LOG(1, "resend [%u:%d] $$$$ ret[%d],rebind udp port[%d] suc", m_address, m_port, error, m_port);
    for (u32 i = 0; i < rec.tries; ++i) {
      if (m_socket->SendTo(m_address, m_port, rec.data, rec.length) >= 0) m_recreating = 0;
    }
  } else {
    UDPCH_LOG(1, "send [%u:%d] fail $$$$ ret[%d],rebind udp port[%d] fail,error[%d]", m_address, m_port,
              error, m_port, errno);
  }
  m_lastRecreateMs = nowMs;
}

CBIPendingTable::SendOutcome CBIUDPChannel::SendOne(CBIUDPChannel* self, tagsenddata& rec) {
  const bool cmd = rec.length >= kCmdLogMinBytes;
  const u16 a = cmd ? Be16(rec.data + 3) : 0;
  const u16 b = cmd ? Be16(rec.data + 5) : 0;
  UDPCH_LOG(4, "Send Cmd : 0x%x  0x%x", a, b);
  const int r =
      self->m_socket ? self->m_socket->SendTo(self->m_address, self->m_port, rec.data, rec.length) : -1;
  CBIPendingTable::SendOutcome outcome = CBIPendingTable::kSent;
  if (r < 0) {
    const int e = self->m_socket ? errno : EBADF;
    UDPCH_LOG(1, "Send Fail %d", e);
    if (self->m_socket && SocketGoneError(e)) self->Recreate(rec, r);
    outcome = CBIPendingTable::kFailed;
  } else {
    self->m_recreating = 0;
  }
  UDPCH_LOG(4, "Send Once, checkdata id = %d TryCount[%d] Next Time[%u] bCallTimeOut[%d] Cmd[0x%x:0x%x]", 0,
            rec.tries, rec.nextTime, rec.bCallTimeOut, a, b);
  return outcome;
}

void CBIUDPChannel::LogTimeOut(CBIUDPChannel* /*self*/, const tagsenddata& rec) {
  UDPCH_LOG(4, "TimeOut,TryCount[%d] Next Time[%u]", 0, rec.nextTime);
}

void CBIUDPChannel::CheckData() {
  CBIRefScope<CBIUDPChannel> hold(this);
  std::vector<u32> timedOut;
  m_reconnected = false;
  m_pending.Pass(this, &CBIUDPChannel::SendOne, CBIPendingTable::kContinueAlways, timedOut,
                 &CBIUDPChannel::LogTimeOut);
  const bool reconnected = m_reconnected;
  m_reconnected = false;
  CBIIChannelSink* s = m_sink.Take();
  if (!s) return;
  // The re-creation is reported after the pass.
  if (reconnected) s->OnConnect(true);
  for (u32 id : timedOut) s->OnTimeOut(id, 0);
  s->Release();
}

void CBIUDPChannel::OnTimer(uint32_t /*id*/) { CheckData(); }

void CBIUDPChannel::OnRecv(const unsigned char* data, unsigned int len, unsigned int ip, unsigned short port,
                           CXPIUDPSocket* /*socket*/) {
  if (ip != m_address || port != m_port) return;  // not from the server
  CBIRefScope<CBIUDPChannel> hold(this);
  m_sink.NotifyRecv(data, static_cast<int>(len));
}

void CBIUDPChannel::ForceAllTimeOut(int reason) {
  CBIRefScope<CBIUDPChannel> hold(this);
  UDPCH_LOG(3, "ForceAllTimeOut reason = %d", reason);
  const std::vector<u32> ids = m_pending.TakeAll(reason);
  m_sink.NotifyTimeOut(ids, reason);
  m_socket.reset();
}

}  // namespace av
}  // namespace nskyz
