#include "signalling/push/sc0x2d_0x2e.h"

#include <new>

#include "signalling/base/assert_log.h"
#include "signalling/framing/room_framing.h"

namespace Sc0x2D_0x2E {

using nskyz::av::roomframing::kNetOrder;

void CCmdCodec::SetDecodeStruct(tagDataReply* /*send*/) {
  tagDataRecv& r = *m_pRecvST;
  uint16_t count = 0;
  if (!m_packIn.Getuint16(&count, kNetOrder, 1)) {
    m_bSuccess = false;
    return;
  }
  // Each entry is read only as far as the body holds it: the count alone allocates nothing.
  for (uint16_t i = 0; i < count; ++i) {
    tagDWKUserNetState* state = new (std::nothrow) tagDWKUserNetState();
    if (state == nullptr) {
      m_bSuccess = false;
      return;
    }
    r.states.emplace_back();
    r.states.back().Attach(state);
    if (!m_packIn.Getuint64(&state->u64Uin, kNetOrder, 1) ||
        !m_packIn.Getuint16(&state->wUpLoss, kNetOrder, 1) ||
        !m_packIn.Getuint32(&state->dwUpDelay, kNetOrder, 1)) {
      m_bSuccess = false;
      return;
    }
  }
  m_bSuccess = m_packIn.Getuint32(&r.dwTrailing, kNetOrder, 1) != 0;
}

bool CScPushHandler::HandleRecvData(tagDataRecv* recv, tagDataReply* reply) {
  if (!KYZ_CHECK(recv != nullptr && reply != nullptr)) return false;
  nskyz::av::bi_array* array = nullptr;
  if (!nskyz::av::bi_create_array(&array) || array == nullptr) return true;
  if (!recv->states.empty()) {
    bool filled = true;
    for (auto& state : recv->states) filled = filled && array->insert_object1(-1, state.Get()) != 0;
    AVScopePtr<IUserNetStateSink> sink = GetSink();
    if (filled && sink) sink->OnNotify(array);
  }
  array->Release();
  return true;
}

}  // namespace Sc0x2D_0x2E
