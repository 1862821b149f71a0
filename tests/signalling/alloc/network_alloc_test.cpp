// Heap allocations per media packet on the room network processor's threads, over UDP against the
// loopback room server: member A sends voice frames through the reliable-UDP sender (the server
// acknowledges each one), member B receives them relayed as version 2 packets. After a warm-up the
// network tasks of both may allocate at most once per packet they send or receive, and the thread
// that hands the frames in not at all. KYZ_ALLOC_TRACE=sdk_task_send (or _recv, or frame_caller) prints where
// a task allocates.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "signalling/network/multi_room_network_impl.h"
#include "support/alloc/alloc_counter.h"
#include "support/io_task.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_server.h"
#include "transport/rudp/sender/dwk_udt_send.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class NetworkImplTestPeer {
 public:
  // Runs fn in a turn of the processor's task and waits for it; false when it did not run.
  static bool RunOnTaskAndWait(NetworkImpl* p, std::function<void(NetworkImpl&)> fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    p->RunOnTask("test", [fn = std::move(fn), done](NetworkImpl& self) {
      fn(self);
      done->set_value();
    });
    return ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  static size_t SendBufferSize(NetworkImpl* p) {
    nskyz::av::CXPLockGuard g(p->m_udtLock);
    return p->m_pUDTSend != nullptr ? static_cast<CDWKUdtSend*>(p->m_pUDTSend)->GetSendBufferSize() : 0;
  }
  static CXPTaskIO* Task(NetworkImpl* p) { return p->m_pTask; }
  static CBIIChannel* Channel(NetworkImpl* p) { return p->m_pChannel.load(); }
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz

namespace {

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;
using nskyz::testservice::RoomServer;

constexpr uint32_t kRoomId = 1001;
constexpr uint64_t kTinyA = 0xA1;
constexpr uint64_t kTinyB = 0xB2;
constexpr size_t kFrameBytes = 100;  // a 20 ms voice frame with its media head
constexpr uint8_t kAudio = 1;

// Counts what reaches it; nothing here allocates.
class CountingSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE newState) override { state.store(newState); }
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket* packet, int*) override {
    if (packet->ddwTinyId != kTinyA) return;
    if (keepEvery != 0 && streams.load() % keepEvery == 0) {
      // Kept past the call, with a reference of its own; its time stamp as read now.
      nskyz::av::CScopePtr<tagStreamPacket> held(packet);
      kept.push_back(
          {held, packet->bufBody.len >= 4 ? packet->bufBody.data[0] | packet->bufBody.data[1] << 8 : 0});
    }
    streams.fetch_add(1);
  }
  void OnRoomEvent(int, int, void*) override {}
  int32_t AddRef() override {
    refs.fetch_add(1);
    return IDWKCsSink::AddRef();
  }
  int32_t Release() override {
    refs.fetch_sub(1);
    return IDWKCsSink::Release();
  }

  std::atomic<int> state{EDWKCS_STATE_CLOSED};
  std::atomic<uint64_t> streams{0};
  std::atomic<int> refs{1};
  // Every keepEvery-th packet is kept (network task; read by the test once the packets are in).
  uint32_t keepEvery = 0;
  std::vector<std::pair<nskyz::av::CScopePtr<tagStreamPacket>, uint32_t>> kept;
};

// Waits for `done` with a bound of seconds, without touching the heap.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One member: a processor for the server's UDP port on the shared clock.
struct Member {
  Member(kyztest::ManualClock& clock, uint64_t tiny) : sink(new CountingSink()) {
    room.Attach(new tagRoomInfo());
    room->SetRoomID(kRoomId);
    room->SetLocation(7);
    room->SetSelfTinyId(tiny);
    room->SetTickSource(nskyz::av::TickSource{&kyztest::ManualClock::Read, &clock});
  }
  ~Member() {
    if (processor) {
      nskyz::av::CXPTaskIO* task = NetworkImplTestPeer::Task(Impl());
      task->AddRef();
      task->KeepThreadForJoin();
      processor.reset();
      WaitUntil([&] {
        nskyz::av::MainThreadHelp::GetInstance()->Poll();
        return sink->refs.load() <= 1;
      });
      task->Join();
      task->Release();
    }
    sink->Release();
  }
  bool Connect(uint16_t port, bool tcp = false) {
    tagRoomSvrInfo server;
    server.dwIp = htonl(INADDR_LOOPBACK);
    server.wPort = port;
    server.bTcp = tcp ? 1 : 0;
    ICoreCsProcessor* raw = nullptr;
    if (!ICoreCsProcessor::CreateInstance(room.Get(), &server, sink, &raw)) return false;
    processor.Attach(raw);
    processor->Connect();
    return WaitUntil([&] { return sink->state.load() == EDWKCS_STATE_CONNECTED; });
  }
  NetworkImpl* Impl() { return static_cast<NetworkImpl*>(processor.get()); }
  // Names the task's thread (for the printout and KYZ_ALLOC_TRACE); its kernel id.
  long NameTask(const char* name) {
    long tid = 0;
    NetworkImplTestPeer::RunOnTaskAndWait(Impl(), [&](NetworkImpl&) {
      pthread_setname_np(pthread_self(), name);
      tid = kyz_alloc::CurrentTid();
    });
    return tid;
  }

