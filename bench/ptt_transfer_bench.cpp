// The voice messages' transfer client. The object-storage form of the longest voice message
// (180 s, about 340 KB: read, hashed with SHA-1 and framed) against OpenSSL's SHA-1 and one copy of
// the same bytes. And one text post over loopback HTTPS, from the call to the outcome on the
// sessions' completion queue, against a blocking libcurl POST of the same body on a fresh
// connection, as ours uses; the in-process loopback voice service answers both. Wall-clock time per
// request is the figure ("wall_us").
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "config/object_storage_form.h"
#include "foundation/mainthread/main_thread_help.h"
#include "platform/http/url_settings.h"
#include "tools/testservice/voice/voice_service.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLongestMessageBytes = 340 * 1024;
constexpr const char* kReply = "{\"ErrorCode\":0,\"text\":\"the quick brown fox\"}";
constexpr const char* kBody =
    "{\"voice_file_id\":\"https://127.0.0.1/blb/files/v1\",\"language\":\"en-US\"}\n";

std::vector<uint8_t> Message() {
  std::vector<uint8_t> bytes(kLongestMessageBytes);
  // The low byte of i * 131 / 8: 0, 16, 32, 49 and so on. The pattern repeats after 2048 bytes,
  // and each run gets the same content.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131) >> 3);
  return bytes;
}

void Ours_ObjectStorageForm(benchmark::State& state) {
  const std::vector<uint8_t> content = Message();
  for (auto _ : state) {
    // The form is made and destroyed inside the iteration, so its allocations are part of the
    // time.
    nskyz::av::ObjectStorageForm form = nskyz::av::MakeObjectStorageForm(content, false);
    benchmark::DoNotOptimize(form.body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void Anchor_ObjectStorageForm(benchmark::State& state) {
  const std::vector<uint8_t> content = Message();
  for (auto _ : state) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(content.data(), content.size(), digest);
    // The copy stands for the least any form builder must do besides hashing: put the content into
    // a body of its own.
    std::vector<uint8_t> copy(content);
    benchmark::DoNotOptimize(digest);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

struct Service {
  Service() {
    // The completion queue is set up before any request can be made, and the address is read after
    // Start.
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    voice.Start();
    voice.Server().SetAnswer("/bench", nskyz::testservice::HttpAnswer::Respond(200, kReply));
    // Our client takes its roots from this process-wide setting; the libcurl side is handed the
    // same root on each handle.
    nskyz::platform::UrlSettings::SetTrustedRootsPem(voice.Server().RootPem());
    url = "https://" + voice.HostPort() + "/bench";
  }
  nskyz::testservice::VoiceService voice;
  std::string url;
};

Service& GetService() {
  // Never deleted, so no destructor stops the server while the process is exiting.
  static Service* service = new Service();
  return *service;
}

// Turns the client's callback into a blocking call: OnFinish stores the outcome under the lock and
// Wait sleeps until it is there.
class Sink : public nskyz::av::IPTTHttpClientEvent {
 public:
  void OnFinish(const std::string&, int code, const std::string&, const std::string&) override {
    std::lock_guard<std::mutex> g(mu);
    done = true;
    ok = code == 0;
    cv.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> g(mu);
    // The predicate covers an outcome that arrived before the wait began, as well as spurious
    // wake-ups. There is no time limit.
    cv.wait(g, [&] { return done; });
    // Cleared for the next request; left set, the next Wait would return at once with the old
    // outcome.
    done = false;
    return ok;
  }
  std::mutex mu;  // guards done and ok
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
};

void Ours_TextPost(benchmark::State& state) {
  Service& s = GetService();
  Sink sink;
  nskyz::av::IPTTHttpClient* client = nskyz::av::IPTTHttpClient::Create();
  client->SetCallback(&sink);
  double totalUs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    client->PostTextToURL(s.url, kBody, "", "{\"request_cmd\":\"bench\"}\n");
    if (!sink.Wait()) state.SkipWithError("the request failed");
    // The time includes the hand-over from the completion thread to this one, since the clock is
    // read after Wait returns.
    totalUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  state.counters["wall_us"] = benchmark::Counter(totalUs / static_cast<double>(state.iterations()));
  // The client holds a pointer to the sink, so it is destroyed while the sink is still in scope.
  nskyz::av::IPTTHttpClient::Destroy(client);
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any other count as a write error and ends the transfer.
  return size * count;
}

void Anchor_TextPost(benchmark::State& state) {
  Service& s = GetService();
  // The blob below is passed without a copy, so this string has to outlive each handle that uses
  // it.
  std::string roots = s.voice.Server().RootPem();
  double totalUs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    CURL* h = curl_easy_init();
    std::string answer;
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_NOCOPY};
    // A header name with nothing after the colon removes the Content-Type that libcurl would add
    // to a POST.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
    curl_easy_setopt(h, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Setting the fields makes the request a POST. libcurl keeps the pointer and takes the length
    // by strlen, which suits a constant string.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody);
    // With the next option, this makes each request pay for its own TCP and TLS handshakes.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    totalUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // An HTTP error status still gives CURLE_OK here, so the status is checked apart from the
    // transfer.
    if (rc != CURLE_OK || status != 200 || answer.empty()) state.SkipWithError("the request failed");
  }
  state.counters["wall_us"] = benchmark::Counter(totalUs / static_cast<double>(state.iterations()));
}

BENCHMARK(Ours_ObjectStorageForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(Anchor_ObjectStorageForm)->Unit(benchmark::kMicrosecond);
// The calling thread mostly waits, so iterations are chosen by wall time; by CPU time far more
// requests would be run.
BENCHMARK(Ours_TextPost)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Anchor_TextPost)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
