#include "signalling/framing/tlv_codec.h"

#include "foundation/log/log_writer.h"
#include "signalling/framing/room_framing.h"

using nskyz::av::roomframing::kNetOrder;

bool CTLVCodec::AddTLV(UDTExTLVTypes type, nskyz::av::CBIPack& value) {
  const uint32_t n = value.GetBufferOutLen();
  if (n > kMaxValueBytes) {
    KYZ_LOGE("TLV entry %u refused: a value of %u bytes does not fit its 16-bit length", type, n);
    return false;
  }
  nskyz::av::CBIBuffer bytes;
  if (n > 0 && !value.GetBufferOut(bytes)) return false;
  return Adduint16(type, kNetOrder) && Adduint16(static_cast<uint16_t>(n), kNetOrder) && AddBuf(bytes);
}

bool CTLVCodec::GetTLV(UDTExTLVTypes& type, nskyz::av::CBIPack& value) {
  value.Reset();
  uint16_t t = 0;
  uint16_t n = 0;
  unsigned char* bytes = nullptr;
  const bool whole = GetBufferByteLeft() >= kEntryHeadBytes && Getuint16(&t, kNetOrder, 1) &&
                     Getuint16(&n, kNetOrder, 1) && GetBufferByteLeft() >= n &&
                     (n == 0 || GetBuf(&bytes, n, 1));
  if (!whole) {
    JumpBuf(GetBufferByteLeft());  // a damaged list ends the walk
    return false;
  }
  type = static_cast<UDTExTLVTypes>(t);
  value.SetBufferIn(bytes, n, 0);
  return true;
}

void CTLVCodec::SetBufferIn(const nskyz::av::tag_bi_buf& in) {
  m_in.CopyFrom(in.data, in.len);
  nskyz::av::CBIPack::SetBufferIn(m_in, 1);
}
