#include "config/http_channel_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/im_channel.h"
#include "config/support/config_test_env.h"
#include "config/support/config_test_support.h"
#include "config/support/loopback_service.h"
#include "foundation/context/av_context_info.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_packet.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using kyz_test::LoopbackService;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVCallback;
using nskyz::av::CBIBuffer;
using nskyz::av::HttpChannelImpl;
using nskyz::av::IMChannel;
using nskyz::av::MultiVideoCsCmdCallback;
using nskyz::testservice::HttpAnswer;

using Caller = kyz_test::RecordingCallback;
using Reporter = kyz_test::RecordingAVCallback;
using kyz_test::PollMarked;

CBIBuffer BufferOf(const std::string& bytes) {
  CBIBuffer b;
  b.CopyFrom(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return b;
}

// Resolver and sleeper hooks for the retry-host wait; plain functions, so their state is global.
struct DnsScript {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;   // the blocking resolver returns once set
  bool blocking = false;  // resolve blocks until released (else answers at once)
  int resolves = 0;
  int sleeps = 0;
  std::string lastHost;
  HttpChannelImpl* channel = nullptr;
};
DnsScript g_dns;

int ScriptedResolve(const char* host, xpnet_hostaddrs* result, int* flag) {
  std::unique_lock<std::mutex> g(g_dns.mu);
  g_dns.resolves++;
  g_dns.lastHost = host;
  if (g_dns.blocking) g_dns.cv.wait(g, [] { return g_dns.release; });
  result->count = g_dns.blocking ? 0 : 1;
  result->addrs[0] = 0x7F000001;
  *flag = 0;
  return 0;
}

void ScriptedSleep(int ms) {
  EXPECT_EQ(ms, 10);
  bool blocking = false;
  HttpChannelImpl* channel = nullptr;
  {
    std::lock_guard<std::mutex> g(g_dns.mu);
    g_dns.sleeps++;
    blocking = g_dns.blocking;
    channel = g_dns.channel;
  }
  // An instant answer is in place before the first look; a hung resolver is never waited for.
  if (!blocking) {
    while (channel->IsResolving()) std::this_thread::yield();
  }
}

class HttpChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Started());
    IMChannel* c = nullptr;
    ASSERT_TRUE(IMChannel::CreateInstance(&c));
    channel_ = static_cast<HttpChannelImpl*>(c);
    {
      std::lock_guard<std::mutex> g(g_dns.mu);
      g_dns.release = false;
      g_dns.blocking = false;
      g_dns.resolves = 0;
      g_dns.sleeps = 0;
      g_dns.channel = channel_;
    }
    HttpChannelImpl::SetDnsHooks(&ScriptedResolve, &ScriptedSleep);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> g(g_dns.mu);
      g_dns.release = true;
    }
    g_dns.cv.notify_all();
    ReleaseChannel();
    HttpChannelImpl::SetDnsHooks(nullptr, nullptr);
    kyz_test::SettleMainAndWorker();
  }
  void ReleaseChannel() {
    if (!channel_) return;
    kyz_test::ConfigTestEnv log;
    channel_->Release();
    channel_ = nullptr;
    // The channel ends on its own task.
    const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
    while (!(log.CountContaining("HttpChannelImpl::DestroyInternal()") > 0) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Sends one application-server request from a thread other than the main thread.
  void SendApp(Caller* caller, unsigned attempt, const std::string& packet) {
    std::thread other(
        [&] { channel_->MultiVideoAppRequest(channel_, BufferOf(packet), caller, attempt, false); });
    other.join();
  }

  LoopbackService service_;
  HttpChannelImpl* channel_ = nullptr;
};

TEST_F(HttpChannelTest, AttemptsReachTheServiceWithTheirUrlHostHeaderAndTimeOut) {
  kyz_test::ConfigTestEnv log;
  const std::string packet = nskyz::testservice::SampleEnterCommand(7);
  auto* caller = new Caller();
  const unsigned attempts[] = {0, 1, 3, 4};
  for (unsigned a : attempts) {
    SCOPED_TRACE(a);
    const size_t before = caller->Count();
    SendApp(caller, a, packet);
    EXPECT_EQ(caller->Count(), before) << "never inside the call";
    ASSERT_TRUE(PollMarked([&] { return caller->Count() > before; }));
  }
  const auto requests = service_.Server().Requests();
  const auto seen = service_.Seen();
  ASSERT_EQ(requests.size(), 4u);
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(attempts[i]);
    const auto& r = requests[i];
    const bool retry = attempts[i] == 3;
    const std::string host = retry ? service_.RetryHost() : service_.AppHost();
    EXPECT_EQ(r.listener, retry ? 1 : 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/");
    const std::string seq = r.QueryValue("seq");
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(r.query, "seq=" + seq + "&sdk_appid=1400&identifier=1234567");
    EXPECT_EQ(seen[i].url, "https://" + host + "?" + r.query);
    EXPECT_EQ(r.fields.at("sso.service"), "zenkra_main.videoapp");
    EXPECT_EQ(r.fields.at("sso.identifier"), "1234567");
    EXPECT_EQ(r.fields.at("sso.appid"), "1400");
    EXPECT_EQ(r.fields.at("sso.sequence"), "0");
    EXPECT_EQ(r.fields.at("cmd.command"), "1");
    EXPECT_EQ(r.fields.at("cmd.roomid"), "1001");
    if (attempts[i] == 0) {
      EXPECT_EQ(seen[i].ValueFor("Host"), nullptr);
      ASSERT_NE(seen[i].ValueFor("Content-Type"), nullptr);
      EXPECT_EQ(seen[i].timeoutSeconds, 10.0);
    } else {
      ASSERT_NE(seen[i].ValueFor("Host"), nullptr);
      EXPECT_EQ(*seen[i].ValueFor("Host"), host);
      EXPECT_EQ(seen[i].ValueFor("Content-Type"), nullptr);
      EXPECT_EQ(seen[i].timeoutSeconds, 4.0);
    }
    const Caller::Outcome o = caller->At(i);
    EXPECT_TRUE(o.success);
    EXPECT_TRUE(o.onMain);
    EXPECT_TRUE(o.inPoll) << "the answer reaches the caller inside a Poll";
    nskyz::testservice::AppRequestPacket head;
    nskyz::testservice::EnterAnswer answer;
    std::string why;
    ASSERT_TRUE(nskyz::testservice::ParseEnterAnswerPacket(o.body, head, answer, why)) << why;
    EXPECT_EQ(head.command, 2);
    EXPECT_EQ(head.sequence, 7);
    EXPECT_EQ(answer.result, 0u);
    EXPECT_EQ(answer.roomKey, "loopback-room-key");
    ASSERT_EQ(answer.servers.size(), 1u);
    EXPECT_EQ(answer.servers[0].flags & 1, 1);
    EXPECT_GE(answer.hashType, 4u);
  }
  EXPECT_EQ(log.CountContaining("HttpChannelImpl::MultiVideoAppRequest more than 3 times break!!!!!!"), 1);
  EXPECT_EQ(log.CountContaining("DNS Resulution Start"), 1);
  EXPECT_EQ(log.CountContaining("DNS Resulution End 1"), 1);
  {
    std::lock_guard<std::mutex> g(g_dns.mu);
    EXPECT_EQ(g_dns.lastHost, "127.0.0.1") << "the name is resolved without its port";
    EXPECT_EQ(g_dns.sleeps, 1) << "an instant answer ends the wait after the first 10 ms";
  }
  int sent = 0, done = 0;
  for (const auto& n : kyz_test::Reports().Nodes()) {
    if (n.path != 10000) continue;
    if (n.node == 10101 && n.value == 0) sent++;
    if (n.node == 10102 && n.value == 0) done++;
  }
  EXPECT_EQ(sent, 4);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(kyz_test::Reports().Marks(true), 4);
  EXPECT_EQ(kyz_test::Reports().Marks(false), 4);
  caller->Release();
}

TEST_F(HttpChannelTest, RetryHostWaitGivesUpAfterTwoHundredSleepsAndStartsOneResolverAtATime) {
  {
    std::lock_guard<std::mutex> g(g_dns.mu);
    g_dns.blocking = true;
  }
  kyz_test::ConfigTestEnv log;
  auto* caller = new Caller();
  const std::string packet = nskyz::testservice::SampleEnterCommand(9);
  SendApp(caller, 3, packet);
  SendApp(caller, 3, packet);
  ASSERT_TRUE(PollMarked([&] { return caller->Count() == 2; }));
  {
    std::lock_guard<std::mutex> g(g_dns.mu);
    EXPECT_EQ(g_dns.sleeps, 400) << "200 sleeps each";
    EXPECT_EQ(g_dns.resolves, 1) << "the second request finds the first resolver still running";
  }
  EXPECT_EQ(log.CountContaining("DNS Resulution End 0"), 2);
  EXPECT_TRUE(caller->At(0).success) << "the request goes out after the wait anyway";
  EXPECT_TRUE(caller->At(1).success);
  const auto requests = service_.Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].listener, 1);
  EXPECT_EQ(requests[1].listener, 1);
  {
    std::lock_guard<std::mutex> g(g_dns.mu);
    g_dns.release = true;
  }
  g_dns.cv.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while (channel_->IsResolving() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(channel_->IsResolving());
  EXPECT_TRUE((log.CountContaining("xpnet_gethostbyname_ex end  0") > 0));
  caller->Release();
}

