/*
 * Runs one connection to a room server over TCP or UDP: it sends framed commands, matches the
 * replies to them and passes server pushes to the sink. RunOnTask moves connecting, command sends
 * and received bytes to the network task, while cancels and push acknowledgements call the channel
 * from the caller's thread. A sent command waits in m_mapCmd under its reply sub-command and
 * sequence number, and whoever takes the entry out under m_cmdLock must end the record, be it a
 * reply, a time-out, a failed send or a withdrawal. Incoming packets are sorted by their first
 * byte, and one that answers no pending command counts as a push. Teardown runs on the task as
 * well and ends the channel, then the object, then the task.
 */
#include "signalling/network/multi_room_network_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_rand.h"
#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"
#include "signalling/framing/tcp_packet_length.h"
#include "signalling/network/udt_runtime_setup.h"
#include "transport/channel/bi_tcp_channel.h"
#include "transport/channel/bi_udp_channel.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// These results are shared by all processors in the process: the two flags describe the connect
// attempt that ended last, whichever processor made it, and the failure counts add up until
// ResetConnRes.
std::atomic<uint8_t> NetworkImpl::s_isConnectSuccess{0};
std::atomic<uint8_t> NetworkImpl::s_isTcpConnect{0};
std::atomic<uint8_t> NetworkImpl::s_failedTcpConnectCnt{0};
std::atomic<uint8_t> NetworkImpl::s_failedUdpConnectCnt{0};
std::atomic<uint32_t> NetworkImpl::s_clientIp{0};
std::atomic<uint16_t> NetworkImpl::s_clientPort{0};

namespace {

// A call queued to the network task; it keeps the processor alive until it has run.
class NetworkTaskCall : public CRefCountSafe {
 public:
  NetworkTaskCall(NetworkImpl* host, std::function<void(NetworkImpl&)> fn)
      : m_host(host), m_fn(std::move(fn)) {}
  uint32_t Run(CRefCountSafe*) {
    if (m_host) m_fn(*m_host);
    return 0;
  }

 private:
  ~NetworkTaskCall() override = default;
  AVScopePtr<NetworkImpl> m_host;
  std::function<void(NetworkImpl&)> m_fn;
};

// The end of a processor whose last reference is gone, queued to its task.
class DestroyCall : public CRefCountSafe {
 public:
  // It captures no counted reference, unlike NetworkTaskCall: the processor's count has already
  // run out, and taking and dropping a new reference could start the end a second time.
  explicit DestroyCall(std::function<void()> fn) : m_fn(std::move(fn)) {}
  uint32_t Run(CRefCountSafe*) {
    m_fn();
    return 0;
  }

 private:
  ~DestroyCall() override = default;
  std::function<void()> m_fn;
};

// A safe completion queued to the host's main thread; it holds the processor, the callback and
// both records until it has run.
class SafeCallbackCall : public CRefCountSafe {
 public:
  SafeCallbackCall(NetworkImpl* holder, IDWKCsCmdCallback* callback, EDWKCALLBACK_RESULT result,
                   tagCsCmdDataSend* send, tagCsCmdDataReply* reply)
      : m_holder(holder), m_callback(callback), m_result(result), m_send(send), m_reply(reply) {}
  // Enters SendCsCmd_SafeCallback a second time, now on the main thread, so its thread test lets
  // the call through to the callback.
  uint32_t Run(CRefCountSafe*) {
    NetworkImpl::SendCsCmd_SafeCallback(m_holder.get(), m_callback.get(), m_result, m_send.Get(),
                                        m_reply.Get());
    return 0;
  }

 private:
  ~SafeCallbackCall() override = default;
  AVScopePtr<NetworkImpl> m_holder;
  AVScopePtr<IDWKCsCmdCallback> m_callback;
  EDWKCALLBACK_RESULT m_result;
  CScopePtr<tagCsCmdDataSend> m_send;
  CScopePtr<tagCsCmdDataReply> m_reply;
};

}  // namespace

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz

using nskyz::av::multi::room::NetworkImpl;

