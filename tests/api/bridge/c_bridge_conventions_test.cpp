// The C bridge's conventions: refusals of an enter arrive in a later poll, the receive-mix count is
// written as text and bounded, returned texts are never null and live in buffers of the bridge,
// and the server audio route goes in reversed and comes out as "id," text cut to the buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/bridge/c_host_records.h"
#include "api/bridge/dirude_route_text.h"
#include "api/support/host_room_env.h"
#include "api/zkw_context_imp.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_audio_routes.h"

namespace {

using bridgetest::CPoll;
using bridgetest::Lines;
using hosttest::HostRoomEnv;
using hosttest::HostTestEnv;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_SDK_NOT_MATCH;

// Drives the exported C functions as a host would and compares return codes, host records, log
// text and filled buffers with fixed expectations. A test that needs a running context calls the
// helper here, which turns true only after polling has seen the start finish, since a 0 from Start
// alone is not enough. Callbacks land in the chost records, which are shared between steps and so
// are cleared or searched by kind. The route tests add a room on top: they must enter it before a
// route can be set.
bool StartContext() {
  if (DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf) != 0) return false;
  return CPoll([] { return DIRUDE_AVContext_IsContextStarted(); });
}

TEST(CBridgeConventions, AnEnterWithAnEmptyRoomIdAnswers0AndItsRefusalComesInTheNextPoll) {
  HostTestEnv env;
  chost_init();
  chost_register(CHOST_NONE);
  ASSERT_TRUE(StartContext());
  EXPECT_EQ(DIRUDE_AVContext_EnterRoom("", "auth", 4, 1), 0);
  EXPECT_EQ(chost_count(), 0) << "not inside the call";
  chost_poll();
  ASSERT_EQ(chost_count(), 1);
  EXPECT_EQ(bridgetest::Line(chost_call(0)), "enter 1004 invalid argument");
  EXPECT_TRUE(chost_call(0).onMain && chost_call(0).inPoll);
  chost_clear();
  EXPECT_EQ(DIRUDE_AVContext_EnterRoom(nullptr, nullptr, 0, 1), 0);
  ASSERT_TRUE(CPoll([] { return chost_count() == 1; }));
  EXPECT_EQ(Lines(), std::vector<std::string>{"enter 1004 invalid argument"});
  DIRUDE_AVContext_Destroy();
}

TEST(CBridgeConventions, WithTheDebugFlagAnyHeaderVersionIsAccepted) {
  HostTestEnv env;
  // The flag is a global, so it must be set back before the later starts: with it left on, the
  // same "0_0_0_other" would not be refused further down.
  DIVUVA_DEBUG = true;
  EXPECT_EQ(DIRUDE_AVContext_Start("0_0_0_other", "1400", HostRoomEnv::kSelf), 0);
  DIVUVA_DEBUG = false;
  EXPECT_EQ(env.CountContaining("header file do not match the bin file"), 0);
  ASSERT_TRUE(CPoll([] { return DIRUDE_AVContext_IsContextStarted(); }));
  EXPECT_EQ(DIRUDE_AVContext_Stop(), 0);
  EXPECT_EQ(DIRUDE_AVContext_Start("0_0_0_other", "1400", HostRoomEnv::kSelf), AV_ERR_SDK_NOT_MATCH);
  // Stop answers 0 even after a refused start, when no context is running.
  EXPECT_EQ(DIRUDE_AVContext_Stop(), 0);
  EXPECT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION "x", "1400", HostRoomEnv::kSelf),
            AV_ERR_SDK_NOT_MATCH)
      << "a longer text";
  EXPECT_EQ(DIRUDE_AVContext_Stop(), 0);
  EXPECT_EQ(DIRUDE_AVContext_Start(KYZ_C_BRIDGE_HEADER_VERSION, "1400", HostRoomEnv::kSelf), 0)
      << "nothing of a mismatch is remembered";
  EXPECT_EQ(std::string(KYZ_C_BRIDGE_HEADER_VERSION), KYZ_SDK_HEADER_VERSION)
      << "one version for both headers";
}

