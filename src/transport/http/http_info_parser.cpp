#include "transport/http/http_info_parser.h"

#include <cstring>

#include "foundation/str/xp_number_text.h"

namespace nskyz {
namespace av {

namespace {

enum class Case { kExact, kIgnored };

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first position of `needle` in data[from, len); -1 when absent. Works on bytes, so a head that is
// not terminated, or a body holding zero bytes, is searched safely.
long Find(const char* data, size_t len, const char* needle, size_t from, Case letterCase) {
  const size_t n = std::strlen(needle);
  if (n == 0 || from > len || len - from < n) return -1;
  for (size_t i = from; i + n <= len; ++i) {
    size_t k = 0;
    if (letterCase == Case::kIgnored) {
      while (k < n && Lower(data[i + k]) == Lower(needle[k])) ++k;
    } else {
      while (k < n && data[i + k] == needle[k]) ++k;
    }
    if (k == n) return static_cast<long>(i);
  }
  return -1;
}

long Find(const xp::strutf8& s, const char* needle, size_t from, Case letterCase) {
  return Find(s.c_str(), s.length(), needle, from, letterCase);
}

}  // namespace

xp::strutf8 CHttpInfoParser::MakeSvrResHead(unsigned int code, const xp::strutf8& extra, uint64_t total,
                                            bool keepAlive, bool gzip, int64_t rangeStart) {
  xp::strutf8 head;
  xp::strutf8 line;
  if (code == 200 || code == 206) {
    line.format("HTTP/1.1 %u OK \r\nServer: divuva/1.0.0 (KYZ) \r\n", code);
  } else {
    line.format("HTTP/1.1 %u Error \r\nServer: divuva/1.0.0 (KYZ) \r\n", code);
  }
  head += line.c_str();
  if (gzip) head += "Content-Encoding: gzip\r\n";
  if (rangeStart != 0) {
    line.format("Content-Range: bytes %lld-%llu/%llu\r\n", static_cast<long long>(rangeStart),
                static_cast<unsigned long long>(total - 1), static_cast<unsigned long long>(total));
    head += line.c_str();
  }
  line.format("Content-Length: %llu\r\n",
              static_cast<unsigned long long>(total - static_cast<uint64_t>(rangeStart)));
  head += line.c_str();
  head.append(extra.c_str(), extra.length());
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

xp::strutf8 CHttpInfoParser::MakeSvrResHead(unsigned int code, uint64_t total, bool keepAlive, bool gzip,
                                            int64_t rangeStart) {
  return MakeSvrResHead(code, xp::strutf8(), total, keepAlive, gzip, rangeStart);
}

int CHttpInfoParser::QueryInfo(const xp::strutf8& head, const char* name, xp::strutf8& value) {
  if (!name || !*name) return 0;
  const char* text = head.c_str();
  const size_t len = head.length();
  xp::strutf8 key("\n");
  key += name;
  xp::strutf8 pattern = key + ":";
  long at = Find(text, len, pattern.c_str(), 0, Case::kIgnored);
  if (at < 0) {
    pattern = key + " :";
    at = Find(text, len, pattern.c_str(), 0, Case::kIgnored);
    if (at < 0) return 0;
  }
  const size_t from = static_cast<size_t>(at) + pattern.length();
  long end = Find(text, len, "\n", from, Case::kExact);
  if (end < 0) end = Find(text, len, ";", from, Case::kExact);
  if (end < 0) return 0;
  xp::strutf8 found;
  if (end > static_cast<long>(from))
    found.assign(text + from, static_cast<unsigned int>(end - static_cast<long>(from)));
  found.trim();
  value = found;
  return 1;
}

int CHttpInfoParser::QueryInfo(const xp::strutf8& head, const char* name, unsigned int& number) {
  xp::strutf8 value;
  if (!QueryInfo(head, name, value)) return 0;
  unsigned int parsed = 0;
  const bool ok = xp_str2uint32(value.c_str(), &parsed);
  if (ok) number = parsed;
  return ok ? 1 : 0;
}

int CHttpInfoParser::GetRange(const xp::strutf8& head, uint64_t& start) {
  xp::strutf8 value;
  if (!QueryInfo(head, "Range", value)) return 0;
  const long at = Find(value, "bytes=", 0, Case::kIgnored);
  if (at < 0) return 0;
  const size_t from = static_cast<size_t>(at) + 6;
  const long dash = Find(value, "-", from, Case::kExact);
  if (dash < 0) return 0;
  xp::strutf8 digits = value.substr(static_cast<int>(from), static_cast<int>(dash - static_cast<long>(from)));
  unsigned long long parsed = 0;
  const bool ok = !digits.empty() && xp_str2uint64(digits.c_str(), &parsed);
  if (ok) start = parsed;
  return ok ? 1 : 0;
}

int CHttpInfoParser::GetDispositionFileName(const xp::strutf8& head, xp::strutf8& name) {
  xp::strutf8 value;
  if (!QueryInfo(head, "Content-Disposition", value)) return 0;
  const long at = Find(value, "filename=\"", 0, Case::kIgnored);
  if (at < 0) return 0;
  const size_t from = static_cast<size_t>(at) + 10;
  const long quote = Find(value, "\"", from, Case::kExact);
  if (quote < 0) return 0;
  xp::strutf8 raw = value.substr(static_cast<int>(from), static_cast<int>(quote - static_cast<long>(from)));
  if (raw.empty()) return 0;
  xp::strutf16 pure;
  if (!GetPureFileName(xp::strutf16(raw), pure)) return 0;
  xp::strutf8 last(pure);
  if (last.empty() || last == xp::strutf8(".") || last == xp::strutf8("..")) return 0;
  name = last;
  return 1;
}

int CHttpInfoParser::GetPureFileName(const xp::strutf16& path, xp::strutf16& name) {
  if (path.empty()) return 0;
  const char16_t* p = path.c_str();
  int last = -1;
  for (unsigned int i = 0; i < path.length(); ++i) {
    if (p[i] == u'\\' || p[i] == u'/') last = static_cast<int>(i);
  }
  if (last < 0) {
    name = path;
  } else {
    const unsigned int rest = path.length() - static_cast<unsigned int>(last) - 1;
    xp::strutf16 tail;
    if (rest > 0) tail.assign(p + last + 1, rest);
    name = tail;
  }
  return 1;
}

int CHttpInfoParser::GetHttpHeadInfo(const char* data, unsigned int len, unsigned int& start,
                                     unsigned int& headLen, uint64_t& contentLength, xp::strutf8& boundary) {
  if (!data || len == 0) return 0;
  const long headEnd = Find(data, len, "\r\n\r\n", 0, Case::kExact);
  if (headEnd < 0) return 0;
  const size_t messageHeadLen = static_cast<size_t>(headEnd) + 4;
  const xp::strutf8 head(data, static_cast<unsigned int>(messageHeadLen));

  unsigned int length = 0;
  contentLength = QueryInfo(head, "Content-Length", length) ? length : 0;

  // Only the head says whether the message is multipart; a body may mention the type freely.
  if (Find(head, "multipart/form-data", 0, Case::kIgnored) < 0) {
    start = 0;
    headLen = static_cast<unsigned int>(messageHeadLen);
    return 1;
  }

  long at = Find(head, "boundary=", 0, Case::kExact);
  size_t from = 0;
  if (at >= 0) {
    from = static_cast<size_t>(at) + 9;
  } else {
    at = Find(head, "boundary =", 0, Case::kExact);
    if (at < 0) return 0;
    from = static_cast<size_t>(at) + 10;
  }
  const long lineEnd = Find(head, "\r\n", from, Case::kExact);
  if (lineEnd < 0) return 0;
  xp::strutf8 found =
      head.substr(static_cast<int>(from), static_cast<int>(lineEnd - static_cast<long>(from)));
  found.trim(/*atEnd=*/false, /*atStart=*/true);
  if (found.empty()) return 0;

  const xp::strutf8 delimiter = xp::strutf8("--") + found + "\r\n";
  const long part = Find(data, len, delimiter.c_str(), static_cast<size_t>(lineEnd) + 2, Case::kExact);
  if (part < 0) return 0;
  const long partHeadEnd =
      Find(data, len, "\r\n\r\n", static_cast<size_t>(part) + delimiter.length() - 2, Case::kExact);
  if (partHeadEnd < 0) return 0;
  const size_t partEnd = static_cast<size_t>(partHeadEnd) + 4;
  const uint64_t skipped = partEnd - messageHeadLen;
  // A length that does not even cover the part's own head is malformed, not a huge body.
  if (contentLength < skipped || partEnd < start) return 0;
  boundary = found;
  headLen = static_cast<unsigned int>(partEnd - start);
  contentLength -= skipped;
  return 1;
}

}  // namespace av
}  // namespace nskyz
