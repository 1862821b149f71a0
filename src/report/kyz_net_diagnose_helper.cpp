/*
 * Runs network diagnoses on low-priority threads and writes the findings to the log. Two entry
 * points decide from server flags, a minimum gap and the caller's timeout hint whether to start.
 * One thread examines the chat host: public address, DNS servers, resolution, then a trace and a
 * TCP timing for each address found; the other traces a single given address. Both collect their
 * text in Lines first and log it as one block under the output lock, so that reports do not
 * interleave, while the trace lock admits one trace at a time. Clock, flags, resolver and thread
 * start are reached through Services.
 */
#include "report/kyz_net_diagnose_helper.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/av_flags_manger.h"
#include "config/host_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "platform/net/icmp_probe.h"
#include "platform/net/resolver_servers.h"

using nskyz::av::xp::strutf8;

// The result is in milliseconds: 5 s and 250000 us give 5250. Durations and probe times below are
// in this unit.
int64_t getMicroSeconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int64_t computeDurationSince(int64_t startMs) { return getMicroSeconds() - startMs; }

// The Internet checksum: the complement of the one's-complement sum of 16-bit words. Words are
// read in memory order and the caller stores the result the same way, so no byte swapping is
// needed. On a little-endian machine the bytes 08 00 00 00 sum to 0x0008 and give 0xFFF7, stored
// as F7 FF. The memcpy allows data at any alignment.
uint16_t in_cksum(const void* data, int length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  int left = length;
  while (left > 1) {
    uint16_t word;
    std::memcpy(&word, bytes, 2);
    sum += word;
    bytes += 2;
    left -= 2;
  }
  // An odd last byte counts as a word whose second byte in memory is zero.
  if (left == 1) {
    uint16_t word = 0;
    *reinterpret_cast<uint8_t*>(&word) = *bytes;
    sum += word;
  }
  // Two folds are needed because the first can carry again: 0x1FFFF becomes 0x10000, then 0x10001,
  // whose low 16 bits are 1.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

namespace {

constexpr const char kEchoPayload[] = "doTraceRoute  doTraceRoute  doTraceRoute  doTraceRoute  ";
// The trace copies kEchoBytes - 8 bytes from this text, so the two sizes have to change together.
// The terminating zero is not counted.
static_assert(sizeof(kEchoPayload) - 1 == 56, "the echo payload is 56 bytes");

const char* TrueText(bool on) { return on ? "ture" : "false"; }

// Diagnosis threads run detached from the caller; each one, once finished, is joined by the next
// start so that its stack does not linger.
struct ThreadStart {
  xpthread_routine entry;
  void* argument;
  // Set by the thread after its entry has returned; a join is then only a short wait.
  std::atomic<bool> done{false};
};

// The list and the running thread each hold a reference to the ThreadStart, so done stays valid
// whichever of them lets go first.
struct ThreadReaper {
  nskyz::av::CXPLock lock;
  std::vector<std::pair<xpthread, std::shared_ptr<ThreadStart>>> threads KYZ_GUARDED_BY(lock);
};

ThreadReaper& Reaper() {
  static ThreadReaper* reaper = new ThreadReaper();  // threads may outlive main
  return *reaper;
}

intptr_t LowPriorityEntry(void* argument) {
  // The thread owns the heap-allocated shared_ptr it is given: it takes its own reference, then
  // frees the holder.
  std::shared_ptr<ThreadStart> start = *static_cast<std::shared_ptr<ThreadStart>*>(argument);
  delete static_cast<std::shared_ptr<ThreadStart>*>(argument);
  // The lowest class of the time-sharing scheduler: this thread's nice value.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
  const intptr_t result = start->entry(start->argument);
  start->done.store(true);
  return result;
}

// Joins the threads whose entry has returned (or is returning).
void JoinFinished(ThreadReaper& reaper) KYZ_REQUIRES(reaper.lock) {
  auto& threads = reaper.threads;
  // erase already returns the next element, so the iterator advances only past threads that are
  // kept.
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->second->done.load()) {
      xpthread_waitfor(it->first);
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

// At exit the last finished diagnosis is joined too; one still running is left alone.
void JoinFinishedAtExit() {
  ThreadReaper& reaper = Reaper();
  nskyz::av::CXPLockGuard guard(reaper.lock);
  JoinFinished(reaper);
}

bool StartLowPriorityThread(xpthread_routine entry, void* argument) {
  // The local static registers the exit handler once, at the first start, however many threads
  // follow.
  static const bool atExit = std::atexit(&JoinFinishedAtExit) == 0;
  (void)atExit;
  ThreadReaper& reaper = Reaper();
  nskyz::av::CXPLockGuard guard(reaper.lock);
  JoinFinished(reaper);
  auto& threads = reaper.threads;
  auto start = std::make_shared<ThreadStart>();
  start->entry = entry;
  start->argument = argument;
  // The new thread may run after this function has returned, so it cannot be given the address of
  // the local start. If creation fails, no thread will free the holder and it is deleted here;
  // argument then still belongs to the caller.
  auto* handed = new std::shared_ptr<ThreadStart>(start);
  xpthread thread = xpthread_create(&LowPriorityEntry, handed, ethread_priority_low);
  if (thread == nullptr) {
    delete handed;
    return false;
  }
  threads.emplace_back(thread, start);
  return true;
}

bool ServerFlagOn(uint64_t mask) { return nskyz::av::AVFlagsManger::GetInstance()->IsFlagOn(mask); }

std::string CurrentChatHost() { return nskyz::av::HostManager::GetInstance()->getChatHost(); }

std::string AddressText(uint32_t ip) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  char text[30];
  snprintf(text, sizeof(text), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

// Index 0 is the trace lock, 1 the output lock. The destructor releases it on early returns too; a
// copy would unlock twice, hence the deleted copy operations.
class ScopedIndexLock {
 public:
  ScopedIndexLock(KYZNetDiagnoseHelper* helper, int index) : m_helper(helper), m_index(index) {
    m_helper->LockAtIndex(m_index);
  }
  ~ScopedIndexLock() { m_helper->UnlockAtIndex(m_index); }
  ScopedIndexLock(const ScopedIndexLock&) = delete;
  ScopedIndexLock& operator=(const ScopedIndexLock&) = delete;

 private:
  KYZNetDiagnoseHelper* m_helper;
  int m_index;
};

}  // namespace

// The methods call these pointers without a null check, so any other Services has to fill them all
// as well.
KYZNetDiagnoseHelper::Services KYZNetDiagnoseHelper::DefaultServices() {
  Services s{};
  s.nowMs = &getMicroSeconds;
  s.isFlagOn = &ServerFlagOn;
  s.chatHost = &CurrentChatHost;
  s.resolve = &KYZNetDiagnoseHelper::ResolveHost;
  s.startThread = &StartLowPriorityThread;
  s.tcpPingPort = kTcpPingPort;
  return s;
}

// Looks up IPv4 addresses only and keeps the resolver's order, in network byte order. On failure
// the result comes back with answered unset. The aliases are not filled here.
KYZNetDiagnoseHelper::Resolution KYZNetDiagnoseHelper::ResolveHost(const std::string& host) {
  Resolution r;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may return each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* answer = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) return r;
  r.answered = true;
  r.ipv4 = answer->ai_family == AF_INET;
  // getaddrinfo puts the canonical name in the first entry only; without one, the queried host
  // stands in.
  r.name = answer->ai_canonname != nullptr ? answer->ai_canonname : host;
  for (const addrinfo* a = answer; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const uint32_t ip = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    if (std::find(r.addresses.begin(), r.addresses.end(), ip) == r.addresses.end()) r.addresses.push_back(ip);
  }
  freeaddrinfo(answer);
  return r;
}

KYZNetDiagnoseHelper* KYZNetDiagnoseHelper::getInstance() {
  // Started threads keep a raw pointer to the instance, which stays valid because it is never
  // deleted.
  static KYZNetDiagnoseHelper* instance = new KYZNetDiagnoseHelper(DefaultServices());  // lives until unload
  return instance;
}

KYZNetDiagnoseHelper::KYZNetDiagnoseHelper(const Services& services) : m_services(services) {}

void KYZNetDiagnoseHelper::setPublicIp(const std::string& ip) {
  KYZ_LOGE("setPublicIp: %s", ip.c_str());
  nskyz::av::CXPLockGuard guard(m_publicIpLock);
  m_publicIp = ip.c_str();
}

std::string KYZNetDiagnoseHelper::getPublicIp() {
  std::string copy;
  {
    // The lock covers only the copy; logging happens after it is released.
    nskyz::av::CXPLockGuard guard(m_publicIpLock);
    copy = m_publicIp.c_str();
  }
  KYZ_LOGE_ROUTINE("getPublicIp: %s", copy.c_str());
  return copy;
}

// With the force flag on, only a diagnosis already running prevents a start. Otherwise the allow
// flag, the elapsed gap and a connect timeout are all required too. The gap counts from the end of
// the previous run, where setSSODiagnoseRunning stores the time.
void KYZNetDiagnoseHelper::DoSSONetDiagnoseAsyn(bool connectTimeOut) {
  const uint64_t gap = NowSeconds() - m_lastSSODiagnose.load();
  const bool running = m_ssoRunning.load();
  const bool allowed = m_services.isFlagOn(kMaskAllow);
  const bool start = m_services.isFlagOn(kMaskForce)
                         ? !running
                         : !running && allowed && gap >= kMinGapSeconds && connectTimeOut;
  if (!start) {
    KYZ_LOGE_ROUTINE(
        "DoSSONetDiagnose start failded: SSODiagnoseRuning %s  IsFlagOn:%s  timeGap:%ds connectTimeOut:%s ",
        TrueText(running), TrueText(allowed), static_cast<int>(gap), TrueText(connectTimeOut));
    return;
  }
  KYZ_LOGE(
      "DoSSONetDiagnose start success: SSODiagnoseRuning %s  IsFlagOn:%s  timeGap:%ds connectTimeOut:%s ",
      TrueText(running), TrueText(allowed), static_cast<int>(gap), TrueText(connectTimeOut));
  // Set before the thread starts: a quick run could otherwise clear the flag first and have it set
  // again afterwards, which would block later starts.
  m_ssoRunning.store(true);
  // If no thread was started, nothing else would clear the flag. The stored time is untouched, so
  // a failed start does not restart the gap.
  if (!m_services.startThread(&KYZNetDiagnoseHelper::DoSSONetDiagnose, this)) m_ssoRunning.store(false);
}

// The gap is kept for each address and counts from the start of its last trace, not the end. For
// an address not traced before, last stays 0 and the gap is the whole of NowSeconds. There is no
// running check; overlapping traces queue on the trace lock.
void KYZNetDiagnoseHelper::DoInterfaceTraceAysn(uint32_t ip, bool connectTimeOut) {
  uint64_t last = 0;
  {
    nskyz::av::CXPLockGuard guard(m_traceTimesLock);
    auto it = m_lastInterfaceTrace.find(ip);
    if (it != m_lastInterfaceTrace.end()) last = it->second;
  }
  const uint64_t gap = NowSeconds() - last;
  const bool allowed = m_services.isFlagOn(kMaskAllow);
  const std::string text = AddressText(ip);
  if (m_services.isFlagOn(kMaskForce)) {
    KYZ_LOGE("Force DoInterfaceTrace");
  } else if (!(connectTimeOut && allowed && gap >= kMinGapSeconds)) {
    KYZ_LOGE_ROUTINE("ip:%s    DoInterfaceTrace start failded: IsFlagOn:%s  timeGap:%ds  connectTimeOut:%s ",
                     text.c_str(), TrueText(allowed), static_cast<int>(gap), TrueText(connectTimeOut));
    return;
  }
  KYZ_LOGE("ip:%s    DoInterfaceTrace start success: IsFlagOn:%s  timeGap:%ds  connectTimeOut:%s ",
           text.c_str(), TrueText(allowed), static_cast<int>(gap), TrueText(connectTimeOut));
  // A successful start hands the job to the thread, which may free it at once, so it is not
  // touched afterwards. After a failure it is deleted here and no time is recorded, so the next
  // call may try again.
  auto* job = new TraceJob{this, ip};
  if (m_services.startThread(&KYZNetDiagnoseHelper::DoInterfaceTrace, job)) {
    updataInferTraceTime(ip);
  } else {
    delete job;
  }
}

intptr_t KYZNetDiagnoseHelper::DoSSONetDiagnose(void* helper) {
  auto* self = static_cast<KYZNetDiagnoseHelper*>(helper);
  const strutf8 host(self->m_services.chatHost().c_str());
  Lines lines;
  GenOutPutLog(lines, "SSONetDiagnose start: %s", host.c_str());
  // The slow work runs without the output lock, which is taken only to write the finished lines.
  self->DoNetDiagnose(host, lines);
  {
    ScopedIndexLock output(self, 1);
    for (uint32_t i = 0; i < lines.size(); ++i) KYZ_LOGE("%s", lines[i].c_str());
  }
  self->setSSODiagnoseRunning();
  return 0;
}

intptr_t KYZNetDiagnoseHelper::DoInterfaceTrace(void* job) {
  std::unique_ptr<TraceJob> trace(static_cast<TraceJob*>(job));
  Lines lines;
  trace->helper->DoNetTraceRouteAndPingiOSAndMAC(trace->ip, lines);
  const std::string text = AddressText(trace->ip);
  ScopedIndexLock output(trace->helper, 1);
  KYZ_LOGE("InterfaceTrace start: ");
  for (uint32_t i = 0; i < lines.size(); ++i) KYZ_LOGE("targetIP:  %s  |%s", text.c_str(), lines[i].c_str());
  return 0;
}

void KYZNetDiagnoseHelper::DoNetDiagnose(const strutf8& host, Lines& lines) {
  std::string ip;
  {
    nskyz::av::CXPLockGuard guard(m_publicIpLock);
    ip = m_publicIp.c_str();
  }
  // Until setPublicIp has supplied an address, this line reads "parse error".
  GenOutPutLog(lines, "public ip : %s", ip.empty() ? "parse error" : ip.c_str());
  OutPutDNSServers(lines);
  DoDNSResolution(host, lines);
}

void KYZNetDiagnoseHelper::OutPutDNSServers(Lines& lines) { OutPutDNSServersiOSAndMAC(lines); }

void KYZNetDiagnoseHelper::DoDNSResolution(const strutf8& host, Lines& lines) {
  DoDNSResolutioniOSAndMAC(host, lines);
}

void KYZNetDiagnoseHelper::OutPutDNSServersiOSAndMAC(Lines& lines) {
  std::vector<sockaddr_storage> servers;
  if (!kyznet::ResolverServers(&servers)) return;
  int number = 1;
  for (const sockaddr_storage& server : servers) {
    char text[INET6_ADDRSTRLEN] = "";
    if (server.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&server)->sin_addr, text, sizeof(text));
      GenOutPutLog(lines, "#%d. IPv4 DNS ip:%s  ", number, text);
    } else if (server.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&server)->sin6_addr, text, sizeof(text));
      GenOutPutLog(lines, "#%d. IPv6 DNS ip:%s  ", number, text);
    } else {
      // A server of another family still uses up a number.
      GenOutPutLog(lines, "#%d  DNS Undefined family  ", number);
    }
    ++number;
  }
}

