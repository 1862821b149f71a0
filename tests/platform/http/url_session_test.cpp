/*
 * Runs URL sessions against a local HTTPS server and checks both ends: what the delegate or
 * completion handler was told, and what the server received. Run starts a request on a fresh
 * session and blocks until Recorder, called on the network thread, signals the end through its
 * condition variable. The trusted roots, the extra root and the request observer are process-wide,
 * so the fixture resets them after each test. The tests outside the fixture cover the helpers:
 * escaping, the SHA-1 digest, random values and the reading of an extra root file.
 */
#include "platform/http/url_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/extra_root_file.h"
#include "platform/http/percent_escape.h"
#include "platform/http/sha1_digest.h"
#include "platform/http/system_random.h"
#include "platform/http/url_settings.h"
#include "support/log_file_capture.h"
#include "support/loopback.h"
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

// A ceiling for waits that normally end much sooner, so only a failing test spends it. It is
// longer than the 5 s that is the longest time-out a request here names, which lets such a request
// report its own time-out first.
constexpr auto kGenerous = std::chrono::seconds(20);

// What one task told its delegate, and on which thread.
class Recorder : public IUrlSessionDelegate {
 public:
  // Runs once for each range of the body. The two counts are overwritten each time, so after the
  // end they show what the task reported during the last range. The append goes by length because
  // a body may hold zero bytes.
  void DidReceiveData(UrlSessionTask& task, const uint8_t* data, size_t length) override {
    std::lock_guard<std::mutex> g(mu);
    body.append(reinterpret_cast<const char*>(data), length);
    chunks++;
    expectedSeen = task.CountOfBytesExpectedToReceive();
    receivedSeen = task.CountOfBytesReceived();
    threads.push_back(std::this_thread::get_id());
  }
  // A null error means success and is stored as 0. The response is copied here so that tests can
  // read it after the task and its session are gone.
  void DidComplete(UrlSessionTask& task, const UrlError* error) override {
    std::lock_guard<std::mutex> g(mu);
    completions++;
    errorCode = error ? error->code : 0;
    response = task.Response();
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  // The predicate covers a completion that came before the wait began, and spurious wake-ups. It
  // returns false after kGenerous. The lock is given up on return, so tests that then read the
  // fields directly rely on completion being the task's last report.
  bool WaitDone() {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, kGenerous, [&] { return completions > 0; });
  }

  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  std::string body;
  int chunks = 0;
  int completions = 0;
  int errorCode = 0;
  // Starts at -2 so that a count never read differs from a real one, zero included.
  int64_t expectedSeen = -2;
  int64_t receivedSeen = -2;
  UrlResponse response;
  std::vector<std::thread::id> threads;
};

class UrlSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trusted listener comes first because Url falls back to listener 0, and tests that name
    // no listener expect a certificate the client accepts. The other two differ only in the
    // certificate they present, so a refusal there is down to the certificate checks.
    trusted_ = server_.AddListener(HttpsServer::kTrusted);
    wrongName_ = server_.AddListener(HttpsServer::kWrongName);
    untrusted_ = server_.AddListener(HttpsServer::kUntrusted);
    ASSERT_TRUE(server_.Start());
    // The client must be told of the test authority, or even the trusted listener would be
    // refused.
    UrlSettings::SetTrustedRootsPem(server_.RootPem());
  }
  void TearDown() override {
    server_.Stop();
    UrlSettings::SetTrustedRootsPem("");
    // The observer that one test installs captures that test's locals by reference, so it must be
    // gone before the next test sends a request.
    UrlSettings::SetRequestObserver(nullptr);
    UrlSettings::SetExtraRootPem("");
  }
  std::string Url(const std::string& path, int listener = 0) {
    return "https://" + server_.HostPort(listener) + path;
  }
  // Runs one request to its end with a fresh session and delegate.
  std::shared_ptr<Recorder> Run(const UrlRequest& request) {
    auto recorder = std::make_shared<Recorder>();
    auto session = UrlSession::Create(UrlSessionConfiguration::Default(), recorder);
    auto task = session->DataTask(request);
    EXPECT_TRUE(task);
    task->Resume();
    // Called right after Resume: the running task still reaches its end, but the session takes no
    // new ones and can let the recorder go afterwards. The caller keeps the recorder alive through
    // the returned pointer.
    session->FinishTasksAndInvalidate();
    EXPECT_TRUE(recorder->WaitDone());
    return recorder;
  }

  HttpsServer server_;
  int trusted_ = 0;
  int wrongName_ = 0;
  int untrusted_ = 0;
};

