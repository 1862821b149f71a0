// The limits every request runs under: the whole-request deadline (a reply trickled byte by byte
// still ends), the reply limit (a reply streamed for ever is cut off while it arrives), and the one
// log line that says why a request failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/url_session.h"
#include "platform/http/url_settings.h"
#include "support/fresh_process.h"
#include "support/log_file_capture.h"
#include "support/loopback.h"
#include "support/own_network.h"
#include "tools/testservice/app/https_server.h"

namespace {

using nskyz::platform::IUrlSessionDelegate;
using nskyz::platform::UrlError;
using nskyz::platform::UrlRequest;
using nskyz::platform::UrlResponse;
using nskyz::platform::UrlSession;
using nskyz::platform::UrlSessionConfiguration;
using nskyz::platform::UrlSessionTask;
using nskyz::platform::UrlSettings;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpsServer;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = std::chrono::seconds(30);

class Recorder : public IUrlSessionDelegate {
 public:
  void DidReceiveData(UrlSessionTask& task, const uint8_t*, size_t length) override {
    std::lock_guard<std::mutex> g(mu);
    bytes += length;
    counted = task.CountOfBytesReceived();
  }
  void DidComplete(UrlSessionTask&, const UrlError* error) override {
    std::lock_guard<std::mutex> g(mu);
    completions++;
    errorCode = error ? error->code : 0;
    cv.notify_all();
  }
  bool WaitDone() {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, kGenerous, [&] { return completions > 0; });
  }

  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  uint64_t bytes = 0;
  int64_t counted = 0;
  int completions = 0;
  int errorCode = 0;
};

struct Ended {
  std::shared_ptr<Recorder> recorder;
  double seconds = 0;
};

Ended RunToEnd(const UrlRequest& request) {
  Ended out;
  out.recorder = std::make_shared<Recorder>();
  auto session = UrlSession::Create(UrlSessionConfiguration::Default(), out.recorder);
  auto task = session->DataTask(request);
  const auto start = Clock::now();
  task->Resume();
  session->FinishTasksAndInvalidate();
  EXPECT_TRUE(out.recorder->WaitDone()) << "the request did not end";
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

// The failure lines the URL loop wrote for a URL (its query left out).
std::vector<std::string> FailureLines(const kyz_test::LogFileCapture& log, const std::string& shownUrl) {
  std::vector<std::string> lines;
  for (const auto& line : log.Lines()) {
    if (line.message.find(" " + shownUrl + " failed: ") == std::string::npos) continue;
    EXPECT_EQ(line.level, 'E') << line.message;
    lines.push_back(line.message);
  }
  return lines;
}

class UrlLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    UrlSettings::SetTrustedRootsPem(server_.RootPem());
  }
  void TearDown() override {
    server_.Stop();
    UrlSettings::SetTrustedRootsPem("");
    UrlSettings::SetLongestDeadline(0);
  }
  std::string Url(const std::string& path) { return "https://" + server_.HostPort() + path; }

  HttpsServer server_;
};

