// A room call on the road the demo takes, under the heap counter: the session enters a room of the
// loopback service as the service runs it, over UDP (the service's quality push switches reliable
// UDP on, its congestion control left at the message's default) and over TCP; its real engine runs
// on the virtual device with speech looped as the microphone, and a second member sends every audio
// packet of the session back, so the session has one remote speaker. The test runs the device's
// periods; after 2.5 s of the microphone it counts per thread over the 20 ms frames it ran: the
// device callbacks (this thread), the engine's capture, render and network-sink threads must not
// touch the heap at all, in steady state and while the remote speaker goes quiet for 2 s and comes
// back, twice; the session's network task at most once per media datagram it sends or receives,
// beside its commands. KYZ_ALLOC_TRACE=<part of a thread name> prints where a thread allocates.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/support/room_member.h"
#include "session/support/session_rig.h"
#include "session/support/speech_loop.h"
#include "support/alloc/alloc_counter.h"
#include "support/sched_test_support.h"
#include "support/speech.h"
#include "tools/testservice/room/service_room.h"

namespace {

constexpr int kRate = 48000;
constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;
constexpr uint32_t kPeriodsPerFrame = 2;  // 10 ms device periods, 20 ms packets
// How far the device may run ahead of what reached the other member: the engine's start with room
// to spare, so that a loaded machine slows the periods down instead of piling packets up.
constexpr uint64_t kAheadPeriods = 40;
// What a command and its answer may cost the network task: the heartbeat's protocol message and
// its answer take about 170 blocks.
constexpr uint64_t kAllocationsPerCommand = 200;

using sessiontest::RealEngineSession;

// About 5 s of speech with a second of silence in it, looped by the microphone: the sender's
// silence comes round too.
std::vector<int16_t> Microphone() {
  std::vector<int16_t> speech;
  for (int k = 0; speech.size() < static_cast<size_t>(4 * kRate); k = (k + 1) % kyz_test::kSentenceCount) {
    const std::vector<int16_t>& s = kyz_test::SpokenSentence(k, kRate);
    if (s.empty()) return {};
    speech.insert(speech.end(), s.begin(), s.end());
  }
  speech.insert(speech.begin() + 2 * kRate, static_cast<size_t>(kRate), 0);
  return speech;
}

// The engine's device threads carry the name of their class.
bool IsDeviceThread(const std::string& name) {
  return name.find("Cap") != std::string::npos || name.find("Rnd") != std::string::npos ||
         name.find("Render") != std::string::npos || name.find("AudioUnit") != std::string::npos;
}

// The names of the process's threads now.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

class RoomCallAlloc : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(kTinyA);
    ASSERT_TRUE(room_.server.Start());
    b_ = std::make_unique<kyz_test::RoomMember>(kTinyB);
    b_->sink->SetStreamHook([this](tagStreamPacket* p, int*) {
      if (p->ddwTinyId != kTinyA) return;
      // B's task goes by a name of its own, apart from the session's (and KYZ_ALLOC_TRACE's).
      if (bTask_.exchange(kyz_alloc::CurrentTid()) == 0) pthread_setname_np(pthread_self(), "member_b_net");
      fromA_.fetch_add(1);
      if (!quiet_.load()) echo_.Take(p);
    });
  }
  void TearDown() override {
    echo_.Stop();
    if (b_) b_->sink->SetStreamHook(nullptr);
    b_.reset();
    kyz_test::SettleMainAndWorker();
    room_.server.Stop();
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
  }

  // One device period, the shared tasks' clock moved by its length; waits (in real time, never
  // counted) while the device is further ahead than the packets that reached B allow.
  bool Period() {
    const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
    while (periods_ > kPeriodsPerFrame * static_cast<uint64_t>(fromA_.load()) + kAheadPeriods) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!vad::Step(1)) return false;
    ++periods_;
    kyz_test::SharedTaskClock().Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the engine's own clocks are real
    return true;
  }
  bool Periods(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (!Period()) return false;
    }
    return true;
  }

  nskyz::testservice::ServiceRoom room_{sessiontest::kRoomId};
  std::unique_ptr<kyz_test::RoomMember> b_;
  kyz_test::RoomEcho echo_;
  std::atomic<bool> quiet_{false};  // B sends nothing back
  std::atomic<long> bTask_{0};      // B's network task
  std::atomic<int> fromA_{0};       // audio packets B heard from the session
  uint64_t periods_ = 0;
};