  nskyz::av::CScopePtr<tagRoomInfo> room;
  CountingSink* sink;  // one reference held
  AVScopePtr<ICoreCsProcessor> processor;
};

uint64_t CountOf(const std::vector<kyz_alloc::ThreadAllocations>& threads, long tid) {
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    if (t.tid == tid) return t.count;
  }
  return 0;
}

// What the request channel itself allocates on the task per datagram it is handed (its pending
// record, once the records of earlier datagrams wait for reuse), measured by handing it `n` one-try
// datagrams in one turn of the task.
double ChannelAllocationsPerDatagram(NetworkImpl* p, long task, uint32_t n) {
  auto turn = [&](uint32_t datagrams) {
    std::vector<uint8_t*> blocks;
    for (uint32_t i = 0; i < datagrams; ++i) {
      blocks.push_back(static_cast<uint8_t*>(malloc(8)));
      memset(blocks.back(), 0, 8);  // no framing the server reads: dropped there
    }
    kyz_alloc::Arm();
    NetworkImplTestPeer::RunOnTaskAndWait(p, [&](NetworkImpl&) {
      nskyz::av::u32 cookie = 0;
      for (uint8_t* b : blocks) NetworkImplTestPeer::Channel(p)->SendData(b, 8, cookie, 1, 0, 0);
    });
    kyz_alloc::Disarm();
    return CountOf(kyz_alloc::Snapshot(), task);
  };
  const uint64_t none = turn(0);
  const uint64_t some = turn(n);
  return some > none ? static_cast<double>(some - none) / n : 0.0;
}

// Member A sending voice frames to member B through the loopback room server.
class TwoMembers {
 protected:
  void Connect(bool tcp) {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {}));
    nskyz::testservice::ServeRoomMedia(server_, 7);
    ASSERT_TRUE(server_.Start());
    const uint16_t port = tcp ? server_.TcpPort() : server_.UdpPort();
    ASSERT_TRUE(a_.Connect(port, tcp) && b_.Connect(port, tcp));
    frame_.assign(kFrameBytes, 0x3C);
    frame_[4] = kAudio;
    frame_[5] = 1;
  }

  // Both members known to the server: each speaks once as a plain stream packet.
  void Introduce() {
    ASSERT_TRUE(b_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, 0, kAudio));
    ASSERT_TRUE(server_.WaitForPackets(1));
    ASSERT_TRUE(a_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, 0, kAudio));
    ASSERT_TRUE(WaitUntil([&] { return b_.sink->streams.load() == 1; }));
  }

  // One frame of A through its sender: handed in, sent on the sender's timer after the clock moves
  // 20 ms and relayed to B; with `acknowledged` also until the server acknowledged it.
  bool Frame(uint32_t timeStamp, bool acknowledged) {
    for (int i = 0; i < 4; ++i) frame_[static_cast<size_t>(i)] = static_cast<uint8_t>(timeStamp >> (8 * i));
    const uint64_t before = b_.sink->streams.load();
    if (!a_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, timeStamp, kAudio)) return false;
    clock_.Advance(20);
    // Two lambdas of two captures each: the wait's function then fits its own storage, and the
    // thread that hands the frames in stays off the heap.
    if (!acknowledged) return WaitUntil([&] { return b_.sink->streams.load() > before; });
    return WaitUntil([&] {
      return b_.sink->streams.load() > before && NetworkImplTestPeer::SendBufferSize(a_.Impl()) == 0;
    });
  }

  // The allocations of each thread while `counted` frames go, after `before` frames; from the
  // frame at `*ts` on, 20 ms apart.
  void CountFrames(uint32_t before, uint32_t counted, bool acknowledged, uint32_t* ts,
                   std::vector<kyz_alloc::ThreadAllocations>* threads) {
    for (uint32_t i = 0; i < before; ++i, *ts += 20) ASSERT_TRUE(Frame(*ts, acknowledged)) << i;
    kyz_alloc::Arm();
    bool ok = true;
    for (uint32_t i = 0; i < counted && ok; ++i, *ts += 20) ok = Frame(*ts, acknowledged);
    kyz_alloc::Disarm();
    ASSERT_TRUE(ok);
    *threads = kyz_alloc::Snapshot();
  }

  kyztest::ManualClock clock_;  // outlives both members, whose tasks read it to their end
  RoomServer server_;
  Member a_{clock_, kTinyA};
  Member b_{clock_, kTinyB};
  std::vector<uint8_t> frame_;
};