// Refusal comes before anything is allocated, so `out` keeps its former value when the result is
// false.
bool ICoreCsProcessor::CreateInstance(tagRoomInfo* room, tagRoomSvrInfo* server, IDWKCsSink* sink,
                                      ICoreCsProcessor** out) {
  if (!KYZ_CHECK(out != nullptr && room != nullptr && server != nullptr)) return false;
  if (!KYZ_CHECK(server->dwIp != 0 && server->wPort != 0)) return false;
  *out = new NetworkImpl(room, *server, sink);
  return true;
}

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// The task has to run before timers are bound to it and calls are queued to it. The coder, the
// channel sink and the emulator are in place before CreateChannel is queued, because the task may
// run that call while the constructor is still finishing.
NetworkImpl::NetworkImpl(tagRoomInfo* room, const tagRoomSvrInfo& server, IDWKCsSink* sink)
    : m_pTask(new CXPTaskIO(kTaskName, kTaskIdleMs, ethread_priority_middle)),
      m_pSink(sink),
      m_svrInfo(server),
      m_pRoomInfo(room),
      m_dwStreamSeq(static_cast<uint32_t>(xp_rand())) {
  // The tick source goes in before Start, so the running task does not see it change.
  m_pTask->SetTickSource(room->GetTickSource());
  m_pTask->Start();
  SetTimerTask(m_pTask);
  // Each counter starts at a random multiple of 1000 from 0 to 255000: a random value of 515
  // leaves 515 % 256 = 3 and gives 3000.
  for (uint32_t& counter : m_mediaTypeCounters) counter = static_cast<uint32_t>(xp_rand() % 256) * 1000;
  m_pSendPool->Reserve(kReservedSendPackets, kReservedSendPacketBytes);
  CUDTRuntimeSetup::Attach(this, room->GetTickSource());
  IPacketCoder* coder = nullptr;
  // Without a coder the pointer stays empty; the encoding and receiving entry points test it and
  // refuse.
  if (IPacketCoder::CreateInstance(room, &coder)) m_pPacketCoder.Attach(coder);
  m_pChannelSink = new CBIIChannelSinkAdapter<NetworkImpl>();
  m_pChannelSink->SetAdapterHost(this);
  m_pNetEmulation.reset(CNetEmulationManage::GreateInstance());
  m_pNetEmulation->SetClocks(room->GetTickSource());
  m_pNetEmulation->SetEmulationDelegate(this);
  AVReportHook::ResetNode(kNodePathRoomConnection);
  AVReportHook::SetNode(kNodePathRoomConnection, kNodeProcessorCreated, 0);
  // The channel and its sockets and timers belong to the network task: it is made there, first.
  RunOnTask("CreateChannel", [](NetworkImpl& self) { self.CreateChannelOnTask(); });
  KYZ_LOGI("CDWKCsProcessor construct...");
}

// Normally reached through the `delete this` in DestroyInternal, which has already cleared
// m_pTask, so the task block at the end then has nothing to do.
NetworkImpl::~NetworkImpl() {
  StopUDTSend();  // normally gone already (DestroyInternal)
  CUDTRuntimeSetup::Detach(this);
  if (m_pRecvStream != nullptr) m_pRecvStream->Release();  // idle: it holds neither block
  free(m_pRecvBody);
  free(m_pRecvExt);
  if (m_pNetEmulation) {
    m_pNetEmulation->SetEmulationDelegate(nullptr);
    m_pNetEmulation.reset();
  }
  KYZ_LOGI("NetworkImpl::~NetworkImpl()");
  // Commands still pending end with the processor, without a completion.
  for (auto& entry : m_mapCmd) delete entry.second;
  // No lock is needed for the table here: with the last reference gone, no other caller can reach
  // it.
  m_mapCmd.clear();
  if (m_pTask != nullptr) {
    m_pTask->Stop();
    m_pTask->Release();
  }
}

// The null test matters during destruction, when DestroyInternal has already cleared m_pTask.
bool NetworkImpl::OnNetworkTask() { return m_pTask != nullptr && m_pTask->IsCurrentThread(); }

// For log lines only. Any thread other than the network task gets the UI label, so it does not
// prove that the main thread was running.
const char* NetworkImpl::ThreadLabel() { return OnNetworkTask() ? "Work Thread" : "UI Thread"; }

// On the network task fn runs inside this call, ahead of calls already queued; from another thread
// it runs later. What fn uses must therefore be owned by its captures, since the caller's locals
// may be gone by then.
void NetworkImpl::RunOnTask(const char* what, std::function<void(NetworkImpl&)> fn) {
  if (OnNetworkTask()) {
    fn(*this);
    return;
  }
  auto* call = new NetworkTaskCall(this, std::move(fn));
  // If the push is refused, fn does not run, and the release below frees it with everything it
  // captured.
  if (CXPTaskBase::PushTask(m_pTask, CScopeCall(call, call, &NetworkTaskCall::Run, nullptr)) == 0) {
    KYZ_LOGE("%s not queued: the network task is not running", what);
  }
  call->Release();
}

// Called by the constructor's queued call and again by AsynConnect. The flag is set before the
// attempt, so the second call does nothing, even when no channel could be made the first time.
void NetworkImpl::CreateChannelOnTask() {
  if (m_bChannelMade) return;
  m_bChannelMade = true;
  KYZ_LOGI("THREAD. network task start. thread id = %u.", m_pTask->GetThreadId());
  CBIIChannel* channel = nullptr;
  if (m_svrInfo.bTcp != 0) {
    CBIITCPChannel* tcp = nullptr;
    if (CBITCPChannel::CreateInstance(&channel, &tcp) && tcp != nullptr) {
      // TCP delivers a byte stream without packet borders, so the channel needs a length function
      // and the size of the head that function reads. A UDP datagram is already one packet.
      tcp->SetGetPacketLength(TcpGetPacketLength1);
      tcp->SetHeadLength(kTcpPacketHeadBytes);
      static_cast<CBITCPChannel*>(tcp)->SetTickSource(m_pRoomInfo->GetTickSource());
    }
  } else if (CBIUDPChannel::CreateInstance(&channel) && channel != nullptr) {
    static_cast<CBIUDPChannel*>(channel)->SetTickSource(m_pRoomInfo->GetTickSource());
  }
  if (channel == nullptr) {
    KYZ_LOGE("CDWKCsProcessor: no %s channel", m_svrInfo.bTcp ? "TCP" : "UDP");
    return;
  }
  // The sink is set before the pointer is published, because other threads may use the channel as
  // soon as they can load it.
  channel->SetSink(m_pChannelSink);
  m_pChannel.store(channel);
  // The event loop gets a bare `this` without a reference, so the watch has to be removed before
  // the object goes; m_bSendRingWatched tells DestroyInternal that there is one to remove.
  if (m_sendRing.Fd() >= 0 && xpfe_add(m_pTask->GetOwnFevent(), m_sendRing.Fd(), kFeRead, kFeRead,
                                       &NetworkImpl::OnSendRingReady, this, nullptr) == 0) {
    m_bSendRingWatched = true;
  }
}