TEST_F(HttpChannelTest, EveryOutcomeRowReachesTheCallerOnTheMainThreadInAPoll) {
  struct Row {
    const char* name;
    HttpAnswer answer;
    int code;
  };
  const Row rows[] = {
      {"not an SSO answer", HttpAnswer::Respond(200, "not sso"), 70010000},
      {"empty 200", HttpAnswer::Respond(200), 70010200},
      {"404", HttpAnswer::Respond(404, "nf"), 70010404},
      {"500", HttpAnswer::Respond(500), 70010500},
      {"connection closed", HttpAnswer::Close(), 70010600},
  };
  auto* caller = new Caller();
  size_t n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    service_.Server().QueueAnswer("/", row.answer);
    SendApp(caller, 1, nskyz::testservice::SampleEnterCommand());
    ASSERT_TRUE(PollMarked([&] { return caller->Count() > n; }));
    const Caller::Outcome o = caller->At(n++);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.code, row.code);
    EXPECT_EQ(o.message, "http request failed") << "the message reaches the caller";
    EXPECT_TRUE(o.onMain);
    EXPECT_TRUE(o.inPoll);
  }
  bool failedNode = false;
  for (const auto& node : kyz_test::Reports().Nodes())
    failedNode = failedNode || (node.node == 10102 && node.value == 70010404);
  EXPECT_TRUE(failedNode);

  // A malformed command is refused by the service with 400.
  SendApp(caller, 1, "short");
  ASSERT_TRUE(PollMarked([&] { return caller->Count() > n; }));
  EXPECT_EQ(caller->At(n).code, 70010400);
  EXPECT_EQ(service_.Server().Requests().back().error, "command packet does not read");
  caller->Release();
}

