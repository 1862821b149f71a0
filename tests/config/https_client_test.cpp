#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/av_https_client.h"
#include "config/av_https_client_ios_impl.h"
#include "config/http_form.h"
#include "config/support/config_test_env.h"
#include "config/support/config_test_support.h"
#include "config/support/loopback_service.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "platform/http/url_settings.h"
#include "support/command_output.h"
#include "support/disk_faults.h"
#include "support/fresh_process.h"
#include "support/log_file_capture.h"
#include "support/loopback.h"
#include "support/own_network.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/https_server.h"

namespace {

using nskyz::av::AVHttpsClient;
using nskyz::av::HttpHeaderMap;
using nskyz::av::IHttpClient;
using nskyz::av::IHttpClientSink;
using nskyz::av::xp::strutf16;
using nskyz::av::xp::strutf8;
using nskyz::platform::UrlRequest;
using nskyz::platform::UrlSettings;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpRequestRecord;
using nskyz::testservice::HttpsServer;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Downloaded(AVHttpsClient* c, bool* present = nullptr) {
  unsigned char* data = nullptr;
  unsigned int size = 0;
  const bool ok = c->GetDownloadedBuffer(&data, &size);
  if (present) *present = ok;
  return ok ? std::string(reinterpret_cast<char*>(data), size) : std::string();
}

// Records each notification; an optional action runs inside OnDownloadComplete.
class Sink : public IHttpClientSink {
 public:
  struct Completion {
    unsigned int result;
    int status;
    bool onWorker;
    std::string body;
    bool bodyPresent;
  };
  void OnProgress(IHttpClient* client, unsigned long long progress, unsigned long long max, unsigned int a,
                  unsigned long long b) override {
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    progresses.push_back({progress, max});
  }
  void OnDownloadComplete(IHttpClient* client, unsigned int result) override {
    EXPECT_EQ(client, nullptr);
    bool present = false;
    const std::string body = Downloaded(owner, &present);
    const int status = owner->GetStatusCode();
    std::function<void()> act;
    {
      std::lock_guard<std::mutex> g(mu);
      act = std::move(action);
      action = nullptr;
    }
    if (act) act();  // before the completion is seen, so the test reads what it did
    {
      std::lock_guard<std::mutex> g(mu);
      completions.push_back({result, status, kyz_test::OnWorkerTask(), body, present});
    }
    cv.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, kyz_test::kGenerousWait, [&] { return completions.size() >= n; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mu);
    return completions.size();
  }
  Completion At(size_t i) {
    std::lock_guard<std::mutex> g(mu);
    return completions.at(i);
  }

  AVHttpsClient* owner = nullptr;
  std::mutex mu;  // guards the fields below
  std::condition_variable cv;
  std::vector<Completion> completions;
  std::vector<std::pair<unsigned long long, unsigned long long>> progresses;
  std::function<void()> action;
};

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    trusted_ = server_.AddListener(HttpsServer::kTrusted);
    wrongName_ = server_.AddListener(HttpsServer::kWrongName);
    untrusted_ = server_.AddListener(HttpsServer::kUntrusted);
    ASSERT_TRUE(server_.Start());
    UrlSettings::SetTrustedRootsPem(server_.RootPem());
    UrlSettings::SetRequestObserver([this](const UrlRequest& r) {
      std::lock_guard<std::mutex> g(seenMu_);
      seen_.push_back(r);
    });
    ASSERT_TRUE(nskyz::av::av_create_httpsclient(&client_));
    sink_.owner = client_;
    client_->SetSink(&sink_);
    char tmpl[] = "/tmp/kyz_https_client_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    client_->CancelDownload();
    client_->SetSink(nullptr);
    client_->Release();
    server_.Stop();
    UrlSettings::SetRequestObserver(nullptr);
    UrlSettings::SetTrustedRootsPem("");
    nskyz::av::UserConfigManager::GetInstance()->ClearValue(nskyz::av::UserConfigManager::kHttpUserAgent);
    kyz_test::PollAll();
    kyz_test::FlushWorker();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Url(const std::string& path, int listener = 0) {
    return "https://" + server_.HostPort(listener) + path;
  }
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<UrlRequest> Seen() {
    std::lock_guard<std::mutex> g(seenMu_);
    return seen_;
  }

