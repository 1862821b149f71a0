// The room's member and control records: the media-state predicates of a member, what comparing
// and copying members leave out, and the values fresh control records carry.
#include <gtest/gtest.h>

#include <cstring>

#include "signalling/records/audio_control.h"
#include "signalling/records/dwk_user_info.h"
#include "signalling/records/dwk_user_net_state.h"
#include "signalling/records/net_control.h"
#include "signalling/records/user_info.h"
#include "signalling/records/video_control.h"
#include "signalling/support/records.h"

namespace {

using nskyz::av::CScopePtr;
using sigtest::Make;

// The rows show cFlag holding two small choices and a visitor bit. 0x01 is video and 0x02 is mic,
// yet 0x03 is neither, so the predicates cannot be plain bit tests; 0x10, 0x20 and 0x30 behave
// alike for the two share kinds. 0x91 splits into 0x80 (visitor), 0x10 (screen) and 0x01 (video).
TEST(RoomRecordsTest, MediaStatePredicates) {
  struct Case {
    uint8_t flag;
    bool video, mic, screen, ppt, visitor, active;
  } cases[] = {
      {0x00, false, false, false, false, false, false},
      {0x01, true, false, false, false, false, true},
      {0x02, false, true, false, false, false, true},
      {0x03, false, false, false, false, false, true},  // active, but neither mic nor video
      {0x04, false, false, false, false, false, false},
      {0x12, false, true, true, false, false, true},
      {0x20, false, false, false, true, false, true},
      {0x30, false, false, false, false, false, false},  // neither share kind
      {0x80, false, false, false, false, true, false},   // a visitor, not active
      {0x91, true, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    auto u = Make<tagDWKUserInfo>();
    u->cFlag = c.flag;
    EXPECT_EQ(c.video, u->HasVideo());
    EXPECT_EQ(c.mic, u->HasMic());
    EXPECT_EQ(c.screen, u->HasScreenShare());
    EXPECT_EQ(c.ppt, u->HasPPTShare());
    EXPECT_EQ(c.visitor, u->IsVisitor());
    // A nonzero flag is not enough to be active: 0x04, 0x30 and 0x80 answer false.
    EXPECT_EQ(c.active, u->IsActive());
  }
  auto linked = Make<tagDWKUserInfo>();
  // cFlag stays zero here, so the answer depends on uConnUser alone: zero means no linked room.
  EXPECT_FALSE(linked->IsConnRoomUser());
  linked->uConnUser = 5;
  EXPECT_TRUE(linked->IsConnRoomUser());
}

// The returned pointer holds the reference. In the calls below that temporary lives to the end of
// the full expression, which keeps the raw pointer from Get() valid during the call.
CScopePtr<tagDWKUserInfo> Member(uint64_t tinyId, uint8_t flag, uint8_t flag2, uint32_t order, uint8_t flag3,
                                 uint32_t connUser) {
  auto u = Make<tagDWKUserInfo>();
  u->u64Uin = tinyId;
  u->cFlag = flag;
  u->cFlag2 = flag2;
  u->dwJoinOrder = order;
  u->cFlag3 = flag3;
  u->uConnUser = connUser;
  return u;
}

TEST(RoomRecordsTest, MembersCompareAndCopyWithoutTheirLinkedRoom) {
  auto a = Member(7, 0x12, 3, 1, 0, 0);
  EXPECT_TRUE(a->IsEqual(Member(7, 0x12, 3, 9, 0, 44).Get()));  // join order and linked room differ
  // From here each line changes one compared field against `a`: the id, then cFlag (0x12 to 0x02),
  // cFlag2 and cFlag3.
  EXPECT_FALSE(a->IsEqual(Member(8, 0x12, 3, 1, 0, 0).Get()));
  EXPECT_FALSE(a->IsEqual(Member(7, 0x02, 3, 1, 0, 0).Get()));
  EXPECT_FALSE(a->IsEqual(Member(7, 0x12, 4, 1, 0, 0).Get()));
  EXPECT_FALSE(a->IsEqual(Member(7, 0x12, 3, 1, 1, 0).Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));

  // The target starts with linked room 99 and the source carries 44, so finding 99 afterwards
  // proves that CopyFrom left uConnUser alone. The join order is copied, although IsEqual ignores
  // it.
  auto target = Member(1, 0, 0, 0, 0, 99);
  ASSERT_TRUE(target->CopyFrom(Member(7, 0x12, 3, 5, 2, 44).Get()));
  EXPECT_EQ(7u, target->u64Uin);
  EXPECT_EQ(0x12, target->cFlag);
  EXPECT_EQ(3, target->cFlag2);
  EXPECT_EQ(5u, target->dwJoinOrder);
  EXPECT_EQ(2, target->cFlag3);
  EXPECT_EQ(99u, target->uConnUser);
  // A null source is refused without touching the target: the id is still 7.
  EXPECT_FALSE(target->CopyFrom(nullptr));
  EXPECT_EQ(7u, target->u64Uin);

  tagDWKUserInfoLesser lesser;
  // Join order decides, not the id: id 9 with order 1 comes before id 1 with order 2. With equal
  // orders the next line must give false, as a strict ordering cannot answer true both ways for a
  // tie.
  EXPECT_TRUE(lesser(Member(9, 0, 0, 1, 0, 0).Get(), Member(1, 0, 0, 2, 0, 0).Get()));
  EXPECT_FALSE(lesser(Member(9, 0, 0, 2, 0, 0).Get(), Member(1, 0, 0, 2, 0, 0).Get()));
}

TEST(RoomRecordsTest, CountedMemberRecordsStartZeroedAsArrayObjects) {
  auto u = Make<tagDWKUserInfo>();
  EXPECT_EQ(0u, u->u64Uin);
  EXPECT_EQ(0, u->cFlag);
  EXPECT_EQ(0u, u->dwJoinOrder);
  EXPECT_EQ(0u, u->uConnUser);
  EXPECT_TRUE(u->istype("bi_object"));
  // The record answers to the base name and not to its own, so istype cannot tell a member from a
  // net state.
  EXPECT_FALSE(u->istype("tagDWKUserInfo"));
  auto s = Make<tagDWKUserNetState>();
  EXPECT_EQ(0u, s->u64Uin);
  EXPECT_EQ(0u, s->wUpLoss);
  EXPECT_EQ(0u, s->dwUpDelay);
  EXPECT_TRUE(s->istype("bi_object"));
  tagUserInfo entry;
  EXPECT_EQ(0u, entry.u64Uin + entry.cFlag + entry.cFlag2 + entry.wUpdateKind + entry.uConnUser);
}

TEST(RoomRecordsTest, FreshControlRecordsCarryTheirDefaults) {
  tagAudioControl audio;
  // memcmp compares by position over nine values (36 bytes), so both arrays must keep the same
  // order and length.
  const uint32_t resend[] = {audio.dwArqVar, audio.dwArqAvg,    audio.dwArqFactor,
                             audio.dwArqDl,  audio.dwArqReqCnt, audio.dwJitFac,
                             audio.dwArqGap, audio.dwJDelay,    audio.dwKth};
  const uint32_t expected[] = {2500, 100, 5, 2000, 20, 15, 0, 2000, 25};
  EXPECT_EQ(0, std::memcmp(expected, resend, sizeof expected));
  EXPECT_FALSE(audio.bArq);
  EXPECT_EQ(0u, audio.dwArqMode + audio.dwArqMode2 + audio.dwField1To10[0] + audio.dwField18To21[3]);

  tagNetControl net;
  EXPECT_EQ(0u, net.dwCongestion);  // the converter's default for an absent field is 1; the record's is 0
  EXPECT_EQ(500u, net.dwCwndLossRate);
  EXPECT_EQ(80u, net.dwCwndDownFactor);
  EXPECT_EQ(0u, net.u64CwndUpTable);
  EXPECT_EQ(5u, net.dwCwndMin);
  EXPECT_EQ(20u, net.dwMinCwndMax);
  EXPECT_EQ(4u, net.dwRTOFactor);
  EXPECT_EQ(4000u, net.dwCongestinLen);
  EXPECT_EQ(0xFFFFFFFFu, net.dwRecvMaxResendCnt);
  EXPECT_EQ(0xFFFFFFFFu, net.dwResendCtrl);
  EXPECT_EQ(0xFFFFFFFFu, net.dwExWaitFactor);
  EXPECT_EQ(0xFFFFFFFFu, net.dwStepFactor);
  EXPECT_EQ(0u, net.dwSendq + net.dwEnable + net.dwResetTlVal);

  tagViewStruct view;
  for (uint32_t v : view.dwField) EXPECT_EQ(0u, v);
  tagVideoControl video;
  for (const auto& slot : video.pView) EXPECT_EQ(nullptr, slot);
}

}  // namespace
