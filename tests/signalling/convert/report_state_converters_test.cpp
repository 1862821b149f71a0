// The heartbeat's report-state converters at their bounds: a value outside its plausible range is
// still sent and writes one debug line; the video report sends three fields only.
#include "signalling/reports/report_state_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "signalling/support/hex.h"
#include "signalling/support/signal_test_env.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

TEST(ReportStateConvertersTest, AudioValuesBeyondTheirBoundsAreSentAndLoggedOnce) {
  struct Case {
    uint32_t recvExpect;
    uint32_t micStatus;
    const char* line;  // the one check line, or null for none
  } cases[] = {
      {500, 1, nullptr},
      {501, 2, "Check failed: oAudioRsIn.dwRecvExpect <= 500"},
      {10, 3, nullptr},
      {10, 0, "Check failed: oAudioRsIn.dwMicStatus >= 1"},
      {10, 4, "Check failed: oAudioRsIn.dwMicStatus <= 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.recvExpect) + " " + std::to_string(c.micStatus));
    sigtest::SignalTestEnv env;
    tagAudioReportState in;
    in.dwRecvExpect = c.recvExpect;
    in.dwMicStatus = c.micStatus;
    access::AudioReportState out;
    ASSERT_TRUE(CodeAudioReportState(in, &out));
    EXPECT_EQ(c.recvExpect, out.recv_expect());
    EXPECT_EQ(c.micStatus, out.mic_status());
    EXPECT_EQ(c.line != nullptr ? 1 : 0, env.CountLog("Check failed:"));
    if (c.line != nullptr) {
      EXPECT_EQ(1, env.CountLog(c.line));
    }
    // No channels: no field 11 entries, and fields 18 and 19 are never set.
    EXPECT_EQ(0, out.channels_size());
    EXPECT_FALSE(out.has_field_18());
    EXPECT_FALSE(out.has_field_19());
  }
  tagAudioReportState in;
  EXPECT_FALSE(CodeAudioReportState(in, nullptr));
}

TEST(ReportStateConvertersTest, ANegativeChannelValueIsLoggedAndSentBitForBit) {
  sigtest::SignalTestEnv env;
  tagAudioReportState in;
  in.dwMicStatus = 1;
  in.channels.resize(2);
  in.channels[0].nJitterms = -1;
  in.channels[1].nJitterms = 10001;
  in.channels[1].audio_quality = 51;
  access::AudioReportState out;
  ASSERT_TRUE(CodeAudioReportState(in, &out));
  ASSERT_EQ(2, out.channels_size());
  EXPECT_EQ(4294967295u, out.channels(0).jitter_ms());
  EXPECT_EQ(10001u, out.channels(1).jitter_ms());
  EXPECT_EQ(1, env.CountLog("Check failed: oCiIn.nJitterms >= 0"));
  EXPECT_EQ(1, env.CountLog("Check failed: oCiIn.nJitterms <= 10000"));
  EXPECT_EQ(1, env.CountLog("Check failed: oCiIn.audio_quality <= 50"));
  EXPECT_EQ(3, env.CountLog("Check failed:"));
  MEReportDef channel;
  EXPECT_FALSE(CodeChannelInfo(channel, nullptr));
}

TEST(ReportStateConvertersTest, TheVideoReportCarriesOnlyItsThreeFields) {
  sigtest::SignalTestEnv env;
  tagVideoReportState in;
  for (uint32_t& v : in.dwValues1To7) v = 9;
  for (uint32_t& v : in.dwValues11To14) v = 9;
  in.encStates.resize(1);
  in.uint32_up_lost = 3;
  in.uint32_send_total_pkg = 10001;
  in.uint32_send_real_pkg = 5;
  access::VideoReportState out;
  ASSERT_TRUE(CodeVideoReportState(in, &out));
  const std::string bytes = out.SerializeAsString();
  EXPECT_EQ("40 03 78 91 4E 80 01 05", sigtest::HexOf(bytes));  // fields 8, 15 and 16
  EXPECT_EQ(1, env.CountLog("Check failed: oVideoRsIn.uint32_send_total_pkg <= 10000"));
  EXPECT_FALSE(CodeVideoReportState(in, nullptr));
  EXPECT_EQ(1, env.CountLog("AV_ASSERT_NO_MESSAGE"));
}

}  // namespace