TEST_F(HttpChannelTest, NoUnitOrRequestHolderOutlivesItsDelivery) {
  kyz_test::ConfigTestEnv log;
  auto* caller = new Caller();
  for (int i = 0; i < 3; ++i) SendApp(caller, 1, nskyz::testservice::SampleEnterCommand());
  ASSERT_TRUE(PollMarked([&] { return caller->Count() == 3; }));
  // The caller hears first; the unit ends after, on its way back from the worker task.
  EXPECT_TRUE(kyz_test::PollUntil([&] {
    return log.CountContaining("HBNHttpChannel::~HBNHttpChannel") >= 3 &&
           log.CountContaining("CHttpRequestUnit::~CHttpRequestUnit") >= 3 &&
           log.CountContaining("IMultiVideoCsCmdCallback::~IMultiVideoCsCmdCallback") >= 3;
  }));
  kyz_test::PollAll();
  EXPECT_EQ(log.CountContaining("HBNHttpChannel::~HBNHttpChannel"), 3);
  EXPECT_EQ(log.CountContaining("CHttpRequestUnit::~CHttpRequestUnit"), 3);
  EXPECT_EQ(log.CountContaining("IMultiVideoCsCmdCallback::~IMultiVideoCsCmdCallback"), 3);
  caller->Release();
}