  HttpsServer server_;
  int trusted_ = 0, wrongName_ = 0, untrusted_ = 0;
  AVHttpsClient* client_ = nullptr;
  Sink sink_;
  std::string dir_;
  std::mutex seenMu_;  // guards seen_
  std::vector<UrlRequest> seen_;
};

TEST_F(HttpsClientTest, ResultsStatusesAndBodiesOfEachOutcomeReachTheSinkOnTheWorkerTask) {
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "abc"));
  server_.SetAnswer("/partial", HttpAnswer::Respond(206, "part"));
  server_.SetAnswer("/nm", HttpAnswer::Respond(304));
  server_.SetAnswer("/missing", HttpAnswer::Respond(404, "not here"));
  server_.SetAnswer("/fail", HttpAnswer::Respond(500, "boom"));
  server_.SetAnswer("/empty", HttpAnswer::Respond(200));
  server_.SetAnswer("/silent", HttpAnswer::Silence());
  server_.SetAnswer("/close", HttpAnswer::Close());
  const kyztest::RefusingPort refusing;
  const int closedPort = refusing.Port();
  enum Op { kPost, kGet, kFile };
  struct Case {
    const char* name;
    Op op;
    std::string url;
    unsigned int result;
    int status;
    bool bodyPresent;
    std::string body;
  };
  const Case cases[] = {
      {"200", kPost, Url("/ok"), 0, 200, true, "abc"},
      {"206", kGet, Url("/partial"), 0, 206, true, "part"},
      {"304 to a file", kFile, Url("/nm"), 1, 304, false, ""},
      {"304 in memory", kPost, Url("/nm"), 2, 304, false, ""},  // no body: a failure in memory mode
      {"404 body", kGet, Url("/missing"), 2, 404, true, "not here"},
      {"500", kPost, Url("/fail"), 2, 500, true, "boom"},
      {"empty 200 in memory", kGet, Url("/empty"), 2, 200, false, ""},
      {"empty 200 to a file", kFile, Url("/empty"), 0, 200, false, ""},
      {"time-out", kGet, Url("/silent"), 2, 603, false, ""},
      {"refused", kGet, "https://127.0.0.1:" + std::to_string(closedPort) + "/", 2, 602, false, ""},
      {"untrusted root", kGet, Url("/ok", untrusted_), 2, 605, false, ""},
      {"wrong name", kPost, Url("/ok", wrongName_), 2, 605, false, ""},
      {"connection closed", kGet, Url("/close"), 2, 600, false, ""},
      {"plain http", kGet, "http://" + server_.HostPort() + "/ok", 2, 601, false, ""},
  };
  client_->SetRequestTimeout(1000, 0, 0);
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool started = false;
    if (c.op == kPost) {
      started = client_->Upload(strutf8(c.url.c_str()), reinterpret_cast<const unsigned char*>("x"), 1);
    } else if (c.op == kGet) {
      started = client_->DownloadToBuffer(strutf16(c.url.c_str()), nullptr);
    } else {
      started =
          client_->DownloadToFile(strutf8(c.url.c_str()), strutf8((dir_ + "/out.bin").c_str()), nullptr);
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(sink_.WaitFor(++n));
    const Sink::Completion got = sink_.At(n - 1);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.bodyPresent, c.bodyPresent);
    EXPECT_EQ(got.body, c.body);
    EXPECT_TRUE(got.onWorker);
  }
}

