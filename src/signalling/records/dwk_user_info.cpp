#include "signalling/records/dwk_user_info.h"

bool tagDWKUserInfo::IsActive() const {
  const uint8_t av = cFlag & kAvMask;
  const uint8_t share = cFlag & kShareMask;
  return av == kAvVideo || av == kAvMic || av == kAvBoth || share == kShareScreen ||
         share == kSharePresentation;
}

bool tagDWKUserInfo::IsEqual(const tagDWKUserInfo* other) const {
  return other != nullptr && u64Uin == other->u64Uin && cFlag == other->cFlag && cFlag2 == other->cFlag2 &&
         cFlag3 == other->cFlag3;
}

bool tagDWKUserInfo::CopyFrom(const tagDWKUserInfo* other) {
  if (other == nullptr) return false;
  u64Uin = other->u64Uin;
  cFlag = other->cFlag;
  cFlag2 = other->cFlag2;
  dwJoinOrder = other->dwJoinOrder;
  cFlag3 = other->cFlag3;
  return true;
}
