/*
 * Sends each request through a new HBNHttpChannel, given a callback wrapper and a URL built from
 * HostManager's current region. Application-server requests first move to the channel's own task,
 * where they draw a sequence number and may wait for the retry host's name; config and report
 * requests run on the caller's thread and use no state of the channel. The id conversions need no
 * network and call back before they return. Deletion normally goes through the task as well.
 */
#include "config/http_channel_impl.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "config/hbn_http_channel.h"
#include "config/host_manager.h"
#include "foundation/adapter/av_call_back_adapter.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "foundation/str/xp_number_text.h"
#include "foundation/sys/xp_time.h"
#include "platform/http/percent_escape.h"
#include "protocol/im_quality_report/im_quality_report.h"
#include "transport/adapter/av_call_back_adapter2.h"
#include "transport/adapter/i_multi_video_cs_cmd_callback.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kServiceApp = 0;
constexpr int kServiceConfig = 2;
constexpr int kServiceQualityReport = 3;
constexpr int kServicePttReport = 9;
constexpr int kServiceFuncReport = 10;

// Process-wide, shared by all channels; atomic because the resolver thread and the channel's task
// load them while SetDnsHooks may run elsewhere.
std::atomic<HttpChannelImpl::DnsResolver> g_resolver{nullptr};
std::atomic<HttpChannelImpl::DnsSleeper> g_sleeper{nullptr};

int SystemResolve(const char* host, xpnet_hostaddrs* result, int* flag) {
  return xpnet_gethostbyname_ex(host, result, flag);
}

void SystemSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The name of "name:port", "[v6]:port" or a bare name, for the resolver.
std::string NameWithoutPort(const std::string& host) {
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    return close == std::string::npos ? host.substr(1) : host.substr(1, close - 1);
  }
  const size_t colon = host.find(':');
  // A second colon marks a bare IPv6 address, which is kept whole: "::1" stays "::1", while
  // "name:8443" becomes "name". The bracketed "[::1]:443" was already cut to "::1" above.
  if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return host;
  return host.substr(0, colon);
}

}  // namespace

bool IMChannel::CreateInstance(IMChannel** out) {
  if (!out) return false;
  *out = new HttpChannelImpl();
  return true;
}

bool IMChannel::GetInstance(IMChannel** out) {
  return SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kIMChannel, out);
}

// The leading :: reaches the free function; without it the name would find this member, which
// would call itself without end.
void IMChannel::CombineErrorInfo(int code, const std::string& message, std::string& out) {
  ::nskyz::av::CombineErrorInfo(code, message, out);
}

void HttpChannelImpl::SetDnsHooks(DnsResolver resolver, DnsSleeper sleeper) {
  g_resolver.store(resolver);
  g_sleeper.store(sleeper);
}

HttpChannelImpl::HttpChannelImpl() : m_seqGenerator(std::random_device()()) {
  m_task = new CXPTaskIO(kTaskName, 1, ethread_priority_middle);
  m_task->Start();
}

// The resolver thread uses this object, so it must end first. It is joined outside m_dnsMu because
// DoDNSResulution takes that lock to store its result, and a join under the lock would never
// return.
HttpChannelImpl::~HttpChannelImpl() {
  std::thread resolver;
  {
    CXPLockGuard g(m_dnsMu);
    resolver = std::move(m_dnsThread);
  }
  if (resolver.joinable()) resolver.join();
  if (m_task) m_task->Release();
}

void HttpChannelImpl::DeleteObject() {
  // A non-zero result from PushTask leaves the deletion to the queued DestroyInternal. Without a
  // task, on the task itself, or on a zero result, the channel is destroyed at once on this
  // thread.
  if (m_task && !m_task->IsCurrentThread() &&
      CXPTaskBase::PushTask(
          m_task, MakeAsynCall<tag_ac_HttpChannelImplDestroyInternal>(this, "DestroyInternal")) != 0) {
    return;
  }
  DestroyInternal();
}

void HttpChannelImpl::DestroyInternal() {
  CXPTaskIO* task = m_task;
  // Cleared before the delete, so that the destructor does not release the same reference again.
  m_task = nullptr;
  if (task) {
    task->Stop();  // on the task itself this only ends its loop after this call
    task->Release();
  }
  delete this;
  KYZ_LOGE("HttpChannelImpl::DestroyInternal()");
}

uint32_t HttpChannelImpl::NewCallbackKey() {
  if (++m_callbackKey == 0) m_callbackKey = 1;
  return m_callbackKey;
}