// The 200000-byte reply is meant to need several data callbacks, and the status 206 must come
// through unchanged instead of being folded into 200.
TEST_F(UrlSessionTest, PostSendsOnlyTheFieldsTheRequestNamesAndReportsBodyAndStatusOnTheNetworkThread) {
  std::string big(200000, 'b');
  server_.SetAnswer("/post", HttpAnswer::Respond(206, big));
  UrlRequest r;
  r.url = Url("/post?x=1");
  r.method = "POST";
  // The zero byte in the middle shows that the body is sent by its length, not as a C string. The
  // comparison below passes the length 4 for the same reason, since the literal would otherwise
  // end after "hi".
  r.body = {'h', 'i', 0, '!'};
  r.SetValue("Host", server_.HostPort());
  auto rec = Run(r);
  EXPECT_EQ(rec->errorCode, 0);
  EXPECT_TRUE(rec->response.isHttp);
  EXPECT_EQ(rec->response.statusCode, 206);
  EXPECT_EQ(rec->body, big);
  EXPECT_GT(rec->chunks, 1) << "a large body arrives in ranges";
  EXPECT_EQ(rec->expectedSeen, 200000);
  EXPECT_EQ(rec->receivedSeen, 200000);
  // Data and completion callbacks both record their thread, and none may be the caller's.
  // Delegates therefore have to lock whatever they share with the code that started the task.
  for (const auto& id : rec->threads) EXPECT_NE(id, std::this_thread::get_id());

  ASSERT_EQ(server_.RequestCount(), 1u);
  const auto req = server_.Requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/post?x=1");
  EXPECT_EQ(req.body, std::string("hi\0!", 4));
  // libcurl adds a form Content-Type to a POST by itself, and an Expect field for larger bodies,
  // so the session has to suppress what the request did not name.
  EXPECT_EQ(req.Header("Content-Type"), nullptr) << "no type the request did not name";
  EXPECT_EQ(req.Header("Expect"), nullptr);
  ASSERT_NE(req.Header("Host"), nullptr);
  EXPECT_EQ(*req.Header("Host"), server_.HostPort());
}

TEST_F(UrlSessionTest, MethodsHeadersAndEmptyAnswers) {
  server_.SetAnswer("/empty", HttpAnswer::Respond(200));
  server_.SetAnswer("/nm", HttpAnswer::Respond(304));
  UrlRequest get;
  get.url = Url("/empty");
  get.SetValue("Content-Type", "application/json");
  auto rec = Run(get);
  EXPECT_EQ(rec->errorCode, 0);
  EXPECT_EQ(rec->response.statusCode, 200);
  // An empty body brings no data callback at all, only the completion, and its expected length is
  // a known 0.
  EXPECT_EQ(rec->chunks, 0);
  EXPECT_EQ(rec->response.expectedContentLength, 0);

  UrlRequest put;
  put.url = Url("/nm");
  put.method = "PUT";
  put.body = {'x'};
  put.SetValue("x-amz-date", "20240101T000000Z");
  rec = Run(put);
  EXPECT_EQ(rec->response.statusCode, 304);

  const auto reqs = server_.Requests();
  // Run waits for each completion before the next request starts, so index 0 is the GET and index
  // 1 the PUT.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  ASSERT_NE(reqs[0].Header("Content-Type"), nullptr);
  EXPECT_EQ(*reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].method, "PUT");
  EXPECT_EQ(reqs[1].body, "x");
  ASSERT_NE(reqs[1].Header("x-amz-date"), nullptr);
  EXPECT_EQ(*reqs[1].Header("x-amz-date"), "20240101T000000Z");
}

