#include "config/host_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/support/config_test_support.h"
#include "foundation/context/user_config_manager.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::HostManager;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HostManagerTest, FreshTableAndRegionChoice) {
  HostManager t;
  EXPECT_EQ(t.getRegion(), "DEFAULT");
  EXPECT_FALSE(t.isSetDomain());
  EXPECT_TRUE(t.isDefaultRegion());
  EXPECT_FALSE(t.isTestEnv());
  EXPECT_EQ(t.getChatUrl(), "https://" + t.getRegionHosts("DEFAULT")[0]);

  EXPECT_EQ(t.setRegion("sg"), 1) << "names are case-sensitive";
  EXPECT_EQ(t.getRegion(), "DEFAULT");
  EXPECT_FALSE(t.isSetDomain());
  EXPECT_EQ(t.setRegion("SG_GLOBAL_TEST"), 0);
  EXPECT_TRUE(t.isSGGlobalRegion());
  EXPECT_TRUE(t.isTestEnv());
  EXPECT_TRUE(t.isSetDomain());

  HostManager u;
  EXPECT_EQ(u.setRegionByAppid("1500000001"), 0);
  EXPECT_EQ(u.getRegion(), "SG_GLOBAL");
  u.setRegionByAppid("1400000001");
  EXPECT_EQ(u.getRegion(), "DEFAULT");
  u.setRegionByAppid("1");
  EXPECT_EQ(u.getRegion(), "DEFAULT");
  u.setRegionByAppid("15");
  EXPECT_EQ(u.getRegion(), "SG_GLOBAL");
  EXPECT_FALSE(u.isSetDomain()) << "the app id never sets the flag";

  struct Group {
    const char* region;
    bool test, aws, global, def;
  };
  const Group groups[] = {
      {"DEFAULT", false, false, false, true},       {"DEFAULT_TEST", true, false, false, true},
      {"SG", false, false, false, false},           {"SG_GLOBAL", false, false, true, false},
      {"SG_GLOBAL_TEST", true, false, true, false}, {"AWS", false, true, false, false},
      {"AWS_TEST", true, true, false, false}};
  for (const Group& g : groups) {
    SCOPED_TRACE(g.region);
    ASSERT_EQ(u.setRegion(g.region), 0);
    EXPECT_EQ(u.isTestEnv(), g.test);
    EXPECT_EQ(u.isAwsRegion(), g.aws);
    EXPECT_EQ(u.isSGGlobalRegion(), g.global);
    EXPECT_EQ(u.isDefaultRegion(), g.def);
  }
}

TEST(HostManagerTest, BuiltInRegionsShareTheirHostsAsTheTableSays) {
  HostManager t;
  auto h = [&](const char* r) { return t.getRegionHosts(r); };
  EXPECT_EQ(h("DEFAULT").size(), 4u);
  EXPECT_NE(h("DEFAULT")[3], h("DEFAULT")[0]) << "the default retry host is a host of its own";
  EXPECT_EQ(h("DEFAULT_TEST")[1], h("DEFAULT_TEST")[0]);
  EXPECT_NE(h("DEFAULT_TEST")[3], h("DEFAULT_TEST")[0]);
  EXPECT_EQ(h("SG")[2], "");
  EXPECT_EQ(h("SG")[3], h("SG")[0]);
  EXPECT_EQ(h("SG_GLOBAL")[1], h("SG")[1]);
  EXPECT_EQ(h("SG_GLOBAL")[3], h("SG_GLOBAL")[0]);
  EXPECT_EQ(h("SG_GLOBAL_TEST")[1], h("SG_GLOBAL_TEST")[0]);
  EXPECT_EQ(h("SG_GLOBAL_TEST")[3], h("SG_GLOBAL_TEST")[0]);
  EXPECT_EQ(h("AWS")[2], "");
  EXPECT_EQ(h("AWS")[3], h("AWS")[0]);
  EXPECT_EQ(h("AWS_TEST")[2], "");
  EXPECT_EQ(h("AWS_TEST")[3], h("AWS_TEST")[0]);
  EXPECT_TRUE(h("CUSTOM").empty()) << "no custom entry before setHost";
}

TEST(HostManagerTest, CustomHostsAndTheirLookupOrder) {
  HostManager t;
  t.setHost("chat.example", "ptt.example");
  EXPECT_EQ(t.getRegion(), "CUSTOM");
  EXPECT_EQ(t.getASRUrl(), "ptt.example");
  EXPECT_EQ(t.getChathostForRetry(), "chat.example");
  EXPECT_EQ(t.getChatHost(), "chat.example");
  t.setHost("chat2.example", "ptt2.example");
  EXPECT_EQ(t.getRegionHosts("CUSTOM"),
            (std::vector<std::string>{"chat2.example", "ptt2.example", "ptt2.example", "chat2.example"}));
  EXPECT_FALSE(t.isSetDomain());

  const auto aws = t.getRegionHosts("AWS");
  t.setHost(aws[0], aws[1]);
  EXPECT_EQ(t.getRegion(), "AWS");
  const auto dt = t.getRegionHosts("DEFAULT_TEST");
  t.setHost(dt[0], dt[1]);
  EXPECT_EQ(t.getRegion(), "DEFAULT_TEST");
  // The pair of an earlier custom entry finds "CUSTOM" before the regions after it in name order.
  t.setHost("chat2.example", "ptt2.example");
  EXPECT_EQ(t.checkCustomHost("chat2.example", "ptt2.example"), "CUSTOM");

  HostManager fresh;
  const auto def = fresh.getRegionHosts("DEFAULT");
  fresh.setHost(def[0], def[1]);
  EXPECT_EQ(fresh.getRegion(), "DEFAULT");
  EXPECT_TRUE(fresh.getRegionHosts("CUSTOM").empty()) << "a matching pair creates no custom entry";
}