void KYZNetDiagnoseHelper::DoDNSResolutioniOSAndMAC(const strutf8& host, Lines& lines) {
  const int64_t start = m_services.nowMs();
  const Resolution answer = m_services.resolve(host.c_str());
  // Measured before the answer is checked, so the cost of a failed lookup is logged as well. The
  // clock counts whole milliseconds, so 0 means less than one.
  const int64_t cost = DurationSince(start);
  if (cost == 0) {
    GenOutPutLog(lines, "DNS resolution cost <1 ms  ");
  } else {
    GenOutPutLog(lines, "DNS resolution cost %ld  ms  ", static_cast<long>(cost));
  }
  if (!answer.answered || !answer.ipv4 || answer.addresses.empty()) {
    GenOutPutLog(lines, "DNS resolution failed");
    return;
  }
  GenOutPutLog(lines, "DNS resolution url cname: %s", answer.name.c_str());
  for (size_t i = 0; i < answer.aliases.size(); ++i) {
    GenOutPutLog(lines, "DNS resolution url aliases name #%d:%s", static_cast<int>(i + 1),
                 answer.aliases[i].c_str());
  }
  for (size_t i = 0; i < answer.addresses.size(); ++i) {
    char text[30] = "";
    xpnet_iptostr(answer.addresses[i], text, sizeof(text));
    GenOutPutLog(lines, "DNS resolution ip-%d:%s  ", static_cast<int>(i + 1), text);
    // Addresses are handled one after another, each with its trace lines followed by its tcping
    // line.
    DoNetTraceRouteAndPingiOSAndMAC(answer.addresses[i], lines);
    lines.push_back(tcping(text));
  }
}

