// http_channel_impl.h: the IMChannel over HTTPS request units. It owns the task
// "sdk_task_httpChannel" on which application-server requests are prepared, and the resolver of the
// retry host's name that runs on a short-lived thread of its own before an attempt-3 request.
// Threads:
// - as IMChannel;
// - the channel's task: the sequence generator and the callback key (the key's two users run one
//   at a time); the channel is deleted there;
// - the resolver thread: one at a time, joined before the next one starts and when the channel ends.
// Locks:
// - m_dnsMu: the resolver state.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "config/im_channel.h"
#include "foundation/call/asyn_call.h"
#include "foundation/net/xpnet.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_io.h"

namespace nskyz {
namespace av {

class HttpChannelImpl : public IMChannel, public CAsynCall {
 public:
  static constexpr const char* kTaskName = "sdk_task_httpChannel";
  static constexpr int kDnsSleepMs = 10;
  static constexpr int kDnsMaxSleeps = 200;
  static constexpr int kRetryAttempt = 3;

  // The resolver and the wait between looks at its result; tests hand in their own, null restores
  // xpnet_gethostbyname_ex and a real sleep.
  using DnsResolver = int (*)(const char* host, xpnet_hostaddrs* result, int* flag);
  using DnsSleeper = void (*)(int ms);
  static void SetDnsHooks(DnsResolver resolver, DnsSleeper sleeper);

  HttpChannelImpl();

  uint64_t GetSelfTinyId() override;
  void IdentifierToTinyId(int, const std::string&, const std::string&,
                          const std::vector<std::string>& identifiers, IdToIdCallback* callback,
                          int* key) override;
  void TinyIdToIdentifier(const std::vector<uint64_t>& tinyIds, IdToIdCallback* callback, int* key,
                          int) override;
  void MultiVideoAppRequest(AVObject* keepAlive, const CBIBuffer& payload, MultiVideoCsCmdCallback* callback,
                            unsigned int attempt, bool flag) override;
  void MultiVideoInfoRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) override;
  void MultiVideoConfigRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) override;
  void QualityReportRequest(int type, const CBIBuffer& data, AVCallback* callback) override;
  void QualityPTTReportRequest(const CBIBuffer& payload, AVCallback* callback) override;
  void KYZFuncReportRequest(const CBIBuffer& payload, AVCallback* callback) override;

  // Queued to the channel's task when called elsewhere.
  void DeleteObject() override;
  void DestroyInternal();

  // The next callback key (never 0).
  uint32_t NewCallbackKey();
  // Whether a resolver thread is running (for tests that wait on it).
  bool IsResolving();

 protected:
  ~HttpChannelImpl() override;

 private:
  void ResolveRetryHost(const std::string& host);
  void DoDNSResulution(std::string host);
  void SendReport(int serviceIndex, const unsigned char* payload, unsigned int length, AVCallback* callback);

  uint32_t m_callbackKey = 0;
  CXPTaskIO* m_task = nullptr;  // one reference, released when the channel ends
  std::mt19937 m_seqGenerator;  // the channel's own, so that nothing else's random numbers move

  CXPLock m_dnsMu;
  std::thread m_dnsThread KYZ_GUARDED_BY(m_dnsMu);
  bool m_dnsRunning KYZ_GUARDED_BY(m_dnsMu) = false;
  std::string m_dnsHost KYZ_GUARDED_BY(m_dnsMu);
  xpnet_hostaddrs m_dnsResult KYZ_GUARDED_BY(m_dnsMu) = {};
  int m_dnsFlag KYZ_GUARDED_BY(m_dnsMu) = 0;
};

KYZ_AC_CLASS(HttpChannelImpl);
KYZ_AC_RECORD(HttpChannelImpl, MultiVideoAppRequest);
KYZ_AC_RECORD(HttpChannelImpl, DestroyInternal);

}  // namespace av
}  // namespace nskyz
