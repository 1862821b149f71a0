// dwk_pb_cmd_codec_t.h: CDWKPBCmdCodecT, the base of the body codecs whose body is a protocol
// message (the room commands' requests and replies, the protocol-message pushes and their
// acknowledgements), and the two helpers they share.
//
// A concrete codec writes its body in CodePBBuffer (from m_pSendST) and reads one in DecodePBBuffer
// (into m_pRecvST); the binary pack of the base is not used. The allocating DecodeBuffer hands the
// new record out only when it decoded: on failure the record is released and the out-parameter is
// null.
// Threads: a codec is used by one thread at a time (the network task of its request or push).
#pragma once

#include <cstdint>
#include <new>

#include "protocol/base/message_lite.h"
#include "signalling/base/assert_log.h"
#include "transport/binary/bi_buffer.h"
#include "transport/command/bi_cmd_codec.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

// `message` serialised into `out` (resized to it). False, with the failed-check line, when it is
// empty or cannot be written.
bool SerializeBody(const nskyz::av::MessageLite& message, nskyz::av::CBIBuffer& out);
// `message` parsed from the n bytes. False, with the failed-check line, when they do not parse.
bool ParseBody(const uint8_t* data, uint32_t length, nskyz::av::MessageLite& message);
// As ParseBody, and the body union must hold the field `has` tells of (failed-check line otherwise).
template <class Body>
bool ParseBodyWith(const uint8_t* data, uint32_t length, Body& body, bool (Body::*has)() const) {
  return ParseBody(data, length, body) && KYZ_CHECK((body.*has)());
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic

template <class Send, class Receive>
class CDWKPBCmdCodecT : public nskyz::av::CBICmdCodecBase<Send, Receive> {
  using Base = nskyz::av::CBICmdCodecBase<Send, Receive>;

 public:
  using Base::DecodeBuffer;

  // The body of the held send record into `out`.
  virtual bool CodePBBuffer(nskyz::av::CBIBuffer& out) = 0;
  // The n bytes into the held receive record; `send` is the request's record where there is one.
  virtual bool DecodePBBuffer(const uint8_t* data, uint32_t length, Send* send) = 0;

  bool CodeST(nskyz::av::tag_pt_obj* record, nskyz::av::CBIBuffer& out) override {
    if (record == nullptr) return false;
    this->m_bSuccess = true;
    this->m_pSendST = static_cast<Send*>(record);
    this->m_bSuccess = CodePBBuffer(out);
    return this->m_bSuccess;
  }

  bool DecodeBuffer(unsigned char* data, uint32_t length, nskyz::av::tag_pt_obj* out,
                    nskyz::av::tag_pt_obj* send) override {
    if (out == nullptr) return false;
    this->m_pRecvST = static_cast<Receive*>(out);
    this->m_bSuccess = DecodePBBuffer(data, length, static_cast<Send*>(send));
    return this->m_bSuccess;
  }

  bool DecodeBuffer(unsigned char* data, uint32_t length, nskyz::av::tag_pt_obj** out,
                    nskyz::av::tag_pt_obj* send) override {
    if (out == nullptr) return false;
    *out = nullptr;
    Receive* record = new (std::nothrow) Receive();
    if (record == nullptr) return false;
    nskyz::av::CScopePtr<Receive> held;
    held.Attach(record);
    this->m_pRecvST = record;
    this->m_bSuccess = DecodePBBuffer(data, length, static_cast<Send*>(send));
    this->m_pRecvST.Reset();
    if (this->m_bSuccess) *out = held.Detach();
    return this->m_bSuccess;
  }

 protected:
  void SetCodeStruct() override {}
  void SetDecodeStruct(Send* /*send*/) override {}
};

// The codec of a room command whose two body functions are its own, found through its records'
// namespace: bool WriteBody(const Send* send, CBIBuffer& out) writes the request body, bool
// ReadBody(data, length, Send* send, Receive* reply) reads the reply into its record.
template <class Send, class Receive>
class CDWKPBBodyCodecT : public CDWKPBCmdCodecT<Send, Receive> {
 public:
  bool CodePBBuffer(nskyz::av::CBIBuffer& out) override { return WriteBody(this->m_pSendST.Get(), out); }
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, Send* send) override {
    return ReadBody(data, length, send, this->m_pRecvST.Get());
  }
};
