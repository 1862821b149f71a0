#include "config/sso_codec.h"

#include <climits>

namespace nskyz {
namespace av {

namespace {

constexpr uint32_t kPrefix32 = 4;
constexpr uint32_t kPrefix16 = 2;

bool AddBytes(CBIPack& pack, const tag_bi_buf& field) {
  return field.len == 0 || pack.AddBuf(field.data, field.len);
}

bool AddPrefixed32(CBIPack& pack, const tag_bi_buf& field) {
  return pack.Adduint32(field.len + kPrefix32, 1) && AddBytes(pack, field);
}

bool AddPrefixed16(CBIPack& pack, const tag_bi_buf& field) {
  return field.len <= 0xFFFFu - kPrefix16 &&
         pack.Adduint16(static_cast<uint16_t>(field.len + kPrefix16), 1) && AddBytes(pack, field);
}

// A field of `n` bytes at the read position, copied into `field`.
bool ReadBytes(CBIPack& pack, uint32_t n, tag_bi_buf& field) {
  if (n > pack.GetBufferByteLeft() || n > static_cast<uint32_t>(INT_MAX)) return false;
  if (n == 0) {
    field.empty();
    return true;
  }
  unsigned char* at = nullptr;
  if (!pack.GetBuf(&at, static_cast<int>(n), 1) || at == nullptr) return false;
  field.assign(at, static_cast<int>(n));
  return field.len == n;
}

// A prefix below its own size, or a field running past the end, fails.
bool ReadPrefixed32(CBIPack& pack, tag_bi_buf& field) {
  uint32_t prefix = 0;
  if (!pack.Getuint32(&prefix, 1, 1) || prefix < kPrefix32) return false;
  return ReadBytes(pack, prefix - kPrefix32, field);
}

}  // namespace

void SSoEncodec::SetCodeStruct() {
  SSoEncode& r = *m_pSendST;
  const uint64_t total = 18ull + r.ticket.len + r.identifier.len + r.cipherText.len;
  r.totalLength = static_cast<uint32_t>(total);
  m_bSuccess = total <= UINT32_MAX && m_packOut.Adduint32(r.totalLength, 1) &&
               m_packOut.Adduint32(r.fixedWord, 1) && m_packOut.Adduint8(r.fixedByte) &&
               AddPrefixed32(m_packOut, r.ticket) && m_packOut.Adduint8(r.separatorByte) &&
               AddPrefixed32(m_packOut, r.identifier) && AddBytes(m_packOut, r.cipherText);
}

void SSoEncodec::SetDecodeStruct(SSoEncode* send) {
  (void)send;
  SSoDecode& r = *m_pRecvST;
  m_bSuccess = m_packIn.Getuint32(&r.totalLength, 1, 1) && m_packIn.Getuint32(&r.fixedWord, 1, 1) &&
               m_packIn.Getuint8(&r.fixedByte, 1) && m_packIn.Getuint8(&r.separatorByte, 1) &&
               ReadPrefixed32(m_packIn, r.identifier) &&
               ReadBytes(m_packIn, m_packIn.GetBufferByteLeft(), r.cipherText);
}

void SSoReqCodec::SetCodeStruct() {
  SSoReqEncode& r = *m_pSendST;
  const uint64_t head = kSSoInnerHeadFixedBytes + static_cast<uint64_t>(r.idField.len) + r.fieldB.len +
                        r.serviceName.len + r.cookie.len + r.extraField.len + r.fieldF.len + r.fieldG.len;
  r.headLength = static_cast<uint32_t>(head);
  m_bSuccess = head <= UINT32_MAX && r.idField.len == kSSoIdFieldBytes &&
               m_packOut.Adduint32(r.headLength, 1) && m_packOut.Adduint32(r.sequence, 1) &&
               m_packOut.Adduint32(r.reservedWord, 1) && AddBytes(m_packOut, r.idField) &&
               AddPrefixed32(m_packOut, r.fieldB) && AddPrefixed32(m_packOut, r.serviceName) &&
               AddPrefixed32(m_packOut, r.cookie) && AddPrefixed32(m_packOut, r.extraField) &&
               AddPrefixed32(m_packOut, r.fieldF) && AddPrefixed16(m_packOut, r.fieldG) &&
               AddPrefixed32(m_packOut, r.body);
}

void SSoReqCodec::SetDecodeStruct(SSoReqEncode* send) {
  (void)send;
  SSoReqDecode& r = *m_pRecvST;
  m_bSuccess = m_packIn.Getuint32(&r.headLength, 1, 1) && m_packIn.Getuint32(&r.sequence, 1, 1) &&
               m_packIn.Getuint32(&r.firstResponseWord, 1, 1) && ReadPrefixed32(m_packIn, r.responseBytes) &&
               ReadPrefixed32(m_packIn, r.serviceName) && ReadPrefixed32(m_packIn, r.cookie) &&
               m_packIn.Getuint32(&r.secondResponseWord, 1, 1) && ReadPrefixed32(m_packIn, r.responseBody);
}

}  // namespace av
}  // namespace nskyz
