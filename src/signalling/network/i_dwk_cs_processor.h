// i_dwk_cs_processor.h: IDWKCsProcessor, what command jobs and push handlers use of a room network
// processor, and ICoreCsProcessor, the processor the room logic creates for one room server.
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
#include "signalling/network/i_dwk_cs_cmd_callback.h"
#include "signalling/network/i_dwk_cs_sink.h"
#include "signalling/records/room_info.h"
#include "signalling/records/room_svr_info.h"
#include "transport/command/bi_cmd_codec.h"

// The framing of a command.
enum ECSCMD_PACKET_TYPE : int32_t {
  ECSCMD_PACKET_BINARY = 0,
  ECSCMD_PACKET_PB = 1,   // protocol-message packet
  ECSCMD_PACKET_UDT = 2,  // the reliable-UDP version 2 header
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

 protected:
  ~ICoreCsProcessor() override = default;
};
