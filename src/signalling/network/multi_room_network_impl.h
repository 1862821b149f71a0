// multi_room_network_impl.h: NetworkImpl, the room network processor: the object through which
// one room logic talks to one room server (its log lines call it CDWKCsProcessor). It opens a TCP
// or UDP request channel to exactly the server it was made for, frames every command with the
// room's packet coder, keeps the commands that wait for their replies keyed by reply sub-command
// and sequence, drops repeated packets, hands server pushes to its sink and reports every change
// of its connection state. Trying another server means another processor.
// Clock: the task's delayed calls and timers, the channel's resends and time-outs and the
// impairment run on the room record's clock, so tests can move them by hand.
// Threads: the processor owns its task "sdk_task_network", where channel events, command sends,
// the receive dispatch, sink calls and non-safe completions run; calls from other threads are
// queued there as calls that keep the processor alive. The pending table has its own lock, held
// only to file, find and remove records, never while a callback runs. Safe completions run on the
// host's main thread inside Poll. The last release ends the processor on its task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/task/xp_task_io.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/netemu/net_emulation_manage.h"
#include "signalling/network/cs_cmd_packet_info.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/channel/bi_i_channel_sink_adapter.h"
#include "transport/command/bi_cs_seq_mgr.h"
#include "transport/command/scope_ptr.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class NetworkImplTestPeer;

class NetworkImpl : public ICoreCsProcessor, public INetEmulationDelegate {
 public:
  static constexpr const char* kTaskName = "sdk_task_network";
  static constexpr int32_t kTaskIdleMs = 1;
  static constexpr int kRecvBufferBytes = 0x80000;  // 512 KiB at least
  static constexpr uint16_t kQuitSubCmd = 0x11;
  static constexpr uint16_t kEnterSubCmd = 0x109;
  static constexpr uint16_t kEnterReplySubCmd = 0x10A;
  static constexpr uint8_t kLinkTypeRequestChannel = 1;
  // Progress paths and nodes of the node timing record.
  static constexpr int kNodePathEnterRoom = 10000;
  static constexpr int kNodePathRoomConnection = 20000;
  static constexpr int kNodePathExitRoom = 40000;
  static constexpr int kNodeChannelConnected = 10902;
  static constexpr int kNodeEnterRequestSent = 10903;
  static constexpr int kNodeEnterReplyReceived = 10904;
  static constexpr int kNodeProcessorCreated = 20000;
  static constexpr int kNodeQuitRequestSent = 40101;
  static constexpr int kNodeQuitReplyReceived = 40102;

  NetworkImpl(tagRoomInfo* room, const tagRoomSvrInfo& server, IDWKCsSink* sink);

