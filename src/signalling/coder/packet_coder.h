// packet_coder.h: CPacketCoder, the room's IPacketCoder (see i_packet_coder.h for the contract).
// The own tiny id of every check and header is the room record's; the tick of send times and of
// the decode tick is the room record's clock. Without a room record the own tiny id is the
// context's and the clock the system's, and every operation that needs the room fails.
// Threads: as IPacketCoder; the only field is set at construction.
#pragma once

#include "signalling/coder/i_packet_coder.h"
#include "transport/command/scope_ptr.h"

class CPacketCoder final : public IPacketCoder {
 public:
  explicit CPacketCoder(tagRoomInfo* room);

  bool DecodeCmdPacketSubCmd(const uint8_t* data, uint32_t length, uint16_t& subCmd, uint32_t& seq) override;
  bool EncodeCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                         nskyz::av::CBIBuffer& out) override;
  bool DecodeCsCmdPacket(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                         tagCsCmdDataSend* send, tagCsCmdDataReply** reply) override;
  bool DecodeStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket** packet) override;
  bool ReadStreamPacket(const uint8_t* data, uint32_t length, tagStreamPacket& head, const uint8_t** body,
                        uint32_t* bodyLength) override;
  bool EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length,
                          nskyz::av::CBIBuffer& out) override;
  bool EncodeStreamPacket(uint32_t seq, const uint8_t* data, uint32_t length, uint8_t* out) override;
  bool DecodeScPushPacket(const uint8_t* data, uint32_t length, tagScPushPacketRecv** push) override;
  bool EncodeScPushPacket(tagScPushPacketRecv* push, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec,
                          nskyz::av::CBIBuffer& out) override;
  bool EncodeUDTPacket(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                       nskyz::av::CBIBuffer& out) override;
  bool EncodeUDTCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                            nskyz::av::CBIBuffer& out) override;
  bool DecodeUDTCsCmdPacket(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                            tagCsCmdDataSend* send, tagCsCmdDataReply** reply) override;
  bool EncodePBCsCmdPacket(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                           nskyz::av::CBIBuffer& out) override;
  bool DecodePBCsCmdPacket(tagPBCmdPacket* packet, nskyz::av::CBICmdCodec* codec, tagCsCmdDataSend* send,
                           tagCsCmdDataReply** reply) override;
  bool EncodePBScPushPacket(tagPBCmdPacket* push, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec,
                            nskyz::av::CBIBuffer& out) override;
  bool DecodePBCmdPacket(const uint8_t* data, uint32_t length, tagPBCmdPacket** packet) override;
  bool EncodeUDTPacket_V2(uint16_t subCmd, uint32_t seq, const uint8_t* data, uint32_t length,
                          const uint8_t* ext, uint32_t extLength, nskyz::av::CBIBuffer& out, uint32_t unused,
                          uint8_t streamType, uint32_t counter) override;
  bool EncodeUDTCsCmdPacket_V2(uint32_t seq, tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec,
                               nskyz::av::CBIBuffer& out) override;
  bool DecodeUDTCsCmdPacket_V2(const uint8_t* data, uint32_t length, nskyz::av::CBICmdCodec* codec,
                               tagCsCmdDataSend* send, tagCsCmdDataReply** reply) override;

 private:
  ~CPacketCoder() override = default;

  uint64_t SelfTinyId() const;
  uint64_t NowMs() const;
  // Decodes a command reply body with the request's codec into *reply; false when it fails.
  static bool DecodeReplyBody(const nskyz::av::tag_bi_buf& body, nskyz::av::CBICmdCodec* codec,
                              tagCsCmdDataSend* send, tagCsCmdDataReply** reply);
  void UpdateDecodeTick() const;

  nskyz::av::CScopePtr<tagRoomInfo> m_pRoomInfo;  // null when none was kept
};