uint64_t HttpChannelImpl::GetSelfTinyId() {
  unsigned long long id = 0;
  const std::string identifier = AVContextInfo::selfIdentifier();
  if (!xp_str2uint64(identifier.c_str(), &id)) return 0;
  return id;
}

// The callback runs before this returns, and only it receives the new key; the key parameter is
// not written.
void HttpChannelImpl::IdentifierToTinyId(int, const std::string&, const std::string&,
                                         const std::vector<std::string>& identifiers,
                                         IdToIdCallback* callback, int* key) {
  (void)key;
  const int next = static_cast<int>(NewCallbackKey());
  std::vector<std::pair<uint64_t, std::string>> pairs;
  for (const std::string& identifier : identifiers) {
    unsigned long long id = 0;
    // An identifier that does not parse is left out, so pairs can be shorter than the input and
    // must be matched by content, not by position.
    if (xp_str2uint64(identifier.c_str(), &id)) pairs.emplace_back(id, identifier);
  }
  if (callback) callback->OnComplete(next, pairs);
}

void HttpChannelImpl::TinyIdToIdentifier(const std::vector<uint64_t>& tinyIds, IdToIdCallback* callback,
                                         int* key, int) {
  (void)key;
  const int next = static_cast<int>(NewCallbackKey());
  std::vector<std::pair<uint64_t, std::string>> pairs;
  for (uint64_t id : tinyIds) {
    char* text = nullptr;
    int length = 0;
    if (xp_uint642str(id, &text, &length) && text)
      pairs.emplace_back(id, std::string(text, static_cast<size_t>(length)));
    std::free(text);
  }
  if (callback) callback->OnComplete(next, pairs);
}

bool HttpChannelImpl::IsResolving() {
  CXPLockGuard g(m_dnsMu);
  return m_dnsRunning;
}

// Body of the resolver thread. The lookup runs without m_dnsMu, so ResolveRetryHost can look at
// the state meanwhile; host is the thread's own copy.
void HttpChannelImpl::DoDNSResulution(std::string host) {
  KYZ_LOGE("xpnet_gethostbyname_ex start");
  DnsResolver resolve = g_resolver.load();
  if (!resolve) resolve = &SystemResolve;
  xpnet_hostaddrs result{};
  int flag = 0;
  resolve(host.c_str(), &result, &flag);
  if (result.count > kXpnetMaxHostAddrs) result.count = kXpnetMaxHostAddrs;
  KYZ_LOGE("xpnet_gethostbyname_ex end  %d", static_cast<int>(result.count));
  CXPLockGuard g(m_dnsMu);
  // Result and flag are stored in the same locked step that clears m_dnsRunning, so a new lookup
  // cannot start in between and have its state overwritten.
  m_dnsResult = result;
  m_dnsFlag = flag;
  m_dnsRunning = false;
}

// Blocks the calling task until addresses arrive or the looks run out: 200 sleeps of 10 ms, about
// 2 s. It returns nothing, so the request follows either way. A lookup still running from an
// earlier call is not restarted; this call then waits for that one's result.
void HttpChannelImpl::ResolveRetryHost(const std::string& host) {
  std::thread finished;
  {
    CXPLockGuard g(m_dnsMu);
    if (!m_dnsRunning) {
      // Assigning to a std::thread that is still joinable would end the process, so the old handle
      // is moved out first.
      finished = std::move(m_dnsThread);  // ended: joined below, outside the lock
      // Otherwise the loop below would take the previous lookup's addresses for this one's.
      m_dnsResult.count = 0;
      m_dnsHost = NameWithoutPort(host);
      m_dnsRunning = true;
      m_dnsThread = std::thread(&HttpChannelImpl::DoDNSResulution, this, m_dnsHost);
    }
  }
  if (finished.joinable()) finished.join();
  KYZ_LOGE("DNS Resulution Start");
  DnsSleeper sleep = g_sleeper.load();
  if (!sleep) sleep = &SystemSleep;
  uint32_t count = 0;
  for (int i = 0; i < kDnsMaxSleeps; ++i) {
    sleep(kDnsSleepMs);
    CXPLockGuard g(m_dnsMu);
    count = m_dnsResult.count;
    if (count != 0) break;
  }
  KYZ_LOGE("DNS Resulution End %d", static_cast<int>(count));
}

