// The process's exit while work is still under way: the voice messages' start queues the report
// proxies' starts and the worker's calls, and a host may exit (or unload the library) at once. The
// queued calls run while the exit handlers destroy the statics made after the tasks were; whatever
// they read must still be there. A request still waiting for its reply is abandoned at exit; what
// it held must go with it. The sanitisers say so in the child.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/context/av_context_info.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/task/xp_task_base.h"
#include "support/thread_test_support.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsgtransfer/hbn_blb_file_transfer.h"

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--queue-starts-and-exit";
constexpr char kPostChildFlag[] = "--post-and-exit";
constexpr int kNotDrained = 3;
constexpr int kNoTask = 4;
constexpr int kNoServer = 5;
constexpr int kNotAccepted = 6;

// Never destroyed: the task and the exit handler meet here during the exit.
struct ExitGate {
  std::mutex lock;
  std::condition_variable changed;
  bool exiting = false;
  bool drained = false;
};
ExitGate& Gate() {
  static ExitGate* gate = new ExitGate();
  return *gate;
}

// Registered after the tasks and before anything the queued calls make, so it runs once those
// statics are gone and before the tasks are stopped: only then are the queued calls let run.
void ReleaseQueuedCallsAndWait() {
  ExitGate& g = Gate();
  std::unique_lock<std::mutex> hold(g.lock);
  g.exiting = true;
  g.changed.notify_all();
  // The bound only keeps a broken task from hanging the exit; reaching it fails the child.
  if (!g.changed.wait_for(hold, std::chrono::seconds(120), [&] { return g.drained; })) {
    std::fprintf(stderr, "the queued calls did not run\n");
    std::fflush(stderr);
    _exit(kNotDrained);
  }
}

int QueueStartsAndExit() {
  using nskyz::av::CXPTaskBase;
  using nskyz::av::CXPTaskShared;
  using nskyz::av::XPTaskManager;
  // The process's shared task, through which every report proxy, log uploader and the voice
  // messages' worker run: the task and its registry exist before what follows.
  static CXPTaskShared* shared = new CXPTaskShared(XPTaskManager::kDefault);
  CXPTaskBase* task = shared->GetTask();
  if (!task) return kNoTask;
  std::atexit(&ReleaseQueuedCallsAndWait);
  CXPTaskBase::PushTask(task, kyz_test::MakeVoidCall([] {
                          ExitGate& g = Gate();
                          std::unique_lock<std::mutex> hold(g.lock);
                          g.changed.wait_for(hold, std::chrono::seconds(120), [&] { return g.exiting; });
                        }));
  // As the context's start leaves them: names longer than a string keeps inline, so that a
  // destroyed identity frees what the queued start reads.
  nskyz::av::AVContextStartParam identity;
  identity.sdk_app_id = 1400000000;
  identity.app_id_at3rd = "1400000000-the-host-application";
  identity.identifier = "exit-child-user-identifier-0001";
  identity.open_id = "exit-child-open-id-of-the-host-0001";
  nskyz::av::AVContextInfoInternal::SetStartParam(identity);
  nskyz::av::AVPTTProxy* ptt = nskyz::av::AVPTTProxy::GetInstance();
  ptt->SetAppInfo("1400000000", "exit-child");
  ptt->start();
  ptt->StopPlayFile();
  ptt->StopRecording();
  CXPTaskBase::PushTask(task, kyz_test::MakeVoidCall([] {
                          ExitGate& g = Gate();
                          std::lock_guard<std::mutex> hold(g.lock);
                          g.drained = true;
                          g.changed.notify_all();
                        }));
  return 0;  // at once, with everything above still queued
}

// A text post whose server took the connection and never answers: the request is in flight
// when main returns.
int PostAndExit() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return kNoServer;
  }
  auto transfer = nskyz::av::HBNBLBFileTransfer::Create();
  transfer->PostTextToURL("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent", "{}",
                          "exit-child");
  // The connection is taken and its first bytes read, then kept open, unanswered, until the
  // process is gone. The bound only keeps a broken client from hanging the child.
  pollfd waiting{listener, POLLIN, 0};
  if (poll(&waiting, 1, 60000) != 1) return kNotAccepted;
  const int connection = accept(listener, nullptr, nullptr);
  if (connection < 0) return kNotAccepted;
  char request[512];
  if (recv(connection, request, sizeof request, 0) <= 0) return kNotAccepted;
  return 0;
}

std::string SelfPath() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  exe[n] = '\0';
  return exe;
}

void ExpectChildExitsCleanly(const char* flag) {
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(flag), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                 << " (a sanitiser's report is above)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitiser's report or the child's complaint is above";
}

TEST(ProcessExit, QueuedStartsOfTheVoiceMessagesRunSafelyWhileTheProcessExits) {
  ExpectChildExitsCleanly(kChildFlag);
}

TEST(ProcessExit, ATextPostStillWaitingForItsReplyLeavesNothingBehind) {
  ExpectChildExitsCleanly(kPostChildFlag);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kChildFlag) == 0) return QueueStartsAndExit();
  if (argc == 2 && std::strcmp(argv[1], kPostChildFlag) == 0) return PostAndExit();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
