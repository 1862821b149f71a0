// The node report on the loopback service: what the context sends as type 2 quality reports and
// how the service sees it (decoded by python3-protobuf): the room part after the exit, with the
// enter path complete and the room's quality fields, those of a two-member room carrying audio
// printed, and an SDK part a previous run left behind, sent at the next start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "context/support/context_room_env.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/sysinfo/client_info.h"
#include "report/av_node_record.h"
#include "report/av_node_report.h"
#include "support/node_report_peer.h"
#include "support/paced_steps.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_moves.h"
#include "tools/testservice/room/room_quality_push.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::RecordingDelegate;
using nskyz::av::AVNodeReport;
using Fields = std::map<std::string, std::string>;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomReply;

std::string BytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every node report the service received so far, decoded.
std::vector<Fields> NodeReports(nskyz::testservice::AppServer& server) {
  std::vector<Fields> out;
  for (const auto& r : server.Requests()) {
    auto type = r.fields.find("report.type");
    if (type == r.fields.end() || type->second != "2") continue;
    out.push_back(kyz_test::DecodeNodeReport(BytesOfHex(r.fields.at("report.data"))));
  }
  return out;
}

std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

TEST(ContextNodeReport, TheRoomPartReachesTheServiceWhenTheRoomIsLeft) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get()));
  EXPECT_TRUE(NodeReports(env.Server()).empty()) << "nothing left from an earlier room";
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const std::vector<Fields> reports = NodeReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  const Fields& room = reports[0];
  EXPECT_EQ(At(room, "1.10"), ContextRoomEnv::kSelf);
  EXPECT_EQ(At(room, "4.1"), "10000");
  EXPECT_NE(At(room, "4.2"), "0") << "the enter began";
  EXPECT_NE(At(room, "4.19"), "0") << "and ended";
  EXPECT_EQ(At(room, "4.37"), "0") << "with success";
  EXPECT_NE(At(room, "7.2"), "0") << "the exit began";
  EXPECT_EQ(At(room, "5.6"), "<absent>");
  EXPECT_EQ(At(room, "16"), "{}") << "an entered room reports its quality";
  EXPECT_EQ(At(room, "12"), "{}");
}

// A start, an entry, a heartbeat, the exit and the stop: the exit's report describes the room (its
// relation type, its ids, the one room server it was given with the connection made to it), the
// client's network, and the client itself (device identifier and package name).
TEST(ContextNodeReport, TheExitReportDescribesTheRoomItsServerAndTheClient) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get())) << env.Errors();
  kyz_test::SharedTaskClock().Advance(2000);
  ctxtest::SettleMainAndWorker();
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Requests(nskyz::testservice::kRoomHelloSubCmd) >= 1; }))
      << env.Errors();
  ASSERT_EQ(env.Facade()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  ASSERT_EQ(env.Facade()->Stop(), 0);
  ctxtest::SettleMainAndWorker();
  const Fields room = NodeReports(env.Server()).front();
  EXPECT_EQ(At(room, "2.1"), "6") << "relation type";
  EXPECT_NE(At(room, "2.2"), "0") << "the application's room id";
  EXPECT_EQ(std::stoull(At(room, "2.3")) & 0xFFFFFFFFull, env.ServerRoomId())
      << "the room's id in the service";
  EXPECT_EQ(At(room, "2.7"), "AP_WIFI");
  EXPECT_EQ(At(room, "2.8"), "1");
  EXPECT_EQ(At(room, "2.11"), "1") << "one room server";
  EXPECT_EQ(At(room, "2.12"), "127.0.0.1," + std::to_string(env.Room().TcpPort()) + ",1,0;");
  EXPECT_EQ(At(room, "2.14"), "1") << "connected";
  EXPECT_EQ(At(room, "2.15"), "1") << "over TCP";
  EXPECT_EQ(At(room, "2.16"), "0");
  EXPECT_EQ(At(room, "2.17"), "0");
  EXPECT_EQ(At(room, "2.19"), "1") << "the member itself";
  EXPECT_EQ(At(room, "1.14"), ClientInfo::GetInstance()->getDeviceIdentifier());
  EXPECT_EQ(At(room, "1.15"), "context_tests");
  EXPECT_GE(env.CountContaining("package_name = context_tests"), 1);
}

