#include "app_request_demo.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "config/im_channel.h"
#include "foundation/call/scope_call.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/task/xp_task_base.h"
#include "tools/testservice/app/app_packet.h"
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
  std::atomic<bool>* m_ran;
};

// Receives the channel's outcome on the main thread, inside a Poll.
class AnswerSink : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const nskyz::av::CBIBuffer& data) override {
    done = true;
    ok = true;
    if (!data.IsEmpty()) body.assign(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
  }
  void OnError(int c, const std::string& m) override {
    done = true;
    code = c;
    message = m;
  }
  bool done = false;  // main thread only
  bool ok = false;
  int code = 0;
  std::string message;
  std::string body;
};

}  // namespace

void DrainWorker() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return;
  nskyz::av::CXPTaskBase* task = nullptr;
  const bool have = schedule->GetWorkTask(&task);
  schedule->Release();
  if (!have) return;
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> ran{false};
    auto* mark = new WorkerMark(&ran);
    nskyz::av::CXPTaskBase::PushTask(task, nskyz::av::CScopeCall(mark, mark, &WorkerMark::Run, nullptr));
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
  nskyz::testservice::EnterAnswer answer = server.GetEnterAnswer();
  answer.servers[0].port = 4000;
  server.SetEnterAnswer(answer);
  // The client trusts the service's own root, and the default region points at its two listeners.
  nskyz::testservice::PointClientAt(server);

  nskyz::av::IMChannel* channel = nullptr;
  if (!nskyz::av::IMChannel::GetInstance(&channel)) return 1;
  auto* sink = new AnswerSink();
  const std::string command = nskyz::testservice::SampleEnterCommand(1);
  nskyz::av::CBIBuffer payload;
  payload.CopyFrom(reinterpret_cast<const unsigned char*>(command.data()),
                   static_cast<uint32_t>(command.size()));
  std::printf("app server: listening on %s and %s; sending command 0x01 (%zu bytes)\n",
              server.HostPort(0).c_str(), server.HostPort(1).c_str(), command.size());
  const auto sent = Clock::now();
  channel->MultiVideoAppRequest(channel, payload, sink, 1, false);

  int polls = 0;
  const auto deadline = sent + std::chrono::seconds(20);
  while (!sink->done && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    polls++;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  int result = 1;
  if (!sink->done) {
    std::printf("app server: no answer within 20 s\n");
  } else if (!sink->ok) {
    std::printf("app server: failed after %.1f ms: code %d \"%s\"\n", ms, sink->code, sink->message.c_str());
  } else {
    nskyz::testservice::AppRequestPacket head;
    nskyz::testservice::EnterAnswer got;
    std::string why;
    if (!nskyz::testservice::ParseEnterAnswerPacket(sink->body, head, got, why)) {
      std::printf("app server: the answer does not read: %s\n", why.c_str());
    } else {
      std::printf(
          "app server: 0x%02X received in poll %d, %.1f ms after the call: result %u, room key \"%s\", "
          "hash type %u\n",
          head.command, polls, ms, got.result, got.roomKey.c_str(), got.hashType);
      for (const auto& s : got.servers) {
        std::printf("app server:   room server %u.%u.%u.%u:%u %s\n", s.address[0], s.address[1], s.address[2],
                    s.address[3], s.port, (s.flags & 1) ? "TCP" : "UDP");
      }
      result = head.command == nskyz::testservice::kAppCommandEnterAnswer ? 0 : 1;
    }
  }
  sink->Release();
  channel->Release();
  DrainWorker();
  nskyz::testservice::ResetClientSettings();
  return result;
}