TEST_F(UrlSessionTest, TransportFailuresCarryTheirUrlLoadingCodes) {
  server_.SetAnswer("/silent", HttpAnswer::Silence());
  server_.SetAnswer("/close", HttpAnswer::Close());
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "ok"));
  // A port nobody listens on.
  const kyztest::RefusingPort refusing;
  const int closedPort = refusing.Port();
  struct Case {
    std::string url;
    double timeout;
    int code;
  };
  // Only the silent server gets a short time-out, 0.3 s, because that row has to run into it. The
  // http row is a first URL, not a redirect, so it counts as unsupported. The last row is the
  // control: the same server answers with code 0, so the failures above come from their own
  // causes.
  const Case cases[] = {
      {Url("/ok", wrongName_), 5, nskyz::platform::kUrlErrorServerCertificateUntrusted},
      {Url("/ok", untrusted_), 5, nskyz::platform::kUrlErrorServerCertificateUntrusted},
      {"https://127.0.0.1:" + std::to_string(closedPort) + "/", 5,
       nskyz::platform::kUrlErrorCannotConnectToHost},
      {Url("/silent"), 0.3, nskyz::platform::kUrlErrorTimedOut},
      {Url("/close"), 5, nskyz::platform::kUrlErrorNetworkConnectionLost},
      {"http://" + server_.HostPort() + "/ok", 5, nskyz::platform::kUrlErrorUnsupportedURL},
      {"https://", 5, nskyz::platform::kUrlErrorBadURL},
      {Url("/ok"), 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlRequest r;
    r.url = c.url;
    r.timeoutSeconds = c.timeout;
    auto rec = Run(r);
    EXPECT_EQ(rec->errorCode, c.code);
    // A failure is reported exactly once, just like a success.
    EXPECT_EQ(rec->completions, 1);
  }
}

TEST_F(UrlSessionTest, RedirectsAreFollowedToHttpsOnly) {
  HttpAnswer toHttps = HttpAnswer::Respond(302);
  toHttps.headers.push_back({"Location", Url("/target")});
  HttpAnswer toHttp = HttpAnswer::Respond(302);
  // Same host, port and path as the good redirect, so the scheme is the only difference. As a
  // first URL this address would give kUrlErrorUnsupportedURL; reached through a redirect it gives
  // kUrlErrorRequiresSecureConnection.
  toHttp.headers.push_back({"Location", "http://" + server_.HostPort() + "/target"});
  server_.SetAnswer("/a", toHttps);
  server_.SetAnswer("/b", toHttp);
  server_.SetAnswer("/target", HttpAnswer::Respond(200, "arrived"));
  UrlRequest r;
  r.url = Url("/a");
  auto rec = Run(r);
  EXPECT_EQ(rec->errorCode, 0);
  EXPECT_EQ(rec->body, "arrived");
  r.url = Url("/b");
  rec = Run(r);
  EXPECT_EQ(rec->errorCode, nskyz::platform::kUrlErrorRequiresSecureConnection);
  EXPECT_EQ(rec->body, "");
}