TEST(CBridgeConventions, TheReceiveMixCountIsSetAsTextUpTo20) {
  HostTestEnv env;
  ASSERT_TRUE(StartContext());
  nskyz::av::AVCoreContext* context = nskyz::av::AVContextProxy::GetContext();
  EXPECT_EQ(DIRUDE_AVContext_SetRecvMixStreamCount(20), 0);
  EXPECT_EQ(context->GetParameterStorage("RecvMixStreamCount"), "20");
  EXPECT_EQ(DIRUDE_AVContext_SetRecvMixStreamCount(21), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(env.CountContaining("nCount > 20 break!!!"), 1);
  EXPECT_EQ(context->GetParameterStorage("RecvMixStreamCount"), "20") << "nothing set";
  // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be
  // formed from an int literal. Being below 20, the value gets past the upper bound and is refused
  // one step later.
  EXPECT_EQ(DIRUDE_AVContext_SetRecvMixStreamCount(-2147483647 - 1), AV_ERR_INVALID_ARGUMENT)
      << "the parameter's own range check";
  EXPECT_EQ(env.CountContaining("***API: nCount=-2147483648."), 1) << "the whole number is written";
}

TEST(CBridgeConventions, ReturnedTextsAreNeverNullAndLiveUntilTheNextCall) {
  HostTestEnv env;
  ASSERT_TRUE(StartContext());
  const char* roomId = DIRUDE_AVRoom_GetRoomID();
  ASSERT_NE(roomId, nullptr);
  EXPECT_STREQ(roomId, "");
  const char* tips = DIRUDE_AVRoom_GetQualityTips();
  ASSERT_NE(tips, nullptr);
  EXPECT_STREQ(tips, "");
  // The pointers are compared, not the texts: a host that wants to keep a text must copy it before
  // calling again.
  EXPECT_EQ(DIRUDE_AVRoom_GetQualityTips(), tips) << "one buffer, overwritten by the next call";
  EXPECT_STREQ(DIRUDE_AVContext_GetAdvanceParams(nullptr), "");
  EXPECT_STREQ(DIRUDE_AVContext_GetAdvanceParams("NoSuchKey"), "");
  EXPECT_STREQ(DIRUDE_AVAudioCtrl_GetVoiceChangerParams(), "") << "the facade refuses outside a room";
  ASSERT_NE(DIRUDE_GetSDKVersion(), nullptr);
  EXPECT_EQ(std::string(DIRUDE_GetSDKVersion()), nskyz::av::AVContextProxy::CreateInstance()->GetVersion());
  EXPECT_EQ(DIRUDE_AVContext_SetAdvanceParams("RecvMixStreamCount", "5"), 0);
  EXPECT_EQ(env.CountContaining("***API:key=RecvMixStreamCount, val=5"), 1);
}

// Each id takes its length plus a comma, and the last byte of the size is kept for the NUL. With
// "ab" and "cd" a size of 4 leaves three characters, "ab,", and a size of 1 leaves none. An id of
// 21 characters is left out whole while its neighbours stay.
TEST(CBridgeRouteText, IdsOfAtMost20CharactersEachWithACommaCutToTheBuffer) {
  const std::string id20(20, 'y');
  const std::string id21(21, 'x');
  struct Case {
    std::list<std::string> ids;
    int size;
    std::string expected;
  } cases[] = {
      {{"ab", "cd"}, 64, "ab,cd,"}, {{"ab", id21, "cd"}, 64, "ab,cd,"},
      {{id20}, 64, id20 + ","},     {{"ab", "cd"}, 4, "ab,"},
      {{"ab", "cd"}, 1, ""},        {{}, 8, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    nskyz::av::WriteDirudeRouteText(c.ids, buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.expected) << c.size;
    // The NUL sits at expected.size(), so the byte after it must still hold the fill. The longest
    // text is 21 characters, which makes the index 22 of 64.
    EXPECT_EQ(buffer[c.expected.size() + 1], '#') << "nothing written past the NUL";
  }
}

class CBridgeRoutesInRoom : public ::testing::Test {
 protected:
  CBridgeRoutesInRoom() {
    chost_init();
    chost_register(CHOST_NONE);
  }
  // A destructor's body runs before the members are destroyed, so the context is gone before env_
  // and routes_ are.
  ~CBridgeRoutesInRoom() override { DIRUDE_AVContext_Destroy(); }

  bool Enter() {
    if (!StartContext() || DIRUDE_AVContext_EnterRoom(HostRoomEnv::kRoom, "auth", 4, 1) != 0) return false;
    return CPoll([] { return DIRUDE_AVContext_IsRoomEntered(); });
  }

  HostRoomEnv env_;
  // Built from env_.Room(), so it must stay declared after env_.
  nskyz::testservice::RoomAudioRoutes routes_{env_.Room()};
};

TEST_F(CBridgeRoutesInRoom, TheRouteGoesInReversedAndComesOutAsTextCutToTheBuffer) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(DIRUDE_AVRoom_GetCurrentSendAudioRoute(buffer, sizeof buffer), 0) << "outside a room";
  EXPECT_EQ(buffer[0], '\0') << "cleared all the same";
  EXPECT_EQ(buffer[sizeof buffer - 1], '\0');
  ASSERT_TRUE(Enter());

  // The room names members by tiny id: numeric open ids come back as they went.
  const char* abc[] = {"101", "102", "103"};
  ASSERT_EQ(DIRUDE_AVRoom_SetServerAudioRoute(4, abc, 3, 2, nullptr, 0), 0);
  // The route holds once the room server accepted it (event 1091 tells the host).
  ASSERT_TRUE(CPoll([&] { return DIRUDE_AVRoom_GetCurrentSendAudioRoute(buffer, sizeof buffer) == 4; }));
  EXPECT_STREQ(buffer, "103,102,101,");
  ASSERT_TRUE(CPoll([] {
    // The whole record is searched, since entering the room may have left other calls before the
    // event.
    for (int i = 0; i < chost_count(); ++i)
      if (chost_call(i).kind == CHOST_EVENT && chost_call(i).a == 1091) return true;
    return false;
  })) << "the server's answer reaches the host as event 1091";
  EXPECT_EQ(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "");

  const char* ids[] = {"22", "11"};
  ASSERT_EQ(DIRUDE_AVRoom_SetServerAudioRoute(2, nullptr, 0, 4, ids, 2), 0);
  // Filled again so that "11,22," cannot be a leftover of an earlier read.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_TRUE(CPoll([&] { return DIRUDE_AVRoom_GetCurrentRecvAudioRoute(buffer, sizeof buffer) == 4; }));
  EXPECT_STREQ(buffer, "11,22,");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(buffer, 4), 4);
  // Compared over five bytes, NUL included: a size of 4 holds "11," and its NUL, and the fifth
  // byte keeps the fill.
  EXPECT_EQ(std::string(buffer, 5), std::string("11,\0#", 5));
  EXPECT_EQ(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(nullptr, 4), 0);
  EXPECT_EQ(DIRUDE_AVRoom_GetCurrentRecvAudioRoute(buffer, 0), 0);
  EXPECT_EQ(DIRUDE_AVRoom_SetServerAudioRoute(4, nullptr, 3, 2, nullptr, 0), AV_ERR_INVALID_ARGUMENT)
      << "a null array is an empty list, which the route refuses";
}

}  // namespace