TEST_F(HttpChannelTest, ConfigAndReportRequestsTakeTheSameRoadWithTheirServiceNames) {
  service_.Server().SetServiceAnswer("VideoCCSvc.opensdkhttp_emp", "config answer");
  auto* caller = new Caller();
  std::thread([&] { channel_->MultiVideoConfigRequest(BufferOf("putinfo"), caller); }).join();
  ASSERT_TRUE(PollMarked([&] { return caller->Count() == 1; }));
  EXPECT_TRUE(caller->At(0).success);
  EXPECT_EQ(caller->At(0).body, "config answer");
  EXPECT_TRUE(caller->At(0).inPoll);

  auto* reporter = new Reporter();
  channel_->QualityReportRequest(1, BufferOf(std::string("report\0data", 11)), reporter);
  channel_->QualityPTTReportRequest(BufferOf("ptt"), reporter);
  channel_->KYZFuncReportRequest(BufferOf("func"), reporter);
  ASSERT_TRUE(PollMarked([&] { return reporter->Count() == 3; }));
  service_.Server().QueueAnswer("/", HttpAnswer::Respond(404, "gone"));
  channel_->KYZFuncReportRequest(BufferOf("func"), reporter);
  ASSERT_TRUE(PollMarked([&] { return reporter->Count() == 4; }));

  const auto requests = service_.Server().Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].fields.at("sso.service"), "VideoCCSvc.opensdkhttp_emp");
  EXPECT_EQ(requests[0].fields.at("sso.body"), kyz_test::Hex(std::string("putinfo")));
  EXPECT_EQ(requests[0].query, "") << "https:// and the host, nothing after it";
  std::vector<std::string> services;
  for (size_t i = 1; i < requests.size(); ++i) {
    if (requests[i].fields.count("sso.service")) services.push_back(requests[i].fields.at("sso.service"));
  }
  std::sort(services.begin(), services.end());
  // The scripted 404 answered before the service read its request.
  EXPECT_EQ(services, (std::vector<std::string>{"AVQualityReportSvc.C2S", "FuncReport_c2s",
                                                "QualityReport_c2s.pb2dc"}));
  int failures = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Reporter::Completion c = reporter->At(i);
    EXPECT_TRUE(c.onWorker) << "the report callback completes on the worker task";
    if (c.result == 0) {
      EXPECT_EQ(c.message, "");
    } else {
      failures++;
      EXPECT_EQ(c.result, AV_ERR_UNKNOWN);
      EXPECT_EQ(c.message, "http request failed(im_code=70010404)");
    }
  }
  EXPECT_EQ(failures, 1);
  // The quality report's text travels inside the report request body.
  bool carried = false;
  for (const auto& r : requests) {
    if (r.fields.count("sso.service") && r.fields.at("sso.service") == "AVQualityReportSvc.C2S") {
      carried =
          r.fields.at("sso.body").find(kyz_test::Hex(std::string("report\0data", 11))) != std::string::npos;
    }
  }
  EXPECT_TRUE(carried);
  caller->Release();
  reporter->Release();
}