class NetworkAllocTest : public ::testing::Test, protected TwoMembers {
 protected:
  void SetUp() override { Connect(false); }
};

TEST_F(NetworkAllocTest, AtMostOneAllocationPerPacketOnTheNetworkTasksAfterWarmUp) {
  ASSERT_NO_FATAL_FAILURE(Introduce());
  a_.processor->CanStartUDT(true);
  a_.processor->EnableUDTSend(true);
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(a_.Impl(), [](NetworkImpl&) {}));
  ASSERT_TRUE(a_.processor->IsUDTSend());
  const long taskA = a_.NameTask("sdk_task_send");
  const long taskB = b_.NameTask("sdk_task_recv");
  pthread_setname_np(pthread_self(), "frame_caller");
  const long caller = kyz_alloc::CurrentTid();

  constexpr uint32_t kWarmUp = 300;  // 6 s: the sender's loss record settles after 4 s
  constexpr uint32_t kCounted = 250;
  uint32_t ts = 1000;
  std::vector<kyz_alloc::ThreadAllocations> threads;
  ASSERT_NO_FATAL_FAILURE(CountFrames(kWarmUp, kCounted, true, &ts, &threads));
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    printf("%-16s %6llu allocations in %u frames\n", t.name.c_str(), static_cast<unsigned long long>(t.count),
           kCounted);
  }
  // The request channel's own share of each datagram sent is measured apart, for the printout: the
  // media path hands the channel one block of its own per datagram, and the channel keeps its
  // records for reuse.
  const double channel = ChannelAllocationsPerDatagram(a_.Impl(), taskA, 100);
  const double sent = static_cast<double>(CountOf(threads, taskA)) / kCounted;
  printf(
      "sending task: %.2f allocations per frame sent (one packet out, its acknowledgement in), "
      "%.2f of them the request channel's\n",
      sent, channel);
  // A's task sends each frame and takes its acknowledgement; B's task takes each relayed frame.
  EXPECT_LE(sent, 1.0) << "sending task: one block per datagram at most, the channel's share included";
  EXPECT_LE(CountOf(threads, taskB), uint64_t{kCounted}) << "receiving task";
  EXPECT_EQ(0u, CountOf(threads, caller)) << "the thread that hands the frames in";
}

// With congestion control on the sender keeps each frame until its timers send it and the server
// acknowledges it: a slow network task leaves many waiting. Their packets come from the pool the
// processor made at set-up, so the thread that hands them in still allocates nothing.
TEST_F(NetworkAllocTest, FramesWaitingForTheSenderTakePacketsMadeAtSetUp) {
  ASSERT_TRUE(b_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, 0, kAudio));
  ASSERT_TRUE(server_.WaitForPackets(1));
  a_.processor->CanStartUDT(true);
  a_.processor->EnableUDTSend(true);
  tagUDTSendParams send;
  send.bCongestion = 1;
  tagUDTRecvParams recv;
  a_.processor->SetUDTParams(&send, &recv);
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(a_.Impl(), [](NetworkImpl&) {}));
  ASSERT_TRUE(a_.processor->IsUDTSend());
  constexpr uint32_t kWaiting = 100;  // 2 s of audio; the clock stands, so none is sent yet
  uint32_t ts = 1000;
  kyz_alloc::Arm();
  bool ok = true;
  for (uint32_t i = 0; i < kWaiting && ok; ++i, ts += 20) {
    ok = a_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, ts, kAudio);
  }
  kyz_alloc::Disarm();
  ASSERT_TRUE(ok);
  EXPECT_EQ(0u, CountOf(kyz_alloc::Snapshot(), kyz_alloc::CurrentTid()))
      << "the thread that hands the frames in";
  EXPECT_EQ(size_t{kWaiting}, NetworkImplTestPeer::SendBufferSize(a_.Impl())) << "all wait in the sender";
}

