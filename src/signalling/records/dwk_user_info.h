// dwk_user_info.h: tagDWKUserInfo, one member of the room as the member manager keeps it, with the
// predicates on its media state byte, and tagDWKUserInfoLesser, the order of the member manager's
// set (by join order).
//
// cFlag: bits 0 to 3 the audio/video state (1 video, 2 microphone, 3 both active), bits 4 to 6 the
// sharing state (1 screen, 2 presentation), bit 7 a visitor.
// Threads: a counted record (count 1 at creation); the member manager fills it on the network task
// and hands it on by reference in arrays. Whoever holds the record owns its fields.
#pragma once

#include <cstdint>

#include "transport/binary/bi_object.h"

struct tagDWKUserInfo : nskyz::av::bi_object {
  uint64_t u64Uin = 0;  // the member's tiny id
  uint8_t cFlag = 0;
  uint8_t cFlag2 = 0;        // the second state byte of the member push
  uint32_t dwJoinOrder = 0;  // the member manager's running counter when the member joined
  uint8_t cFlag3 = 0;        // compared and copied like the other state bytes; nothing sets it
  uint32_t uConnUser = 0;    // the linked room the member comes from; 0 for this room's members

  bool HasVideo() const { return (cFlag & kAvMask) == kAvVideo; }
  bool HasMic() const { return (cFlag & kAvMask) == kAvMic; }
  bool HasScreenShare() const { return (cFlag & kShareMask) == kShareScreen; }
  bool HasPPTShare() const { return (cFlag & kShareMask) == kSharePresentation; }
  bool IsVisitor() const { return (cFlag & kVisitor) != 0; }
  bool IsActive() const;
  bool IsConnRoomUser() const { return uConnUser != 0; }

  // Tiny id and the three state bytes; join order and linked room are not compared. False for null.
  bool IsEqual(const tagDWKUserInfo* other) const;
  // Tiny id, the three state bytes and the join order; the linked room stays. False (nothing
  // copied) for null.
  bool CopyFrom(const tagDWKUserInfo* other);

 protected:
  ~tagDWKUserInfo() override = default;

 private:
  static constexpr uint8_t kAvMask = 0x0F;
  static constexpr uint8_t kAvVideo = 1;
  static constexpr uint8_t kAvMic = 2;
  static constexpr uint8_t kAvBoth = 3;
  static constexpr uint8_t kShareMask = 0x70;
  static constexpr uint8_t kShareScreen = 0x10;
  static constexpr uint8_t kSharePresentation = 0x20;
  static constexpr uint8_t kVisitor = 0x80;
};

struct tagDWKUserInfoLesser {
  bool operator()(const tagDWKUserInfo* a, const tagDWKUserInfo* b) const {
    return a->dwJoinOrder < b->dwJoinOrder;
  }
};
