// A C host on the loopback service: it starts the context through the C functions, enters a room
// where the room server plays a second member, and hears the enter completion, the member updates,
// the heartbeat's room quality and the exit completion through its C callbacks, on its own thread
// inside DIRUDE_Poll.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "api/bridge/c_host_records.h"
#include "api/support/host_room_env.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_media_relay.h"

namespace {

using bridgetest::CPoll;
using bridgetest::Line;
using hosttest::HostRoomEnv;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_SDK_NOT_MATCH;
using nskyz::testservice::kRoomHelloSubCmd;

constexpr uint64_t kOtherMember = 178;
constexpr uint64_t kHeartbeatMs = 2000;

// The index of the first record of that kind from `from` on, or -1.
int Find(int kind, int from = 0, const std::function<bool(const CHostCall&)>& also = nullptr) {
  for (int i = from; i < chost_count(); ++i) {
    const CHostCall c = chost_call(i);
    if (c.kind == kind && (!also || also(c))) return i;
  }
  return -1;
}

size_t Hellos(HostRoomEnv& env) {
  size_t n = 0;
  for (const nskyz::testservice::RoomPacket& p : env.Room().Received())
    n += p.subCmd == kRoomHelloSubCmd ? 1 : 0;
  return n;
}

// Moves the tasks' clock in heartbeat steps until pred holds: the room logic's timers run on it.
bool AdvanceUntil(const std::function<bool()>& pred) {
  return CPoll([&] {
    if (pred()) return true;
    kyz_test::SharedTaskClock().Advance(kHeartbeatMs);
    return false;
  });
}

uint32_t ServerRoomId() { return nskyz::testservice::MinimalEnterAnswer().roomId.value_or(0); }

class CBridgeRoom : public ::testing::Test {
 protected:
  CBridgeRoom() { chost_init(); }
  ~CBridgeRoom() override { DIRUDE_AVContext_Destroy(); }

  bool Start() {
    if (DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf) != 0) return false;
    return CPoll([] { return DIRUDE_AVContext_IsContextStarted(); });
  }

  // The enter request; true once the context holds the room.
  bool Enter() {
    if (DIRUDE_AVContext_EnterRoom(HostRoomEnv::kRoom, "auth", 4, 1) != 0) return false;
    return CPoll([] { return DIRUDE_AVContext_IsRoomEntered(); });
  }

  // The second member joins, as the room server tells every member; first the room's own list
  // has reached the context (the host's own entry is its sign).
  bool Join() {
    auto self = [](const CHostCall& c) { return std::string(c.text) == HostRoomEnv::kSelf; };
    auto logged = [&] { return env_.CountContaining("endpointsUpdateInfoCallback == NULL.") > 0; };
    if (!CPoll([&] { return Find(CHOST_ENDPOINTS, 0, self) >= 0 || logged(); })) return false;
    env_.Members().Cue(ServerRoomId(), {{1, kOtherMember, 0x02, 0}});
    return true;
  }

  bool Exit() {
    if (DIRUDE_AVContext_ExitRoom() != 0) return false;
    return CPoll([] {
      return !DIRUDE_AVContext_IsRoomEntered() &&
             nskyz::av::AVContextProxy::GetContext()->GetRoomState() == 0;
    });
  }

  HostRoomEnv env_;
};

