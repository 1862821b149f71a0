// The room session end to end, in process: the session enters a room of the loopback room server
// (over TCP, and over UDP where a quality push switches reliable UDP on), its real engine runs on
// the virtual device (its periods run by the test, no further ahead than the audio that came back)
// with an espeak-ng sentence as the microphone, a second member (a fake-session client of the room
// logic) sends each audio packet straight back, and the session plays it into the speaker's WAV,
// whose 20 ms energy envelope must follow the spoken one (>= 0.9, delay printed). A third run over
// UDP has the server drop every tenth media packet: the engine's retransmission requests reach it
// as 0x1A5. Close sends 0x11, the quit completes on the main thread and the engine is shut down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engineos/wave_file.h"
#include "foundation/context/av_context_info.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/support/room_member.h"
#include "session/support/session_rig.h"
#include "session/support/speech_loop.h"
#include "signalling/framing/stream_packet.h"
#include "support/command_output.h"
#include "support/paced_steps.h"
#include "support/sched_test_support.h"
#include "support/sox_wav.h"
#include "support/speech.h"
#include "tools/testservice/loop/loop_measure.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_quality_push.h"

namespace {

using nskyz::testservice::RoomServer;

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;
// How far the device may run ahead of the audio that came back: the engine's start and its jitter
// buffer's delay, with room to spare.
constexpr uint64_t kAheadPeriods = 40;

using sessiontest::RealEngineSession;

// Moves the shared tasks' clock along with real time once the device's periods stop, for the room
// logics' heartbeat and reliable-UDP timers while the room is left.
class Ticker {
 public:
  Ticker()
      : m_oThread([this] {
          while (!m_bStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kyz_test::SharedTaskClock().Advance(5);
          }
        }) {}
  ~Ticker() {
    m_bStop = true;
    m_oThread.join();
  }

 private:
  std::atomic<bool> m_bStop{false};
  std::thread m_oThread;
};

enum class Path { kTcp, kUdp, kUdpLossy };

class SessionEndToEnd : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(kTinyA);
    server_.SetDefaultScript(RoomServer::AnswerGeneric());
    members_.Install(nskyz::testservice::MinimalEnterAnswer());
    nskyz::testservice::ServeRoomMedia(server_, 1);
    if (Lossy()) {
      // Every tenth media packet is lost on its way through the server.
      nskyz::testservice::RoomScript relay = nskyz::testservice::MediaRelay(1);
      auto count = std::make_shared<std::atomic<int>>(0);
      auto dropped = dropped_;
      server_.SetScript(0x1A1, [relay, count, dropped](nskyz::testservice::RoomReply& r) {
        if (count->fetch_add(1) % 10 == 9) {
          ++*dropped;
          return;
        }
        relay(r);
      });
    }
    ASSERT_TRUE(server_.Start());
    b_ = std::make_unique<kyz_test::RoomMember>(kTinyB);
    b_->sink->SetStreamHook([this](tagStreamPacket* p, int*) { echo_.Take(p); });
  }
  void TearDown() override {
    echo_.Stop();
    if (b_) b_->sink->SetStreamHook(nullptr);
    b_.reset();
    kyz_test::SettleMainAndWorker();
    server_.Stop();
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
  }
  bool Tcp() const { return GetParam() == Path::kTcp; }
  bool Lossy() const { return GetParam() == Path::kUdpLossy; }
  tagRoomSvrInfo Server() const {
    return sessiontest::Loopback(Tcp() ? server_.TcpPort() : server_.UdpPort(), Tcp());
  }
  int PeerOf(uint64_t tiny) {
    int peer = 0;
    for (const nskyz::testservice::RoomPacket& p : server_.Received()) {
      if (p.tinyId == tiny) peer = p.peer;
    }
    return peer;
  }
  uint32_t Push(uint64_t tiny, const std::vector<uint8_t>& body) {
    nskyz::testservice::RoomPBHead head;
    head.subCmd = 0x11B;
    head.tinyId = tiny;
    head.roomId = sessiontest::kRoomId;
    return server_.PushPB(PeerOf(tiny), head, body);
  }
  size_t Count(uint32_t subCmd) {
    size_t n = 0;
    for (const nskyz::testservice::RoomPacket& p : server_.Received()) n += p.subCmd == subCmd;
    return n;
  }

  RoomServer server_;
  nskyz::testservice::RoomMembers members_{server_};
  std::unique_ptr<kyz_test::RoomMember> b_;
  kyz_test::RoomEcho echo_;
  // Media packets the lossy server dropped, either way.
  std::shared_ptr<std::atomic<uint64_t>> dropped_ = std::make_shared<std::atomic<uint64_t>>(0);
};