// Failures that need a network of their own to stay on the machine: no network at all, and a name
// under the reserved ".invalid" domain, looked up where no resolver can be reached.
TEST_F(HttpsClientTest, NoNetworkAndAnUnknownHostCarryTheirCodes) {
  if (!kyz_test::CanEnterOwnNetwork()) GTEST_SKIP() << "a network namespace of its own needs root here";
  kyz_test::ExpectNoFaultInFreshProcess([this](kyz_test::Faults& faults) {
    faults.Check(kyz_test::EnterOwnNetwork(), "no network namespace");
    struct Case {
      std::string url;
      int status;
    };
    const Case cases[] = {{"https://127.0.0.1:9/", 602}, {"https://nohost.invalid/", 604}};
    size_t n = 0;
    for (const Case& c : cases) {
      faults.Check(client_->DownloadToBuffer(strutf16(c.url.c_str()), nullptr), c.url + " not started");
      faults.Check(sink_.WaitFor(++n), c.url + " not ended");
      if (sink_.Count() < n) return;
      const Sink::Completion got = sink_.At(n - 1);
      faults.Check(
          got.result == 2 && got.status == c.status,
          c.url + ": result " + std::to_string(got.result) + ", status " + std::to_string(got.status));
    }
  });
}

// The names in a folder.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// Replies that stream for ever or trickle a byte a second end: in memory at the reply limit, to a
// file at 64 MiB, each at its whole-request deadline (shortened here by the process-wide setting),
// with the code of its kind, one line from the URL loop and the client's own; a download leaves the
// destination as it was and no partial file beside it.
TEST_F(HttpsClientTest, EndlessAndTrickledRepliesEndWithTheirCodesAndLeaveNoPartialFile) {
  const std::string piece(65536, 'e');
  server_.SetAnswer("/endless", HttpAnswer::Stream(200, piece, 0));
  server_.SetAnswer("/trickle", HttpAnswer::Stream(200, "t", 1000));
  const std::string target = WriteFile("driver.zip", "the old archive");
  client_->SetRequestTimeout(30000, 0, 0);
  constexpr uint64_t kMiB = 1024 * 1024;
  constexpr uint64_t kInFlight = 16 * kMiB;  // what socket and TLS buffers may still hold
  enum Op { kGet, kPost, kFile };
  struct Case {
    const char* name;
    Op op;
    std::string path;
    double longest;
    int status;
    double deadline;
    uint64_t limit;
  };
  const Case cases[] = {
      {"endless in memory", kGet, "/endless", 0, 600, 30, kMiB},
      {"endless to a file", kFile, "/endless", 0, 600, 600, 64 * kMiB},
      {"trickled in memory", kPost, "/trickle", 1.5, 603, 30, kMiB},
      {"trickled to a file", kFile, "/trickle", 1.5, 603, 600, 64 * kMiB},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kyz_test::LogFileCapture log("https_limits");
    UrlSettings::SetLongestDeadline(c.longest);
    const uint64_t streamedBefore = server_.StreamedBytes();
    const std::string url = Url(c.path);
    bool started = false;
    if (c.op == kGet) {
      started = client_->DownloadToBuffer(strutf16(url.c_str()), nullptr);
    } else if (c.op == kPost) {
      started = client_->Upload(strutf8(url.c_str()), reinterpret_cast<const unsigned char*>("{}"), 2);
    } else {
      started = client_->DownloadToFile(strutf8(url.c_str()), strutf8(target.c_str()), nullptr);
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(sink_.WaitFor(++n));
    const Sink::Completion got = sink_.At(n - 1);
    EXPECT_EQ(got.result, 2u);
    EXPECT_EQ(got.status, c.status);
    EXPECT_FALSE(got.bodyPresent);
    const UrlRequest seen = Seen().back();
    EXPECT_EQ(seen.deadlineSeconds, c.deadline);
    EXPECT_EQ(seen.maxReplyBytes, c.limit);
    if (c.longest == 0) {
      EXPECT_LE(server_.StreamedBytes() - streamedBefore, c.limit + kInFlight)
          << "the client stopped reading";
    }
    EXPECT_EQ(ReadAll(target), "the old archive");
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"driver.zip"}) << "no partial file is left";
    int loopLines = 0;
    int clientLines = 0;
    for (const auto& line : log.Lines()) {
      if (line.message.find(" " + url + " failed: ") != std::string::npos) {
        ++loopLines;
        EXPECT_NE(line.message.find(c.status == 600 ? "reply too large (cut off past its limit of " +
                                                          std::to_string(c.limit) + " bytes"
                                                    : "timed out (the whole request took longer than 1.5 s"),
                  std::string::npos)
            << line.message;
      }
      if (line.message.rfind("error[", 0) == 0) ++clientLines;
    }
    EXPECT_EQ(loopLines, 1) << log.Text();
    EXPECT_EQ(clientLines, 1) << log.Text();
  }
  UrlSettings::SetLongestDeadline(0);
}