// ---- connection

void NetworkImpl::Connect() {
  RunOnTask("AsynConnect", [](NetworkImpl& self) { self.AsynConnect(); });
}

EDWKCS_STATE NetworkImpl::GetCsState() { return static_cast<EDWKCS_STATE>(m_eState.load()); }

// Takes the processor from closed to connecting and starts the attempt, at once or after a
// back-off timer. A further Connect while connecting or connected stops at the state check.
void NetworkImpl::AsynConnect() {
  CreateChannelOnTask();
  AVReportHook::SetConnectInfo(kConnectServerIp, m_svrInfo.dwIp);
  AVReportHook::SetConnectInfo(kConnectServerPort, m_svrInfo.wPort);
  RecordLinkType();
  char address[kXpnetIPv4TextMax] = {0};
  xpnet_iptostr(m_svrInfo.dwIp, address, sizeof address);
  if (m_svrInfo.bTcp != 0) {
    KYZ_LOGI("*******************TCP Channel Connect Start %s:%d", address, m_svrInfo.wPort);
  } else {
    KYZ_LOGI("*******************UDP Channel Connect Start %s:%d", address, m_svrInfo.wPort);
  }
  CBIIChannel* channel = m_pChannel.load();
  if (!KYZ_CHECK(GetCsState() == EDWKCS_STATE_CLOSED && channel != nullptr)) return;
  // The state changes before any waiting, so a second Connect during the delay is refused and
  // ConnectChannel can see that the attempt still stands.
  SetCsState(EDWKCS_STATE_CONNECTING);
  // The room keeps the count of breaks, so the back-off carries over to another processor made for
  // the same room.
  const uint32_t breaks = m_pRoomInfo->ConnectBreaks(m_pRoomInfo->NowMs(), kSteadyConnectionMs);
  const uint32_t delayMs = ReconnectDelayMs(breaks);
  if (delayMs == 0) {
    ConnectChannel();
    return;
  }
  KYZ_LOGI("Channel Connect after %u breaks in a row: waiting %u ms", breaks, delayMs);
  SetTimer(delayMs, kConnectTimerId, 1);
}

// Zero or one break means no wait, two wait kBackoffFirstMs, and each further break doubles that
// up to kBackoffMaxMs. With 4 breaks there are 4 - 2 = 2 doublings, so four times the first delay,
// unless the cap is lower.
uint32_t NetworkImpl::ReconnectDelayMs(uint32_t breaks) {
  if (breaks < 2) return 0;
  const uint32_t doublings = breaks - 2;
  // From 7 breaks on the cap is returned without shifting: a long run of breaks would otherwise
  // overflow the value, and a shift by 32 or more is undefined.
  if (doublings >= 5) return kBackoffMaxMs;
  return std::min(kBackoffFirstMs << doublings, kBackoffMaxMs);
}

void NetworkImpl::ConnectChannel() {
  CBIIChannel* channel = m_pChannel.load();
  // The state is tested again because it may have left connecting while a delayed attempt was
  // waiting.
  if (channel == nullptr || GetCsState() != EDWKCS_STATE_CONNECTING) return;
  channel->Connect(m_svrInfo.dwIp, m_svrInfo.wPort);
}

// The new state is stored before the sink is told, so a sink that calls GetCsState or sends a
// command from the notification already finds it in force.
void NetworkImpl::SetCsState(EDWKCS_STATE state) {
  const EDWKCS_STATE old = GetCsState();
  if (old == state) return;
  KYZ_LOGI("Channel State Changed - OldState = %u, NewState = %u", static_cast<unsigned>(old),
           static_cast<unsigned>(state));
  m_eState.store(state);
  if (m_pSink) m_pSink->OnCsStateChanged(old, state);
}

void NetworkImpl::Channel_OnConnect(bool ok) {
  KYZ_LOGI("%s : CDWKCsProcessor::OnConnect(bSuccess=%d)", ThreadLabel(), ok ? 1 : 0);
  s_isConnectSuccess.store(ok ? 1 : 0);
  s_isTcpConnect.store(m_svrInfo.bTcp != 0 ? 1 : 0);
  CBIIChannel* channel = m_pChannel.load();
  if (ok) {
    KYZ_LOGI("*******************Channel connected successfully.*******************");
    AVReportHook::SetNode(kNodePathEnterRoom, kNodeChannelConnected, 0);
    // The buffer is raised before the state is announced, so nothing that reacts to the connect
    // reads or fills the socket at its old size.
    if (channel != nullptr) RaiseRecvBuffer(channel->NativeSocket());
    m_pRoomInfo->NoteConnected(m_pRoomInfo->NowMs());
    SetCsState(EDWKCS_STATE_CONNECTED);
    return;
  }
  KYZ_LOGI("*******************Channel connected failed.*******************");
  std::atomic<uint8_t>& failures = m_svrInfo.bTcp != 0 ? s_failedTcpConnectCnt : s_failedUdpConnectCnt;
  failures.fetch_add(1);  // a u8 count that wraps
  // The break is noted before the closed state is announced: the sink may call Connect from that
  // notification, and AsynConnect works out its delay from this count.
  m_pRoomInfo->NoteConnectBreak(m_pRoomInfo->NowMs(), kSteadyConnectionMs);
  if (channel != nullptr) channel->ForceAllTimeOut(0);
  SetCsState(EDWKCS_STATE_CLOSED);
}