// The road the engine's sending thread takes when the sender only records what goes out: over TCP,
// and over UDP once the room logic hands the service's parameters without congestion control (the
// loopback service leaves it off). Counted as the demo's call is, from 2.5 s to 8 s after the first
// frame: the thread that hands the frames in allocates nothing, the network task once per datagram.
struct SendRoad {
  const char* name;
  bool tcp;
};

class SendRoadAllocTest : public ::testing::TestWithParam<SendRoad>, protected TwoMembers {
 protected:
  void SetUp() override { Connect(GetParam().tcp); }
};

TEST_P(SendRoadAllocTest, TheSendingThreadAllocatesNothingAndTheTaskOncePerDatagram) {
  ASSERT_NO_FATAL_FAILURE(Introduce());
  a_.processor->CanStartUDT(true);
  a_.processor->EnableUDTSend(true);
  // As the room logic hands the service's parameters: congestion control off.
  tagUDTSendParams send;
  send.bCongestion = 0;
  tagUDTRecvParams recv;
  a_.processor->SetUDTParams(&send, &recv);
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(a_.Impl(), [](NetworkImpl&) {}));
  ASSERT_TRUE(a_.processor->IsUDTSend());
  const long taskA = a_.NameTask("sdk_task_send");
  pthread_setname_np(pthread_self(), "frame_caller");
  const long caller = kyz_alloc::CurrentTid();

  constexpr uint32_t kBeforeWindow = 125;  // 2.5 s
  constexpr uint32_t kCounted = 275;       // to 8 s
  uint32_t ts = 1000;
  std::vector<kyz_alloc::ThreadAllocations> threads;
  ASSERT_NO_FATAL_FAILURE(CountFrames(kBeforeWindow, kCounted, false, &ts, &threads));
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    printf("%s: %-16s %6llu allocations in %u frames\n", GetParam().name, t.name.c_str(),
           static_cast<unsigned long long>(t.count), kCounted);
  }
  EXPECT_EQ(0u, CountOf(threads, caller)) << "the thread that hands the frames in";
  EXPECT_LE(CountOf(threads, taskA), uint64_t{kCounted}) << "sending task: one block per datagram at most";
}

INSTANTIATE_TEST_SUITE_P(Roads, SendRoadAllocTest,
                         ::testing::Values(SendRoad{"tcp", true}, SendRoad{"udp", false}),
                         [](const ::testing::TestParamInfo<SendRoad>& info) { return info.param.name; });

// The received record is reused only while nobody keeps it: a sink that keeps one owns it and its
// bytes, which later packets leave alone.
TEST_F(NetworkAllocTest, ARecordASinkKeepsIsNotReused) {
  b_.sink->keepEvery = 3;
  ASSERT_TRUE(b_.processor->SendStream(frame_.data(), kFrameBytes, nullptr, 0, kAudio));
  ASSERT_TRUE(server_.WaitForPackets(1));
  a_.processor->CanStartUDT(true);
  a_.processor->EnableUDTSend(true);
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(a_.Impl(), [](NetworkImpl&) {}));
  uint32_t ts = 1000;
  for (int i = 0; i < 30; ++i, ts += 20) ASSERT_TRUE(Frame(ts, true)) << i;
  bool same = true;
  size_t kept = 0;
  ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(b_.Impl(), [&](NetworkImpl&) {
    kept = b_.sink->kept.size();
    for (const auto& k : b_.sink->kept) {
      const tagStreamPacket& p = *k.first;
      same = same && p.bufBody.len == kFrameBytes &&
             static_cast<uint32_t>(p.bufBody.data[0] | p.bufBody.data[1] << 8) == k.second &&
             p.bufBody.data[10] == 0x3C;
    }
    b_.sink->kept.clear();
  }));
  EXPECT_EQ(10u, kept);
  EXPECT_TRUE(same);
}

}  // namespace
