// url_request.h: what one data task asks of the server: URL, method, header fields, body and its
// limits. The time-out is an idle limit: the task fails when no byte moves for that long. The deadline
// bounds the whole request, so that a reply trickled byte by byte still ends; the reply limit bounds
// the body, so that a reply streamed for ever is cut off while it arrives.
// Threads: a plain value; a task keeps its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nskyz {
namespace platform {

constexpr double kUrlRequestDefaultTimeoutSeconds = 60.0;
constexpr double kUrlRequestDefaultDeadlineSeconds = 300.0;

struct UrlRequest {
  std::string url;
  std::string method = "GET";
  // In the order set; a second value for a name (compared without case) replaces the first.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  // Values of 0 or less take the default.
  double timeoutSeconds = kUrlRequestDefaultTimeoutSeconds;
  // From the start to the end, time spent suspended not counted; past it the task fails with
  // kUrlErrorTimedOut however steadily bytes move. Values of 0 or less take the default.
  double deadlineSeconds = kUrlRequestDefaultDeadlineSeconds;
  // The longest reply body; past it (or when the reply announces a longer one) the task fails with
  // kUrlErrorDataLengthExceedsMaximum before more is read. 0: no limit.
  uint64_t maxReplyBytes = 0;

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
