// proxy_secret.h: the proxy a connection goes through, and wiping its credentials once they have been
// sent, so they do not linger in memory longer than the exchange that needs them.
#pragma once

#include <string.h>

#include <cstddef>

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

inline void WipeBytes(void* bytes, size_t n) {
  if (bytes && n) explicit_bzero(bytes, n);
}

// Zeroes the text's bytes in place before emptying it.
inline void WipeText(xp::strutf8& text) {
  if (text.data()) WipeBytes(text.data(), text.length());
  text = "";
}

// Host, port and credentials of one proxy, as the connectors are given them. The credentials are
// wiped when forgotten and when the record goes away.
struct tagProxyEndpoint {
  tagProxyEndpoint() = default;
  tagProxyEndpoint(const tagProxyEndpoint&) = delete;
  tagProxyEndpoint& operator=(const tagProxyEndpoint&) = delete;
  ~tagProxyEndpoint() { ForgetCredentials(); }

  // 0 for a missing host or port 0, else 1; a null user or password keeps the one held.
  int Set(const char* proxyHost, unsigned short proxyPort, const char* proxyUser, const char* proxyPassword) {
    if (!proxyHost || proxyPort == 0) return 0;
    host = proxyHost;
    port = proxyPort;
    if (proxyUser) user = proxyUser;
    if (proxyPassword) password = proxyPassword;
    return 1;
  }
  void ForgetCredentials() {
    WipeText(user);
    WipeText(password);
  }

  xp::strutf8 host;
  unsigned short port = 0;
  xp::strutf8 user;
  xp::strutf8 password;  // sent to the proxy only, never logged
};

}  // namespace av
}  // namespace nskyz
