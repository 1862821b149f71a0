// A request still in flight when the process ends: the network thread stops without a report, and
// a delegate that holds its session and task (as the HTTPS client's session object does) must not be
// kept alive by them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http/url_session.h"
#include "platform/http/url_settings.h"
#include "support/loopback.h"
#include "tools/testservice/app/https_server.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYZ_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KYZ_TEST_LSAN 1
#endif
#ifdef KYZ_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using nskyz::platform::IUrlSessionDelegate;
using nskyz::platform::UrlError;
using nskyz::platform::UrlRequest;
using nskyz::platform::UrlSession;
using nskyz::platform::UrlSessionConfiguration;
using nskyz::platform::UrlSessionTask;

// Holds its session and task while they run, and counts reports.
class HoldingDelegate : public IUrlSessionDelegate {
 public:
  void DidReceiveData(UrlSessionTask&, const uint8_t*, size_t) override { ++reports; }
  void DidComplete(UrlSessionTask&, const UrlError*) override { ++reports; }
  std::shared_ptr<UrlSession> session;
  std::shared_ptr<UrlSessionTask> task;
  int reports = 0;
};

std::weak_ptr<HoldingDelegate> g_delegate;
std::weak_ptr<UrlSessionTask> g_task;

// Registered before the network thread exists, so it runs after the thread has been stopped.
void CheckAfterStop() {
  if (!g_delegate.expired() || !g_task.expired()) _exit(3);
#ifdef KYZ_TEST_LSAN
  if (__lsan_do_recoverable_leak_check() != 0) _exit(4);
#endif
  _exit(0);
}

// Child: a request to a listener that accepts and never answers, in flight when the process ends.
[[noreturn]] void ExitWithRequestInFlight(bool startSecond) {
  std::atexit(CheckAfterStop);
  nskyz::testservice::HttpsServer roots;  // only for a root the request can trust
  nskyz::platform::UrlSettings::SetTrustedRootsPem(roots.RootPem());
  uint16_t port = 0;
  const int listener = kyztest::ListenLoopback(port);
  if (listener < 0) _exit(10);
  {
    auto delegate = std::make_shared<HoldingDelegate>();
    delegate->session = UrlSession::Create(UrlSessionConfiguration::Default(), delegate);
    UrlRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/report";
    request.method = "POST";
    request.body.assign(100, 'x');
    request.timeoutSeconds = 600;  // far beyond the test: only the end of the process ends it
    delegate->task = delegate->session->DataTask(request);
    if (!delegate->task) _exit(11);
    delegate->task->Resume();
    // A started task whose start is still queued when the thread stops.
    if (startSecond) delegate->session->DataTask(request)->Resume();
    g_delegate = delegate;
    g_task = delegate->task;
  }
  if (kyztest::AcceptWithin(listener, kyztest::kPeerTimeoutMs) < 0) _exit(12);  // now in flight
  if (auto d = g_delegate.lock()) {
    if (d->reports != 0) _exit(13);
  }
  std::exit(0);
}

TEST(UrlSessionExit, RequestInFlightAtProcessEndReleasesTaskSessionAndDelegateWithoutAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "with a second start queued" : "one request");
    EXPECT_EXIT(ExitWithRequestInFlight(second), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