// The reply limit of memory-mode requests is the caller's to set; a reply of exactly that many bytes
// still arrives, one byte more does not.
TEST_F(HttpsClientTest, TheReplyLimitHoldsExactly) {
  server_.SetAnswer("/ten", HttpAnswer::Respond(200, "0123456789"));
  server_.SetAnswer("/eleven", HttpAnswer::Respond(200, "0123456789A"));
  client_->SetReplyLimit(10);
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/ten").c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(sink_.At(0).result, 0u);
  EXPECT_EQ(sink_.At(0).body, "0123456789");
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/eleven").c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(sink_.At(1).result, 2u);
  EXPECT_EQ(sink_.At(1).status, 600);
  client_->SetReplyLimit(0);
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/eleven").c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(3));
  EXPECT_EQ(sink_.At(2).result, 0u);
  EXPECT_EQ(Seen().back().maxReplyBytes, nskyz::av::kHttpsDefaultMaxReplyBytes);
}

TEST_F(HttpsClientTest, OneRequestAtATimeAndTheNextMayStartInsideTheNotification) {
  kyz_test::Latch release;
  server_.SetHandler("/held", [&](HttpRequestRecord&) {
    release.Wait();
    return HttpAnswer::Respond(200, "first");
  });
  server_.SetAnswer("/next", HttpAnswer::Respond(200, "second"));
  EXPECT_FALSE(client_->DownloadToBuffer(strutf16(""), nullptr)) << "an empty URL starts nothing";
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/held").c_str()), nullptr));
  EXPECT_FALSE(client_->DownloadToBuffer(strutf16(Url("/next").c_str()), nullptr));
  EXPECT_FALSE(client_->Upload(strutf8(Url("/next").c_str()), nullptr, 0));
  EXPECT_FALSE(client_->Upload(strutf8(Url("/next").c_str()), nullptr, 0, HttpHeaderMap()));
  EXPECT_FALSE(
      client_->DownloadToFile(strutf8(Url("/next").c_str()), strutf8((dir_ + "/f").c_str()), nullptr));
  EXPECT_FALSE(client_->UploadFileToS3(strutf8(Url("/next").c_str()), strutf8(WriteFile("u", "u").c_str()),
                                       HttpHeaderMap()));
  bool restarted = false;
  {
    std::lock_guard<std::mutex> g(sink_.mu);
    sink_.action = [&] { restarted = client_->DownloadToBuffer(strutf16(Url("/next").c_str()), nullptr); };
  }
  release.CountDown();
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_TRUE(restarted);
  EXPECT_EQ(sink_.At(0).body, "first");
  EXPECT_EQ(sink_.At(1).body, "second");
  EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST_F(HttpsClientTest, CancelMakesTheClientIdleAndTellsNobody) {
  server_.SetAnswer("/silent", HttpAnswer::Silence());
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "ok"));
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/silent").c_str()), nullptr));
  ASSERT_TRUE(server_.WaitForRequests(1, 20000));
  client_->CancelDownload();
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/ok").c_str()), nullptr)) << "idle again";
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(sink_.At(0).body, "ok");
  kyz_test::PollAll();
  EXPECT_EQ(sink_.Count(), 1u) << "the cancelled request reports nothing";
}