TEST_F(UrlSessionTest, CancelAndSuspendEndTasksAndInvalidationLetsTheDelegateGo) {
  server_.SetAnswer("/silent", HttpAnswer::Silence());
  auto recorder = std::make_shared<Recorder>();
  std::weak_ptr<Recorder> weak = recorder;
  auto session = UrlSession::Create(UrlSessionConfiguration::Default(), recorder);
  // From here the test holds only the weak pointer, so its expiry shows that the session side has
  // dropped the delegate.
  recorder.reset();
  UrlRequest r;
  r.url = Url("/silent");
  auto running = session->DataTask(r);
  // Never resumed, so it stays suspended and sends nothing. It checks that invalidation also ends
  // tasks that never started.
  auto never = session->DataTask(r);
  running->Resume();
  // Waits until the request has reached the server, so that the suspension hits a transfer already
  // under way.
  ASSERT_TRUE(server_.WaitForRequests(1, 20000));
  running->Suspend();
  EXPECT_EQ(running->GetState(), UrlSessionTask::kSuspended);
  // Suspended tasks would wait for ever: invalidation cancels them.
  session->FinishTasksAndInvalidate();
  EXPECT_EQ(session->DataTask(r), nullptr) << "no new tasks once invalidated";
  // The two cancellations end on the loop thread one after the other; the delegate may go between.
  auto deadline = std::chrono::steady_clock::now() + kGenerous;
  // A poll, because the test gave its recorder away and has no condition variable left to wait on.
  // Both conditions must hold, or the state checks below could run between the two cancellations.
  while (!(weak.expired() && never->GetState() == UrlSessionTask::kCompleted) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(weak.expired()) << "the delegate is let go once no task runs";
  EXPECT_EQ(running->GetState(), UrlSessionTask::kCompleted);
  EXPECT_EQ(never->GetState(), UrlSessionTask::kCompleted);

  // InvalidateAndCancel ends running tasks with the cancelled code.
  auto rec = std::make_shared<Recorder>();
  session = UrlSession::Create(UrlSessionConfiguration::Default(), rec);
  auto t = session->DataTask(r);
  t->Resume();
  // The server's count carries on from the first half: one request from the earlier running task
  // plus this one makes 2. The task that was never resumed adds none.
  ASSERT_TRUE(server_.WaitForRequests(2, 20000));
  session->InvalidateAndCancel();
  ASSERT_TRUE(rec->WaitDone());
  EXPECT_EQ(rec->errorCode, nskyz::platform::kUrlErrorCancelled);
  EXPECT_EQ(rec->completions, 1);
}

TEST_F(UrlSessionTest, SuspendedTaskHasNoTimeOutAndResumeContinuesIt) {
  std::string big(1 << 20, 'z');
  server_.SetAnswer("/big", HttpAnswer::Respond(200, big));
  auto rec = std::make_shared<Recorder>();
  auto session = UrlSession::Create(UrlSessionConfiguration::Default(), rec);
  UrlRequest r;
  r.url = Url("/big");
  r.timeoutSeconds = 5;
  auto task = session->DataTask(r);
  task->Resume();
  // Suspended straight after the start without waiting for the server, so the pause may fall
  // before or during the transfer. Either way the task must end without error and with all 1048576
  // bytes.
  task->Suspend();
  task->Resume();
  ASSERT_TRUE(rec->WaitDone());
  EXPECT_EQ(rec->errorCode, 0);
  EXPECT_EQ(rec->body.size(), big.size());
  session->FinishTasksAndInvalidate();
}

TEST_F(UrlSessionTest, CompletionHandlerTaskGetsTheWholeBodyAndSessionHeaders) {
  server_.SetAnswer("/h", HttpAnswer::Respond(404, "missing"));
  UrlSessionConfiguration config;
  config.additionalHeaders = {{"Authorization", "secret"}, {"Content-Type", "text/plain"}};
  // With no delegate, the result goes to the handler given to DataTask, which receives the whole
  // body in one call.
  auto session = UrlSession::Create(config, nullptr);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string body;
  int status = 0;
  // A non-null marker that is never dereferenced. If it started as null, the later check could not
  // tell a handler that passed no error from one that never ran.
  const UrlError* noError = reinterpret_cast<const UrlError*>(1);
  UrlRequest r;
  r.url = Url("/h");
  r.method = "POST";
  r.body = {'q'};
  r.SetValue("Content-Type", "application/octet-stream");
  std::vector<UrlRequest> seen;
  // The observer sees the request after the session's headers were merged in: Authorization comes
  // from the session, while Content-Type keeps the request's own value. It takes mu, so the test
  // must not hold that lock while it creates or resumes the task.
  UrlSettings::SetRequestObserver([&](const UrlRequest& req) {
    std::lock_guard<std::mutex> g(mu);
    seen.push_back(req);
  });
  auto task =
      session->DataTask(r, [&](const std::vector<uint8_t>& b, const UrlResponse& resp, const UrlError* e) {
        std::lock_guard<std::mutex> g(mu);
        body.assign(b.begin(), b.end());
        status = resp.statusCode;
        noError = e;
        done = true;
        cv.notify_all();
      });
  task->Resume();
  std::unique_lock<std::mutex> g(mu);
  ASSERT_TRUE(cv.wait_for(g, kGenerous, [&] { return done; }));
  // A 404 is a complete answer, not a transfer failure: the error is null and the status tells the
  // story.
  EXPECT_EQ(noError, nullptr);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body, "missing");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].url, r.url);
  // The name is looked up in lower case although it was set as "Authorization", so the lookup has
  // to ignore case.
  ASSERT_NE(seen[0].ValueFor("authorization"), nullptr);
  EXPECT_EQ(*seen[0].ValueFor("Content-Type"), "application/octet-stream") << "the request's own field wins";
  const auto req = server_.Requests().at(0);
  ASSERT_NE(req.Header("Authorization"), nullptr);
  EXPECT_EQ(*req.Header("Authorization"), "secret");
  EXPECT_EQ(*req.Header("Content-Type"), "application/octet-stream");
  g.unlock();
  session->FinishTasksAndInvalidate();
}

