// What the host sets up stays as it set it: print level "none" prints nothing on either standard
// stream, hosts set before Init are kept by it, and a host with a scheme is refused at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "api/support/host_room_env.h"
#include "api/support/host_test_env.h"
#include "config/host_manager.h"
#include "context/av_context_proxy.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/izkw_context.h"
#include "kyz/kyz_c_bridge.h"
#include "support/fresh_process.h"
#include "support/sched_test_support.h"

namespace {

// Standard output and error both go to one file while it lives.
class CapturedStdStreams {
 public:
  CapturedStdStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/kyz_std_streams_XXXXXX";
    m_fd = mkstemp(name);
    m_path = name;
    m_out = dup(1);
    m_err = dup(2);
    dup2(m_fd, 1);
    dup2(m_fd, 2);
  }
  // Restores both streams and returns what was written.
  std::string Stop() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_out, 1);
    dup2(m_err, 2);
    close(m_out);
    close(m_err);
    close(m_fd);
    std::ifstream in(m_path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(m_path.c_str());
    return text.str();
  }

 private:
  int m_fd = -1, m_out = -1, m_err = -1;
  std::string m_path;
};

TEST(HostSetup, PrintLevelNoneWritesNothingToStandardOutputOrError) {
  hosttest::HostTestEnv env;
  CapturedStdStreams streams;
  env.Context()->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);
  int console = 0;
  LogWriter::GetInstance()->GetLogLevel(nullptr, &console);
  const int started = env.Context()->Init("1400", "161");
  const bool up =
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; });
  env.Context()->Uninit();
  const std::string written = streams.Stop();
  EXPECT_EQ(console, LOG_LEVEL_NONE);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(written, "") << "a session printed on the console";
  EXPECT_GT(env.CountContaining("[API]sdkAppID=1400"), 0) << "the file still has the lines";
}

// The default print level shows errors; a session where nothing goes wrong has none to show. In a
// process of its own: a request an earlier test left in flight would end on this test's console.
TEST(HostSetupFresh, AtTheDefaultPrintLevelACleanRoomSessionPrintsNoErrorLine) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    hosttest::HostRoomEnv env;
    env.Context()->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_ERROR);  // the default levels
    CapturedStdStreams streams;
    const bool entered = env.Start() && env.Enter();
    bool exited = false;
    if (entered) {
      env.Context()->ExitRoom();
      exited = kyz_test::PollMarked([&] {
        for (const hosttest::Event& e : env.Delegate().Events())
          if (e.id == IZKW_EVENTID_EXIT_ROOM) return true;
        return false;
      });
    }
    env.Context()->Uninit();
    kyz_test::SettleMainAndWorker();
    const std::string written = streams.Stop();
    faults.Check(entered, "not entered");
    faults.Check(exited, "not left");
    std::stringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
      const bool error = line.find("|E|") != std::string::npos || line.find("[ERROR]") != std::string::npos;
      faults.Check(!error, "an error-level line: " + line);
    }
    faults.Check(env.CountContaining("AVContext::Start()...") > 0, "the file lost the routine error lines");
  });
}

// The README's order of old (Init, then SetHost): the start's requests wait for the next poll, so they
// go to the hosts the host named, not to the built-in ones.
// The process's first start: in a process of its own, since only that start holds its requests.
TEST(HostSetupFresh, TheStartsRequestsGoToHostsSetRightAfterInit) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    hosttest::HostTestEnv env;
    nskyz::av::UserConfigManager* settings = nskyz::av::UserConfigManager::GetInstance();
    settings->SetValue("Host.Default.App", "127.0.0.1:9");  // nothing listens there
    settings->SetValue("Host.Default.Retry", "127.0.0.1:9");
    nskyz::av::HostManager::GetInstance()->loadHostSettings();
    env.Server().ClearRequests();
    faults.Check(env.Context()->Init("1400", "161") == 0, "Init failed");
    const std::string host = env.Server().HostPort(0);
    env.Context()->SetHost(host.c_str(), host.c_str());
    faults.Check(kyz_test::PollMarked([&] { return !env.Server().Requests().empty(); }),
                 "no request of the start reached the hosts set after Init");
    env.Context()->Uninit();
    nskyz::av::HostManager::GetInstance()->setRegion("DEFAULT");
  });
}

TEST(HostSetup, HostsSetBeforeInitAreKeptAndAHostWithASchemeIsRefused) {
  hosttest::HostTestEnv env;
  nskyz::av::HostManager* hosts = nskyz::av::HostManager::GetInstance();
  const std::string host = env.Server().HostPort(0);
  EXPECT_EQ(DIRUDE_AVContext_SetHost(("https://" + host).c_str(), host.c_str()),
            nskyz::av::AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(env.CountContaining("without a scheme"), 1);
  EXPECT_EQ(DIRUDE_AVContext_SetHost("chat.example:443", "ptt.example:443"), 0);
  EXPECT_EQ(hosts->getChatHost(), "chat.example:443");
  // The app id of the global region would pick that region, were no hosts set.
  ASSERT_EQ(env.Context()->Init("1500", "161"), 0);
  EXPECT_EQ(hosts->getRegion(), "CUSTOM");
  EXPECT_EQ(hosts->getChatHost(), "chat.example:443");
  env.Context()->Uninit();
  hosts->setRegion("DEFAULT");
}

// A process whose host names its hosts before Init: the app id of another region changes nothing.
TEST(HostSetupFresh, HostsSetBeforeInitKeepTheirRegionWhateverTheAppId) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    char dir[] = "/tmp/kyz_fresh_host_XXXXXX";
    faults.Check(mkdtemp(dir) != nullptr, "no folder");
    setenv("XDG_STATE_HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("XDG_DOCUMENTS_DIR", dir, 1);
    IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
    context->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);
    context->SetHost("chat.example:443", "ptt.example:443");
    nskyz::av::HostManager* hosts = nskyz::av::HostManager::GetInstance();
    faults.Check(context->Init("1500", "161") == 0, "Init failed");
    faults.Check(hosts->getRegion() == "CUSTOM", "the region became " + hosts->getRegion());
    faults.Check(hosts->getChatHost() == "chat.example:443", "the chat host became " + hosts->getChatHost());
    context->Uninit();
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  });
}

}  // namespace