// Sends echo requests with a rising TTL. A router where the TTL runs out answers from its own
// address, so the line for TTL 3 shows the third hop. It ends at the first TTL at which the target
// itself replies, or after kMaxTtl, and holds the trace lock throughout.
void KYZNetDiagnoseHelper::DoNetTraceRouteAndPingiOSAndMAC(uint32_t ip, Lines& lines) {
  ScopedIndexLock traceroute(this, 0);
  kyznet::IcmpProbe probe;
  if (!probe.Open()) {
    GenOutPutLog(lines, "create icmp socket error");
    return;
  }
  // Type 8, code 0 is an echo request. Checksum, id and sequence follow at offsets 2, 4 and 6, the
  // payload at 8.
  uint8_t request[kEchoBytes] = {8, 0};
  std::memcpy(request + 8, kEchoPayload, kEchoBytes - 8);
  uint8_t answer[kReceiveBytes];
  for (int ttl = 1; ttl <= kMaxTtl; ++ttl) {
    probe.SetTtl(ttl);
    probe.SetReceiveTimeout(kProbeTimeoutMs);
    bool reached = false;
    uint32_t hop = 0;
    int64_t times[kProbesPerTtl];
    for (int k = 1; k <= kProbesPerTtl; ++k) {
      const int64_t start = m_services.nowMs();
      // The id carries the TTL and the sequence the probe number: the second probe at TTL 3 has
      // the bytes 0, 3, 0, 2.
      const uint16_t id = htons(static_cast<uint16_t>(ttl));
      const uint16_t seq = htons(static_cast<uint16_t>(k));
      std::memcpy(request + 4, &id, 2);
      std::memcpy(request + 6, &seq, 2);
      // The checksum is defined over a zeroed checksum field, and the previous probe's value is
      // still in it.
      request[2] = request[3] = 0;
      const uint16_t sum = in_cksum(request, kEchoBytes);
      std::memcpy(request + 2, &sum, 2);
      probe.SendTo(request, kEchoBytes, ip, kIcmpPort);
      // -1 marks a probe without a usable answer; GenTraceResult relies on this value.
      times[k - 1] = -1;
      uint32_t from = 0;
      const int n = probe.ReceiveFrom(answer, sizeof(answer), &from);
      if (n >= 1) hop = from;
      // An IPv4 header alone takes 20 bytes, so a packet this short holds no ICMP message.
      if (n >= 1 && n <= 20) {
        GenOutPutLog(lines, "KYZ_ICMP_DECODE_ERROR");
      } else if (n > 20) {
        times[k - 1] = DurationSince(start);
        // The low nibble counts 32-bit words: a first byte of 0x45 gives 5 x 4 = 20, so the ICMP
        // type is at answer[20]. Only type 0, an echo reply, from the target ends the trace; a
        // router's answer still gets its time recorded.
        const int headerBytes = (answer[0] & 0x0F) * 4;
        if (answer[9] == IPPROTO_ICMP && n > headerBytes + 8 && from == ip && answer[headerBytes] == 0)
          reached = true;
      }
    }
    // Added before the break, so that the target's own line is in the result.
    lines.push_back(GenTraceResult("trace  ", times, kProbesPerTtl, ttl, hop));
    if (reached) break;
  }
}