TEST(PercentEscape, QueryAllowedSetAndQueryValues) {
  using nskyz::platform::PercentEscapeQueryAllowed;
  using nskyz::platform::PercentEscapeQueryValue;
  // The percent sign is escaped too, so "%20" becomes "%2520": text that is already escaped must
  // not be passed in again. The "#" turns into "%23" and cannot start a fragment.
  EXPECT_EQ(PercentEscapeQueryAllowed("https://h/a b?x=1&y=%20#f"), "https://h/a%20b?x=1&y=%2520%23f");
  // The explicit length counts bytes: the two of the UTF-8 letter and eleven ASCII characters.
  // Each byte is escaped separately, giving "%C3%A9" for the letter.
  EXPECT_EQ(PercentEscapeQueryAllowed(std::string("\xC3\xA9\"<>\\^`{|}[]", 13)),
            "%C3%A9%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D");
  EXPECT_EQ(PercentEscapeQueryAllowed("AZaz09-._~!$&'()*+,;=:@/?"), "AZaz09-._~!$&'()*+,;=:@/?");
  // The value form also escapes the delimiters the first function keeps, such as "&", "=" and "+",
  // so a value cannot end its own pair or start another.
  EXPECT_EQ(PercentEscapeQueryValue("1400&x=y#z/+;?"), "1400%26x%3Dy%23z%2F%2B%3B%3F");
  EXPECT_EQ(PercentEscapeQueryValue(""), "");
}

