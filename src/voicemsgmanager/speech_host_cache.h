// speech_host_cache.h: the addresses of the speech-recognition hosts, resolved per host name and
// kept for a while, so reconnections do not wait for DNS and a changed host (a new region, a new
// address) is looked up again.
// Threads: any thread; m_lock guards the table. Resolve blocks the caller during a look-up, which
// runs without the lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/net/xpnet.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class SpeechHostCache {
 public:
  static constexpr uint64_t kDefaultExpiryMs = 60000;
  // Names kept at most; the oldest entry goes first.
  static constexpr size_t kMaxHosts = 16;

  // The process's cache of the two recognition clients.
  static SpeechHostCache& Instance();

  // The host's addresses: a kept entry younger than the expiry, else a fresh look-up (kept only
  // when it found something). `fresh` tells which happened. Count 0 when nothing was found.
  xpnet_hostaddrs Resolve(const std::string& host, bool* fresh = nullptr);

  // Tests: the clock of the expiry, a look-up in place of DNS, and forgetting every entry.
  using Lookup = int (*)(const char* host, xpnet_hostaddrs* out, int* flag);
  void SetClock(TickSource clock);
  void SetLookup(Lookup lookup);
  void SetExpiryMs(uint64_t ms);
  void Clear();

 private:
  struct Entry {
    xpnet_hostaddrs addrs;
    uint64_t resolvedAtMs;
  };

  CXPLock m_lock;
  std::map<std::string, Entry> m_hosts KYZ_GUARDED_BY(m_lock);
  TickSource m_clock KYZ_GUARDED_BY(m_lock);
  Lookup m_lookup KYZ_GUARDED_BY(m_lock) = &xpnet_gethostbyname_ex;
  uint64_t m_expiryMs KYZ_GUARDED_BY(m_lock) = kDefaultExpiryMs;
};

}  // namespace av
}  // namespace nskyz