// A sink that owns the only reference to its client and lets it go inside the notification, as a
// user finished with the download does.
class DroppingSink : public IHttpClientSink {
 public:
  void OnDownloadComplete(IHttpClient*, unsigned int result) override {
    AVHttpsClient* client = owned.exchange(nullptr);
    if (!client) return;
    client->SetSink(nullptr);
    client->Release();
    results.push_back(result);
    done.CountDown();
  }
  std::atomic<AVHttpsClient*> owned{nullptr};
  std::vector<unsigned int> results;  // worker task only, read after done
  kyz_test::Latch done;
};

TEST_F(HttpsClientTest, ASinkMayDropTheLastReferenceInsideItsNotification) {
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "abc"));
  const kyztest::RefusingPort refusing;
  const int closedPort = refusing.Port();
  // An answer, and a transport failure: the two ways a request ends.
  for (const std::string& url : {Url("/ok"), "https://127.0.0.1:" + std::to_string(closedPort) + "/"}) {
    SCOPED_TRACE(url);
    DroppingSink sink;
    AVHttpsClient* client = nullptr;
    ASSERT_TRUE(nskyz::av::av_create_httpsclient(&client));
    client->SetSink(&sink);
    sink.owned = client;
    ASSERT_TRUE(client->DownloadToBuffer(strutf16(url.c_str()), nullptr));
    ASSERT_TRUE(sink.done.Wait());
    ASSERT_TRUE(kyz_test::FlushWorker());
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_EQ(sink.results[0], url == Url("/ok") ? 0u : 2u);
  }
}

TEST_F(HttpsClientTest, RequestFormsSendTheirHeaderFieldsAndTimeOuts) {
  server_.SetAnswer("/", HttpAnswer::Respond(200, "r"));
  client_->SetRequestTimeout(1500, 7, 9);
  ASSERT_TRUE(client_->Upload(strutf8(Url("/?a=1").c_str()), reinterpret_cast<const unsigned char*>("AB"), 2,
                              HttpHeaderMap{{"Host", "named.host"}, {"X-Other", "dropped"}}));
  ASSERT_TRUE(sink_.WaitFor(1));
  client_->SetRequestTimeout(999, 0, 0);
  ASSERT_TRUE(
      client_->Upload(strutf8(Url("/?b=2").c_str()), reinterpret_cast<const unsigned char*>("CD"), 2));
  ASSERT_TRUE(sink_.WaitFor(2));
  client_->SetRequestTimeout(0, 0, 0);
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/").c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(3));

  const auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, "AB");
  EXPECT_EQ(reqs[0].Header("Content-Type"), nullptr) << "form A names no content type";
  ASSERT_NE(reqs[0].Header("Host"), nullptr);
  EXPECT_EQ(*reqs[0].Header("Host"), "named.host");
  EXPECT_EQ(reqs[0].Header("X-Other"), nullptr) << "only the map's Host entry is sent";
  EXPECT_EQ(reqs[1].method, "POST");
  ASSERT_NE(reqs[1].Header("Content-Type"), nullptr);
  EXPECT_EQ(*reqs[1].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[2].method, "GET");
  ASSERT_NE(reqs[2].Header("Content-Type"), nullptr);
  EXPECT_EQ(*reqs[2].Header("Content-Type"), "application/json");

  const auto seen = Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].timeoutSeconds, 1.0) << "1500 ms is one whole second";
  EXPECT_EQ(seen[1].timeoutSeconds, 1.0) << "under a second becomes one second";
  EXPECT_EQ(seen[2].timeoutSeconds, 1.0);
}

