#include "signalling/push/sc0x19_0x1a.h"

#include "signalling/framing/room_framing.h"

namespace Sc0x19_0x1A {

using nskyz::av::roomframing::kNetOrder;

void CCmdCodec::SetDecodeStruct(tagDataReply* /*send*/) {
  tagDataRecv& r = *m_pRecvST;
  if (!m_packIn.Getuint16(&r.wCount, kNetOrder, 1) || !m_packIn.Getuint32(&r.dwNewSeq, kNetOrder, 1)) {
    m_bSuccess = false;
    return;
  }
  // Entries are read only as far as the body holds them: the count alone allocates nothing.
  while (r.users.size() < r.wCount) {
    r.users.emplace_back();
    tagUserInfo& u = r.users.back();
    if (!m_packIn.Getuint16(&u.wUpdateKind, kNetOrder, 1) || !m_packIn.Getuint64(&u.u64Uin, kNetOrder, 1) ||
        !m_packIn.Getuint8(&u.cFlag, 1) || !m_packIn.Getuint8(&u.cFlag2, 1)) {
      m_bSuccess = false;
      return;
    }
  }
  m_bSuccess = m_packIn.Getuint32(&r.dwTrailing, kNetOrder, 1) != 0;
}

}  // namespace Sc0x19_0x1A
