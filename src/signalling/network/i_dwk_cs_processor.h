// i_dwk_cs_processor.h: IDWKCsProcessor, what command jobs and push handlers use of a room network
// processor, and ICoreCsProcessor, the processor the room logic creates for one room server.
//
// The media operations (SendStream and those of ICoreCsProcessor from CanStartUDT on) carry the room's
// media over the reliable-UDP sender or as plain stream packets; see multi_room_network_impl.h.
//
// A send either refuses (false: the processor keeps nothing of the request, the codec stays the
// caller's, and no completion follows) or accepts (true: the processor owns the codec and holds
// the send record and the callback until the command completes, exactly once, or is removed).
// Threads: Connect, the sends, RemoveCsCmdCallback and the acknowledgements may be called from the
// worker task or the network task; everything else of the processor runs on its network task.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/base/sc_push_data.h"
#include "signalling/framing/pb_cmd_packet.h"
#include "signalling/framing/sc_push_packet.h"
#include "signalling/framing/tlv_codec.h"
#include "signalling/network/dwk_room_state.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"
#include "signalling/network/i_dwk_cs_sink.h"
#include "signalling/records/room_info.h"
#include "signalling/records/room_svr_info.h"
#include "transport/command/bi_cmd_codec.h"
#include "transport/rudp/udt_interface.h"

// The framing of a command.
enum ECSCMD_PACKET_TYPE : int32_t {
  ECSCMD_PACKET_BINARY = 0,
  ECSCMD_PACKET_PB = 1,   // protocol-message packet
  ECSCMD_PACKET_UDT = 2,  // the reliable-UDP version 2 header
};

// The four values of the reliable-UDP sender's loss report, in its order.
struct tagUDTLossRate {
  uint32_t dwLossRate = 0;  // 1/10000 of the packets settled in the last span
  uint32_t dwTotal = 0;     // packets settled
  uint32_t dwAcked = 0;     // of them acknowledged
  uint32_t dwFlag = 0;      // 100 when the loss rate is not 0
};

class IDWKCsProcessor : public AVObject {
 public:
  // Starts connecting on the network task: state 1, then 2 or back to 0.
  virtual void Connect() = 0;
  virtual EDWKCS_STATE GetCsState() = 0;
  virtual bool SendCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool safe,
                         IDWKCsCmdCallback* callback) = 0;
  virtual bool SendPBCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool safe,
                           IDWKCsCmdCallback* callback) = 0;
  virtual bool SendUDTCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool safe,
                            IDWKCsCmdCallback* callback) = 0;
  // Withdraws every pending command of `callback`; none of them completes.
  virtual bool RemoveCsCmdCallback(IDWKCsCmdCallback* callback) = 0;
  // One media packet (its payload begins with the 6-byte media head); the extension codec may be
  // null. The time stamp does not travel: receivers read the media head. Any thread (the engine's
  // sending thread); false when not connected, for a media type above 200, or when it cannot be
  // framed or sent.
  virtual bool SendStream(const uint8_t* data, uint32_t length, CTLVCodec* extensions, uint32_t timeStamp,
                          uint8_t mediaType) = 0;
  // Acknowledge a push: sent once, never resent, no reply expected.
  virtual bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply,
                           nskyz::av::CBICmdCodec* codec) = 0;
  virtual bool ReplyScPBPush(tagPBCmdPacket* push, tagScPushDataReply* reply,
                             nskyz::av::CBICmdCodec* codec) = 0;
  // Bytes the room logic joined from a multi-part push, into the receive path.
  virtual bool RecvMergedPacket(const uint8_t* data, uint32_t length) = 0;

 protected:
  ~IDWKCsProcessor() override = default;
};

class ICoreCsProcessor : public IDWKCsProcessor {
 public:
  // A processor for `server` of `room`, with one reference in `out`. False (logged) without a room
  // or a server entry, or for an entry whose address or port is 0.
  static bool CreateInstance(tagRoomInfo* room, tagRoomSvrInfo* server, IDWKCsSink* sink,
                             ICoreCsProcessor** out);

  // Whether the reliable-UDP sender may be used; true when the value did not change.
  virtual bool CanStartUDT(bool can) = 0;
  // Starts (while CanStartUDT holds) or stops the reliable-UDP sender, on the network task.
  virtual void EnableUDTSend(bool enable) = 0;
  // A round-trip time the heartbeat measured, smoothed into the sender's resend time.
  virtual void SetRTT(uint32_t rttMs) = 0;
  // Parameters from the server; either may be null. Receiver parameters are only kept.
  virtual void SetUDTParams(tagUDTSendParams* send, tagUDTRecvParams* recv) = 0;
  virtual bool IsUDTSend() = 0;
  // False: the processor runs no reliable-UDP receiver.
  virtual bool IsUDTRecv() = 0;
  // The sender's loss report; without a sender the record stays as it is.
  virtual void CalcUDTSendLoss(tagUDTLossRate& loss) = 0;
  // No receiver: the outputs stay as they are.
  virtual void CalcUDTRecvLoss(tagUDTLossRate& loss, bool reset) = 0;
  virtual void SetUDTRoomState(EDWKROOM_STATE state) = 0;
  virtual void GetUDTRecvDownLossInfo(uint32_t& expected, uint32_t& received, uint32_t& bytes,
                                      uint32_t& other) = 0;
  virtual void GetUdtRecvInfo(tagRecvInfo& info) = 0;
  // 0: no receiver, no channels.
  virtual uint32_t GetUdtRecvChnInfo(tagRecvChnStatInfo* out, uint32_t max) = 0;

 protected:
  ~ICoreCsProcessor() override = default;
};
