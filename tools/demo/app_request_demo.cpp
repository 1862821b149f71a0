/*
 * Runs one room enter against a loopback application server in the same process and reports how it
 * went. RunAppRequestDemo gives the server a room, points the client at it, hands the logic a sink
 * and polls until the sink is done or 20 s have passed. The answer comes back inside Poll on the
 * calling thread, so the sink's fields need no lock. DrainWorker follows the releases and precedes
 * the settings reset, while the server object still exists.
 */
#include "app_request_demo.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/call/scope_call.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/net/xpnet.h"
#include "foundation/obj/ref_count.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/task/xp_task_base.h"
#include "room/app/av_multi_app_logic.h"
#include "room/info/av_room_multi_info.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// A call that notes it ran.
class WorkerMark : public nskyz::av::CRefCountSafe {
 public:
  explicit WorkerMark(std::atomic<bool>* ran) : m_ran(ran) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    m_ran->store(true);
    return 0;
  }

 private:
  // Atomic because the worker task sets it while DrainWorker reads it on the calling thread.
  std::atomic<bool>* m_ran;
};

// Receives the outcome of the enter series on the main thread, inside a Poll.
class EnterSink : public nskyz::av::multi::app::EnterRoomCallback {
 public:
  void OnSuccess(int r, nskyz::av::tag_bi_buf* roomKey, nskyz::av::RoomServerInfo* list,
                 unsigned int count) override {
    done = true;
    ok = true;
    result = r;
    // The length bounds the copy, not a terminator, so zero bytes inside a key are kept; a null or
    // empty buffer leaves key empty.
    if (roomKey && roomKey->len) key.assign(reinterpret_cast<const char*>(roomKey->data), roomKey->len);
    if (list) servers.assign(list, list + count);
  }
  void OnError(int c, const std::string& m) override {
    // ok stays false here, which is how the report tells a failure from an answer once done is
    // set.
    done = true;
    result = c;
    message = m;
  }
  bool done = false;  // main thread only
  bool ok = false;
  int result = 0;
  std::string message;
  std::string key;
  std::vector<nskyz::av::RoomServerInfo> servers;
};

}  // namespace

void DrainWorker() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return;
  nskyz::av::CXPTaskBase* task = nullptr;
  const bool have = schedule->GetWorkTask(&task);
  schedule->Release();
  if (!have) return;
  // A round covers both sides: the mark has its turn on the worker, then Poll runs what is waiting
  // for this thread. Repeating it gives work that a Poll hands back to the worker a turn as well.
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> ran{false};
    auto* mark = new WorkerMark(&ran);
    nskyz::av::CXPTaskBase::PushTask(task, nskyz::av::CScopeCall(mark, mark, &WorkerMark::Run, nullptr));
    // Gives up the creator's reference; the queued call has to hold its own until Run is over.
    mark->Release();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!ran.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
  }
  task->Release();
}

int RunAppRequestDemo() {
  nskyz::testservice::AppServer server;
  server.AddListener();
  server.AddListener();
  if (!server.Start()) {
    std::printf("app server: could not start the loopback service\n");
    return 1;
  }
  nskyz::testservice::AppRoom room;
  room.roomKey = "loopback-room-key";
  room.servers.resize(1);
  room.servers[0].port = 4000;
  server.SetRoom("123", room);
  // The client trusts the service's own root, and the default region points at its two listeners.
  nskyz::testservice::PointClientAt(server);

  // The room the host enters: what the context facade fills in from the host's room id text.
  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = "123";
  param.authBits = ~uint64_t{0};
  param.authBuffer = "demo-auth";
  param.roomType = 2;
  param.bussType = 7;
  param.relationType = 6;
  nskyz::av::AVRoomMultiInfo* info = nullptr;
  nskyz::av::AVRoomMultiInfo::CreateInstance(param, &info);
  nskyz::av::AVMultiAppLogic* logic = nullptr;
  nskyz::av::AVMultiAppLogic::CreateInstance(info, &logic);
  auto* sink = new EnterSink();
  std::printf("app server: listening on %s and %s; entering room \"%s\" with command 0x01\n",
              server.HostPort(0).c_str(), server.HostPort(1).c_str(), param.relationId.c_str());
  const auto sent = Clock::now();
  // 1 stands for "sent, no servers yet" and 2 for "refused". 1 is also the failure code, so a
  // timeout or an error returns it unchanged.
  int result = logic->EnterRoom(sink) ? 1 : 2;

  int polls = 0;
  const auto deadline = sent + std::chrono::seconds(20);
  while (result == 1 && !sink->done && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    // Counted after the Poll, so an answer delivered by the very first one is reported as poll 1.
    polls++;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  if (result == 2) {
    std::printf("app server: the enter request was refused\n");
  } else if (!sink->done) {
    std::printf("app server: no answer within 20 s\n");
  } else if (!sink->ok) {
    std::printf("app server: failed after %.1f ms: code %d \"%s\"\n", ms, sink->result,
                sink->message.c_str());
  } else {
    std::printf("app server: 0x02 received in poll %d, %.1f ms after the call: result %d, room key \"%s\"\n",
                polls, ms, sink->result, sink->key.c_str());
    for (const nskyz::av::RoomServerInfo& s : sink->servers) {
      // Room for the longest dotted IPv4 address, 15 characters, and its terminator.
      char text[16];
      std::printf("app server:   room server %s:%u %s\n", xpnet_iptostr(s.ip, text, sizeof(text)), s.port,
                  s.isTcp ? "TCP" : "UDP");
    }
    result = sink->servers.empty() ? 1 : 0;
  }
  sink->Release();
  logic->Release();
  info->Release();
  // Must come after the releases above, since the work they leave for the worker is what it waits
  // for.
  DrainWorker();
  nskyz::testservice::ResetClientSettings();
  return result;
}