strutf8 KYZNetDiagnoseHelper::tcping(const char* address) {
  int64_t times[kTcpPingAttempts];
  for (int i = 0; i < kTcpPingAttempts; ++i) {
    // Set first, so an attempt that gets no socket counts as failed.
    times[i] = -1;
    const int64_t start = m_services.nowMs();
    const long long fd = xpsocket_create(true, 0);
    if (fd < 0) continue;
    // select watches only the first 1024 descriptors.
    if (fd > kTcpPingHighestSocket) {
      // Times from earlier attempts are dropped as well.
      xpsocket_close(fd);
      return strutf8();
    }
    xpsocket_connect(fd, address, m_services.tcpPingPort);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(static_cast<int>(fd), &writable);
    // Built anew for each attempt, since select may change the timeout it is given.
    timeval wait{3, 0};
    const int ready = select(static_cast<int>(fd) + 1, nullptr, &writable, nullptr, &wait);
    // A refused connection also makes a socket writable, so the send is what tells success from
    // failure. The time recorded covers socket creation, connect and send.
    const int sent = xpsocket_send(fd, "\n\n", 2);
    if (sent == 2 && ready > 0 && FD_ISSET(static_cast<int>(fd), &writable)) times[i] = DurationSince(start);
    xpsocket_close(fd);
  }
  return GenTraceResult("tcping ", times, kTcpPingAttempts, kTcpPingTtl, xpnet_strtoip(address));
}

