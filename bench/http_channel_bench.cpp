// One application-server request over loopback HTTPS, from the call on the main thread to the answer
// delivered there in a Poll (SSO encoding, the channel's task, the URL-loading thread, the worker
// task, decoding), against a blocking libcurl POST of the same SSO bytes on a fresh connection, as
// ours uses. Both are answered by the in-process loopback application server. Wall-clock time per
// request is the figure ("wall_us").
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "config/im_channel.h"
#include "config/sso_coder.h"
#include "foundation/mainthread/main_thread_help.h"
#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/client_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// What both benchmarks share: the running server and the command bytes they send. The listeners
// are added before Start, and the client is pointed at the server once it runs.
struct Service {
  Service() {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    server.AddListener();
    server.AddListener();
    server.Start();
    nskyz::testservice::PointClientAt(server);
    command = nskyz::testservice::SampleEnterCommand(1);
  }
  nskyz::testservice::AppServer server;
  std::string command;
};

// Built on first use and never deleted, so the server stays up for every later run and no teardown
// happens at exit.
Service& GetService() {
  static Service* service = new Service();
  return *service;
}

// Records the outcome of one request. An empty answer sets done but leaves ok false, so it counts
// as a failure; OnError also sets done, since the waiting loop would otherwise never end.
class Sink : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  void OnSuccess(const nskyz::av::CBIBuffer& data) override {
    done = true;
    ok = !data.IsEmpty();
  }
  void OnError(int, const std::string&) override { done = true; }
  bool done = false;  // main thread only
  bool ok = false;
};

void Ours_AppRequestDelivery(benchmark::State& state) {
  Service& s = GetService();
  nskyz::av::IMChannel* channel = nullptr;
  nskyz::av::IMChannel::GetInstance(&channel);
  nskyz::av::CBIBuffer payload;
  payload.CopyFrom(reinterpret_cast<const unsigned char*>(s.command.data()),
                   static_cast<uint32_t>(s.command.size()));
  double totalUs = 0;
  for (auto _ : state) {
    // A new sink per request starts with both flags false. It is made before the clock starts.
    auto* sink = new Sink();
    const auto start = Clock::now();
    // The answer arrives through Poll on this same thread, so plain bools are enough. The loop
    // spins without sleeping, which keeps a sleep interval out of the measured time.
    channel->MultiVideoAppRequest(channel, payload, sink, 1, false);
    while (!sink->done) nskyz::av::MainThreadHelp::GetInstance()->Poll();
    totalUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!sink->ok) state.SkipWithError("the request failed");
    sink->Release();
  }
  // The mean over this run: 50 requests taking 100,000 us in total give 2000.
  state.counters["wall_us"] = benchmark::Counter(totalUs / static_cast<double>(state.iterations()));
  channel->Release();
}

// libcurl may call this several times per answer, with data that is not zero-terminated. Returning
// anything other than the size received would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void Anchor_AppRequestDelivery(benchmark::State& state) {
  Service& s = GetService();
  nskyz::av::SSoCoder coder;
  nskyz::av::SSOCmdInfo info;
  info.secondAppId = nskyz::testservice::kSampleAppId;
  info.identifier = nskyz::testservice::kSampleIdentifier;
  nskyz::av::CBIBuffer packet;
  // Encoded once, ahead of the loop, so the anchor's time holds the transfer and not the encoding.
  coder.EncodeSSoPacket(info, reinterpret_cast<const unsigned char*>(s.command.data()),
                        static_cast<unsigned>(s.command.size()), packet);
  const std::string url = "https://" + s.server.HostPort(0) + "?seq=1&sdk_appid=1400&identifier=1234567";
  // Must outlive the loop: with CURL_BLOB_NOCOPY libcurl reads the certificate from this string in
  // place.
  std::string roots = s.server.RootPem();
  double totalUs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    CURL* h = curl_easy_init();
    std::string answer;
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_NOCOPY};
    curl_slist* headers = curl_slist_append(nullptr, ("Host: " + s.server.HostPort(0)).c_str());
    // A header name with nothing after the colon tells libcurl to leave out the Content-Type it
    // would add to a POST.
    headers = curl_slist_append(headers, "Content-Type:");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, packet.GetNativeBuf());
    // The body is binary, so its size is given; otherwise libcurl would take it up to the first
    // zero byte. POSTFIELDS is not copied either, so packet has to live through the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(packet.GetSize()));
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // libcurl does not copy the header list, so it may be freed only after the transfer is done.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    totalUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // An HTTP error status still yields CURLE_OK here, so the status and the body are checked as
    // well.
    if (rc != CURLE_OK || status != 200 || answer.empty()) state.SkipWithError("the request failed");
  }
  state.counters["wall_us"] = benchmark::Counter(totalUs / static_cast<double>(state.iterations()));
}

// Rates and run length go by real time, as much of the work is done on other threads; each
// benchmark runs for at least two seconds.
BENCHMARK(Ours_AppRequestDelivery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Anchor_AppRequestDelivery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