void NetworkImpl::Channel_OnClose() {
  KYZ_LOGI("%s : CDWKCsProcessor::OnClose()", ThreadLabel());
  m_pRoomInfo->NoteConnectBreak(m_pRoomInfo->NowMs(), kSteadyConnectionMs);
  // A closed channel reports no time-out of its own: the commands it held complete now, with -2,
  // instead of waiting for ever.
  if (CBIIChannel* channel = m_pChannel.load()) channel->ForceAllTimeOut(0);
  SetCsState(EDWKCS_STATE_CLOSED);
}

// The buffer is only ever enlarged: a socket already at kRecvBufferBytes or more is left alone,
// and a size that cannot be read counts as too small. Channel_OnConnect ignores the result, so a
// failure does not stop the connection.
bool NetworkImpl::RaiseRecvBuffer(long long socket) {
  int size = 0;
  if (xpsocket_getrecvbufsize(socket, &size) && size >= kRecvBufferBytes) return true;
  if (xpsocket_setrecvbufsize(socket, kRecvBufferBytes)) return true;
  KYZ_LOGE("set recv buffer size failed");
  return false;
}

// Four separate reads and not one snapshot: an attempt that ends in between may show in some of
// the values and not in others.
void NetworkImpl::GetConnRes(bool& connected, bool& overTcp, uint8_t& failedTcp, uint8_t& failedUdp) {
  connected = s_isConnectSuccess.load() != 0;
  overTcp = s_isTcpConnect.load() != 0;
  failedTcp = s_failedTcpConnectCnt.load();
  failedUdp = s_failedUdpConnectCnt.load();
}

void NetworkImpl::ResetConnRes() {
  s_isConnectSuccess.store(0);
  s_isTcpConnect.store(0);
  s_failedTcpConnectCnt.store(0);
  s_failedUdpConnectCnt.store(0);
}

void NetworkImpl::SetClientConnInfo(uint32_t ip, uint16_t port) {
  s_clientIp.store(ip);
  s_clientPort.store(port);
  AVReportHook::SetConnectInfo(kConnectClientIp, ip);
  AVReportHook::SetConnectInfo(kConnectClientPort, port);
}

void NetworkImpl::GetClientConnInfo(uint32_t& ip, uint16_t& port) {
  ip = s_clientIp.load();
  port = s_clientPort.load();
}

// ---- commands

bool NetworkImpl::SendCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                            IDWKCsCmdCallback* callback) {
  return InternalSendCsCmd(send, codec, safe, callback, ECSCMD_PACKET_BINARY);
}

bool NetworkImpl::SendPBCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                              IDWKCsCmdCallback* callback) {
  return InternalSendCsCmd(send, codec, safe, callback, ECSCMD_PACKET_PB);
}

bool NetworkImpl::SendUDTCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                               IDWKCsCmdCallback* callback) {
  return InternalSendCsCmd(send, codec, safe, callback, ECSCMD_PACKET_UDT);
}