strutf8 KYZNetDiagnoseHelper::GenTraceResult(const char* prefix, const int64_t* times, int count, int ttl,
                                             uint32_t ip) {
  char line[1024];
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += times[i];
  // Failed probes are -1, so the sum equals -count only if all failed: three failures give -3,
  // while -1, -1, 0 gives -2 and is printed in full.
  if (sum == -static_cast<int64_t>(count)) {
    snprintf(line, sizeof(line), "%s ttl:#%2d  :          **********", prefix, ttl);
    return strutf8(line);
  }
  const std::string address = AddressText(ip);
  size_t used = 0;
  auto append = [&](const char* format, auto value) {
    if (used >= sizeof(line) - 1) return;
    const int n = snprintf(line + used, sizeof(line) - used, format, value);
    // snprintf returns the length it wanted to write, which may exceed the space left. Without the
    // cap, used could pass the buffer's end and the remaining size would wrap around.
    if (n > 0) used = std::min(sizeof(line) - 1, used + static_cast<size_t>(n));
  };
  const int n = snprintf(line, sizeof(line), "%s ttl:#%2d  :%20s  cost:", prefix, ttl, address.c_str());
  used = n > 0 ? std::min(sizeof(line) - 1, static_cast<size_t>(n)) : 0;
  for (int i = 0; i < count; ++i) {
    // Times of 12, 0 and -1 print as 12 ms, <1 ms and a star.
    if (times[i] >= 1) {
      append("%5llu ms", static_cast<unsigned long long>(times[i]));
    } else if (times[i] == 0) {
      append("%5s ms", "<1 ");
    } else {
      append("%s   ", "    *");
    }
  }
  return strutf8(line);
}