TEST_F(CBridgeRoom, TheHostHearsEnterMembersQualityAndExitOnItsThreadInsidePoll) {
  chost_register(CHOST_NONE);
  // A header differing in its last character: 7015, and the context starts all the same.
  std::string wrong = KYZ_C_BRIDGE_HEADER_VERSION;
  wrong.back() = wrong.back() == '5' ? '6' : '5';
  EXPECT_EQ(DIRUDE_AVContext_Start(wrong.c_str(), "1400", HostRoomEnv::kSelf), AV_ERR_SDK_NOT_MATCH);
  EXPECT_EQ(env_.CountContaining("header file do not match the bin file. h_version=" + wrong), 1);
  ASSERT_TRUE(CPoll([] { return DIRUDE_AVContext_IsContextStarted(); }));
  EXPECT_EQ(DIRUDE_AVContext_Stop(), 0);
  EXPECT_FALSE(DIRUDE_AVContext_IsContextStarted());
  EXPECT_EQ(DIRUDE_AVContext_Start(nullptr, "1400", HostRoomEnv::kSelf), AV_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(DIRUDE_AVContext_IsContextStarted());
  // The right version gives the start's own result: a later start completes inside the call.
  EXPECT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0);
  EXPECT_TRUE(DIRUDE_AVContext_IsContextStarted());
  EXPECT_STREQ(DIRUDE_AVRoom_GetRoomID(), "") << "outside a room: the empty text, not null";

  ASSERT_EQ(DIRUDE_AVContext_EnterRoom(HostRoomEnv::kRoom, "auth", 4, 1), 0);
  ASSERT_TRUE(CPoll([] { return Find(CHOST_ENTER) >= 0; }));
  const CHostCall entered = chost_call(Find(CHOST_ENTER));
  EXPECT_EQ(Line(entered), "enter 0 ");
  EXPECT_TRUE(entered.onMain && entered.inPoll);
  EXPECT_STREQ(DIRUDE_AVRoom_GetRoomID(), HostRoomEnv::kRoom);

  ASSERT_TRUE(Join());
  auto other = [](const CHostCall& c) { return std::string(c.text) == std::to_string(kOtherMember); };
  ASSERT_TRUE(CPoll([&] { return Find(CHOST_ENDPOINTS, 0, other) >= 0; }));
  const CHostCall member = chost_call(Find(CHOST_ENDPOINTS, 0, other));
  EXPECT_EQ(Line(member), "endpoints 1 1 178");
  EXPECT_TRUE(member.onMain && member.inPoll);

  ASSERT_TRUE(AdvanceUntil([] { return Find(CHOST_QUALITY) >= 0; }));
  const CHostCall quality = chost_call(Find(CHOST_QUALITY));
  EXPECT_TRUE(quality.onMain && quality.inPoll);
  EXPECT_GE(quality.loss, 0.0f);

  const int before = chost_count();
  ASSERT_EQ(DIRUDE_AVContext_ExitRoom(), 0);
  ASSERT_TRUE(CPoll([&] { return Find(CHOST_EXIT, before) >= 0; }));
  const CHostCall exited = chost_call(Find(CHOST_EXIT, before));
  EXPECT_TRUE(exited.onMain && exited.inPoll);
  EXPECT_STREQ(DIRUDE_AVRoom_GetRoomID(), "");
  for (int i = 0; i < chost_count(); ++i) EXPECT_TRUE(chost_call(i).onMain) << Line(chost_call(i));
}

TEST_F(CBridgeRoom, WithoutOnRoomEventTheEnterMemberAndExitCallbacksStillArrive) {
  chost_register(CHOST_ROOM_EVENT);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(Join());
  auto other = [](const CHostCall& c) { return std::string(c.text) == std::to_string(kOtherMember); };
  ASSERT_TRUE(CPoll([&] { return Find(CHOST_ENDPOINTS, 0, other) >= 0; }));
  // A heartbeat's room quality is dropped at the gate, as every room event is.
  ASSERT_TRUE(AdvanceUntil([&] { return Hellos(env_) >= 1; }));
  kyz_test::PollAll();
  EXPECT_GT(env_.CountContaining("onRoomEvent == NULL."), 0);
  ASSERT_TRUE(Exit());
  ASSERT_TRUE(CPoll([] { return Find(CHOST_EXIT) >= 0; }));
  EXPECT_GE(Find(CHOST_ENTER), 0);
  EXPECT_EQ(Find(CHOST_QUALITY), -1);
  EXPECT_EQ(Find(CHOST_EVENT), -1);
  EXPECT_EQ(Find(CHOST_ENGINE_READY), -1);
}

TEST_F(CBridgeRoom, WithoutRoomQualityTheHeartbeatReachesNothingElse) {
  chost_register(CHOST_QUALITY);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Enter());
  // A heartbeat raises its quality event before it is sent: once the server has it, the event
  // waits in the main-thread queue at most, and reaches nothing.
  ASSERT_TRUE(AdvanceUntil([&] { return Hellos(env_) >= 1; }));
  kyz_test::PollAll();
  ASSERT_TRUE(Exit());
  for (int i = 0; i < chost_count(); ++i) {
    const CHostCall c = chost_call(i);
    EXPECT_NE(c.kind, CHOST_QUALITY);
    EXPECT_FALSE(c.kind == CHOST_EVENT && c.a == 1022) << Line(c);
  }
}

TEST_F(CBridgeRoom, AfterDestroyNothingArrives) {
  chost_register(CHOST_NONE);
  ASSERT_TRUE(Start());
  EXPECT_EQ(DIRUDE_AVContext_Destroy(), 0);
  ASSERT_TRUE(Enter());
  ASSERT_TRUE(Join());
  ASSERT_TRUE(
      CPoll([] { return nskyz::av::AVContextProxy::CreateInstance()->GetRoom()->GetEndpointCount() >= 2; }));
  kyz_test::PollAll();
  EXPECT_GE(env_.CountContaining("endpointsUpdateInfoCallback == NULL."), 2);
  ASSERT_TRUE(Exit());
  kyz_test::PollAll();
  EXPECT_EQ(chost_count(), 0) << ::testing::PrintToString(bridgetest::Lines());
  EXPECT_TRUE(DIRUDE_AVContext_IsContextStarted()) << "Destroy leaves the context alone";
}

}  // namespace
