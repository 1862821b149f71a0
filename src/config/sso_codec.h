// sso_codec.h: the two layers of the SSO packet as records and binary codecs. The outer frame
// (SSoEncode / SSoDecode, codec SSoEncodec) travels in clear and carries the identifier and the cipher
// text; the inner packet (SSoReqEncode / SSoReqDecode, codec SSoReqCodec) carries the service name and
// the body. Integers are big-endian; a 32-bit length prefix holds the field's length plus 4, a 16-bit
// one its length plus 2.
// Threads: records and codecs belong to the one call that made them.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace av {

constexpr uint32_t kSSoFixedWord = 2000;
constexpr uint8_t kSSoFixedByte = 2;
constexpr uint8_t kSSoSeparatorByte = 30;
constexpr uint32_t kSSoIdFieldBytes = 16;
constexpr uint32_t kSSoExtraFieldBytes = 16;
// The inner request's head length without its variable fields.
constexpr uint32_t kSSoInnerHeadFixedBytes = 34;

// The outer frame. Written: total length, fixed word, fixed byte, ticket (u32 prefix), separator byte,
// identifier (u32 prefix), cipher text to the end. Read (answers have no ticket): total length, fixed
// word, fixed byte, separator byte, identifier, cipher text; the numbers are not checked.
struct SSoEncode : tag_pt_obj {
  uint32_t totalLength = 0;
  uint32_t fixedWord = 0;
  uint8_t fixedByte = 0;
  tag_bi_buf ticket;  // never set
  uint8_t separatorByte = 0;
  tag_bi_buf identifier;
  tag_bi_buf cipherText;
};
struct SSoDecode : SSoEncode {};

// The inner request: head length, sequence, reserved word, 16-byte id field (no prefix), then field B,
// service name, cookie, extra field, field F (u32 prefixes), field G (u16 prefix) and the body.
struct SSoReqEncode : tag_pt_obj {
  SSoReqEncode() { extraField.empty(); }
  uint32_t headLength = 0;
  uint32_t sequence = 0;
  uint32_t reservedWord = 0;
  tag_bi_buf idField;
  tag_bi_buf fieldB;
  tag_bi_buf serviceName;
  tag_bi_buf cookie;
  tag_bi_buf extraField;
  tag_bi_buf fieldF;
  tag_bi_buf fieldG;
  tag_bi_buf body;
};

// The inner answer: head length (not checked), sequence, first word, response bytes, service name,
// cookie, second word and the response body; bytes after the body are ignored.
struct SSoReqDecode : SSoReqEncode {
  uint32_t firstResponseWord = 0xFFFFFFFFu;
  tag_bi_buf responseBytes;
  uint32_t secondResponseWord = 0xFFFFFFFFu;
  tag_bi_buf responseBody;
};

class SSoEncodec : public CBICmdCodecBase<SSoEncode, SSoDecode> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(SSoEncode* send) override;
};

class SSoReqCodec : public CBICmdCodecBase<SSoReqEncode, SSoReqDecode> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(SSoReqEncode* send) override;
};

}  // namespace av
}  // namespace nskyz
