// url_request.h: what one data task asks of the server: URL, method, header fields, body and the
// time-out. The time-out is an idle limit: the task fails when no byte moves for that long.
// Threads: a plain value; a task keeps its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nskyz {
namespace platform {

constexpr double kUrlRequestDefaultTimeoutSeconds = 60.0;

struct UrlRequest {
  std::string url;
  std::string method = "GET";
  // In the order set; a second value for a name (compared without case) replaces the first.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  // Values of 0 or less take the default.
  double timeoutSeconds = kUrlRequestDefaultTimeoutSeconds;

  void SetValue(const std::string& name, const std::string& value);
  // The value of the header field, or null.
  const std::string* ValueFor(const std::string& name) const;
};

struct UrlResponse {
  bool isHttp = false;  // false until a status line arrived
  int statusCode = -1;
  int64_t expectedContentLength = -1;  // -1 when the server did not say
};

}  // namespace platform
}  // namespace nskyz
