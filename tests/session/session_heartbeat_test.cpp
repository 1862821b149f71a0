// The room session's heartbeats as the loopback room server records them (each 0x115 read back with
// protoc): the audio state and its flag follow the microphone stream and the audio logic, and a
// quality push that brings a Kalman threshold makes the bandwidth estimator once; the member
// counts report their first call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "session/support/session_rig.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/hello/hello_cmd_codec.h"
#include "support/sched_test_support.h"

namespace {

using sessiontest::SessionRig;

std::string ProtocDecode(const std::vector<uint8_t>& body) {
  const std::string dir = std::string(KYZ_BINARY_DIR) + "/src/protocol/gen/protocol";
  const std::string in = testing::TempDir() + "session_hello_body_" + std::to_string(getpid()) + ".bin";
  const std::string out = testing::TempDir() + "session_hello_body_" + std::to_string(getpid()) + ".txt";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), body.size());
  const std::string cmd = "protoc --proto_path=" + dir +
                          " --decode=nskyz.im.groupvideo.access.GroupVideoBodyReq "
                          "groupvideo_access/groupvideo_access.proto < " +
                          in + " > " + out + " 2>&1";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream f(out);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The number after `field: ` in the text, -1 when absent.
long Field(const std::string& text, const std::string& field) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("(^|\\s)" + field + ": (\\d+)"))) return -1;
  return std::stol(m[2].str());
}

class SessionHeartbeat : public ::testing::Test {
 protected:
  // The next heartbeat as the server received it. Every heartbeat built so far (the sink is asked
  // once per heartbeat) must have reached the server first, or a late one would be taken for it.
  std::string NextHello() {
    EXPECT_TRUE(rig_.Flush());
    const size_t built = static_cast<size_t>(rig_.sink->hellos.load());
    if (!kyz_test::PollUntil([&] { return rig_.CountSubCmd(0x115) >= built; })) return "";
    kyz_test::SharedTaskClock().Advance(2000);
    EXPECT_TRUE(rig_.Flush());
    if (!kyz_test::PollUntil([&] {
          const size_t now = static_cast<size_t>(rig_.sink->hellos.load());
          return now > built && rig_.CountSubCmd(0x115) >= now;
        }))
      return "";
    // Its reply handled too.
    EXPECT_TRUE(rig_.Flush());
    kyz_test::PollAll();
    return ProtocDecode(rig_.Packets(0x115).back().body);
  }

  SessionRig rig_;
};

TEST_F(SessionHeartbeat, AudioStateFollowsTheMicrophoneStream) {
  ASSERT_TRUE(rig_.Enter());
  std::string hello = NextHello();
  ASSERT_FALSE(hello.empty());
  EXPECT_EQ(3, Field(hello, "mic_status")) << hello;
  EXPECT_EQ(0x4, Field(hello, "flag") & 0x4);
  ICoreAudioLogic* logic = nullptr;
  ASSERT_TRUE(rig_.session->QueryCoreAudioLogic(&logic));
  logic->EnableAudioSend(true);
  logic->Release();
  ASSERT_TRUE(rig_.Flush());
  hello = NextHello();
  EXPECT_EQ(1, Field(hello, "mic_status")) << hello;
  EXPECT_EQ(0, Field(hello, "flag") & 0x4);
  // The sink was asked for the client's figures on the worker task, once per heartbeat.
  EXPECT_GE(rig_.sink->hellos.load(), 2);
}

TEST(SessionHeartbeatNoAudio, WithoutAnAudioLogicTheFlagSaysSo) {
  // Never opened: no audio logic. Without an engine no room can be entered either, so the
  // heartbeat is built here as the room logic would.
  SessionRig rig(false);
  nskyz::av::CScopePtr<Cs0x115_0x116::tagDataSend> hello;
  hello.Attach(new Cs0x115_0x116::tagDataSend());
  rig.session->RoomLogic_OnHelloBegin(nullptr, hello.Get());
  EXPECT_EQ(0x4, hello->cFlag & 0x4);
}

TEST_F(SessionHeartbeat, AQualityPushWithAKalmanThresholdMakesTheEstimatorOnce) {
  ASSERT_TRUE(rig_.Enter());
  EXPECT_FALSE(rig_.session->Quality().HasEstimator());
  std::string hello = NextHello();
  EXPECT_LE(Field(hello, "audio_bandwidth"), 0);
  EXPECT_LE(Field(hello, "audio_bandwidth_status"), 0);
  nskyz::im::groupvideo::access::GroupVideoBodyReq body;
  auto* audio = body.mutable_select_ability_req()->mutable_audio_control();
  audio->set_field_1(16000);
  audio->set_field_2(4129);
  audio->set_field_3(1);
  audio->set_field_4(24000);
  audio->set_field_5(20);
  audio->set_kth(25);
  ASSERT_NE(0u, rig_.PushPB(0x11B, sessiontest::Bytes(body)));
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    ICoreAudioLogic* logic = nullptr;
    uint32_t threshold = 0;
    if (rig_.session->QueryCoreAudioLogic(&logic)) {
      threshold = logic->GetKalmanThreshold();
      logic->Release();
    }
    return threshold != 0;
  }));
  NextHello();
  NextHello();
  EXPECT_TRUE(rig_.session->Quality().HasEstimator());
  EXPECT_EQ(1, rig_.CountLog("Create Multi--User Audio Kalman Module."));
  // Received audio (all at once: over-use) feeds it; the next heartbeat carries its estimate.
  for (uint32_t k = 0; k < 50; ++k) {
    AVScopePtr<tagStreamPacket> packet =
        sessiontest::StreamPacket(11, sessiontest::MediaBody(k * 20, 1, 60), k);
    int delay = 0;
    rig_.session->RoomLogic_OnRecvStream(nullptr, packet.get(), &delay);
  }
  hello = NextHello();
  EXPECT_EQ(1, Field(hello, "audio_bandwidth_status")) << hello;
  EXPECT_GE(Field(hello, "audio_bandwidth"), 0);
  EXPECT_EQ(1, rig_.CountLog("Create Multi--User Audio Kalman Module."));
}

TEST(SessionCounts, TheFirstCountIsAChangeAndTheSameCountAgainIsNot) {
  SessionRig rig(false);
  EXPECT_TRUE(rig.session->SetallUserNum(0));
  EXPECT_FALSE(rig.session->SetallUserNum(0));
  EXPECT_TRUE(rig.session->SetallUserNum(3));
  EXPECT_EQ(3u, rig.session->GetallUserNum());
  EXPECT_TRUE(rig.session->SetaudioStreamsNum(0));
  EXPECT_FALSE(rig.session->SetaudioStreamsNum(0));
}

}  // namespace
