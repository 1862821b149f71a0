// bi_cmd_codec.h: CBICmdCodec, the base every command codec is destroyed through, and
// CBICmdCodecBase<Send, Receive>, which codes a send record into a body with SetCodeStruct and
// decodes a body into a new receive record with SetDecodeStruct.
// Threads: a codec is used by one thread at a time (the network task of its request).
#pragma once

#include <cstdint>
#include <new>

#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"
#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

namespace nskyz {
namespace av {

class CBICmdCodec {
 public:
  virtual ~CBICmdCodec() = default;
  virtual bool CodeST(tag_pt_obj* record, CBIBuffer& out) = 0;
  virtual bool DecodeBuffer(CBIBuffer& in, tag_pt_obj** out, tag_pt_obj* send) = 0;
  virtual bool DecodeBuffer(unsigned char* data, uint32_t length, tag_pt_obj* out, tag_pt_obj* send) = 0;
  virtual bool DecodeBuffer(unsigned char* data, uint32_t length, tag_pt_obj** out, tag_pt_obj* send) = 0;
};

template <typename Send, typename Receive>
class CBICmdCodecBase : public CBICmdCodec {
 public:
  // Codes the record: the output is exactly what SetCodeStruct packed.
  bool CodeST(tag_pt_obj* record, CBIBuffer& out) override {
    if (record == nullptr) return false;
    m_bSuccess = true;
    m_pSendST = static_cast<Send*>(record);
    m_packOut.Reset();
    SetCodeStruct();
    out.Empty();
    if (m_packOut.GetBufferOutLen() > 0) m_packOut.GetBufferOut(out);
    return m_bSuccess;
  }

  bool DecodeBuffer(CBIBuffer& in, tag_pt_obj** out, tag_pt_obj* send) override {
    return DecodeBuffer(in.GetNativeBuf(), in.GetSize(), out, send);
  }

  // Decodes into a record the caller supplies.
  bool DecodeBuffer(unsigned char* data, uint32_t length, tag_pt_obj* out, tag_pt_obj* send) override {
    if (out == nullptr) return false;
    m_bSuccess = true;
    m_pRecvST = static_cast<Receive*>(out);
    Decode(data, length, send);
    return m_bSuccess;
  }

  // Creates the receive record; the caller owns one reference to it, also when decoding failed.
  bool DecodeBuffer(unsigned char* data, uint32_t length, tag_pt_obj** out, tag_pt_obj* send) override {
    if (out == nullptr) return false;
    *out = nullptr;
    Receive* record = new (std::nothrow) Receive();
    if (record == nullptr) return false;
    m_bSuccess = true;
    m_pRecvST = record;
    Decode(data, length, send);
    *out = record;
    return m_bSuccess;
  }

 protected:
  // Writes m_pSendST into m_packOut; clears m_bSuccess on failure.
  virtual void SetCodeStruct() = 0;
  // Reads m_pRecvST from m_packIn; the first failed read clears m_bSuccess.
  virtual void SetDecodeStruct(Send* send) = 0;

  CScopePtr<Send> m_pSendST;
  CBIPack m_packOut;
  CScopePtr<Receive> m_pRecvST;
  CBIPack m_packIn;
  bool m_bSuccess = true;

 private:
  void Decode(unsigned char* data, uint32_t length, tag_pt_obj* send) {
    m_packIn.Reset();
    m_packIn.SetBufferIn(data, length, 1);  // read in place, no copy
    SetDecodeStruct(static_cast<Send*>(send));
  }
};

}  // namespace av
}  // namespace nskyz
