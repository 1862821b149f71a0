// Whose audio goes where, with the real client in a room of the loopback server and three fake
// members on UDP: a send route of listed members keeps the client's audio from everyone else; the
// audio black list lets a member's packets be counted but keeps them from the engine until the
// member is removed, and absent from what the client plays until then; the black list's answers
// without a room, for bad ids and for unlisted ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "support/command_output.h"
#include "support/paced_steps.h"
#include "support/sox_wav.h"
#include "support/speech.h"
#include "tools/testservice/room/room_audio_routes.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_packet_reader.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using nskyz::testservice::RoomAudioRoutes;
using nskyz::testservice::RoomPacket;
using roomtest::StandInContext;

constexpr uint64_t kSelf = StandInContext::kSelfTinyId;
constexpr uint8_t kAudio = 1;
constexpr int kWaitMs = 20000;  // only turns a hang into a failure

// An audio payload as the engine hands it on: the 6-byte media head (time stamp, type), then data.
std::vector<uint8_t> AudioPayload(uint32_t stamp) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(stamp),
                            static_cast<uint8_t>(stamp >> 8),
                            static_cast<uint8_t>(stamp >> 16),
                            static_cast<uint8_t>(stamp >> 24),
                            kAudio,
                            0};
  p.resize(40, 0x5A);
  return p;
}

// A member that speaks plain stream packets (0x17) over UDP and reads what the server relays.
class FakeMember {
 public:
  FakeMember(uint64_t tinyId, uint16_t serverPort) : m_tinyId(tinyId) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(serverPort);
    EXPECT_EQ(0, connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
    m_classes.udtV2SubCmds.insert(nskyz::testservice::kRoomMediaRelaySubCmd);
  }
  ~FakeMember() {
    StopEcho();
    close(m_fd);
  }
  // Says again, as its own, every audio packet of `speaker` it is relayed, until StopEcho.
  void StartEcho(uint32_t roomId, uint64_t speaker) {
    m_echo = std::thread([this, roomId, speaker] {
      while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        std::vector<uint8_t> bytes(2048);
        const ssize_t n = recv(m_fd, bytes.data(), bytes.size(), 0);
        if (n <= 0) continue;
        bytes.resize(static_cast<size_t>(n));
        RoomPacket packet;
        if (nskyz::testservice::ReadRoomPacket(
                bytes, m_classes, [](uint32_t, bool) { return false; }, packet) &&
            packet.tinyId == speaker && packet.body.size() > 6 && packet.body[4] == kAudio) {
          Send(roomId, static_cast<uint32_t>(packet.sendTime), packet.body);
          ++echoed;
        }
      }
    });
  }
  void StopEcho() {
    m_stop.store(true);
    if (m_echo.joinable()) m_echo.join();
  }
  std::atomic<int> echoed{0};
  FakeMember(const FakeMember&) = delete;
  FakeMember& operator=(const FakeMember&) = delete;

  bool Speak(uint32_t roomId, uint32_t stamp) { return Send(roomId, stamp, AudioPayload(stamp)); }
  bool Send(uint32_t roomId, uint32_t stamp, const std::vector<uint8_t>& body) {
    nskyz::av::CScopePtr<tagStreamPacket> p;
    p.Attach(new tagStreamPacket());
    p->dwSeq = ++m_seq;
    p->wSubCmd = tagStreamPacket::kSendSubCmd;
    p->ddwTinyId = m_tinyId;
    p->dwRoomId = roomId;
    p->dwTimeStamp = stamp;
    p->bufBody.assign(body.data(), static_cast<int>(body.size()));
    CDWKStreamPacketCodec codec;
    nskyz::av::CBIBuffer out;
    if (!codec.CodeST(p.Get(), out)) return false;
    return send(m_fd, out.GetNativeBuf(), out.GetSize(), 0) == static_cast<ssize_t>(out.GetSize());
  }
  // The speakers of the relayed packets read until `speaker` was heard (or the wait ran out).
  std::vector<uint64_t> ReadUntil(uint64_t speaker) {
    std::vector<uint64_t> heard;
    while (std::find(heard.begin(), heard.end(), speaker) == heard.end()) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) != 1) break;
      std::vector<uint8_t> bytes(2048);
      const ssize_t n = recv(m_fd, bytes.data(), bytes.size(), 0);
      if (n <= 0) break;
      bytes.resize(static_cast<size_t>(n));
      RoomPacket packet;
      if (nskyz::testservice::ReadRoomPacket(
              bytes, m_classes, [](uint32_t, bool) { return false; }, packet))
        heard.push_back(packet.tinyId);
    }
    return heard;
  }

 private:
  uint64_t m_tinyId;
  int m_fd = -1;
  uint32_t m_seq = 0;
  nskyz::testservice::RoomPacketClasses m_classes;
  std::thread m_echo;
  std::atomic<bool> m_stop{false};
};

class RoomAudioRouteMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::testservice::ServeRoomMedia(context.server, 1);
    ASSERT_TRUE(context.Enter());
    roomId = context.room->GetRoomId();
    ASSERT_NE(0u, roomId);
  }
  // Each fake member's first packet puts it in the room; everyone else hears it.
  void JoinFakes() {
    for (FakeMember* m : {&b, &c, &d}) ASSERT_TRUE(m->Speak(roomId, 1));
    ASSERT_TRUE(context.server.WaitFor([](const std::vector<RoomPacket>& packets, const auto&) {
      std::set<uint64_t> speakers;
      for (const RoomPacket& p : packets)
        if (p.subCmd == tagStreamPacket::kSendSubCmd) speakers.insert(p.tinyId);
      return speakers.size() >= 3;
    }));
    b.ReadUntil(kD);
    c.ReadUntil(kD);
  }
  // The client's engine hands the session one audio packet.
  void ClientSpeaks(uint32_t stamp) {
    const std::vector<uint8_t> payload = AudioPayload(stamp);
    bool sent = false;
    context.session->OnMESendStreamData(payload.data(), 6, payload.data(), static_cast<int>(payload.size()),
                                        stamp, &sent);
    EXPECT_TRUE(sent);
  }
  bool Listed(uint64_t tinyId) { return context.room->IsOpenIdInAudioBlackList(std::to_string(tinyId)) == 0; }
  // The audio stamp of the member's last packet handed to the engine; kNone before any.
  static constexpr uint64_t kNone = ~0ull;
  uint64_t Stamp(uint64_t tinyId) {
    AVScopePtr<ICoreAudioLogic> logic;
    uint64_t stamp = 0;
    return context.room->QueryCoreAudioLogic(logic) && logic->GetUserAudioStamp(tinyId, stamp, true) == 1
               ? stamp
               : kNone;
  }

  static constexpr uint64_t kB = 0xB2;
  static constexpr uint64_t kC = 0xC3;
  static constexpr uint64_t kD = 0xD4;
  StandInContext context;
  RoomAudioRoutes routes{context.server};
  uint32_t roomId = 0;
  FakeMember b{kB, context.server.UdpPort()};
  FakeMember c{kC, context.server.UdpPort()};
  FakeMember d{kD, context.server.UdpPort()};
};

TEST_F(RoomAudioRouteMedia, AMemberOutsideTheSendListGetsNoMedia) {
  JoinFakes();
  // Without a route everyone hears the client.
  ClientSpeaks(100);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, b.ReadUntil(kSelf));
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, c.ReadUntil(kSelf));

  std::list<std::string> send = {std::to_string(kB)};
  std::list<std::string> recv;
  ASSERT_EQ(0, context.room->SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE(4), send,
                                                 IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE(2), recv, 0));
  ASSERT_TRUE(context.PollUntil([&] { return context.delegate->jsonEvents.Lines().size() == 1; }));
  ClientSpeaks(200);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, b.ReadUntil(kSelf)) << "the listed member hears the client";
  // D has no route: what it says reaches C after anything the server relayed before it.
  ASSERT_TRUE(d.Speak(roomId, 2));
  EXPECT_EQ(std::vector<uint64_t>{kD}, c.ReadUntil(kD)) << "C heard D, but not the client";
  EXPECT_FALSE(routes.Relays(kSelf, kC));
}

TEST_F(RoomAudioRouteMedia, ABlackListedMemberIsCountedButNotPlayedUntilRemoved) {
  JoinFakes();
  ASSERT_TRUE(context.PollUntil([&] { return Stamp(kC) != kNone; })) << "C's first packet was played";
  ASSERT_EQ(0, context.room->AddAudioBlackList(std::to_string(kC)));
  EXPECT_TRUE(Listed(kC));
  EXPECT_FALSE(Listed(kB));
  const uint64_t stampBefore = Stamp(kC);
  const uint64_t counted = context.session->ReceivedAudioPackets();
  ASSERT_TRUE(c.Speak(roomId, 500));
  ASSERT_TRUE(context.PollUntil([&] { return context.session->ReceivedAudioPackets() > counted; }))
      << "the listed member's packet is counted";
  EXPECT_EQ(stampBefore, Stamp(kC)) << "and not handed to the engine";

  ASSERT_EQ(0, context.room->RemoveAudioBlackList(std::to_string(kC)));
  EXPECT_FALSE(Listed(kC));
  ASSERT_TRUE(c.Speak(roomId, 600));
  EXPECT_TRUE(context.PollUntil([&] { return Stamp(kC) != stampBefore; })) << "played again once removed";
}

