// kyz_net_diagnose_helper.h: the network diagnosis. After a room entry that timed out (or whenever
// the service forces it) it writes to the log what the way to the voice service looks like: the
// public address the service saw, the resolver's servers, how long resolving the chat host takes and
// what it yields, and per address an ICMP traceroute and a TCP ping. A smaller diagnosis traces one
// room-server address. Both run on threads of their own at the lowest priority and produce nothing
// but log lines; the server flags (mask 4 allows, mask 8 forces) and a gap of an hour keep them rare.
// Threads:
// - any thread: the public IP, set and read; the running flag and the last time (atomic);
// - main thread: DoSSONetDiagnoseAsyn;
// - the room logic's thread: DoInterfaceTraceAysn.
// Locks:
// - m_publicIpLock: the public IP;
// - m_traceTimesLock: the last trace time of each address;
// - m_traceLock: lets one traceroute run at a time;
// - m_outputLock: keeps the lines of one diagnosis together in the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/stl/xpstl_vector.h"
#include "foundation/str/strutf8.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/sys/xp_thread.h"

// The wall-clock time in milliseconds since 1970 (the name is the historical one).
int64_t getMicroSeconds();
// getMicroSeconds now minus `startMs`.
int64_t computeDurationSince(int64_t startMs);
// The Internet checksum: the bytes summed as native 16-bit words (an odd last byte as the low-order
// byte), folded twice and complemented. Stored as it comes, it is right in either byte order.
uint16_t in_cksum(const void* data, int length);

class KYZNetDiagnoseHelper {
 public:
  using Lines = nskyz::av::xpstl::vector<nskyz::av::xp::strutf8>;

  static constexpr uint64_t kMaskAllow = 4;
  static constexpr uint64_t kMaskForce = 8;
  static constexpr uint64_t kMinGapSeconds = 3600;
  static constexpr int kMaxTtl = 30;
  static constexpr int kProbesPerTtl = 3;
  static constexpr int kProbeTimeoutMs = 3000;
  static constexpr int kEchoBytes = 64;
  static constexpr int kReceiveBytes = 1000;
  static constexpr uint16_t kIcmpPort = 33534;
  static constexpr int kTcpPingAttempts = 3;
  static constexpr uint16_t kTcpPingPort = 443;
  static constexpr int kTcpPingTtl = 30;
  static constexpr long long kTcpPingHighestSocket = 1023;

  // What a name resolution gave: whether there was an answer, whether it is IPv4, the official
  // name, the aliases and the addresses (network order), in the resolver's order.
  struct Resolution {
    bool answered = false;
    bool ipv4 = false;
    std::string name;
    std::vector<std::string> aliases;
    std::vector<uint32_t> addresses;
  };

  // What the diagnosis takes from the rest of the library and the system; tests put their own.
  struct Services {
    int64_t (*nowMs)();               // wall-clock milliseconds
    bool (*isFlagOn)(uint64_t mask);  // the server flags
    std::string (*chatHost)();        // the chat host of the current region
    Resolution (*resolve)(const std::string& host);
    // Runs entry(argument) on a new thread of the lowest priority; false when none could be made.
    bool (*startThread)(xpthread_routine entry, void* argument);
    uint16_t tcpPingPort;
  };
  static Services DefaultServices();
  // The reentrant resolver (getaddrinfo), IPv4 only, duplicates dropped; it yields no aliases.
  static Resolution ResolveHost(const std::string& host);

  // The process-wide instance on the default services, made on first use, never destroyed.
  static KYZNetDiagnoseHelper* getInstance();
  explicit KYZNetDiagnoseHelper(const Services& services);
  KYZNetDiagnoseHelper(const KYZNetDiagnoseHelper&) = delete;
  KYZNetDiagnoseHelper& operator=(const KYZNetDiagnoseHelper&) = delete;

  void setPublicIp(const std::string& ip);
  std::string getPublicIp();

  // Starts a full diagnosis on a new thread when the flags, the gap and `connectTimeOut` allow.
  void DoSSONetDiagnoseAsyn(bool connectTimeOut);
  // Starts a trace of `ip` (network order) on a new thread when the flags, the gap of that
  // address and `connectTimeOut` allow.
  void DoInterfaceTraceAysn(uint32_t ip, bool connectTimeOut);

  // Thread entries: the full diagnosis takes the helper, the trace a heap job it frees.
  static intptr_t DoSSONetDiagnose(void* helper);
  static intptr_t DoInterfaceTrace(void* job);

  void DoNetDiagnose(const nskyz::av::xp::strutf8& host, Lines& lines);
  void OutPutDNSServers(Lines& lines);
  void DoDNSResolution(const nskyz::av::xp::strutf8& host, Lines& lines);
  void OutPutDNSServersiOSAndMAC(Lines& lines);
  void DoDNSResolutioniOSAndMAC(const nskyz::av::xp::strutf8& host, Lines& lines);
  void DoNetTraceRouteAndPingiOSAndMAC(uint32_t ip, Lines& lines);
  nskyz::av::xp::strutf8 tcping(const char* address);

  static nskyz::av::xp::strutf8 GenTraceResult(const char* prefix, const int64_t* times, int count, int ttl,
                                               uint32_t ip);
  static void GenOutPutLog(Lines& lines, const char* format, ...) __attribute__((format(printf, 2, 3)));

  void setSSODiagnoseRunning();
  void updataInferTraceTime(uint32_t ip);
  // Which lock an index names is known only at run time, so the analysis cannot follow these two.
  void LockAtIndex(int index) KYZ_NO_THREAD_SAFETY_ANALYSIS;
  void UnlockAtIndex(int index) KYZ_NO_THREAD_SAFETY_ANALYSIS;

  bool IsSSODiagnoseRunning() const { return m_ssoRunning.load(); }
  uint64_t LastSSODiagnoseSeconds() const { return m_lastSSODiagnose.load(); }

 private:
  struct TraceJob {
    KYZNetDiagnoseHelper* helper;
    uint32_t ip;
  };

  uint64_t NowSeconds() const { return static_cast<uint64_t>(m_services.nowMs() / 1000); }
  int64_t DurationSince(int64_t startMs) const { return m_services.nowMs() - startMs; }

  const Services m_services;
  std::atomic<bool> m_ssoRunning{false};
  nskyz::av::CXPLock m_publicIpLock;
  nskyz::av::xp::strutf8 m_publicIp KYZ_GUARDED_BY(m_publicIpLock){"0.0.0.0"};
  std::atomic<uint64_t> m_lastSSODiagnose{0};
  nskyz::av::CXPLock m_traceTimesLock;
  std::map<uint32_t, uint64_t> m_lastInterfaceTrace KYZ_GUARDED_BY(m_traceTimesLock);
  nskyz::av::CXPLock m_traceLock;
  nskyz::av::CXPLock m_outputLock;
};