// What can be refused is refused here, on the caller's thread. True means accepted, not sent. When
// called on the network task the whole send runs inside this call, so a failed one can reach an
// unsafe callback before true is returned.
bool NetworkImpl::InternalSendCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                                    IDWKCsCmdCallback* callback, ECSCMD_PACKET_TYPE type) {
  if (!KYZ_CHECK(GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  // Both tests come before the record is made, because the record takes over the codec and a
  // refused codec must stay with the caller.
  if (!KYZ_CHECK(send != nullptr && codec != nullptr)) return false;
  // Owned by the holder until the network task files it; a call that never runs frees it.
  auto holder = std::make_shared<std::unique_ptr<tagCsCmdPacketInfo>>(
      new tagCsCmdPacketInfo(send, codec, safe, type, callback));
  // std::function needs a copyable callable, hence the unique_ptr inside a shared_ptr. release()
  // hands the bare record to AsynSendCsCmd, which files it or ends it.
  RunOnTask("AsynSendCsCmd", [holder](NetworkImpl& self) { self.AsynSendCsCmd(holder->release()); });
  return true;
}

// The framing chosen here is also kept in the record, where RecvCsCmdReply reads it to pick the
// matching decoder.
bool NetworkImpl::EncodeCmd(uint16_t seq, tagCsCmdPacketInfo* info, CBIBuffer& out) {
  if (!m_pPacketCoder) return false;
  tagCsCmdDataSend* send = info->pSendData.Get();
  CBICmdCodec* codec = info->pCodec.get();
  switch (info->ePacketType) {
    case ECSCMD_PACKET_PB:
      return m_pPacketCoder->EncodePBCsCmdPacket(seq, send, codec, out);
    case ECSCMD_PACKET_UDT:
      return m_pPacketCoder->EncodeUDTCsCmdPacket_V2(seq, send, codec, out);
    default:
      return m_pPacketCoder->EncodeCsCmdPacket(seq, send, codec, out);
  }
}

// The command is filed before it is sent. From then on another thread may withdraw it, so the
// entry is looked up again before the cookie is stored or the record is ended. The record stays
// valid throughout, because AsynDeleteDataObject queues the deletion of a withdrawn one to this
// same task.
void NetworkImpl::AsynSendCsCmd(tagCsCmdPacketInfo* info) {
  tagCsCmdDataSend* send = info->pSendData.Get();
  const uint16_t seq = m_seqMgr.GetNextSendSeq(send->wReplySubCmd);
  // The sequence number sits in the upper 16 bits and the sub-command in the lower, as
  // Channel_OnTimeOut takes them apart: sequence 3 with sub-command 0x16 gives 0x00030016.
  const uint32_t key = CmdKey(send->wReplySubCmd, seq);
  bool filed = false;
  {
    nskyz::av::CXPLockGuard g(m_cmdLock);
    filed = m_mapCmd.emplace(key, info).second;
  }
  if (!filed) {
    // 65536 commands of one reply sub-command outstanding: the key is taken.
    KYZ_LOGE("CsCmd(SubCmdSend=0x%X) refused: key 0x%08X is pending", send->wSubCmd, key);
    // This record did not enter the table, so no other path can find it and it has to be ended
    // here.
    Complete(info, EDWKCALLBACK_TIMEOUT, nullptr);
    delete info;
    return;
  }
  CBIIChannel* channel = m_pChannel.load();
  CBIBuffer packet;
  if (GetCsState() == EDWKCS_STATE_CONNECTED && channel != nullptr &&
      KYZ_CHECK(EncodeCmd(seq, info, packet))) {
    if (send->wSubCmd == kQuitSubCmd) AVReportHook::SetNode(kNodePathExitRoom, kNodeQuitRequestSent, 0);
    if (send->wSubCmd == kEnterSubCmd) AVReportHook::SetNode(kNodePathEnterRoom, kNodeEnterRequestSent, 0);
    // The size is read before Detach gives the block away. After that the block belongs to the
    // channel if SendData accepts it, and is freed below if not.
    const uint32_t size = packet.GetSize();
    uint8_t* block = packet.Detach();
    u32 cookie = 0;
    if (channel->SendData(block, size, cookie, send->dwTryCount, send->dwResendIntervalMs, 1) != 0) {
      bool stillFiled = false;
      {
        nskyz::av::CXPLockGuard g(m_cmdLock);
        auto it = m_mapCmd.find(key);
        // The pointer is compared as well as the key, so that a different record under the same
        // key is not mistaken for this one.
        stillFiled = it != m_mapCmd.end() && it->second == info;
        if (stillFiled) {
          // Written under the lock because RemoveCsCmdCallback may read the cookie from another
          // thread at the same moment.
          info->dwChannelCookie = cookie;
          send->dwChannelSendId = cookie;
        }
      }
      // Withdrawn while it was framed: its packet goes too.
      if (!stillFiled) channel->CancelSend(cookie);
      return;
    }
    free(block);
  }
  // Not sent: the record completes with -2 unless it was withdrawn meanwhile (its remover ends it).
  if (TakeCmd(key) == nullptr) return;
  Complete(info, EDWKCALLBACK_TIMEOUT, nullptr);
  delete info;
}

// Lookup and removal are one locked step, which settles who ends the record when a reply, a failed
// send and a withdrawal meet. The one that gets the pointer must complete or drop it and delete
// it; a null result means someone else has it.
tagCsCmdPacketInfo* NetworkImpl::TakeCmd(uint32_t key) {
  nskyz::av::CXPLockGuard g(m_cmdLock);
  auto it = m_mapCmd.find(key);
  if (it == m_mapCmd.end()) return nullptr;
  tagCsCmdPacketInfo* info = it->second;
  m_mapCmd.erase(it);
  return info;
}

// Leaves the record to the caller, who deletes it afterwards. Callers do not hold m_cmdLock here,
// so a callback may itself send or withdraw commands.
void NetworkImpl::Complete(tagCsCmdPacketInfo* info, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  if (!info->pCallback) return;
  if (info->bSafeCallback) {
    SendCsCmd_SafeCallback(this, info->pCallback.get(), result, info->pSendData.Get(), reply);
  } else {
    info->pCallback->OnCallback(result, info->pSendData.Get(), reply);
  }
}

// Static so that the queued call can run it again on the main thread; `holder` is needed only to
// keep the processor alive until then.
void NetworkImpl::SendCsCmd_SafeCallback(NetworkImpl* holder, IDWKCsCmdCallback* callback,
                                         EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send,
                                         tagCsCmdDataReply* reply) {
  if (callback == nullptr) return;
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (!main->IsMainThread()) {
    // The caller deletes its command record right after this returns, so the queued call has to
    // hold the callback and both data records itself.
    auto* call = new SafeCallbackCall(holder, callback, result, send, reply);
    main->PushTask(CScopeCall(call, call, &SafeCallbackCall::Run, nullptr));
    call->Release();
    return;
  }
  // The reports come after the thread switch, so they are made once per completion, directly
  // before the callback.
  if (send != nullptr && send->wReplySubCmd == kEnterReplySubCmd) AVReportHook::Mark109End();
  if (reply != nullptr && reply->dwResult != 0) {
    AVReportHook::SetConnectInfo(kConnectLastCmdResult, reply->dwResult);
  }
  callback->OnCallback(result, send, reply);
}

// The channel knows a command only by its cookie, so the table is searched entry by entry. Erasing
// the match under the lock makes this method the one that ends the record.
void NetworkImpl::Channel_OnTimeOut(u32 cookie, int reason) {
  KYZ_LOGI("%s : CDWKCsProcessor::OnTimeOut() Cookie[%u] Reason[%d]", ThreadLabel(), cookie, reason);
  tagCsCmdPacketInfo* info = nullptr;
  uint32_t key = 0;
  {
    nskyz::av::CXPLockGuard g(m_cmdLock);
    for (auto it = m_mapCmd.begin(); it != m_mapCmd.end(); ++it) {
      if (it->second->dwChannelCookie == cookie) {
        key = it->first;
        info = it->second;
        m_mapCmd.erase(it);
        break;
      }
    }
  }
  // A command withdrawn shortly before has no entry left, and its remover ends it.
  if (!KYZ_CHECK(info != nullptr)) return;
  // A reply that still comes is a repeat now, and is dropped.
  m_seqMgr.IsCmdSeqRecved(static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key & 0xFFFFu));
  Complete(info, EDWKCALLBACK_TIMEOUT, nullptr);
  delete info;
}

// Entries are collected under the lock, but cancelled and deleted after it is released, so no
// channel call is made while holding it. Only commands still in the table are withdrawn: a
// completion already queued to the main thread still runs. The result is true even when nothing
// matched.
bool NetworkImpl::RemoveCsCmdCallback(IDWKCsCmdCallback* callback) {
  if (!KYZ_CHECK(callback != nullptr)) return false;
  std::vector<tagCsCmdPacketInfo*> removed;
  std::vector<u32> cookies;
  {
    nskyz::av::CXPLockGuard g(m_cmdLock);
    for (auto it = m_mapCmd.begin(); it != m_mapCmd.end();) {
      if (it->second->pCallback.get() != callback) {
        ++it;
        continue;
      }
      removed.push_back(it->second);
      cookies.push_back(it->second->dwChannelCookie);
      it = m_mapCmd.erase(it);
    }
  }
  CBIIChannel* channel = m_pChannel.load();
  for (size_t i = 0; i < removed.size(); ++i) {
    // Cookie 0 means the channel has not yet returned one; AsynSendCsCmd then finds the entry gone
    // and cancels the packet itself.
    if (channel != nullptr && cookies[i] != 0) channel->CancelSend(cookies[i]);
    AsynDeleteDataObject(removed[i]);
  }
  return true;
}

void NetworkImpl::AsynDeleteDataObject(tagCsCmdPacketInfo* info) {
  // The codec may be in use by a send on the network task: the record ends there.
  auto holder = std::make_shared<std::unique_ptr<tagCsCmdPacketInfo>>(info);
  // If the call cannot be queued, the last copy of the holder frees the record on this thread.
  RunOnTask("AsynDeleteDataObject", [holder](NetworkImpl&) { holder->reset(); });
}

// ---- push acknowledgements

bool NetworkImpl::SendOnce(uint8_t* block, uint32_t length) {
  // The block is consumed either way: the channel has it after success and it is freed here after
  // failure, so callers must not touch it again. One try, no entry in m_mapCmd and a dropped
  // cookie mean that nothing follows the send up.
  CBIIChannel* channel = m_pChannel.load();
  u32 cookie = 0;
  if (channel != nullptr && channel->SendData(block, length, cookie, 1, 0, 0) != 0) return true;
  free(block);
  return false;
}

// Framed and sent within the call on the caller's thread. False also stands for a missing coder, a
// failed encoding or a send the channel refused.
bool NetworkImpl::ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply, CBICmdCodec* codec) {
  if (!KYZ_CHECK(GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  CBIBuffer packet;
  if (!KYZ_CHECK(m_pPacketCoder && m_pPacketCoder->EncodeScPushPacket(push, reply, codec, packet)))
    return false;
  const uint32_t size = packet.GetSize();
  return KYZ_CHECK(SendOnce(packet.Detach(), size));
}

bool NetworkImpl::ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply, CBICmdCodec* codec) {
  if (!KYZ_CHECK(GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  CBIBuffer packet;
  if (!KYZ_CHECK(m_pPacketCoder && m_pPacketCoder->EncodePBScPushPacket(push, reply, codec, packet)))
    return false;
  const uint32_t size = packet.GetSize();
  return KYZ_CHECK(SendOnce(packet.Detach(), size));
}

// ---- receiving

void NetworkImpl::Channel_OnRecv(const u8* data, int length) {
  if (!KYZ_CHECK(data != nullptr && length > 0)) return;
  // A datagram held by the emulator passes the state check in RecvPacket only when it comes due,
  // so one released after a close is dropped.
  if (m_pNetEmulation && m_pNetEmulation->IsUseInjury(CNetEmulationManage::kDirectionRecv)) {
    // The emulator copies the datagram and gives it back through RecvDataEx when it is due.
    m_pNetEmulation->RecvStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(length));
    return;
  }
  RecvPacket(data, static_cast<uint32_t>(length));
}

// On the network task the result is that of RecvPacket. From another thread the checks are made
// early so that unusable input is refused at once, and true then means only queued: the bytes are
// copied, and are still dropped if the connection closes first.
bool NetworkImpl::RecvMergedPacket(const uint8_t* data, uint32_t length) {
  if (OnNetworkTask()) return RecvPacket(data, length);
  if (!KYZ_CHECK(data != nullptr && length != 0 && GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  if (!KYZ_CHECK(data[0] == roomframing::kPBStart || data[0] == roomframing::kBinaryStart)) return false;
  // The duplicate filter and the table belong to the network task: the bytes are taken there.
  auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + length);
  RunOnTask("RecvMergedPacket", [bytes](NetworkImpl& self) {
    self.RecvPacket(bytes->data(), static_cast<uint32_t>(bytes->size()));
  });
  return true;
}

// Chooses the packet family by the first byte. True says that this byte was recognised, not that
// the packet decoded or found a taker.
bool NetworkImpl::RecvPacket(const uint8_t* data, uint32_t length) {
  if (!KYZ_CHECK(data != nullptr && length != 0 && GetCsState() == EDWKCS_STATE_CONNECTED)) return false;
  if (data[0] == roomframing::kPBStart) {
    RecvPBCmdPacket(data, length);
    return true;
  }
  if (data[0] == roomframing::kBinaryStart) {
    RecvCmdPacket(data, length);
    return true;
  }
  return KYZ_ASSERT_FAILED();
}

// The order of the tests matters. Media leaves before the duplicate filter, so stream packets do
// not pass through it. The filter runs before the table lookup, because a repeated reply whose
// command is already gone would otherwise be read as a server push.
void NetworkImpl::RecvCmdPacket(const uint8_t* data, uint32_t length) {
  uint16_t sub = 0;
  uint32_t seq = 0;
  if (!KYZ_CHECK(m_pPacketCoder && m_pPacketCoder->DecodeCmdPacketSubCmd(data, length, sub, seq))) return;
  AsynStartCheckTimer();
  if (RecvMediaPacket(sub, data, length)) return;
  if (m_seqMgr.IsCmdSeqRecved(static_cast<uint16_t>(seq), sub)) return;
  if (tagCsCmdPacketInfo* info = TakeCmd(CmdKey(sub, seq))) {
    if (info->pSendData->wSubCmd == kQuitSubCmd)
      AVReportHook::SetNode(kNodePathExitRoom, kNodeQuitReplyReceived, 0);
    // A reply 0x16 that does not decode is left out of the log, but its command still completes
    // with the fail result.
    if (!RecvCsCmdReply(info, data, length) && sub != 0x16)
      KYZ_LOGE("RecvCsCmdReply Fail, SubCmdReply=0x%.2X", sub);
    delete info;
    return;
  }
  // The record is attached before the result is looked at, so whatever the coder left in `raw` is
  // released even when decoding failed.
  tagScPushPacketRecv* raw = nullptr;
  const bool decoded = m_pPacketCoder->DecodeScPushPacket(data, length, &raw);
  CScopePtr<tagScPushPacketRecv> push;
  push.Attach(raw);
  if (decoded && m_pSink) m_pSink->OnRecvScPush(push.Get());
}

bool NetworkImpl::RecvCsCmdReply(tagCsCmdPacketInfo* info, const uint8_t* data, uint32_t length) {
  // The send is cancelled first, so the channel stops resending a command that has its answer and
  // does not time it out later. The entry is already out of the table, and the caller deletes
  // `info`.
  if (CBIIChannel* channel = m_pChannel.load()) channel->CancelSend(info->dwChannelCookie);
  tagCsCmdDataReply* raw = nullptr;
  bool decoded = false;
  if (info->ePacketType == ECSCMD_PACKET_UDT) {
    decoded = m_pPacketCoder->DecodeUDTCsCmdPacket_V2(data, length, info->pCodec.get(), info->pSendData.Get(),
                                                      &raw);
  } else {
    KYZ_CHECK(info->ePacketType == ECSCMD_PACKET_BINARY);  // a protocol-message command answered in binary
    decoded =
        m_pPacketCoder->DecodeCsCmdPacket(data, length, info->pCodec.get(), info->pSendData.Get(), &raw);
  }
  CScopePtr<tagCsCmdDataReply> reply;
  reply.Attach(raw);
  // A reply that does not decode still completes its command, with the fail result, and the reply
  // record may then be null.
  Complete(info, decoded ? EDWKCALLBACK_SUCCESS : EDWKCALLBACK_FAIL, reply.Get());
  return decoded;
}

// The whole packet is decoded before the duplicate test, since the sub-command and sequence number
// are read from the decoded record. After that the order is the same as for binary packets:
// filter, pending command, push.
void NetworkImpl::RecvPBCmdPacket(const uint8_t* data, uint32_t length) {
  tagPBCmdPacket* raw = nullptr;
  const bool decoded = m_pPacketCoder && m_pPacketCoder->DecodePBCmdPacket(data, length, &raw);
  CScopePtr<tagPBCmdPacket> packet;
  packet.Attach(raw);
  if (!KYZ_CHECK(decoded)) return;
  const uint16_t sub = static_cast<uint16_t>(packet->dwSubCmd);
  if (m_seqMgr.IsCmdSeqRecved(static_cast<uint16_t>(packet->dwSeq), sub)) return;
  if (tagCsCmdPacketInfo* info = TakeCmd(CmdKey(sub, packet->dwSeq))) {
    if (info->pSendData->wSubCmd == kEnterSubCmd) {
      AVReportHook::SetNode(kNodePathEnterRoom, kNodeEnterReplyReceived, 0);
    }
    RecvCsPBCmdReply(info, packet.Get());
    delete info;
    return;
  }
  if (m_pSink) m_pSink->OnRecvScPBPush(packet.Get());
}

// Works on the packet already decoded and does not look at ePacketType, so a command sent with
// another framing can be answered this way too.
bool NetworkImpl::RecvCsPBCmdReply(tagCsCmdPacketInfo* info, tagPBCmdPacket* packet) {
  if (CBIIChannel* channel = m_pChannel.load()) channel->CancelSend(info->dwChannelCookie);
  // Mark109End follows just before a safe callback runs, so for those completions the span covers
  // decoding and the wait for the main thread.
  if (info->pSendData->wReplySubCmd == kEnterReplySubCmd) AVReportHook::Mark109Begin();
  tagCsCmdDataReply* raw = nullptr;
  const bool decoded =
      m_pPacketCoder->DecodePBCsCmdPacket(packet, info->pCodec.get(), info->pSendData.Get(), &raw);
  CScopePtr<tagCsCmdDataReply> reply;
  reply.Attach(raw);
  Complete(info, decoded ? EDWKCALLBACK_SUCCESS : EDWKCALLBACK_FAIL, reply.Get());
  return decoded;
}

// ---- impairment

bool NetworkImpl::SendDatagram(uint8_t* block, uint32_t length) {
  // Takes over the block on both roads. Under emulation true says only that the emulator was given
  // the datagram; it may still be lost there on purpose.
  if (m_pNetEmulation && m_pNetEmulation->IsUseInjury(CNetEmulationManage::kDirectionSend)) {
    m_pNetEmulation->SendStream(block, length);  // copies; what survives comes back in SendDataEx
    free(block);
    return true;
  }
  return SendOnce(block, length);
}

// Goes to SendOnce, which consumes the block; through SendDatagram the emulator would get its own
// output back.
void NetworkImpl::SendDataEx(uint8_t* data, uint32_t len) { SendOnce(data, len); }

// Calls RecvPacket and not Channel_OnRecv, which would hand the datagram to the emulator again.
// The block is the receiver's to free once it has been read.
void NetworkImpl::RecvDataEx(uint8_t* data, uint32_t len) {
  RecvPacket(data, len);
  free(data);
}

// ---- the end

void NetworkImpl::DeleteObject() {
  // The channel, the timers and the ring watch belong to the network task, so the teardown is
  // moved there unless this is already that thread.
  if (OnNetworkTask()) {
    DestroyInternal();
    return;
  }
  auto* call = new DestroyCall([this] { DestroyInternal(); });
  const bool queued = CXPTaskBase::PushTask(m_pTask, CScopeCall(call, call, &DestroyCall::Run, nullptr)) != 0;
  call->Release();
  if (!queued) DestroyInternal();  // the task is gone: nothing else can run here any more
}

// The order is the rule here: first stop what can still call in (ring, sender, timer), then drop
// the sink, unhook the channel, release its adapter, delete the object and stop the task last.
void NetworkImpl::DestroyInternal() {
  // The task's event loop may be touched only from its own thread, so draining and unwatching are
  // skipped when the task could not take the call.
  if (m_bSendRingWatched && OnNetworkTask()) {
    DrainSendRing();  // what the sender handed in before the end still goes out
    xpfe_unset(m_pTask->GetOwnFevent(), m_sendRing.Fd(), kFeRead);
    m_bSendRingWatched = false;
  }
  StopUDTSend();
  AsynStopCheckTimer();
  m_pSink.reset();
  // The exchange makes later loads return null, so senders refuse. The sink is cleared before the
  // release because someone else may still hold the channel, which must not call into a dead
  // processor.
  if (CBIIChannel* channel = m_pChannel.exchange(nullptr)) {
    channel->SetSink(nullptr);
    channel->Release();
  }
  if (m_pChannelSink != nullptr) {
    m_pChannelSink->Release();
    m_pChannelSink = nullptr;
  }
  // The task moves to a local and the member is cleared, since the destructor would otherwise stop
  // and release it too, and no member may be read after `delete this`.
  CXPTaskIO* task = m_pTask;
  m_pTask = nullptr;
  delete this;
  KYZ_LOGI("CDWKCsProcessor::DestroyInternal()");
  // From its own thread the task ends after this turn; from another thread Stop waits for it.
  task->Stop();
  task->Release();
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