// One byte a second keeps the idle timer from ever running out; the deadline still ends the request,
// with the time-out code and one line that names the deadline. A suspended task's deadline waits.
TEST_F(UrlLimitsTest, ATrickledReplyEndsAtItsDeadlineWithTheTimeOutCode) {
  server_.SetAnswer("/trickle", HttpAnswer::Stream(200, "x", 1000));
  struct Case {
    double deadline;
    double longest;  // the process-wide setting; 0: none
    double expected;
  };
  const Case cases[] = {{2, 0, 2}, {0, 1.5, 1.5}};  // a request's own, and the default cut by the setting
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    kyz_test::LogFileCapture log("url_deadline");
    UrlSettings::SetLongestDeadline(c.longest);
    UrlRequest r;
    r.url = Url("/trickle?sign=secret");
    r.timeoutSeconds = 60;
    r.deadlineSeconds = c.deadline;
    const Ended e = RunToEnd(r);
    EXPECT_EQ(e.recorder->errorCode, nskyz::platform::kUrlErrorTimedOut);
    EXPECT_EQ(e.recorder->completions, 1);
    EXPECT_GE(e.seconds, c.expected - 0.05);
    EXPECT_GT(e.recorder->bytes, 0u) << "bytes moved, so no idle limit ended it";
    const auto lines = FailureLines(log, Url("/trickle"));
    ASSERT_EQ(lines.size(), 1u) << log.Text();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "the whole request took longer than %g s", c.expected);
    EXPECT_NE(lines[0].find("timed out (" + std::string(expected)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("bytes of the reply received"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("code -1001"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("secret"), std::string::npos) << "the query stays out of the log";
  }
}

TEST_F(UrlLimitsTest, ASuspendedTaskKeepsTheDeadlineItHasLeft) {
  server_.SetAnswer("/trickle", HttpAnswer::Stream(200, "x", 200));
  auto rec = std::make_shared<Recorder>();
  auto session = UrlSession::Create(UrlSessionConfiguration::Default(), rec);
  UrlRequest r;
  r.url = Url("/trickle");
  r.deadlineSeconds = 1;
  auto task = session->DataTask(r);
  task->Resume();
  ASSERT_TRUE(server_.WaitForRequests(1, 20000));
  task->Suspend();
  // Held past its deadline: it neither ends nor fails meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  {
    std::lock_guard<std::mutex> g(rec->mu);
    EXPECT_EQ(rec->completions, 0);
  }
  task->Resume();
  ASSERT_TRUE(rec->WaitDone());
  EXPECT_EQ(rec->errorCode, nskyz::platform::kUrlErrorTimedOut);
  session->FinishTasksAndInvalidate();
}

