#include "transport/http/http_cookie_read_writer.h"

#include <cinttypes>
#include <cstring>

#include "transport/http/http_log.h"

namespace nskyz {
namespace av {

int InternetGetCookieA(const char*, const char*, char*, unsigned int*) { return 1; }

int InternetSetCookieA(const char*, const char*, const char*) { return 1; }

int CHttpCookieReadWriter::GetCookie(const char* url, const char* name, xp::strutf8& value) {
  if (!url) return 0;
  InternetGetCookieA(url, name, nullptr, nullptr);
  value = "";
  return 1;
}

int CHttpCookieReadWriter::SetCookie(const char* url, const char* name, const char* data) {
  InternetSetCookieA(url, name, data);
  return 1;
}

int CHttpCookieReadWriter::SetRawCookie(const char* url, const char* cookie) {
  if (!url || !cookie) return 0;
  const int ok = InternetSetCookieA(url, nullptr, cookie);
  KYZ_TAG_LOG(3, "Http", "Id[%" PRIu64 "] SetRawCookie [%s] bRet[%d]", m_id, url, ok);
  return 1;
}

int CHttpCookieReadWriter::QueryInfo(const xp::strutf8& text, const char* marker, xp::strutf8& value,
                                     bool trim) {
  if (text.empty() || !marker || !*marker) return 0;
  const int at = text.find(marker);
  if (at < 0) return 0;
  const int from = at + static_cast<int>(std::strlen(marker));
  const int next = from < static_cast<int>(text.length()) ? text.find(marker, from) : -1;
  xp::strutf8 found = next < 0 ? text.substr(from, -1) : text.substr(from, next - from);
  if (trim) found.trim();
  if (found.empty()) return 0;
  value = found;
  return 1;
}

int CHttpCookieReadWriter::QueryCookieName(const xp::strutf8& text, xp::strutf8& name) {
  if (text.empty()) return 0;
  const int eq = text.find("=");
  if (eq < 0) return 0;
  xp::strutf8 found = text.substr(0, eq);
  found.trim();
  if (found.empty()) return 0;
  name = found;
  return 1;
}

}  // namespace av
}  // namespace nskyz