// A download whose file cannot be written whole (a full disk, during the body or at the close)
// ends as a failure with no partial file; a FIFO as the target is refused without blocking.
TEST_F(HttpsClientTest, AFileDownloadThatCannotBeWrittenFailsAndLeavesNoFile) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 13));
  server_.SetAnswer("/big", HttpAnswer::Respond(200, content));
  const std::string path = dir_ + "/download.bin";
  size_t done = 0;
  for (long long budget : {1000LL, static_cast<long long>(content.size()) - 1}) {
    SCOPED_TRACE(budget);
    kyz_test::ScopedWriteFault full(path, budget);
    ASSERT_TRUE(client_->DownloadToFile(strutf8(Url("/big").c_str()), strutf8(path.c_str()), nullptr));
    ASSERT_TRUE(sink_.WaitFor(++done));
    EXPECT_EQ(sink_.At(done - 1).result, 2u);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no partial file";
  }
  const std::string fifo = dir_ + "/fifo";
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  bool started = false;
  EXPECT_TRUE(kyz_test::ReturnsWithin(
      [&] {
        started = client_->DownloadToFile(strutf8(Url("/big").c_str()), strutf8(fifo.c_str()), nullptr);
      },
      fifo));
  ASSERT_TRUE(started);
  ASSERT_TRUE(sink_.WaitFor(++done));
  EXPECT_EQ(sink_.At(done - 1).result, 2u);
}

TEST_F(HttpsClientTest, FileDownloadEscapesTheUrlReportsProgressAndIsClosedWhenTheSinkHearsOfIt) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 7));
  server_.SetAnswer("/dir/file%20a.bin", HttpAnswer::Respond(200, content));
  nskyz::av::UserConfigManager::GetInstance()->SetValue(nskyz::av::UserConfigManager::kHttpUserAgent,
                                                        "KyzGame/1.0");
  const std::string path = dir_ + "/download.bin";
  std::string atCompletion;
  {
    std::lock_guard<std::mutex> g(sink_.mu);
    sink_.action = [&] { atCompletion = ReadAll(path); };
  }
  ASSERT_TRUE(
      client_->DownloadToFile(strutf8(Url("/dir/file a.bin?q=1").c_str()), strutf8(path.c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(sink_.At(0).result, 0u);
  EXPECT_FALSE(sink_.At(0).bodyPresent) << "the body went to the file";
  EXPECT_EQ(atCompletion, content) << "complete and flushed when the sink is told";
  ASSERT_FALSE(sink_.progresses.empty());
  unsigned long long last = 0;
  for (const auto& p : sink_.progresses) {
    EXPECT_EQ(p.second, content.size());
    EXPECT_GE(p.first, last);
    last = p.first;
  }
  EXPECT_EQ(last, content.size());
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.target, "/dir/file%20a.bin?q=1");
  ASSERT_NE(req.Header("User-Agent"), nullptr);
  EXPECT_EQ(*req.Header("User-Agent"), "KyzGame/1.0");

  // Memory-mode requests use the URL as given and report no progress.
  sink_.progresses.clear();
  server_.SetAnswer("/plain", HttpAnswer::Respond(200, content));
  ASSERT_TRUE(client_->DownloadToBuffer(strutf16(Url("/plain").c_str()), nullptr));
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_TRUE(sink_.progresses.empty());
  EXPECT_EQ(sink_.At(1).body, content);
}

TEST_F(HttpsClientTest, PutUploadSendsTheSignatureHeadersAndCompletesThroughAPollThenTheWorker) {
  server_.SetAnswer("/obj", HttpAnswer::Respond(200, "etag"));
  const std::string content("put\0bytes", 9);
  HttpHeaderMap headers{{"signature", "AWS4-HMAC-SHA256 Credential=x"}, {"date", "20240102T030405Z"}};
  kyz_test::ConfigTestEnv log;
  ASSERT_TRUE(client_->UploadFileToS3(strutf8(Url("/obj").c_str()),
                                      strutf8(WriteFile("f.bin", content).c_str()), headers));
  ASSERT_TRUE(server_.WaitForRequests(1, 20000));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return sink_.Count() >= 1; }));
  const auto req = server_.Requests().at(0);
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.body, content);
  ASSERT_NE(req.Header("Authorization"), nullptr);
  EXPECT_EQ(*req.Header("Authorization"), "AWS4-HMAC-SHA256 Credential=x");
  ASSERT_NE(req.Header("x-amz-date"), nullptr);
  EXPECT_EQ(*req.Header("x-amz-date"), "20240102T030405Z");
  ASSERT_NE(req.Header("x-amz-content-sha256"), nullptr);
  EXPECT_EQ(*req.Header("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
  EXPECT_TRUE(sink_.At(0).onWorker);
  EXPECT_EQ(log.CountContaining("Credential=x"), 0) << "authorisation values are never logged";
}

TEST_F(HttpsClientTest, UploadFailuresAndUnreadableFiles) {
  kyz_test::ConfigTestEnv log;
  EXPECT_FALSE(client_->UploadFileToS3(strutf8(Url("/obj").c_str()), strutf8((dir_ + "/absent").c_str()),
                                       HttpHeaderMap()));
  EXPECT_FALSE(client_->UploadFileToBlb(strutf8(Url("/obj").c_str()), strutf8(dir_.c_str()), strutf8("auth")))
      << "a folder is not a readable file";
  EXPECT_TRUE((log.CountContaining("cannot read the file to upload") > 0));
  EXPECT_EQ(server_.RequestCount(), 0u) << "nothing is sent in place of an unreadable file";

  // An upload that fails without an answer reports status 0, not a transport code.
  const kyztest::RefusingPort refusing;
  const int closedPort = refusing.Port();
  ASSERT_TRUE(
      client_->UploadFileToS3(strutf8(("https://127.0.0.1:" + std::to_string(closedPort) + "/").c_str()),
                              strutf8(WriteFile("f", "x").c_str()), HttpHeaderMap()));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return sink_.Count() >= 1; }));
  EXPECT_EQ(sink_.At(0).result, 2u);
  EXPECT_EQ(sink_.At(0).status, 0);
}