TEST_P(RoomCallAlloc, NoHeapOnTheDeviceAndSinkThreadsAndOneBlockPerDatagramOnTheNetworkTask) {
  const std::vector<int16_t> mic = Microphone();
  ASSERT_FALSE(mic.empty());
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  ASSERT_GE(ids.size(), 2u);
  ASSERT_TRUE(vad::SetInputMemory(ids[0], mic.data(), mic.size(), 1, true));
  ASSERT_TRUE(vad::SetOutputDiscard(ids[1]));
  {
    nskyz::av::CScopePtr<tagDWKAbilityOption> option;
    option.Attach(new tagDWKAbilityOption());
    ASSERT_TRUE(b_->Enter(room_.server.TcpPort(), option.Get()));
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
    const bool tcp = GetParam();
    tagRoomSvrInfo servers[] = {
        sessiontest::Loopback(tcp ? room_.server.TcpPort() : room_.server.UdpPort(), tcp)};
    const uint8_t sig[] = {0xAB, 0xCD};
    nskyz::av::CScopePtr<tagDWKAbilityOption> option;
    option.Attach(new tagDWKAbilityOption());
    ASSERT_TRUE(session->Request(0, servers, 1, option.Get(), sig, sizeof sig, request.get(), 1));
  }
  ASSERT_TRUE(kyz_test::PollUntil([&] { return request->journal.Lines().size() == 1; }));
  ASSERT_EQ(EDWKROOM_IN_ROOM, session->GetRoomState());
  // The service pushes its quality settings on the session's first heartbeat: over UDP reliable UDP
  // on, with the congestion control the service leaves at its default (on: the sender sends from its
  // timers); over TCP the sender only records what goes out and the packet crosses to the network
  // task at once.
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    kyz_test::SharedTaskClock().Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    return arq && a && (GetParam() || a->IsUdtSendEnabled());
  }));
  echo_.Start(b_->proxy.get());

  vad::SetClockMode(vad::ClockMode::kManual);
  const long self = kyz_alloc::CurrentTid();
  std::vector<kyz_alloc::ThreadAllocations> seen;
  std::vector<std::string> running;
  uint64_t frames = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t commands = 0;
  {
    ICoreAudioLogic* logic = nullptr;
    ASSERT_TRUE(session->GetCoreAudioLogic(&logic));
    logic->InitAudEngine();
    logic->EnableAudioCapture(true);
    logic->EnableAudioPlay(true);
    logic->EnableAudioRecv(true);
    logic->EnableAudioSend(true);
    logic->StartEngine();
    logic->Release();
    ASSERT_TRUE(Periods(250)) << "the first 2.5 s of the microphone";
    ASSERT_GT(session->ReceivedAudioPackets(), 0u) << "the remote speaker is heard";
    const uint64_t periodsBefore = periods_;
    const uint64_t sentBefore = static_cast<uint64_t>(fromA_.load());
    const uint64_t receivedBefore = session->ReceivedAudioPackets();
    const size_t packetsBefore = room_.server.Received().size();
    kyz_alloc::Arm();
    bool ok = Periods(200);  // steady state
    for (int k = 0; k < 2 && ok; ++k) {
      quiet_.store(true);
      ok = Periods(200);
      quiet_.store(false);
      ok = ok && Periods(200);
    }
    kyz_alloc::Disarm();
    ASSERT_TRUE(ok) << "the device's periods stalled";
    seen = kyz_alloc::Snapshot();
    running = ThreadNames();
    frames = (periods_ - periodsBefore) / kPeriodsPerFrame;
    sent = static_cast<uint64_t>(fromA_.load()) - sentBefore;
    received = session->ReceivedAudioPackets() - receivedBefore;
    const std::vector<nskyz::testservice::RoomPacket> packets = room_.server.Received();
    for (size_t i = packetsBefore; i < packets.size(); ++i) {
      const nskyz::testservice::RoomPacket& p = packets[i];
      commands += p.tinyId == kTinyA && (p.kind == nskyz::testservice::RoomPacketKind::kPB ||
                                         p.kind == nskyz::testservice::RoomPacketKind::kRequest);
    }

    echo_.Stop();
    auto quit = sessiontest::New<sessiontest::QuitRecorder>();
    session->Close(0, quit.get());
    EXPECT_TRUE(kyz_test::PollUntil([&] {
      kyz_test::SharedTaskClock().Advance(10);
      return quit->journal.Lines().size() == 1;
    }));
  }
  session.reset();
  kyz_test::SettleMainAndWorker();
  holder.reset();
  vad::SetInputSilence(ids[0]);

  printf("[ room call ] %llu frames counted, %llu packets sent, %llu received, %llu commands sent\n",
         static_cast<unsigned long long>(frames), static_cast<unsigned long long>(sent),
         static_cast<unsigned long long>(received), static_cast<unsigned long long>(commands));
  // The threads held to none must have run (a thread that never allocates has no slot).
  int deviceThreads = 0;
  int sinks = 0;
  std::string all;
  for (const std::string& name : running) all += " \"" + name + "\"";
  printf("[ room call ] threads:%s\n", all.c_str());
  for (const std::string& name : running) {
    deviceThreads += IsDeviceThread(name);
    sinks += name.find("CNetSink") != std::string::npos;
  }
  EXPECT_GE(deviceThreads, 2) << "the engine's capture and render threads";
  EXPECT_EQ(1, sinks) << "the engine's network sink";
  EXPECT_GT(sent, frames / 2) << "the session spoke through the counted frames";
  EXPECT_GT(received, frames / 4) << "the remote speaker was heard between the gaps";
  for (const kyz_alloc::ThreadAllocations& t : seen) {
    printf("[ room call ] thread %ld \"%s\": %llu allocations, %.3f per frame\n", t.tid, t.name.c_str(),
           static_cast<unsigned long long>(t.count),
           static_cast<double>(t.count) / static_cast<double>(frames));
    if (t.tid == self) {
      EXPECT_EQ(0u, t.count) << "the device callbacks (this thread) allocated";
    } else if (IsDeviceThread(t.name)) {
      EXPECT_EQ(0u, t.count) << "device thread \"" << t.name << "\" allocated";
    } else if (t.name.find("CNetSink") != std::string::npos) {
      EXPECT_EQ(0u, t.count) << "the engine's network sink allocated";
    } else if (t.name.find("sdk_task_netw") == 0) {
      // The media: one block per datagram at most; the commands of the control plane (the heartbeat
      // every 2 s, its answer) are built as protocol messages, a bounded number of blocks each.
      EXPECT_LE(t.count, sent + received + kAllocationsPerCommand * commands)
          << "the session's network task: one block per media datagram at most";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, RoomCallAlloc, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tcp" : "Udp";
                         });

}  // namespace