// C returns the client's own speech as C's: silent on the client's speaker while C is listed,
// heard once C is removed.
TEST_F(RoomAudioRouteMedia, ABlackListedMemberIsAbsentFromTheRenderedAudioUntilRemoved) {
  constexpr int kRate = 48000;
  const std::vector<int16_t>& speech = kyz_test::SpokenSentence(0, kRate);
  ASSERT_FALSE(speech.empty());
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const std::string inPath = kyz_test::TempPath("room_black_list_in.wav");
  const std::string outPath = kyz_test::TempPath("room_black_list_out.wav");
  ASSERT_TRUE(kyz_test::MakeWav(inPath, speech, kRate, 1));
  ASSERT_TRUE(vad::SetInputWavFile(ids[0], inPath.c_str(), true));
  ASSERT_TRUE(vad::SetOutputWavFile(ids[1], outPath.c_str()));
  auto rendered = [&] {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(ids[1], &info);
    return info.framesRendered;
  };
  const uint64_t start = rendered();  // the WAV's first frame
  JoinFakes();
  c.StartEcho(roomId, kSelf);
  ASSERT_EQ(0, context.room->AddAudioBlackList(std::to_string(kC)));

  // The server's quality push sets the engine's audio parameters: Opus at 48 kHz in 20 ms packets,
  // no echo canceller (there is no acoustic path).
  nskyz::im::groupvideo::access::GroupVideoBodyReq body;
  auto* audio = body.mutable_select_ability_req()->mutable_audio_control();
  audio->set_field_1(kRate);
  audio->set_field_2(4129);
  audio->set_field_3(1);
  audio->set_field_4(32000);
  audio->set_field_5(20);
  nskyz::testservice::RoomPBHead head;
  head.subCmd = 0x11B;
  head.tinyId = kSelf;
  head.roomId = roomId;
  const std::string bytes = body.SerializeAsString();
  int peer = 0;
  for (const RoomPacket& p : context.server.Received())
    if (p.tinyId == kSelf) peer = p.peer;
  ASSERT_NE(0u, context.server.PushPB(peer, head, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  AVScopePtr<ICoreAudioLogic> logic;
  ASSERT_TRUE(context.room->QueryCoreAudioLogic(logic));
  tagMEAudParam pushed;
  ASSERT_TRUE(context.PollUntil([&] { return logic->GetPushAudioParam(&pushed) == 1; }));
  logic->EnableAudioCapture(true);
  logic->EnableAudioPlay(true);
  logic->EnableAudioSend(true);
  logic->EnableAudioRecv(true);
  logic->StartEngine();
  context.Settle();
  // The test runs the device's periods, at most 40 ahead of the audio the session took in (two
  // 10 ms periods a packet; a listed member's packets are counted too): a loaded machine slows
  // the loop down instead of starving the speaker.
  vad::SetClockMode(vad::ClockMode::kManual);
  auto allowed = [&] { return 2u * context.session->ReceivedAudioPackets() + 40u; };
  auto step = [] { return vad::Step(1); };
  const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
  ASSERT_TRUE(kyz_test::StepPaced(step, period, allowed,
                                  [&] { return rendered() - start >= 3u * kRate && c.echoed.load() > 50; }))
      << "C returned " << c.echoed.load() << " packets";
  const uint64_t removedAt = rendered() - start;
  ASSERT_EQ(0, context.room->RemoveAudioBlackList(std::to_string(kC)));
  ASSERT_TRUE(kyz_test::StepPaced(step, period, allowed,
                                  [&] { return rendered() - start >= removedAt + 3u * kRate; }));
  logic->UnInitAudEngine();
  context.Settle();
  c.StopEcho();
  EXPECT_TRUE(vad::CloseOutputFile(ids[1]));
  vad::SetInputSilence(ids[0]);

  const std::vector<int16_t> out = kyz_test::ReadWavWithSox(outPath);
  const size_t channels = 2;
  ASSERT_GE(out.size(), (removedAt + 3u * kRate) * channels);
  const double listed = kyz_test::Rms(out, 0, static_cast<size_t>(removedAt) * channels);
  const double removed = kyz_test::Rms(out, static_cast<size_t>(removedAt + kRate) * channels,
                                       static_cast<size_t>(removedAt + 3u * kRate) * channels);
  std::printf("render rms while listed %.1f, after removal %.1f\n", listed, removed);
  EXPECT_LT(listed, 10.0) << "nothing of C was played";
  EXPECT_GT(removed, 300.0) << "C's voice is played once removed";
  remove(inPath.c_str());
  remove(outPath.c_str());
}

TEST_F(RoomAudioRouteMedia, BlackListAnswers) {
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, context.room->IsOpenIdInAudioBlackList("77"))
      << "not listed: the same code as no room";
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->AddAudioBlackList("12ab"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->RemoveAudioBlackList(""));
  EXPECT_EQ(0, context.room->AddAudioBlackList("0x4D"));
  EXPECT_EQ(0, context.room->IsOpenIdInAudioBlackList("77")) << "0x4D is 77";
  context.room->Destroy();
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, context.room->AddAudioBlackList("78")) << "no longer initialised";
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, context.room->IsOpenIdInAudioBlackList("77"));
}

}  // namespace