TEST_F(HttpChannelTest, InfoRequestSendsNothingAndNeverCallsBack) {
  auto* caller = new Caller();
  channel_->MultiVideoInfoRequest(BufferOf("x"), caller);
  kyz_test::PollAll();
  kyz_test::FlushWorker();
  kyz_test::PollAll();
  EXPECT_EQ(caller->Count(), 0u);
  EXPECT_EQ(service_.Server().RequestCount(), 0u);
  caller->Release();
}

TEST_F(HttpChannelTest, QueryValuesAreEscapedWhole) {
  nskyz::av::AVContextStartParam param;
  param.sdk_app_id = 1400;
  param.app_id_at3rd = "1400&seq=1#x";
  param.identifier = "id 7/+";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
  auto* caller = new Caller();
  SendApp(caller, 1, nskyz::testservice::SampleEnterCommand());
  ASSERT_TRUE(PollMarked([&] { return caller->Count() == 1; }));
  const auto r = service_.Server().Requests().at(0);
  EXPECT_EQ(r.QueryValue("sdk_appid"), "1400&seq=1#x");
  EXPECT_EQ(r.QueryValue("identifier"), "id 7/+");
  EXPECT_EQ(r.query.find("&seq=1"), std::string::npos) << "a value cannot add a parameter";
  EXPECT_EQ(r.query.substr(r.query.find("&sdk_appid=")),
            "&sdk_appid=1400%26seq%3D1%23x&identifier=id%207%2F%2B");
  caller->Release();
}

TEST(ImChannelStatics, CombineErrorInfoIdentifiersAndKeys) {
  std::string out;
  IMChannel::CombineErrorInfo(5, "", out);
  EXPECT_EQ(out, "Connect unknown error(im_code=5)");
  IMChannel::CombineErrorInfo(70010404, "http request failed", out);
  EXPECT_EQ(out, "http request failed(im_code=70010404)");

  IMChannel* c = nullptr;
  ASSERT_TRUE(IMChannel::CreateInstance(&c));
  auto* channel = static_cast<HttpChannelImpl*>(c);
  nskyz::av::AVContextStartParam param;
  param.identifier = "not-a-number";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
  EXPECT_EQ(channel->GetSelfTinyId(), 0u);
  param.identifier = "18446744073709551615";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
  EXPECT_EQ(channel->GetSelfTinyId(), 18446744073709551615ull);

  struct Pairs : nskyz::av::IdToIdCallback {
    void OnComplete(int key, const std::vector<std::pair<uint64_t, std::string>>& p) override {
      keys.push_back(key);
      pairs = p;
    }
    std::vector<int> keys;
    std::vector<std::pair<uint64_t, std::string>> pairs;
  };
  auto* pairs = new Pairs();
  int unused = -5;
  channel->IdentifierToTinyId(0, "", "", {"12", "ab", "7"}, pairs, &unused);
  EXPECT_EQ(pairs->pairs, (std::vector<std::pair<uint64_t, std::string>>{{12, "12"}, {7, "7"}}));
  channel->TinyIdToIdentifier({0, 18446744073709551615ull}, pairs, &unused, 0);
  EXPECT_EQ(pairs->pairs, (std::vector<std::pair<uint64_t, std::string>>{
                              {0, "0"}, {18446744073709551615ull, "18446744073709551615"}}));
  EXPECT_EQ(pairs->keys, (std::vector<int>{1, 2}));
  EXPECT_EQ(unused, -5) << "the key pointer is not written";
  EXPECT_EQ(channel->NewCallbackKey(), 3u);
  pairs->Release();

  // The process-wide channel is one object.
  IMChannel* a = nullptr;
  IMChannel* b = nullptr;
  ASSERT_TRUE(IMChannel::GetInstance(&a));
  ASSERT_TRUE(IMChannel::GetInstance(&b));
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();

  kyz_test::ConfigTestEnv log;
  channel->Release();
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while (!(log.CountContaining("HttpChannelImpl::DestroyInternal()") > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE((log.CountContaining("HttpChannelImpl::DestroyInternal()") > 0));
}

}  // namespace
