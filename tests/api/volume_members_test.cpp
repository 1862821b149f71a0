// Speaking-volume reports with several members who send audio, in a loopback room entered through
// the host interface. The room server plays two members on the host's own stream: every media packet
// the host sends comes back to it as member 501's at once and as member 502's a fixed number of
// packets later. The host's microphone is silent first and then plays a tone; 502 never says what
// came after the silence. Once 501 is heard loud, the report lists both in open-id order, 502 with
// "volume": 0. The virtual device runs on the manual clock once the room is entered.
#include <gtest/gtest.h>

#include <json/json.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/support/host_room_env.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"

namespace {

using hosttest::HostRoomEnv;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomReply;

constexpr uint64_t kSelfTiny = 1234567;
constexpr uint64_t kNow = 501;    // hears the host at once
constexpr uint64_t kLater = 502;  // hears it kDelayPackets later
constexpr size_t kDelayPackets = 75;
constexpr uint8_t kAudio = 1;
constexpr int kVolumeReport = 1020;
constexpr int kStepsPerPacket = 4;  // 40 ms packets, 10 ms device periods
constexpr int kAheadSteps = 12;
constexpr int kLoud = 20;  // of 100: the tone is at about a third of full scale

struct RealTimeAtEnd {
  ~RealTimeAtEnd() { vad::SetClockMode(vad::ClockMode::kRealTime); }
};

struct VadBackAtEnd {
  IZKWContext* context;
  ~VadBackAtEnd() { context->SetAdvanceParams("VADFlag", "-1"); }
};

// The two members the server plays; the counts are read by the test.
class EchoMembers {
 public:
  nskyz::testservice::RoomScript Script() {
    nskyz::testservice::RoomScript relay = nskyz::testservice::MediaRelay(1);
    return [this, relay](RoomReply& r) {
      relay(r);
      const RoomPacket& p = r.packet();
      const bool media =
          p.kind == RoomPacketKind::kStream ||
          (p.kind == RoomPacketKind::kUdtV2 && p.subCmd == nskyz::testservice::kRoomMediaSubCmd);
      if (!media || p.tinyId != kSelfTiny || p.body.size() <= 4 || p.body[4] != kAudio) return;
      std::lock_guard<std::mutex> g(m_lock);
      r.Send(nskyz::testservice::EncodeRoomMediaRelay(p, p.transport, kNow));
      if (!m_frozen) m_late.push_back(p);
      if (m_frozen ? !m_late.empty() : m_late.size() > kDelayPackets) {
        r.Send(nskyz::testservice::EncodeRoomMediaRelay(m_late.front(), p.transport, kLater));
        m_late.pop_front();
      }
      ++m_packets;
    };
  }
  // From now on 502 says only what it has still to say of before: the host's silence.
  void Freeze() {
    std::lock_guard<std::mutex> g(m_lock);
    m_frozen = true;
  }
  size_t Packets() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_packets;
  }

 private:
  std::mutex m_lock;  // guards what follows; the script runs on the server thread
  std::deque<RoomPacket> m_late;
  bool m_frozen = false;
  size_t m_packets = 0;
};

TEST(VolumeMembers, MembersWhoSendAudioAreReportedInOpenIdOrderASilentOneWithVolume0) {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_FALSE(ids.empty());
  const AudioObjectID mic = ids[0];
  ASSERT_TRUE(vad::SetInputSilence(mic));
  EchoMembers members;  // outlives the room server that runs its script
  HostRoomEnv env;
  nskyz::testservice::ServeRoomMedia(env.Room(), 1);
  env.Room().SetScript(nskyz::testservice::kRoomMediaSubCmd, members.Script());
  env.Room().SetScript(nskyz::testservice::kRoomStreamSubCmd, members.Script());
  RealTimeAtEnd realTime;
  ASSERT_TRUE(env.Start());
  // The host sends its silence too: without the speech detector, every captured frame is sent.
  ASSERT_EQ(env.Context()->SetAdvanceParams("VADFlag", "0"), 0);
  VadBackAtEnd vadBack{env.Context()};
  ASSERT_TRUE(env.Enter());
  IZKWAudioCtrl* audio = env.Context()->GetAudioCtrl();
  ASSERT_EQ(audio->EnableMic(true), 0);
  ASSERT_EQ(audio->EnableSpeaker(true), 0);
  vad::SetClockMode(vad::ClockMode::kManual);
  // The clock runs no further ahead of what the host has sent than a few packets: what the
  // microphone plays is heard soon, not behind a queue of earlier audio.
  int steps = 0;
  auto stepUntil = [&](const std::function<bool()>& done) {
    return kyz_test::PollMarked([&] {
      if (static_cast<int>(members.Packets()) * kStepsPerPacket + kAheadSteps > steps) {
        vad::Step(1);
        ++steps;
      }
      kyz_test::FlushWorker();
      return done();
    });
  };

  // Silence long enough for both members to be heard: both send audio, neither is loud.
  ASSERT_TRUE(stepUntil([&] { return members.Packets() >= kDelayPackets + 10; }));
  EXPECT_EQ(audio->GetRecvStreamLevel("501"), 0);
  EXPECT_EQ(audio->GetRecvStreamLevel("502"), 0);

  // The tone: 501 is heard loud while 502 still says the silence of before.
  members.Freeze();
  ASSERT_TRUE(vad::SetInputSine(mic, 440.0, 12000.0));
  ASSERT_TRUE(stepUntil([&] { return audio->GetRecvStreamLevel("501") >= kLoud; }));
  EXPECT_EQ(audio->GetRecvStreamLevel("502"), 0);

  env.Delegate().Take();
  EXPECT_EQ(audio->TrackingVolume(0.5f), 0);
  std::vector<std::string> reports;
  for (const hosttest::Event& e : env.Delegate().Take())
    if (e.id == kVolumeReport) reports.push_back(e.text);
  EXPECT_EQ(audio->StopTrackingVolume(), 0);
  ASSERT_EQ(reports.size(), 1u) << "one report inside the call";
  const Json::Value report = hosttest::ParseJson(reports[0]);
  ASSERT_TRUE(report.isArray()) << reports[0];
  ASSERT_EQ(report.size(), 2u) << reports[0];
  EXPECT_EQ(report[0]["open_id"].asString(), "501");
  EXPECT_GE(report[0]["volume"].asInt(), kLoud) << reports[0];
  EXPECT_EQ(report[1]["open_id"].asString(), "502");
  EXPECT_EQ(report[1]["volume"].asInt(), 0) << reports[0];
  ASSERT_TRUE(vad::SetInputSilence(mic));
}

}  // namespace
