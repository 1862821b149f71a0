/*
 * Drives the host-facing context both through counted slots and through its typed interface, and
 * compares what the two give. The version check runs inside IZKWContextGetInstanceInner, but its
 * outcome shows only in what Init answers; the globals sdk_match and DIVUVA_DEBUG carry it between
 * the two, so tests set them by hand. Other tests pin record layouts, the answers of optional
 * parts without their libraries, and the way from Init to a refused room enter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/host/slot_host.h"
#include "api/support/host_test_env.h"
#include "api/zkw_context_imp.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"

namespace {

using hosttest::Event;
using hosttest::HostTestEnv;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AV_ERR_SDK_NOT_MATCH;

// A host compiled against include/ alone reaches the library through the slots it counted itself.
TEST(HostInterface, AHostCallsTheContextBySlotNumber) {
  HostTestEnv env;
  IZKWContext* context = slothost::GetContext();
  ASSERT_EQ(context, env.Context()) << "one context per process";

  const int polled = slothost::CallPoll(context);
  EXPECT_TRUE(polled == 0 || polled == 0x10000) << polled;
  const std::string version = slothost::CallGetSDKVersion(context);
  EXPECT_EQ(version, context->GetSDKVersion());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // whatever follows the @ is left open.
  EXPECT_EQ(version.rfind("2.9.13.452618d5@", 0), 0u) << version;
  EXPECT_EQ(slothost::CallGetRoom(context), context->GetRoom());

  // The completion is called directly and its event is taken with no Poll in between. The whole
  // text is compared, including key order and the closing newline.
  slothost::CallOnEnterRoomComplete(context, 7004, "no room server");
  EXPECT_EQ(env.Delegate().Take(),
            (std::vector<Event>{{1, "{\"error_info\":\"no room server\",\"result\":7004}\n"}}));
}

// The records as the host's compiler lays them out: 64-bit pointers and counters on their natural
// boundaries.
TEST(HostInterface, TheRecordsKeepTheirLayouts) {
  // Offsets show the padding: after channels at 16 the 64-bit time stamp starts at 24, not 20,
  // because it needs a multiple of 8. The bits at 32 then leave a record rounded up to 40.
  const slothost::Layouts host = slothost::HostLayouts();
  EXPECT_EQ(host.audioFrameSize, 40u);
  EXPECT_EQ(host.audioFrameLength, 8u);
  EXPECT_EQ(host.audioFrameSampleRate, 12u);
  EXPECT_EQ(host.audioFrameChannels, 16u);
  EXPECT_EQ(host.audioFrameTimeStamp, 24u);
  EXPECT_EQ(host.audioFrameBits, 32u);
  EXPECT_EQ(host.deviceInfoSize, 16u);
  EXPECT_EQ(host.deviceInfoName, 8u);
  EXPECT_EQ(host.streamFrameSize, 32u);
  EXPECT_EQ(host.streamFrameData, 8u);
  EXPECT_EQ(host.streamFrameLength, 16u);
  EXPECT_EQ(host.streamFrameTimeStamp, 24u);
}

// Covers a version one character short, one too long, one with its last character changed, and
// null. With the debug flag set, a wrong version and null both pass.
TEST(HostInterface, InitAnswers7015WhenTheHeaderIsOfAnotherVersion) {
  HostTestEnv env;
  struct Row {
    const char* headerVersion;
    bool debug;
    int expected;
  };
  // The first 14 characters are 2_9_13_452618d, so this gives 2_9_13_452618d6 against the real
  // 2_9_13_452618d5. The string must outlive rows, which keeps only its pointer.
  const std::string oneOff = std::string(KYZ_SDK_HEADER_VERSION).substr(0, 14) + "6";
  const std::vector<Row> rows = {
      {KYZ_SDK_HEADER_VERSION, false, 0},
      {"2_9_13_452618d", false, 7015},
      {"2_9_13_452618d5x", false, 7015},
      {oneOff.c_str(), false, 7015},
      {nullptr, false, 7015},
      {"anything at all", true, 0},
      {nullptr, true, 0},
  };
  for (const Row& row : rows) {
    // A failed check is remembered, so without this reset a refused row would make the matching
    // rows after it fail too.
    sdk_match = true;
    DIVUVA_DEBUG = row.debug;
    // The factory hands out the context even on a mismatch; a host that ignores Init's answer gets
    // no other sign here.
    EXPECT_EQ(IZKWContextGetInstanceInner(row.headerVersion), env.Context());
    EXPECT_EQ(env.Context()->Init("1400", "12345"), row.expected)
        << (row.headerVersion ? row.headerVersion : "null");
    // Even a 7015 answer leaves the context started, which is why every row needs its own Uninit
    // and a settling of both threads before the next.
    EXPECT_NE(nskyz::av::AVContextProxy::CreateInstance()->GetState(), 0) << "the start itself succeeded";
    EXPECT_EQ(env.Context()->Uninit(), 0);
    kyz_test::SettleMainAndWorker();
  }
  // The flag is global to the process; left on, it would let later tests pass with any header
  // version.
  DIVUVA_DEBUG = false;
  EXPECT_GE(env.CountContaining("header file do not match the bin file. h_version=2_9_13_452618d, "
                                "bin_version=2_9_13_452618d5"),
            1);
}

// A matching call does not clear an earlier mismatch; only setting sdk_match by hand does. The
// second half turns the order round, to show that the check is made on later calls as well as on
// the first.
TEST(HostInterface, AFailedCheckStaysFailedAfterALaterMatchingCall) {
  HostTestEnv env;
  IZKWContextGetInstanceInner("1_0");
  EXPECT_EQ(IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION), env.Context());
  EXPECT_EQ(env.Context()->Init("1400", "12345"), AV_ERR_SDK_NOT_MATCH);
  EXPECT_EQ(env.Context()->Uninit(), 0);
  sdk_match = true;
  IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  IZKWContextGetInstanceInner("2_9_13_452618d6");
  EXPECT_EQ(env.Context()->Init("1400", "12345"), AV_ERR_SDK_NOT_MATCH)
      << "a second factory call checks again";
}

TEST(HostInterface, OptionalPartsAnswerAsWithoutTheirLibraries) {
  HostTestEnv env;
  IZKWContext* context = env.Context();
  EXPECT_EQ(context->EnableAgeDectection(true), AV_ERR_ROOM_NOT_EXIST)
      << "no room: checked before the library";
  EXPECT_EQ(context->InitAgeDectection("a", nullptr), 0);
  // A new object on every call, working without its kit.
  IZKWFaceTracker* tracker = context->CreateFaceTracker("a", "b");
  // Both trackers are alive at the comparison, so different addresses do mean different objects.
  IZKWFaceTracker* another = context->CreateFaceTracker("a", "b");
  ASSERT_NE(tracker, nullptr);
  EXPECT_NE(tracker, another);
  EXPECT_EQ(tracker->Reset(), 740012);
  IZKWFaceRenderer* renderer = context->CreateFaceRenderer("a", "b");
  IZKWPoseTracker* pose = context->CreatePoseTracker("1", "2", "3", "4", "5", "6");
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(pose, nullptr);
  // The result record is real and zeroed, though the image is null and the size 1 by 1.
  _tag_ZKWPoseTrackerPoseInfo info{};
  EXPECT_EQ(pose->TrackPose(nullptr, IZKW_IMG_FORMAT_0, 1, 1, 1, IZKW_IMG_ORIENTATION_0, &info), 740030);
  EXPECT_EQ(tracker->Destroy(), 0);
  EXPECT_EQ(another->Destroy(), 0);
  EXPECT_EQ(renderer->Destroy(), 0);
  EXPECT_EQ(pose->Destroy(), 0);
}

TEST(HostInterface, ContextCallsReachTheContextFacade) {
  HostTestEnv env;
  IZKWContext* context = env.Context();
  EXPECT_EQ(context->ExitRoom(), AV_ERR_HAS_IN_THE_STATE) << "before the start";
  ASSERT_EQ(context->Init("1400", "12345"), 0);
  // Init's 0 means only that the start was accepted; state 2 is reached later, through polling.
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  EXPECT_EQ(context->Pause(), 0);
  EXPECT_EQ(context->Resume(), 0);
  EXPECT_EQ(context->SetRecvMixStreamCount(8), 0);
  EXPECT_EQ(context->SetAdvanceParams(nullptr, "1"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(context->SetLogPath(nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(context->CheckMic(), 0);
  EXPECT_EQ(context->CheckMicPermission(), 0);
  EXPECT_FALSE(context->IsRoomEntered());
  EXPECT_EQ(context->ExitRoom(), AV_ERR_HAS_IN_THE_STATE) << "no room";
  // A null room id is not refused by the return value: the call answers 0 and the failure comes as
  // event 1 with result 1004.
  EXPECT_EQ(context->EnterRoom(nullptr, IZKW_ROOM_TYPE_FLUENCY, "auth", 4), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Delegate().Count() == 1; }));
  const std::vector<Event> events = env.Delegate().Take();
  EXPECT_EQ(events[0].id, 1);
  EXPECT_NE(events[0].text.find("\"result\":1004"), std::string::npos) << events[0].text;
}

}  // namespace