// A 200 reply streamed for ever, or one that announces more than the limit, ends with the
// data-length code once the limit is reached: what the task took in stays within it, and the line
// says why.
TEST_F(UrlLimitsTest, AReplyPastItsLimitIsCutOffWhileItArrives) {
  const std::string piece(65536, 'e');
  server_.SetAnswer("/endless", HttpAnswer::Stream(200, piece, 0));
  server_.SetAnswer("/long", HttpAnswer::Respond(200, std::string(2 << 20, 'l')));
  server_.SetAnswer("/fits", HttpAnswer::Respond(200, std::string(1 << 20, 'f')));
  constexpr uint64_t kLimit = 1 << 20;
  struct Case {
    std::string path;
    int code;
    const char* detail;
  };
  const Case cases[] = {
      {"/endless", nskyz::platform::kUrlErrorDataLengthExceedsMaximum,
       "cut off past its limit of 1048576 bytes"},
      {"/long", nskyz::platform::kUrlErrorDataLengthExceedsMaximum, "2097152 announced"},
      {"/fits", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kyz_test::LogFileCapture log("url_limit");
    UrlRequest r;
    r.url = Url(c.path);
    r.maxReplyBytes = kLimit;
    const Ended e = RunToEnd(r);
    EXPECT_EQ(e.recorder->errorCode, c.code);
    EXPECT_LE(e.recorder->bytes, kLimit);
    EXPECT_LE(static_cast<uint64_t>(e.recorder->counted), kLimit);
    if (c.path == "/long") {
      EXPECT_EQ(e.recorder->bytes, 0u) << "refused before its body is read";
    }
    const auto lines = FailureLines(log, Url(c.path));
    if (!c.detail) {
      EXPECT_EQ(e.recorder->bytes, kLimit);
      EXPECT_TRUE(lines.empty()) << log.Text();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << log.Text();
    EXPECT_NE(lines[0].find("reply too large (" + std::string("cut off")), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.detail), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("code -1103"), std::string::npos) << lines[0];
  }
  // The completion-handler form holds no more than the limit either.
  auto session = UrlSession::Create(UrlSessionConfiguration::Default(), nullptr);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  size_t held = 0;
  int code = 0;
  UrlRequest r;
  r.url = Url("/endless");
  r.maxReplyBytes = kLimit;
  auto task =
      session->DataTask(r, [&](const std::vector<uint8_t>& body, const UrlResponse&, const UrlError* e) {
        std::lock_guard<std::mutex> g(mu);
        held = body.size();
        code = e ? e->code : 0;
        done = true;
        cv.notify_all();
      });
  task->Resume();
  std::unique_lock<std::mutex> g(mu);
  ASSERT_TRUE(cv.wait_for(g, kGenerous, [&] { return done; }));
  EXPECT_EQ(code, nskyz::platform::kUrlErrorDataLengthExceedsMaximum);
  EXPECT_LE(held, kLimit);
  g.unlock();
  session->FinishTasksAndInvalidate();
}

// ---- why a request failed, one line each

// Every failure of the table, each in a process of its own whose network namespace holds nothing but
// its loopback: a name under the reserved ".invalid" domain is looked up there without any traffic
// leaving the machine, and with the loopback still down the process has no network at all.
TEST(UrlFailureLines, EachCauseIsLoggedInOneReadableLine) {
  if (!kyz_test::CanEnterOwnNetwork()) GTEST_SKIP() << "a network namespace of its own needs root here";
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    if (!kyz_test::EnterOwnNetwork()) {
      faults.Check(false, "no network namespace");
      return;
    }
    kyz_test::LogFileCapture log("url_causes");
    struct Case {
      std::string url;
      double timeout;
      double deadline;
      int code;
      std::string cause;
      std::string detail;  // a part of the transfer library's text or of the time-out's
    };
    auto check = [&](const Case& c) {
      log.Mark();
      UrlRequest r;
      r.url = c.url;
      r.timeoutSeconds = c.timeout;
      r.deadlineSeconds = c.deadline;
      const Ended e = RunToEnd(r);
      faults.Check(
          e.recorder->errorCode == c.code,
          c.url + ": code " + std::to_string(e.recorder->errorCode) + " for " + std::to_string(c.code));
      int lines = 0;
      for (const auto& line : log.Lines()) {
        if (line.message.find(" failed: ") == std::string::npos) continue;
        ++lines;
        const std::string& m = line.message;
        faults.Check(line.level == 'E', c.url + ": level " + std::string(1, line.level));
        faults.Check(m.find("GET " + c.url + " failed: " + c.cause + " (") != std::string::npos,
                     c.url + ": cause in " + m);
        faults.Check(m.find(c.detail) != std::string::npos, c.url + ": detail in " + m);
        faults.Check(m.find("code " + std::to_string(c.code)) != std::string::npos, c.url + ": code in " + m);
      }
      faults.Check(lines == 1, c.url + ": " + std::to_string(lines) + " lines: " + log.Text());
    };

    // No network at all: even the loopback address cannot be reached.
    check({"https://127.0.0.1:9/", 5, 10, nskyz::platform::kUrlErrorCannotConnectToHost,
           "network unreachable", "Failed to connect to 127.0.0.1 port 9"});

    faults.Check(kyz_test::OwnLoopbackUp(), "loopback not up");
    HttpsServer server;
    server.AddListener(HttpsServer::kTrusted);
    const int stranger = server.AddListener(HttpsServer::kUntrusted);
    faults.Check(server.Start(), "server");
    server.SetAnswer("/ok", HttpAnswer::Respond(200, "ok"));
    UrlSettings::SetTrustedRootsPem(server.RootPem());
    const kyztest::RefusingPort refusing;
    uint16_t mutePort = 0;
    const int mute = kyztest::ListenLoopback(mutePort);  // takes connections, never answers
    const std::string muteUrl = "https://127.0.0.1:" + std::to_string(mutePort) + "/";
    const Case cases[] = {
        {"https://127.0.0.1:" + std::to_string(refusing.Port()) + "/", 5, 10,
         nskyz::platform::kUrlErrorCannotConnectToHost, "connection refused", "Couldn't connect to server"},
        {"https://" + server.HostPort(stranger) + "/ok", 5, 10,
         nskyz::platform::kUrlErrorServerCertificateUntrusted, "certificate problem",
         "SSL certificate problem: "},
        {"https://nohost.invalid/", 5, 10, nskyz::platform::kUrlErrorCannotFindHost, "host name not resolved",
         "nohost.invalid"},
        {muteUrl, 0.5, 10, nskyz::platform::kUrlErrorTimedOut, "timed out",
         "no byte moved for 0.5 s, before a secure connection was made"},
        {muteUrl, 10, 0.5, nskyz::platform::kUrlErrorTimedOut, "timed out",
         "the whole request took longer than 0.5 s, before a secure connection was made"},
    };
    for (const Case& c : cases) check(c);
    close(mute);
    server.Stop();
  });
}

}  // namespace