TEST(HostManagerTest, UrlBuildersPerRegion) {
  HostManager t;
  const auto sg = t.getRegionHosts("SG");
  ASSERT_EQ(t.setRegion("SG"), 0);
  EXPECT_TRUE(EndsWith(t.getFetchLogReportUrl(), "/kyz/blb/token?"));
  EXPECT_TRUE(EndsWith(t.getFetchLogReportInitiativeUrl(), "/kyz/blb/blb-token?"));
  EXPECT_TRUE(EndsWith(t.getTarnUrl(), "/index.php?"));
  EXPECT_EQ(t.getTarnUrl(), "https://" + sg[1] + "/index.php?")
      << "the SG configuration host is the overseas voice host";
  EXPECT_EQ(t.getASRUrl(), "");
  EXPECT_EQ(t.getPTTUrl_Host(), sg[1] + "/");
  EXPECT_NE(t.getPTTUrl_Stream_Host(), sg[1] + "/") << "SG streams to its own speech host";
  EXPECT_EQ(t.getPTTUrl_Stream_Socket_Host(), sg[1]);

  ASSERT_EQ(t.setRegion("AWS"), 0);
  EXPECT_EQ(t.getFetchLogReportInitiativeUrl(), "https://" + t.getChatHost() + "/log?");
  EXPECT_EQ(t.getFetchLogReportUrl(), "https://" + t.getChatHost() + "/log?");
  ASSERT_EQ(t.setRegion("DEFAULT"), 0);
  EXPECT_EQ(t.getFetchLogReportInitiativeUrl(), "https://" + t.getChatHost() + "/log_token?");
  EXPECT_EQ(t.getFetchLogReportUrl(), "https://" + t.getChatHost() + "/log?");
  EXPECT_EQ(t.getTarnUrl(), "https://" + t.getChatHost() + "/tarn?");
  EXPECT_EQ(t.getTinyID2OpenIDUrl(), "https://" + t.getChatHost() + "/getOpenIdString");
  EXPECT_EQ(t.getPTTUri_Prefix(), "v4/group_open_http_svc/");
  EXPECT_EQ(t.getPTTUrl_Host(), t.getRegionHosts("DEFAULT")[1] + "/");
}

TEST(HostManagerTest, HostValuesAreSettingsReadWhenTheTableIsBuilt) {
  auto* settings = nskyz::av::UserConfigManager::GetInstance();
  settings->SetValue("Host.Default.App", "127.0.0.1:4443");
  settings->SetValue("Host.Overseas.Voice", "voice.overseas.test");
  HostManager t;
  EXPECT_EQ(t.getChatHost(), "127.0.0.1:4443");
  EXPECT_EQ(t.getRegionHosts("SG")[1], "voice.overseas.test");
  EXPECT_EQ(t.getRegionHosts("SG_GLOBAL")[1], "voice.overseas.test");
  t.setHost("a", "b");
  settings->SetValue("Host.Default.Retry", "127.0.0.1:4444");
  t.loadHostSettings();
  EXPECT_EQ(t.getRegion(), "CUSTOM") << "reloading keeps the region and the custom entry";
  EXPECT_EQ(t.getRegionHosts("DEFAULT")[3], "127.0.0.1:4444");
  for (const char* key : {"Host.Default.App", "Host.Overseas.Voice", "Host.Default.Retry"})
    settings->ClearValue(key);
}

TEST(HostManagerTest, WorkerTaskReadersDuringSetHostSeeWholeRegions) {
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  HostManager t;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string chat = t.getChatHost();
        const std::string retry = t.getChathostForRetry();
        const std::string url = t.getChatUrl();
        if (url.compare(0, 8, "https://") != 0) torn++;
        (void)chat;
        (void)retry;
        reads++;
      }
    });
  }
  // The worker task reads too, as the configuration code does.
  nskyz::av::CXPTaskBase* task = kyz_test::WorkerTask();
  ASSERT_NE(task, nullptr);
  for (int i = 0; i < 200; ++i) {
    nskyz::av::CXPTaskBase::PushTask(task, kyz_test::MakeVoidCall([&] {
                                       const auto hosts = t.getRegionHosts(t.getRegion());
                                       if (!hosts.empty() && hosts.size() != 4) torn++;
                                     }));
    t.setHost("chat" + std::to_string(i % 3), "ptt" + std::to_string(i % 3));
    t.setRegion(i % 2 ? "AWS" : "DEFAULT");
  }
  ASSERT_TRUE(kyz_test::FlushTask(task));
  task->Release();
  // The readers may not have been scheduled yet: let each see the table before they stop.
  while (reads.load() < 10) std::this_thread::yield();
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
