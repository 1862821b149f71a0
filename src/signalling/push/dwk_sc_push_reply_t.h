// dwk_sc_push_reply_t.h: the acknowledgement records and the codec half the pushes share: the
// acknowledgement of a binary push whose body is one u32 0 (tagU32ScPushReplyT, with
// CDWKU32AckCodecT writing it), and the acknowledgement of a protocol-message push, whose body
// its codec writes (tagEmptyScPushReplyT).
// Threads: counted records and a codec used on the processor's network task.
#pragma once

#include <cstdint>

#include "signalling/base/sc_push_data.h"
#include "signalling/framing/room_framing.h"
#include "transport/command/bi_cmd_codec.h"

template <uint16_t ReplySubCmd>
struct tagU32ScPushReplyT : tagScPushDataReply {
  tagU32ScPushReplyT() : tagScPushDataReply(ReplySubCmd) {}
  uint32_t dwValue = 0;

 protected:
  ~tagU32ScPushReplyT() override = default;
};

template <uint16_t ReplySubCmd>
struct tagEmptyScPushReplyT : tagScPushDataReply {
  tagEmptyScPushReplyT() : tagScPushDataReply(ReplySubCmd) {}

 protected:
  ~tagEmptyScPushReplyT() override = default;
};

// The codec of a binary push with a u32 acknowledgement: the concrete codec reads the push body.
template <class Recv, class Reply>
class CDWKU32AckCodecT : public nskyz::av::CBICmdCodecBase<Reply, Recv> {
 protected:
  void SetCodeStruct() override {
    this->m_bSuccess =
        this->m_packOut.Adduint32(this->m_pSendST->dwValue, nskyz::av::roomframing::kNetOrder) != 0;
  }
};