void KYZNetDiagnoseHelper::GenOutPutLog(Lines& lines, const char* format, ...) {
  // Longer text is cut to 499 characters. The arguments have to match the format, as with printf.
  char line[500];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  lines.push_back(strutf8(line));
}

void KYZNetDiagnoseHelper::setSSODiagnoseRunning() {
  // The time is taken at the end of the run, so a long diagnosis does not use up its own gap.
  m_lastSSODiagnose.store(NowSeconds());
  m_ssoRunning.store(false);
}

void KYZNetDiagnoseHelper::updataInferTraceTime(uint32_t ip) {
  const uint64_t now = NowSeconds();
  nskyz::av::CXPLockGuard guard(m_traceTimesLock);
  // Creates the entry on an address's first trace and overwrites it later.
  m_lastInterfaceTrace[ip] = now;
}

// An index other than 0 or 1 locks nothing. The diagnosis threads release the trace lock before
// they take the output lock, so they never hold both.
void KYZNetDiagnoseHelper::LockAtIndex(int index) {
  if (index == 0) {
    m_traceLock.Lock();
  } else if (index == 1) {
    m_outputLock.Lock();
  }
}

// Needs the index given to the matching LockAtIndex; a new index has to be added to both methods.
void KYZNetDiagnoseHelper::UnlockAtIndex(int index) {
  if (index == 0) {
    m_traceLock.Unlock();
  } else if (index == 1) {
    m_outputLock.Unlock();
  }
}