void HttpChannelImpl::MultiVideoAppRequest(AVObject* keepAlive, const CBIBuffer& payload,
                                           MultiVideoCsCmdCallback* callback, unsigned int attempt,
                                           bool flag) {
  // Off the task, the call only queues itself with the same arguments; the queued call does the
  // work. So m_seqGenerator is used by one thread, and a slow lookup does not hold up the caller.
  if (!m_task->IsCurrentThread()) {
    CXPTaskBase::PushTask(m_task,
                          MakeAsynCall<tag_ac_HttpChannelImplMultiVideoAppRequest>(
                              this, "MultiVideoAppRequest", keepAlive, payload, callback, attempt, flag));
    return;
  }
  AVReportHook::SetNode(kNodePathApp, kNodeAppRequestSent, 0);
  const int seq = std::uniform_int_distribution<int>(0, 0x7FFFFFFF)(m_seqGenerator);
  HostManager* hosts = HostManager::GetInstance();
  // Only attempt 3 goes to the retry host; 1, 2 and anything above 3 use the application host.
  const std::string host = attempt == kRetryAttempt ? hosts->getChathostForRetry() : hosts->getChatHost();
  if (attempt == kRetryAttempt) ResolveRetryHost(host);
  if (attempt > kRetryAttempt)
    KYZ_LOGE("HttpChannelImpl::MultiVideoAppRequest more than 3 times break!!!!!!");

  // Each value is escaped, so that a host-supplied text cannot end its parameter or add others.
  const std::string url = "https://" + host + "?seq=" + std::to_string(seq) +
                          "&sdk_appid=" + platform::PercentEscapeQueryValue(AVContextInfo::appIdAt3rd()) +
                          "&identifier=" + platform::PercentEscapeQueryValue(AVContextInfo::selfIdentifier());
  auto* wrapper = new IMultiVideoCsCmdCallback(callback, 0, IMultiVideoCsCmdCallback::kKindAppRequest);
  auto* channel = new HBNHttpChannel();  // gives up its one reference itself when done
  if (attempt == 0) {
    channel->makeHttpRequest(payload.GetNativeBuf(), payload.GetSize(), url, kServiceApp, wrapper);
  } else {
    channel->makeHttpRequest(payload.GetNativeBuf(), payload.GetSize(), url, kServiceApp, wrapper,
                             HttpHeaderMap{{"Host", host}});
  }
}

void HttpChannelImpl::MultiVideoInfoRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) {
  (void)payload;
  (void)callback;
}

void HttpChannelImpl::MultiVideoConfigRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) {
  auto* wrapper = new IMultiVideoCsCmdCallback(callback, 0, 0);
  auto* channel = new HBNHttpChannel();
  channel->makeHttpRequest(payload.GetNativeBuf(), payload.GetSize(),
                           HostManager::GetInstance()->getChatUrl(), kServiceConfig, wrapper);
}

void HttpChannelImpl::SendReport(int serviceIndex, const unsigned char* payload, unsigned int length,
                                 AVCallback* callback) {
  auto* wrapper = new AVCallBackAdapter2(callback);
  auto* channel = new HBNHttpChannel();
  channel->makeHttpRequest(payload, length, HostManager::GetInstance()->getChatUrl(), serviceIndex, wrapper);
}

void HttpChannelImpl::QualityReportRequest(int type, const CBIBuffer& data, AVCallback* callback) {
  std::string text;
  if (!data.IsEmpty()) text.assign(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
  // Starts null, so that the delete[] below does nothing if the converter makes no array; the
  // array is used after the converter is gone.
  unsigned char* bytes = nullptr;
  int length = 0;
  {
    IMQualityReport converter;
    converter.convertToIMQualityReportData(text, type, AVContextInfo::sdkAppId(), AVContextInfo::selfTinyId(),
                                           static_cast<int>(xp_time()), &bytes, length);
  }
  // A length below zero becomes 0; a plain cast would turn -1 into 4294967295.
  SendReport(kServiceQualityReport, bytes, length > 0 ? static_cast<unsigned int>(length) : 0, callback);
  delete[] bytes;  // the request unit has copied them
}

void HttpChannelImpl::QualityPTTReportRequest(const CBIBuffer& payload, AVCallback* callback) {
  SendReport(kServicePttReport, payload.GetNativeBuf(), payload.GetSize(), callback);
}

void HttpChannelImpl::KYZFuncReportRequest(const CBIBuffer& payload, AVCallback* callback) {
  SendReport(kServiceFuncReport, payload.GetNativeBuf(), payload.GetSize(), callback);
}

}  // namespace av
}  // namespace nskyz
