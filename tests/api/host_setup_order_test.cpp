// What the host sets up stays as it set it: print level "none" prints nothing on either standard
// stream, hosts set before Init are kept by it, and a host with a scheme is refused at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "api/support/host_test_env.h"
#include "config/host_manager.h"
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"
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

}  // namespace
