#include "signalling/ability/dwk_ability_codec.h"

#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"

namespace DWKRoomLogic {
namespace CmdCodec {

namespace {

using nskyz::av::roomframing::kNetOrder;

constexpr uint32_t kMaxItemBytes = 0xFFFF;

uint32_t MaskBitOf(uint16_t type) {
  switch (type) {
    case CDWKAbilityCodec::kItemClientType:
      return tagDWKAbilityOption::kMaskClientType;
    case CDWKAbilityCodec::kItem10:
      return tagDWKAbilityOption::kMaskItem10;
    case CDWKAbilityCodec::kItem12:
      return tagDWKAbilityOption::kMaskItem12;
    case CDWKAbilityCodec::kItem15:
      return tagDWKAbilityOption::kMaskItem15;
    case CDWKAbilityCodec::kItemPeer:
      return tagDWKAbilityOption::kMaskPeer;
    case CDWKAbilityCodec::kItem25:
      return tagDWKAbilityOption::kMaskItem25;
    default:
      if (type >= CDWKAbilityCodec::kItemFirstBuffer && type <= CDWKAbilityCodec::kItemLastBuffer)
        return tagDWKAbilityOption::kMaskItem2 << (type - CDWKAbilityCodec::kItemFirstBuffer);
      return 0;
  }
}

// The buffer a read item of `type` goes into; null for the items that are not buffers.
nskyz::av::tag_bi_buf* BufferOf(tagDWKAbilityOption& o, uint16_t type) {
  if (type >= CDWKAbilityCodec::kItemFirstBuffer && type <= CDWKAbilityCodec::kItemLastBuffer)
    return &o.bufItems2To9[type - CDWKAbilityCodec::kItemFirstBuffer];
  switch (type) {
    case CDWKAbilityCodec::kItem11:
      return &o.bufItem11;
    case CDWKAbilityCodec::kItem13:
      return &o.bufItem13;
    case CDWKAbilityCodec::kItem18:
      return &o.bufItem18;
    case CDWKAbilityCodec::kItem19:
      return &o.bufItem19;
    case CDWKAbilityCodec::kItem20:
      return &o.bufItem20;
    case CDWKAbilityCodec::kItem25:
      return &o.bufItem25;
    default:
      return nullptr;
  }
}

}  // namespace

bool CDWKAbilityCodec::AddItem(uint16_t type, const unsigned char* value, uint32_t length) {
  if (!KYZ_CHECK(length <= kMaxItemBytes)) return false;
  return m_packOut.Adduint16(type, kNetOrder) &&
         m_packOut.Adduint16(static_cast<uint16_t>(length), kNetOrder) &&
         (length == 0 || m_packOut.AddBuf(value, length));
}

void CDWKAbilityCodec::SetCodeStruct() {
  tagDWKAbilityOption& o = *m_pSendST;
  const uint16_t count = static_cast<uint16_t>(__builtin_popcount(o.dwMask));
  if (!m_packOut.Adduint16(count, kNetOrder)) {
    m_bSuccess = false;
    return;
  }
  const uint16_t kWritten[] = {kItemClientType, 2, 3, 4, 5, 6, 7, 8, 9, kItem10, kItem12, kItemPeer};
  uint16_t written = 0;
  for (uint16_t type : kWritten) {
    if ((o.dwMask & MaskBitOf(type)) == 0) {
      KYZ_ASSERT_FAILED();
      continue;
    }
    bool ok = false;
    if (type == kItemClientType || type == kItem10 || type == kItemPeer) {
      const uint8_t v = type == kItemClientType ? o.generalLimit.cClientType
                        : type == kItem10       ? o.cItem10
                                                : o.generalLimit.cPeer;
      if (type == kItemClientType && v == 0) KYZ_ASSERT_FAILED();
      ok = AddItem(type, &v, 1);
    } else if (type == kItem12) {
      const nskyz::av::tag_bi_str text(o.strItem12);  // UTF-8, without the terminator
      if (text.len == 0) KYZ_ASSERT_FAILED();
      ok = AddItem(type, reinterpret_cast<const unsigned char*>(text.data), text.len);
    } else {
      const nskyz::av::tag_bi_buf& b = *BufferOf(o, type);
      ok = AddItem(type, b.data, b.len);
    }
    if (!ok) {
      m_bSuccess = false;
      return;
    }
    ++written;
  }
  // The mask has bits that no written item has: the header count stays as it is.
  if (written != count) KYZ_ASSERT_FAILED();
}

bool CDWKAbilityCodec::ReadItem(uint16_t type, const unsigned char* value, uint16_t length) {
  tagDWKAbilityOption& o = *m_pRecvST;
  if (nskyz::av::tag_bi_buf* b = BufferOf(o, type)) {
    if (length > 0 && nskyz::av::bi_put_buf(*b, value, length) == 0) return KYZ_ASSERT_FAILED();
    o.dwMask |= MaskBitOf(type);
    return true;
  }
  switch (type) {
    case kItem14:
      if (!KYZ_CHECK(length >= 4)) return false;
      o.dwItem14 =
          uint32_t{value[0]} | uint32_t{value[1]} << 8 | uint32_t{value[2]} << 16 | uint32_t{value[3]} << 24;
      return true;
    case kItem15:
    case kItem21:
    case kItem22:
      if (!KYZ_CHECK(length >= 1)) return false;
      (type == kItem15 ? o.cItem15 : type == kItem21 ? o.cItem21 : o.cItem22) = value[0];
      if (type == kItem15) o.dwMask |= tagDWKAbilityOption::kMaskItem15;
      return true;
    case kItemClientType:
    case kItem10:
    case kItem12:
    case kItemPeer:
      KYZ_ASSERT_FAILED();  // written only, never read back
      return true;
    default:
      return true;  // a type this reader does not take
  }
}

void CDWKAbilityCodec::SetDecodeStruct(tagDWKAbilityOption* /*send*/) {
  uint16_t count = 0;
  if (!KYZ_CHECK(m_packIn.Getuint16(&count, kNetOrder, 1))) {
    m_bSuccess = false;
    return;
  }
  // Items until the data is used up; a truncated item ends the reading with what was read so far.
  while (m_packIn.GetBufferByteLeft() > 0) {
    uint16_t type = 0;
    uint16_t length = 0;
    if (!m_packIn.Getuint16(&type, kNetOrder, 1) || !m_packIn.Getuint16(&length, kNetOrder, 1)) return;
    if (m_packIn.GetBufferByteLeft() < length) return;
    unsigned char* value = nullptr;
    if (length > 0 && !m_packIn.GetBuf(&value, length, 1)) return;
    if (!ReadItem(type, value, length)) {
      m_bSuccess = false;
      return;
    }
  }
}

}  // namespace CmdCodec
}  // namespace DWKRoomLogic
