// cs_cmd_packet_info.h: tagCsCmdPacketInfo, one command the network processor has accepted and
// waits to complete.
// Threads: made by the caller of a send, then owned by the processor: its pending table, or the
// network task call that files or destroys it.
#pragma once

#include <memory>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "transport/command/scope_ptr.h"

class tagCsCmdPacketInfo {
 public:
  tagCsCmdPacketInfo(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool safe,
                     ECSCMD_PACKET_TYPE type, IDWKCsCmdCallback* callback)
      : pSendData(send), pCodec(codec), bSafeCallback(safe), ePacketType(type), pCallback(callback) {}
  virtual ~tagCsCmdPacketInfo() = default;
  tagCsCmdPacketInfo(const tagCsCmdPacketInfo&) = delete;
  tagCsCmdPacketInfo& operator=(const tagCsCmdPacketInfo&) = delete;

  nskyz::av::CScopePtr<tagCsCmdDataSend> pSendData;
  std::unique_ptr<nskyz::av::CBICmdCodec> pCodec;  // destroyed with the record
  bool bSafeCallback;                              // complete on the host's main thread
  ECSCMD_PACKET_TYPE ePacketType;
  AVScopePtr<IDWKCsCmdCallback> pCallback;  // may be null
  // The channel's id of this request's packet, kept here as well as in the send record, which
  // several requests of one job may share; written under the processor's table lock.
  uint32_t dwChannelCookie = 0;
};
