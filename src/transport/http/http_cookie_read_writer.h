// http_cookie_read_writer.h: the cookie interface of the HTTP helpers. This platform keeps no cookies:
// reads give nothing and writes are accepted and dropped.
// Threads: stateless apart from the id; reentrant.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

// 1; nothing is read or stored.
int InternetGetCookieA(const char* url, const char* name, char* buffer, unsigned int* size);
int InternetSetCookieA(const char* url, const char* name, const char* data);

class CHttpCookieReadWriter {
 public:
  explicit CHttpCookieReadWriter(uint64_t id) : m_id(id) {}

  // 0 for a null url; otherwise an empty value and 1.
  int GetCookie(const char* url, const char* name, xp::strutf8& value);
  int SetCookie(const char* url, const char* name, const char* data);
  int SetRawCookie(const char* url, const char* cookie);
  // The text between the first `marker` and its next occurrence (or the end), trimmed when asked;
  // 1 when that value is not empty.
  static int QueryInfo(const xp::strutf8& text, const char* marker, xp::strutf8& value, bool trim);
  // The trimmed text before the first "="; 0 for an empty text, one without "=" or an empty name.
  static int QueryCookieName(const xp::strutf8& text, xp::strutf8& name);

 private:
  uint64_t m_id;
};

}  // namespace av
}  // namespace nskyz
