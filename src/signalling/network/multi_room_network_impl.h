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
// SendStream runs on the engine's sending thread: it uses the sender under the UDT lock (which also
// guards the stored parameters; the network task takes it for the sender's timers and
// acknowledgements) and the stream sequence under its own lock. A packet that goes out at once
// crosses to the task through the media send ring, whose descriptor the task's select loop watches. The
// stream table, the delivery timer and the sender's timers belong to the network task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_io.h"
#include "foundation/timer/xp_timer.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "signalling/netemu/net_emulation_manage.h"
#include "signalling/network/cs_cmd_packet_info.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/network/media_send_ring.h"
#include "signalling/network/recv_stream_table.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/channel/bi_i_channel_sink_adapter.h"
#include "transport/command/bi_cs_seq_mgr.h"
#include "transport/command/scope_ptr.h"
#include "transport/rudp/runtime/udt_raw_data.h"
#include "transport/rudp/udt_interface.h"
#include "transport/rudp/udt_recv_interface.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class NetworkImplTestPeer;

class NetworkImpl : public ICoreCsProcessor,
                    public CXPTimer,
                    public IUDTSendEventCallBack,
                    public IUDTRecvEventCallBack,
                    public INetEmulationDelegate {
 public:
  using RecvPacketKey = room::RecvPacketKey;
  using RecvPacketValue = room::RecvPacketValue;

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
  static constexpr int kNodeFirstVideoUdtPacket = 20100;
  static constexpr uint8_t kLinkTypeUDTSend = 3;
  // Media.
  static constexpr uint16_t kMediaSubCmd = 0x1A1;
  static constexpr uint16_t kLossRequestSubCmd = 0x1A5;
  static constexpr uint16_t kLossRequestSubCmdV1 = 0xA5;
  static constexpr uint32_t kMediaTypeCount = 201;  // media types 0 to 200
  static constexpr uint32_t kCheckTimerId = 0x31BE;
  static constexpr uint32_t kCheckTimerMs = 10;
  // Reconnect back-off: after two breaks in a row (failed connects, connections lost within
  // kSteadyConnectionMs) a connect waits kBackoffFirstMs, doubling per further break up to
  // kBackoffMaxMs, so that a server that keeps dropping the room is not hammered.
  static constexpr uint32_t kConnectTimerId = 0x31BF;
  static constexpr uint64_t kSteadyConnectionMs = 10000;
  static constexpr uint32_t kBackoffFirstMs = 250;
  static constexpr uint32_t kBackoffMaxMs = 4000;
  static uint32_t ReconnectDelayMs(uint32_t breaks);
  static constexpr uint32_t kUDTParamsSend = 1u << 0;  // stored, not yet applied
  static constexpr uint32_t kUDTParamsRecv = 1u << 1;
  static constexpr uint32_t kMaxLossRequests = 1024;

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
  bool SendStream(const uint8_t* data, uint32_t length, CTLVCodec* extensions, uint32_t timeStamp,
                  uint8_t mediaType) override;
  bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply, CBICmdCodec* codec) override;
  bool ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply, CBICmdCodec* codec) override;
  bool RecvMergedPacket(const uint8_t* data, uint32_t length) override;

  // ICoreCsProcessor: the media path.
  bool CanStartUDT(bool can) override;
  void EnableUDTSend(bool enable) override;
  void SetRTT(uint32_t rttMs) override;
  void SetUDTParams(tagUDTSendParams* send, tagUDTRecvParams* recv) override;
  bool IsUDTSend() override;
  bool IsUDTRecv() override { return false; }
  void CalcUDTSendLoss(tagUDTLossRate& loss) override;
  void CalcUDTRecvLoss(tagUDTLossRate&, bool) override {}
  void SetUDTRoomState(EDWKROOM_STATE state) override { m_eUDTRoomState.store(state); }
  void GetUDTRecvDownLossInfo(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  void GetUdtRecvInfo(tagRecvInfo&) override {}
  uint32_t GetUdtRecvChnInfo(tagRecvChnStatInfo*, uint32_t) override { return 0; }

  // CXPTimer: the delivery timer and the sender's timers, on the network task.
  void OnTimer(unsigned int id) override;

  // IUDTSendEventCallBack, called by the sender on the network task.
  void UDTSendDataToNet(uint8_t* data, uint32_t length) override;
  void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) override;
  void UDTKillTimer(uint32_t timerId) override;

  // IUDTRecvEventCallBack. OnUDTRecvOutData takes a received media packet (a UDTRecvRawData
  // holding its decoded version 2 record) on the network task. UdtRecvHandleEvent with event 0
  // sends a loss request for other members' packets (records: tagLossReqInfo), from any thread: in
  // the version 2 form (0x1A5) when mode is not 0, else in the version 1 form (0xA5, the low half of
  // each tiny id and no flag); other events, and the two receiver events, do nothing.
  int32_t OnUDTRecvOutData(IUDTRawData* packet, int32_t* audioDelay) override;
  int32_t UdtRecvHandleEvent(uint16_t event, uint8_t* records, uint32_t count, uint32_t extra,
                             uint32_t mode) override;
  int32_t UdtParsePacketHeadInfo(IUDTRawData*, tagUdtPacketHeadInfo&) override { return 0; }
  void OnUDTRecvNoPacket(uint64_t, uint8_t) override {}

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

  // smoothed = (smoothed x 7 + rtt x 3) / 10, in unsigned 32-bit arithmetic.
  static uint32_t SmoothRTT(uint32_t smoothed, uint32_t rtt) { return (smoothed * 7 + rtt * 3) / 10; }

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
  void ConnectChannel();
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
  // A media datagram from the sending thread: through the ring to the task, or (on the task, when
  // it does not fit) in a block of its own.
  bool HandMediaToTask(const uint8_t* data, uint32_t length);
  static void OnSendRingReady(xpfe* table, long long fd, uint32_t events, void* user);
  void DrainSendRing();
  // Raises the socket's receive buffer to kRecvBufferBytes when it is smaller.
  static bool RaiseRecvBuffer(long long socket);
  bool OnNetworkTask();
  const char* ThreadLabel();

  // Media (multi_room_network_media.cpp).
  void AsynStartUDTSend();
  void StopUDTSend();  // network task; takes the UDT lock
  void RecordLinkType();
  uint32_t NextStreamSeq();
  // The received media sub-commands: true when `sub` belongs to the media path (then handled).
  bool RecvMediaPacket(uint16_t sub, const uint8_t* data, uint32_t length);
  void OnUDTRecvHandle(uint16_t sub, const uint8_t* data, uint32_t length);
  void OnUDTRecvHandle_V2(uint16_t sub, const uint8_t* data, uint32_t length);
  // An acknowledgement body: u16 resend flag, u16 count, count x u32.
  void RecvUDTAck(const uint8_t* body, uint32_t length);
  // Frames a version 2 media packet into `out`; false when it cannot be framed.
  bool FrameMediaV2(uint32_t seq, const uint8_t* data, uint32_t length, const uint8_t* ext,
                    uint32_t extLength, uint8_t mediaType, uint32_t counter, UDTPooledSendData& out);
  // A version 2 media packet read in place, handed on as OnUDTRecvOutData hands a decoded one, in
  // the reusable stream record.
  void DeliverUDTMedia(const UDTCodecBaseDecode_V2& head, roomframing::ByteSpan ext,
                       roomframing::ByteSpan body);
  void RecvStreamPacket(const uint8_t* data, uint32_t length);
  // A media packet of either version, as a version 2 record.
  void RecvUDTMedia(UDTCodecBaseDecode_V2* record);
  void OnRecvStream(tagStreamPacket* packet);
  void SendLossRequest(std::vector<tagLossReqInfo> records, bool v2);
  void AsynStartCheckTimer();
  void AsynStopCheckTimer();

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
  CBICSSeqMgr m_seqMgr;          // network task only
  nskyz::av::CXPLock m_cmdLock;  // guards m_mapCmd and the channel cookies of its records
  CmdTable m_mapCmd KYZ_GUARDED_BY(m_cmdLock);
  std::unique_ptr<CNetEmulationManage> m_pNetEmulation;

  // Media path.
  nskyz::av::CXPLock m_udtLock;  // guards m_pUDTSend, the stored parameters, their bits and m_dwSmoothRTT
  IUDTSend* m_pUDTSend KYZ_GUARDED_BY(m_udtLock) = nullptr;
  std::atomic<bool> m_bCanStartUDT{false};
  uint32_t m_dwSmoothRTT KYZ_GUARDED_BY(m_udtLock) = 0;
  tagUDTSendParams m_udtSendParams KYZ_GUARDED_BY(m_udtLock);
  tagUDTRecvParams m_udtRecvParams KYZ_GUARDED_BY(m_udtLock);
  uint32_t m_dwUDTParamBits KYZ_GUARDED_BY(m_udtLock) = 0;
  std::atomic<unsigned> m_eUDTRoomState{EDWKROOM_NONE};
  nskyz::av::CXPLock m_streamSeqLock;  // guards m_dwStreamSeq
  uint32_t m_dwStreamSeq KYZ_GUARDED_BY(m_streamSeqLock);
  uint32_t m_mediaTypeCounters[kMediaTypeCount];  // the sending thread only
  bool m_bCheckTimerRunning = false;              // network task only
  CRecvStreamTable m_recvTable;                   // network task only
  std::vector<uint32_t> m_ackSeqs;                // network task only; kept between acknowledgements
  CMediaSendRing m_sendRing;                      // filled by the sending thread, drained on the task
  std::atomic<bool> m_bSendRingWatched{false};    // set and cleared on the task; read by the sender
  // The outgoing media packets, with their blocks, come from here (any thread). Made at set-up for
  // 2.5 s of audio waiting for its acknowledgement, so that a slow network task does not make the
  // sending thread grow the pool.
  static constexpr size_t kReservedSendPackets = 128;
  static constexpr uint32_t kReservedSendPacketBytes = 512;
  std::shared_ptr<UDTSendRawDataPool> m_pSendPool = std::make_shared<UDTSendRawDataPool>();
  // The received media record and its two blocks, reused while no sink keeps the record (network
  // task only). m_bRecvStreamBusy marks it in use by a delivery that has not returned.
  tagStreamPacket* m_pRecvStream = nullptr;  // one reference held
  uint8_t* m_pRecvBody = nullptr;            // C allocator, m_dwRecvBodyCap bytes
  uint32_t m_dwRecvBodyCap = 0;
  uint8_t* m_pRecvExt = nullptr;
  uint32_t m_dwRecvExtCap = 0;
  bool m_bRecvStreamBusy = false;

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
