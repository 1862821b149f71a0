#include "voicemsgmanager/speech_host_cache.h"

#include <cstring>

namespace nskyz {
namespace av {

SpeechHostCache& SpeechHostCache::Instance() {
  static SpeechHostCache* cache = new SpeechHostCache();  // never destroyed: tasks may read it at exit
  return *cache;
}

xpnet_hostaddrs SpeechHostCache::Resolve(const std::string& host, bool* fresh) {
  Lookup lookup;
  uint64_t now;
  {
    CXPLockGuard g(m_lock);
    now = m_clock.Now();
    auto it = m_hosts.find(host);
    if (it != m_hosts.end() && now - it->second.resolvedAtMs < m_expiryMs) {
      if (fresh) *fresh = false;
      return it->second.addrs;
    }
    lookup = m_lookup;
  }
  if (fresh) *fresh = true;
  xpnet_hostaddrs found;
  memset(&found, 0, sizeof found);
  int flag = 0;
  if (!host.empty()) lookup(host.c_str(), &found, &flag);
  if (found.count > kXpnetMaxHostAddrs) found.count = kXpnetMaxHostAddrs;
  if (found.count == 0) return found;
  CXPLockGuard g(m_lock);
  if (m_hosts.size() >= kMaxHosts && m_hosts.find(host) == m_hosts.end()) {
    auto oldest = m_hosts.begin();
    for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
      if (it->second.resolvedAtMs < oldest->second.resolvedAtMs) oldest = it;
    }
    m_hosts.erase(oldest);
  }
  m_hosts[host] = Entry{found, now};
  return found;
}

void SpeechHostCache::SetClock(TickSource clock) {
  CXPLockGuard g(m_lock);
  m_clock = clock;
}

void SpeechHostCache::SetLookup(Lookup lookup) {
  CXPLockGuard g(m_lock);
  m_lookup = lookup ? lookup : &xpnet_gethostbyname_ex;
}

void SpeechHostCache::SetExpiryMs(uint64_t ms) {
  CXPLockGuard g(m_lock);
  m_expiryMs = ms;
}

void SpeechHostCache::Clear() {
  CXPLockGuard g(m_lock);
  m_hosts.clear();
}

}  // namespace av
}  // namespace nskyz
