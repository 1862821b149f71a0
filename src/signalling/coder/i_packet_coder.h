// i_packet_coder.h: IPacketCoder, the one place where command bodies, media frames and push
// acknowledgements are put into the room framings and where received packets are taken apart.
// One coder per room network processor, bound to the room's tagRoomInfo: every packet written
// carries the room id, location (and, for binary requests and protocol-message packets, the
// authentication buffer) read afresh from the record, and accepted packets refresh its decode tick.
// Every operation returns true on success. A failure (a missing argument, a body that does not
// code or decode, a framing that fails, a refused tiny id or room id) logs the failed-check line and
// returns false. A decoding operation that produced a record hands it to the caller in its
// out-parameter also when a later test refused it; the caller releases it.
// Threads: the coder holds no state but its room record, so calls may overlap. The processor calls
// it on its network task, and the media encoders from its media sending thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/base/sc_push_data.h"
#include "signalling/framing/pb_cmd_packet.h"
#include "signalling/framing/sc_push_packet.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/records/room_info.h"
#include "transport/binary/bi_buffer.h"
#include "transport/command/bi_cmd_codec.h"

class IPacketCoder : public AVObject {
 public:
  // Sub-commands of the framings the coder fills itself.
  static constexpr uint16_t kStreamSubCmd = 0x17;

  // Creates a coder bound to `room` (a counted reference is kept; a record already being released
  // is not kept, and operations that need the room then fail). False for a null `out`.
  static bool CreateInstance(tagRoomInfo* room, IPacketCoder** out);

  // Sequence (offset 3) and sub-command (offset 7) of any binary framing; at least 22 bytes.
  virtual bool DecodeCmdPacketSubCmd(const uint8_t* data, uint32_t length, uint16_t& subCmd,
                                     uint32_t& seq) = 0;
  virtual bool EncodeCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                                 nskyz::av::CBIBuffer& out) = 0;
  // Accepted when addressed to the own tiny id and the body decodes; refreshes the decode tick only
  // for result 0.
  virtual bool DecodeCsCmdPacket(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                                 tagCsCmdDataSend* send, tagCsCmdDataReply** reply) = 0;
  // Accepted when of this room (any speaker's tiny id).
  virtual bool DecodeStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket** packet) = 0;
  // The same read in place: the fixed fields into `head` (its body left empty) and the body as a span
  // into `data`; no heap (the media path's frames).
  virtual bool ReadStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket& head,
                                const uint8_t** body, uint32_t* bodyLength) = 0;
  virtual bool EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length,
                                  nskyz::av::CBIBuffer& out) = 0;
  // The same packet written into `out`, which holds tagStreamPacket::kFixedBytes + length bytes,
  // without touching the heap (the media path's frames); false when it does not fit its length field.
  virtual bool EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length, uint8_t* out) = 0;
  // Accepted when addressed to the own tiny id and of this room.
  virtual bool DecodeScPushPacket(const uint8_t* data, uint32_t length, tagScPushPacketRecv** push) = 0;
  // The body is the codec's coding of `reply`, or its raw body when no codec is given.
  virtual bool EncodeScPushPacket(tagScPushPacketRecv* push, tagScPushDataReply* reply,
                                  nskyz::av::CBICmdCodec* codec, nskyz::av::CBIBuffer& out) = 0;
  virtual bool EncodeUDTPacket(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                               nskyz::av::CBIBuffer& out) = 0;
  virtual bool EncodeUDTCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                                    nskyz::av::CBIBuffer& out) = 0;
  virtual bool DecodeUDTCsCmdPacket(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                                    tagCsCmdDataSend* send, tagCsCmdDataReply** reply) = 0;
  virtual bool EncodePBCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                                   nskyz::av::CBIBuffer& out) = 0;
  // Refreshes the decode tick first; accepted when the head carried a result and the body decodes.
  virtual bool DecodePBCsCmdPacket(tagPBCmdPacket* packet, nskyz::av::CBICmdCodec* codec,
                                   tagCsCmdDataSend* send, tagCsCmdDataReply** reply) = 0;
  virtual bool EncodePBScPushPacket(tagPBCmdPacket* push, tagScPushDataReply* reply,
                                    nskyz::av::CBICmdCodec* codec, nskyz::av::CBIBuffer& out) = 0;
  // At least 12 bytes; no tiny id or room check.
  virtual bool DecodePBCmdPacket(const uint8_t* data, uint32_t length, tagPBCmdPacket** packet) = 0;
  // The eighth argument is not used. The extension is copied only when given with a non-zero length.
  virtual bool EncodeUDTPacket_V2(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                                  const uint8_t* ext, uint32_t extLength, nskyz::av::CBIBuffer& out,
                                  uint32_t unused, uint8_t streamType, uint32_t counter) = 0;
  virtual bool EncodeUDTCsCmdPacket_V2(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                                       nskyz::av::CBIBuffer& out) = 0;
  virtual bool DecodeUDTCsCmdPacket_V2(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                                       tagCsCmdDataSend* send, tagCsCmdDataReply** reply) = 0;

 protected:
  ~IPacketCoder() override = default;
};