TEST(Sha1Digest, KnownAnswers) {
  uint8_t d[nskyz::platform::kSha1DigestBytes];
  // Reads d by reference, so each call formats the digest computed last.
  auto hex = [&] {
    std::string s;
    char b[3];
    for (uint8_t v : d) {
      snprintf(b, sizeof(b), "%02x", v);
      s += b;
    }
    return s;
  };
  nskyz::platform::Sha1Digest("abc", 3, d);
  EXPECT_EQ(hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A null pointer is accepted when the length is zero, and gives the digest of the empty message.
  nskyz::platform::Sha1Digest(nullptr, 0, d);
  EXPECT_EQ(hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SystemRandom, ValuesDiffer) {
  const uint32_t a = nskyz::platform::SystemRandom32();
  bool differs = false;
  // Two equal draws can happen by chance, so up to eight more are compared with the first. With
  // evenly spread values, all eight matching has a chance of 1 in 2^256.
  for (int i = 0; i < 8 && !differs; ++i) differs = nskyz::platform::SystemRandom32() != a;
  EXPECT_TRUE(differs);
}

// The system's root bundle, as OpenSSL names it (SSL_CERT_FILE), pointed at a file of the test's
// own while the object lives, so no test leans on the machine's roots being there or not.
class ScopedSystemRoots {
 public:
  // A null text names a file that does not exist.
  explicit ScopedSystemRoots(const char* pem) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/kyz_roots_XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    m_path = m_dir + "/bundle.pem";
    if (pem != nullptr) {
      FILE* f = std::fopen(m_path.c_str(), "wb");
      std::fwrite(pem, 1, std::strlen(pem), f);
      std::fclose(f);
    }
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. A
    // null m_old means the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv("SSL_CERT_FILE")) m_old.reset(new std::string(old));
    setenv("SSL_CERT_FILE", m_path.c_str(), 1);
  }
  ~ScopedSystemRoots() {
    if (m_old) {
      setenv("SSL_CERT_FILE", m_old->c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
    // The file goes first because rmdir removes only an empty directory. If no bundle was written,
    // this call simply fails and nothing depends on it.
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_dir;
  std::string m_path;
  std::unique_ptr<std::string> m_old;
};

// The development setting's extra root is trusted beside the system's roots, and the checks stay on:
// a certificate for another name or from another authority is still refused.
TEST_F(UrlSessionTest, AnExtraRootIsTrustedBesideTheSystemsWithTheChecksStillOn) {
  // An authority that signed none of the server's certificates plays the system root, so a
  // successful request can only owe its trust to the extra root.
  nskyz::testservice::TestCa stranger("a system root");
  ASSERT_TRUE(stranger.IsValid());
  ScopedSystemRoots system(stranger.RootPem().c_str());
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "ok"));
  // Drops the root SetUp installed, which would otherwise make the trusted listener acceptable
  // without the extra one.
  UrlSettings::SetTrustedRootsPem("");
  struct Case {
    std::string extra;
    int listener;
    int code;
  };
  // The first two rows differ only in the extra root and go from refused to accepted. The last two
  // keep that root and are still refused, one for its name and one for its authority.
  const Case cases[] = {
      {"", trusted_, nskyz::platform::kUrlErrorServerCertificateUntrusted},
      {server_.RootPem(), trusted_, 0},
      {server_.RootPem(), wrongName_, nskyz::platform::kUrlErrorServerCertificateUntrusted},
      {server_.RootPem(), untrusted_, nskyz::platform::kUrlErrorServerCertificateUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listener);
    UrlSettings::SetExtraRootPem(c.extra);
    UrlRequest r;
    r.url = Url("/ok", c.listener);
    EXPECT_EQ(Run(r)->errorCode, c.code);
  }
  // The extra root of the last row is still set here. The combined text must begin with the
  // system's bundle and end with the extra root.
  const std::string roots = UrlSettings::RootsForRequest();
  EXPECT_EQ(roots.compare(0, stranger.RootPem().size(), stranger.RootPem()), 0) << "the system's roots stay";
  // Guards the subtraction below, which is unsigned and would wrap if the combined text were
  // shorter than the extra root.
  ASSERT_GT(roots.size(), server_.RootPem().size());
  EXPECT_EQ(roots.compare(roots.size() - server_.RootPem().size(), std::string::npos, server_.RootPem()), 0);
}

// A machine without system roots (no CA bundle installed): a request that would trust them ends
// with the unknown-root code before it connects, and the log says why in one line, not one per
// request. An extra root is still trusted on its own.
TEST_F(UrlSessionTest, WithoutSystemRootsARequestEndsWithTheUnknownRootCodeAndOneLogLine) {
  server_.SetAnswer("/ok", HttpAnswer::Respond(200, "ok"));
  UrlSettings::SetTrustedRootsPem("");
  // Three ways to have no roots: no file, an empty file, and a file without a certificate.
  const char* const bundles[] = {nullptr, "", "no certificate in here\n"};
  for (const char* bundle : bundles) {
    SCOPED_TRACE(bundle ? bundle : "(no file)");
    ScopedSystemRoots system(bundle);
    kyz_test::LogFileCapture log("no_roots");
    // Each round ends with a request that does reach the server, so without this the zero count
    // below would fail from the second round on.
    server_.ClearRequests();
    // Two requests, since one could not show that the log line is not repeated. Each round has a
    // new bundle path and expects a line of its own.
    for (int i = 0; i < 2; ++i) {
      UrlRequest r;
      r.url = Url("/ok", trusted_);
      EXPECT_EQ(Run(r)->errorCode, nskyz::platform::kUrlErrorServerCertificateHasUnknownRoot);
    }
    EXPECT_EQ(server_.RequestCount(), 0u) << "nothing reaches a server that cannot be trusted";
    int lines = 0;
    for (const auto& line : log.Lines()) {
      if (line.message.find("no trusted root certificates") == std::string::npos) continue;
      ++lines;
      EXPECT_EQ(line.level, 'E');
      EXPECT_NE(line.message.find(system.Path()), std::string::npos) << line.message;
    }
    EXPECT_EQ(lines, 1) << log.Text();

    // The system bundle is still unusable here, so this request succeeds on the extra root alone.
    UrlSettings::SetExtraRootPem(server_.RootPem());
    UrlRequest r;
    r.url = Url("/ok", trusted_);
    EXPECT_EQ(Run(r)->errorCode, 0);
    // The next round has to start without any root again.
    UrlSettings::SetExtraRootPem("");
  }
}

TEST(ExtraRootFile, OnlyAReadablePemCertificateOfRootSizeIsTaken) {
  // Never started: it only supplies a real root file, and a directory for the bad ones.
  nskyz::testservice::HttpsServer server;
  const std::string good = server.RootFile();
  ASSERT_FALSE(good.empty());
  const std::string dir = good.substr(0, good.rfind('/'));
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  };
  const std::string notPem = write("key.txt", "not a certificate\n");
  // Begins like a certificate, but the 28-byte header line in front of kMaxExtraRootFileBytes
  // characters puts the file 28 bytes over the limit.
  const std::string huge = write("huge.pem", "-----BEGIN CERTIFICATE-----\n" +
                                                 std::string(nskyz::platform::kMaxExtraRootFileBytes, 'A'));
  struct Case {
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {good, true}, {"", false}, {dir + "/missing.pem", false}, {notPem, false}, {huge, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A refused file must leave the caller's text as it was and give a reason; an accepted one
    // replaces the text and leaves the reason empty.
    std::string pem = "untouched";
    std::string why;
    EXPECT_EQ(nskyz::platform::ReadExtraRootFile(c.path, &pem, &why), c.taken);
    EXPECT_EQ(pem, c.taken ? server.RootPem() : "untouched");
    EXPECT_EQ(why.empty(), c.taken);
  }
  std::remove(notPem.c_str());
  std::remove(huge.c_str());
}

}  // namespace