TEST_F(HttpsClientTest, MultipartUploadBytesAreExactAndTheShaMatchesSha1sum) {
  server_.SetAnswer("/blb", HttpAnswer::Respond(200, "{}"));
  std::string content;
  for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>(i % 251));
  for (const std::string& data : {content, std::string()}) {
    SCOPED_TRACE(data.size());
    server_.ClearRequests();
    const std::string path = WriteFile("upload.bin", data);
    const size_t before = sink_.Count();
    ASSERT_TRUE(
        client_->UploadFileToBlb(strutf8(Url("/blb").c_str()), strutf8(path.c_str()), strutf8("sign-value")));
    ASSERT_TRUE(kyz_test::PollUntil([&] { return sink_.Count() > before; }));
    const auto req = server_.Requests().at(0);
    ASSERT_NE(req.Header("Content-Type"), nullptr);
    const std::string type = *req.Header("Content-Type");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(type, m, std::regex("multipart/form-data;  boundary=(-{24}[0-9A-F]{16})")))
        << type;
    const std::string b = m[1];
    ASSERT_NE(req.Header("Authorization"), nullptr);
    EXPECT_EQ(*req.Header("Authorization"), "sign-value");
    const std::string sha =
        kyz_test::RunCommand(std::string(KYZ_SHA1SUM) + " '" + path + "'").out.substr(0, 40);
    ASSERT_EQ(sha.size(), 40u);
    auto part = [&](const std::string& name, const std::string& value) {
      return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    };
    const std::string expected =
        part("op", "upload") + "\r\n" + part("biz_attr", "customAttribute") + "\r\n" +
        part("insertOnly", "1") + "\r\n" + part("sha", sha) + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"filecontent\"; filename=\"ceshi\"\r\n"
        "Content-Type:\r\n\r\n" +
        data + "\r\n--" + b + "--";
    EXPECT_EQ(req.body, expected);
    EXPECT_EQ(req.method, "POST");
  }
}

TEST(HttpForm, BoundaryAndPartLayout) {
  nskyz::av::HttpForm a, b;
  EXPECT_TRUE(std::regex_match(a.boundary(), std::regex("-{24}[0-9A-F]{16}")));
  EXPECT_NE(a.boundary(), b.boundary());
  a.AddFile({'z'}, "f", "n");
  const std::string body(a.body().begin(), a.body().end());
  EXPECT_EQ(body,
            "\r\n--" + a.boundary() +
                "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"n\"\r\nContent-Type:\r\n\r\nz")
      << "a file part always starts with a line end";
}

}  // namespace