// A kick-out is a room-state change the room object makes: it starts the exit path (its start node
// recorded with 0, not left at 65536) and stores the room description the exit's report carries.
TEST(ContextNodeReport, AKickOutStartsTheExitPathAndDescribesTheRoom) {
  ContextRoomEnv env;
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get())) << env.Errors();
  nskyz::testservice::RoomMoves moves(env.Room());
  ASSERT_NE(moves.KickOut(nskyz::av::AVContextInfo::selfTinyId(), env.ServerRoomId()), 0u);
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    ctxtest::FlushWorker();
    return !NodeReports(env.Server()).empty();
  })) << env.Errors();
  const Fields room = NodeReports(env.Server()).front();
  EXPECT_EQ(At(room, "7.1"), "40000");
  EXPECT_EQ(At(room, "7.14"), "0") << "the exit path's start, recorded";
  EXPECT_EQ(At(room, "7.25"), "10003") << "and its end, with the room's code";
  EXPECT_EQ(At(room, "2.1"), "6");
  EXPECT_EQ(At(room, "2.12"), "127.0.0.1," + std::to_string(env.Room().TcpPort()) + ",1,0;");
  EXPECT_EQ(At(room, "2.14"), "1");
}

// The room server plays the second member: every audio packet the host sends is acknowledged and
// comes back at once as that member's. The heartbeats are counted as they arrive (and those that
// came after audio over reliable UDP), each once however often the channel sent it again; the first
// is answered after the quality push that switches reliable UDP on.
class EchoingMember {
 public:
  static constexpr uint64_t kTinyId = 0xB2;

  void Install(nskyz::testservice::RoomServer& room) {
    nskyz::testservice::ServeRoomMedia(room, 1);
    room.SetScript(nskyz::testservice::kRoomMediaSubCmd, Echo());
    room.SetScript(nskyz::testservice::kRoomStreamSubCmd, Echo());
    nskyz::testservice::RoomScript hello =
        nskyz::testservice::PushQualityOnFirstHello(nskyz::testservice::AnswerHello(1), true);
    room.SetScript(nskyz::testservice::kRoomHelloSubCmd, [this, hello](RoomReply& r) {
      hello(r);
      std::lock_guard<std::mutex> g(m_lock);
      if (!m_helloSeqs.insert(r.packet().seq).second) return;
      m_hellos.fetch_add(1);
      if (m_udtPackets.load() != 0) m_udtHellos.fetch_add(1);
    });
  }
  uint64_t Packets() const { return m_packets.load(); }
  uint64_t UdtPackets() const { return m_udtPackets.load(); }
  uint64_t Hellos() const { return m_hellos.load(); }
  uint64_t UdtHellos() const { return m_udtHellos.load(); }

 private:
  nskyz::testservice::RoomScript Echo() {
    nskyz::testservice::RoomScript relay = nskyz::testservice::MediaRelay(1);
    return [this, relay](RoomReply& r) {
      relay(r);
      const RoomPacket& p = r.packet();
      const bool udt = p.kind == RoomPacketKind::kUdtV2 && p.subCmd == nskyz::testservice::kRoomMediaSubCmd;
      if ((p.kind != RoomPacketKind::kStream && !udt) || p.body.size() <= 4 || p.body[4] != kAudio) return;
      r.Send(nskyz::testservice::EncodeRoomMediaRelay(p, p.transport, kTinyId));
      m_packets.fetch_add(1);
      if (udt) m_udtPackets.fetch_add(1);
    };
  }
  static constexpr uint8_t kAudio = 1;  // the media head's type byte
  std::atomic<uint64_t> m_packets{0};
  std::atomic<uint64_t> m_udtPackets{0};
  std::atomic<uint64_t> m_hellos{0};
  std::atomic<uint64_t> m_udtHellos{0};
  std::mutex m_lock;  // guards m_helloSeqs; the scripts run on the server thread
  std::set<uint32_t> m_helloSeqs;
};

// The virtual device as the other tests expect it: on its real-time clock, the microphone silent.
struct DeviceBackAtEnd {
  AudioObjectID mic;
  ~DeviceBackAtEnd() {
    vad::SetClockMode(vad::ClockMode::kRealTime);
    vad::SetInputSilence(mic);
  }
};