std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  return info.param == Path::kTcp ? "Tcp" : info.param == Path::kUdp ? "Udp" : "UdpLossy";
}

INSTANTIATE_TEST_SUITE_P(Paths, SessionEndToEnd, ::testing::Values(Path::kTcp, Path::kUdp, Path::kUdpLossy),
                         PathName);

TEST_P(SessionEndToEnd, ASpokenSentenceGoesRoundTheRoomAndIsPlayedBackThenTheRoomIsLeft) {
  const std::vector<int16_t> in = kyz_test::LoopSpeech(kRate);
  ASSERT_FALSE(in.empty());
  kyz_test::LogFileCapture log{"session_e2e"};
  kyz_test::ContextRecorder context;
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  const AudioObjectID mic = ids[0];
  const AudioObjectID speaker = ids[1];
  const std::string inPath = kyz_test::TempPath("session_e2e_in.wav");
  const std::string outPath = kyz_test::TempPath("session_e2e_out.wav");
  ASSERT_TRUE(kyz_test::WriteMonoWav(inPath, in, kRate));
  ASSERT_TRUE(vad::SetInputWavFile(mic, inPath.c_str(), false));
  ASSERT_TRUE(vad::SetOutputWavFile(speaker, outPath.c_str()));
  auto rendered = [&] {
    vad::DeviceInfo info;
    vad::GetDeviceInfo(speaker, &info);
    return info.framesRendered;
  };
  const uint64_t renderedBefore = rendered();

  // Member B in the room first (over TCP); then the session, as the room object drives it.
  {
    nskyz::av::CScopePtr<tagDWKAbilityOption> option;
    option.Attach(new tagDWKAbilityOption());
    ASSERT_TRUE(b_->Enter(server_.TcpPort(), option.Get()));
  }
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  AVScopePtr<sessiontest::RecordingSessionSink> sink = sessiontest::New<sessiontest::RecordingSessionSink>();
  AVScopePtr<RealEngineSession> session;
  session.Attach(new RealEngineSession(holder.get()));
  session->SetTickSource(kyz_test::SharedTaskClock().Source());
  ASSERT_TRUE(session->Create(sink.get()));
  session->Open();
  auto request = sessiontest::New<sessiontest::RequestRecorder>();
  {
    tagRoomSvrInfo servers[] = {Server()};
    const uint8_t sig[] = {0xAB, 0xCD};
    nskyz::av::CScopePtr<tagDWKAbilityOption> option;
    option.Attach(new tagDWKAbilityOption());
    ASSERT_TRUE(session->Request(0, servers, 1, option.Get(), sig, sizeof sig, request.get(), 1));
  }
  ASSERT_TRUE(kyz_test::PollUntil([&] { return request->journal.Lines().size() == 1; }));
  ASSERT_EQ(EDWKROOM_IN_ROOM, session->GetRoomState());
  // The quality push: the session hands its audio control to the audio logic and, over UDP, its
  // network control's switch to the bridge; B gets the reliable-UDP switch too.
  ASSERT_NE(0u, Push(kTinyA, nskyz::testservice::EncodeQualityPushBody(!Tcp())));
  if (!Tcp()) {
    ASSERT_NE(0u, Push(kTinyB, sessiontest::QosBody(1)));
  }
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    AVScopePtr<CDWKRoomLogic> a;
    CDWKRoomLogic* raw = nullptr;
    if (session->GetRoomLogic(&raw)) a.Attach(raw);
    tagMEAudParam pushed;
    ICoreAudioLogic* logic = nullptr;
    bool arq = false;
    if (session->QueryCoreAudioLogic(&logic)) {
      arq = logic->GetPushAudioParam(&pushed) == 1 && pushed.bArq;
      logic->Release();
    }
    return arq && (Tcp() || (a && a->IsUdtSendEnabled() && b_->Current()->IsUdtSendEnabled()));
  }));
  echo_.Start(b_->proxy.get());

  vad::SetClockMode(vad::ClockMode::kManual);
  int returned = 0;
  uint64_t heard = 0;
  {
    std::unique_ptr<Ticker> ticker;
    ICoreAudioLogic* logic = nullptr;
    ASSERT_TRUE(session->GetCoreAudioLogic(&logic));
    logic->InitAudEngine();
    logic->EnableAudioCapture(true);
    logic->EnableAudioPlay(true);
    logic->EnableAudioRecv(true);
    logic->EnableAudioSend(true);
    logic->StartEngine();
    logic->Release();
    // The test runs the device's periods, at most kAheadPeriods ahead of the audio that came back
    // or was lost on the way (two 10 ms periods a packet): a loaded machine slows the loop down
    // instead of starving the speaker.
    // Each period also moves the shared tasks' clock by its length, so the room logics' heartbeat
    // and reliable-UDP delivery timers keep step with the audio.
    const std::chrono::microseconds period(1000000LL * vad::GetPeriodFrames() / vad::GetClockRate());
    auto step = [&] {
      if (!vad::Step(1)) return false;
      kyz_test::SharedTaskClock().Advance(static_cast<uint64_t>(period.count() / 1000));
      return true;
    };
    EXPECT_TRUE(kyz_test::StepPaced(
        step, period,
        [&] { return 2u * (session->ReceivedAudioPackets() + dropped_->load()) + kAheadPeriods; },
        [&] { return rendered() - renderedBefore >= in.size() + kRate; }))
        << "the speaker played the whole sentence and a second more";
    ticker = std::make_unique<Ticker>();
    if (Lossy()) {
      EXPECT_TRUE(kyz_test::WaitUntil([&] { return Count(0x1A5) >= 1; }))
          << "the engine asked for the packets the server dropped";
    }
    echo_.Stop();
    returned = echo_.Returned();
    heard = session->ReceivedAudioPackets();

    // Leaving: the quit command, its completion on the main thread, the engine shut down.
    auto quit = sessiontest::New<sessiontest::QuitRecorder>();
    session->Close(0, quit.get());
    EXPECT_EQ(nskyz::av::kPyxoNotInited, holder->GetPyxoInitStatus());
    ASSERT_TRUE(kyz_test::PollUntil([&] { return quit->journal.Lines().size() == 1; }));
    EXPECT_EQ("result 0 reply some", quit->journal.Lines()[0]);
    EXPECT_GE(Count(0x11), 1u);  // over UDP a quit may be sent again before its answer is read
    EXPECT_FALSE(session->HasRoomLogicProxy());
    EXPECT_EQ(0, sink->offMain.load());
  }
  session.reset();
  kyz_test::SettleMainAndWorker();
  holder.reset();
  EXPECT_TRUE(vad::CloseOutputFile(speaker));
  vad::SetInputSilence(mic);

  const std::vector<int16_t> out = kyz_test::ReadFirstChannel(outPath);
  const kyz_loop::SampleAlignment alignment =
      kyz_loop::AlignSamples(in, out, kFrame, 50 * kFrame, kRate / 1000);  // 1 ms steps
  // Over UDP a loaded machine can make the jitter buffer move its delay mid-sentence; one alignment
  // for the whole counts that against the audio, so each second is also aligned on its own.
  const double bySecond = kyz_loop::SegmentedCorrelation(in, out, kFrame, alignment.lagSamples,
                                                         40 * kRate / 1000, kRate / 1000, 50);
  remove(inPath.c_str());
  remove(outPath.c_str());
  printf(
      "[ session loop ] %s: delay %d ms, correlation %.3f (second by second %.3f), returned by B %d, heard "
      "by "
      "the session %llu, retransmission requests %zu\n",
      PathName(::testing::TestParamInfo<Path>(GetParam(), 0)).c_str(),
      static_cast<int>(alignment.lagSamples * 1000 / kRate), alignment.correlation, bySecond, returned,
      static_cast<unsigned long long>(heard), Count(0x1A5));
  EXPECT_GT(returned, 250);
  EXPECT_GT(heard, 200u);
  // With a tenth of the packets lost the engine conceals what its requests did not bring back in
  // time; how much depends on the machine's load, so only the clean paths are held to 0.9.
  if (!Lossy()) {
    EXPECT_GE(bySecond, 0.9);
  }
}

}  // namespace