  // IDWKCsProcessor
  void Connect() override;
  EDWKCS_STATE GetCsState() override;
  bool SendCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe, IDWKCsCmdCallback* callback) override;
  bool SendPBCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                   IDWKCsCmdCallback* callback) override;
  bool SendUDTCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe,
                    IDWKCsCmdCallback* callback) override;
  bool RemoveCsCmdCallback(IDWKCsCmdCallback* callback) override;
  bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply, CBICmdCodec* codec) override;
  bool ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply, CBICmdCodec* codec) override;
  bool RecvMergedPacket(const uint8_t* data, uint32_t length) override;

  // Ends the processor on its network task.
  void DeleteObject() override;

  // The channel's events, forwarded by the channel-sink adapter while the processor lives.
  void Channel_OnConnect(bool ok);
  void Channel_OnRecv(const u8* data, int length);
  void Channel_OnTimeOut(u32 cookie, int reason);
  void Channel_OnClose();

  // INetEmulationDelegate: datagrams the impairment lets through.
  void SendDataEx(uint8_t* data, uint32_t len) override;
  void RecvDataEx(uint8_t* data, uint32_t len) override;

  // The connection result of the last connect of any processor, and the client's address as the
  // room server saw it: process-wide.
  static void GetConnRes(bool& connected, bool& overTcp, uint8_t& failedTcp, uint8_t& failedUdp);
  static void ResetConnRes();
  static void SetClientConnInfo(uint32_t ip, uint16_t port);
  static void GetClientConnInfo(uint32_t& ip, uint16_t& port);

  // Completes one command on the host's main thread: queued there from any other thread.
  static void SendCsCmd_SafeCallback(NetworkImpl* holder, IDWKCsCmdCallback* callback,
                                     EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send,
                                     tagCsCmdDataReply* reply);

 private:
  friend class NetworkImplTestPeer;
  using CmdTable = std::map<uint32_t, tagCsCmdPacketInfo*>;  // records owned by the table

  ~NetworkImpl() override;

  // Runs fn on the network task: at once there, otherwise queued with a reference on the processor.
  void RunOnTask(const char* what, std::function<void(NetworkImpl&)> fn);
  void CreateChannelOnTask();
  void AsynConnect();
  void AsynSendCsCmd(tagCsCmdPacketInfo* info);
  bool InternalSendCsCmd(tagCsCmdDataSend* send, CBICmdCodec* codec, bool safe, IDWKCsCmdCallback* callback,
                         ECSCMD_PACKET_TYPE type);
  bool EncodeCmd(uint16_t seq, tagCsCmdPacketInfo* info, CBIBuffer& out);
  void AsynDeleteDataObject(tagCsCmdPacketInfo* info);
  void DestroyInternal();

  bool RecvPacket(const uint8_t* data, uint32_t length);
  void RecvCmdPacket(const uint8_t* data, uint32_t length);
  void RecvPBCmdPacket(const uint8_t* data, uint32_t length);
  bool RecvCsCmdReply(tagCsCmdPacketInfo* info, const uint8_t* data, uint32_t length);
  bool RecvCsPBCmdReply(tagCsCmdPacketInfo* info, tagPBCmdPacket* packet);
  // Completes a record taken out of the table; the record stays the caller's.
  void Complete(tagCsCmdPacketInfo* info, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  // The record filed under `key`, taken out of the table; null when none.
  tagCsCmdPacketInfo* TakeCmd(uint32_t key);
  void SetCsState(EDWKCS_STATE state);
  // Sends one datagram once: through the impairment when it impairs sending, otherwise on the
  // channel with one try and no time-out. Takes over the block.
  bool SendDatagram(uint8_t* block, uint32_t length);
  bool SendOnce(uint8_t* block, uint32_t length);
  // Raises the socket's receive buffer to kRecvBufferBytes when it is smaller.
  static bool RaiseRecvBuffer(long long socket);
  bool OnNetworkTask();
  const char* ThreadLabel();

  static uint32_t CmdKey(uint16_t replySubCmd, uint32_t seq) {
    return uint32_t{replySubCmd} | (seq & 0xFFFFu) << 16;
  }

  CXPTaskIO* m_pTask;  // one reference held; started by the constructor, stopped at the end
  AVScopePtr<IDWKCsSink> m_pSink;
  std::atomic<CBIIChannel*> m_pChannel{nullptr};  // one reference held; made and dropped on the task
  CBIIChannelSinkAdapter<NetworkImpl>* m_pChannelSink = nullptr;  // one reference held
  bool m_bChannelMade = false;                                    // network task only
  std::atomic<int> m_eState{EDWKCS_STATE_CLOSED};
  const tagRoomSvrInfo m_svrInfo;
  CScopePtr<tagRoomInfo> m_pRoomInfo;
  AVScopePtr<IPacketCoder> m_pPacketCoder;
  CBICSSeqMgr m_seqMgr;  // network task only
  std::mutex m_cmdLock;  // guards m_mapCmd and the channel cookies of its records
  CmdTable m_mapCmd;
  std::unique_ptr<CNetEmulationManage> m_pNetEmulation;

  static std::atomic<uint8_t> s_isConnectSuccess;
  static std::atomic<uint8_t> s_isTcpConnect;
  static std::atomic<uint8_t> s_failedTcpConnectCnt;
  static std::atomic<uint8_t> s_failedUdpConnectCnt;
  static std::atomic<uint32_t> s_clientIp;
  static std::atomic<uint16_t> s_clientPort;
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