// Two members in a room over UDP: the host's engine sends a tone from the virtual microphone and
// plays what the other member says back. The test runs the device's periods, each moving the
// shared tasks' clock by its length, so the heartbeats (every 2 s of that clock) see the audio of
// their period. Each heartbeat saves the room part with the board's figures, and the exit sends
// it; the figures are printed and held to what such a room gives.
TEST(ContextNodeReport, ATwoMemberRoomWithAudioFillsTheBoardWithPlausibleFigures) {
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const AudioObjectID mic = ids[0];
  EchoingMember other;  // outlives the room server that runs its scripts
  ContextRoomEnv env;
  other.Install(env.Room());
  {
    nskyz::testservice::EnterAnswer answer = env.Server().GetEnterAnswer();
    nskyz::testservice::RoomServerEntry udp;
    udp.port = env.Room().UdpPort();
    udp.flags = 0x00;
    answer.servers = {udp};
    env.Server().SetEnterAnswer(answer);
  }
  DeviceBackAtEnd deviceBack{mic};
  ASSERT_TRUE(vad::SetInputSine(mic, 440.0, 12000.0));
  AVScopePtr<RecordingDelegate> host;
  host.Attach(new RecordingDelegate());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter(host.get()));
  env.Members().Cue(env.ServerRoomId(), {{1, EchoingMember::kTinyId, 0x02, 0}});
  // Both members' microphone events gate the audio sums.
  env.Context()->OnEndpointsUpdateInfo(5, {ContextRoomEnv::kSelf});
  env.Context()->OnEndpointsUpdateInfo(5, {std::to_string(EchoingMember::kTinyId)});
  // The first heartbeat brings the quality push: reliable UDP on, 20 ms packets.
  kyz_test::SharedTaskClock().Advance(2000);
  ctxtest::SettleMainAndWorker();
  ASSERT_TRUE(kyz_test::PollMarked([&] { return other.Hellos() >= 1; })) << env.Errors();
  nskyz::av::AVAudioCtrlProxy* audio = env.Facade()->GetAudioCtrl();
  EXPECT_EQ(audio->EnableAudioCaptureDevice(true), 0);
  EXPECT_EQ(audio->EnableAudioPlayDevice(true), 0);
  EXPECT_EQ(audio->EnableAudioSend(true), 0);
  EXPECT_EQ(audio->EnableAudioRecv(true), 0);
  kyz_test::PollAll();
  vad::SetClockMode(vad::ClockMode::kManual);
  // No further ahead of the audio that came back than the engine's start and its jitter buffer
  // need, so a loaded machine slows the loop down instead of outrunning it.
  constexpr uint64_t kAheadPeriods = 40;
  const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
  auto step = [&] {
    if (!vad::Step(1)) return false;
    kyz_test::SharedTaskClock().Advance(static_cast<uint64_t>(period.count() / 1000));
    kyz_test::PollAll();
    return true;
  };
  // Two heartbeats with reliable-UDP audio in their periods.
  EXPECT_TRUE(kyz_test::StepPaced(
      step, period, [&] { return 2u * other.Packets() + kAheadPeriods; },
      [&] { return other.UdtHellos() >= 2; }))
      << env.Errors();
  vad::SetClockMode(vad::ClockMode::kRealTime);
  ASSERT_EQ(env.Context()->ExitRoom(), 0);
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const Fields room = NodeReports(env.Server()).back();
  std::printf(
      "[ board ] %llu audio packets echoed (%llu over reliable UDP), %llu heartbeats; enter %s ms\n"
      "[ board ] send: loss before/after resending %s/%s, resend rate %s, rtt %s ms, unsent %s, cwnd %s, "
      "total speed %s kbit/s, skipped frames %s\n"
      "[ board ] audio sent: %s kbit/s, flag %s, %s ms; received: %s kbit/s, flag %s, %s ms\n"
      "[ board ] members with receive figures %s, encoders %s, encode/decode status %s, agc %s, "
      "not in sync %s/%s, arq loss shares 0x%016llx/0x%016llx\n",
      static_cast<unsigned long long>(other.Packets()), static_cast<unsigned long long>(other.UdtPackets()),
      static_cast<unsigned long long>(other.Hellos()),
      std::to_string(std::stoull(At(room, "4.19")) - std::stoull(At(room, "4.2"))).c_str(),
      At(room, "10.1.1").c_str(), At(room, "10.1.2").c_str(), At(room, "10.1.3").c_str(),
      At(room, "10.1.4").c_str(), At(room, "10.1.5").c_str(), At(room, "10.1.6").c_str(),
      At(room, "10.1.7").c_str(), At(room, "10.1.9").c_str(), At(room, "12.1").c_str(),
      At(room, "12.2").c_str(), At(room, "12.3").c_str(), At(room, "13.1").c_str(), At(room, "13.2").c_str(),
      At(room, "13.3").c_str(), At(room, "11[0].1").c_str(), At(room, "10.2[0].6").c_str(),
      At(room, "14.3").c_str(), At(room, "16.1").c_str(), At(room, "15.2").c_str(), At(room, "15.1").c_str(),
      std::stoull(At(room, "18.1")), std::stoull(At(room, "18.2")));
  const auto number = [&](const std::string& key) { return std::stoull(At(room, key)); };
  const uint64_t beats = other.Hellos();
  // The reliable-UDP sender's figures, from the heartbeats after the push.
  EXPECT_GT(number("10.1.7"), 0u) << "the sender's total speed";
  EXPECT_LE(number("10.1.7"), 512u) << "one voice stream and its headers";
  EXPECT_LE(number("10.1.1"), 100u) << "a clean loop loses next to nothing";
  EXPECT_LE(number("10.1.2"), 100u);
  EXPECT_LT(number("10.1.4"), 2000u) << "a loopback round trip";
  // The session's audio figures: both directions carried audio in the heartbeats after the push.
  EXPECT_GT(number("12.1"), 0u);
  EXPECT_LE(number("12.1"), 512u) << "a voice stream's bit rate";
  EXPECT_EQ(number("12.2"), 1u) << "audio was sent";
  EXPECT_GE(number("12.3"), 2000u);
  EXPECT_LE(number("12.3"), beats * 2000u) << "at most one 2 s share per heartbeat";
  EXPECT_GT(number("13.1"), 0u);
  EXPECT_LE(number("13.1"), 512u);
  EXPECT_EQ(number("13.2"), 1u) << "audio was received";
  EXPECT_GE(number("13.3"), 2000u);
  EXPECT_LE(number("13.3"), beats * 2000u);
  // The room's processor runs no reliable-UDP receiver and nothing writes the encoder, decoder or
  // AGC values: the member, encoder and decoder entries stay out.
  EXPECT_EQ(At(room, "11[0].1"), "<absent>");
  EXPECT_EQ(At(room, "10.2[0].6"), "<absent>");
  EXPECT_EQ(number("14.3"), 0u);
  EXPECT_EQ(number("16.1"), 0xFFFFFFFFull) << "nothing sets the AGC values";
  EXPECT_LE(number("15.2"), beats * 4u) << "at most four sync samples per check";
  // Each heartbeat's retransmission histograms: each holds samples, so some share is set.
  for (int i = 1; i <= 8; ++i) EXPECT_NE(number("18." + std::to_string(i)), 0u) << "arq value " << i;
  EXPECT_LT(number("4.19") - number("4.2"), 60000u) << "the enter took less than a minute";
}

TEST(ContextNodeReport, AnSdkPartLeftByAnEarlierRunIsSentAtTheStart) {
  ContextRoomEnv env;
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  ASSERT_FALSE(dir.empty());
  {
    // The earlier run: stopped after its stop path, its SDK part saved but never sent.
    AVNodeReport* earlier = nullptr;
    ASSERT_TRUE(AVNodeReport::CreateInstance(&earlier));
    AVScopePtr<AVNodeReport> hold;
    hold.Attach(earlier);
    earlier->Init(nullptr, dir);
    earlier->SetAppVersion("earlier run");
    ASSERT_TRUE(earlier->Save(AVNodeReport::kSdkCurrent, false));
  }
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(kyz_test::PollMarked([&] { return !NodeReports(env.Server()).empty(); })) << env.Errors();
  const std::vector<Fields> reports = NodeReports(env.Server());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(At(reports[0], "1.13"), "earlier run");
  EXPECT_EQ(At(reports[0], "3.1"), "1000");
  EXPECT_EQ(At(reports[0], "2.2"), "0") << "the SDK part's room is empty";
  EXPECT_EQ(At(reports[0], "12"), "<absent>");
}

}  // namespace
