/*
 * Finds header fields by name without regard to case, for replacing, adding or reading a value.
 */
#include "platform/http/url_request.h"

#include <strings.h>

namespace nskyz {
namespace platform {

void UrlRequest::SetValue(const std::string& name, const std::string& value) {
  for (auto& field : headers) {
    if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
      field.second = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

const std::string* UrlRequest::ValueFor(const std::string& name) const {
  for (const auto& field : headers) {
    // Points into headers, so a later SetValue that adds may invalidate it.
    if (strcasecmp(field.first.c_str(), name.c_str()) == 0) return &field.second;
  }
  return nullptr;
}

}  // namespace platform
}  // namespace nskyz
