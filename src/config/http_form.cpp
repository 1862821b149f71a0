#include "config/http_form.h"

#include <cstdio>

#include "platform/http/system_random.h"

namespace nskyz {
namespace av {

HttpForm::HttpForm() {
  char text[64];
  std::snprintf(text, sizeof(text), "------------------------%08X%08X", platform::SystemRandom32(),
                platform::SystemRandom32());
  m_boundary = text;
}

void HttpForm::Append(const std::string& text) { m_body.insert(m_body.end(), text.begin(), text.end()); }

void HttpForm::AddParameter(const std::string& name, const std::string& value) {
  if (!m_body.empty()) Append("\r\n");
  Append("--" + m_boundary + "\r\n");
  Append("Content-Disposition: form-data; name=\"" + name + "\"\r\n");
  Append("\r\n");
  Append(value);
}

void HttpForm::AddFile(const std::vector<uint8_t>& data, const std::string& name,
                       const std::string& fileName) {
  // One growth for the file's bytes, which are most of the body.
  m_body.reserve(m_body.size() + data.size() + m_boundary.size() + name.size() + fileName.size() + 96);
  Append("\r\n--" + m_boundary + "\r\n");
  Append("Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"\r\n");
  Append("Content-Type:\r\n");
  Append("\r\n");
  m_body.insert(m_body.end(), data.begin(), data.end());
}

void HttpForm::AppendClosingDelimiter() { Append("\r\n--" + m_boundary + "--"); }

}  // namespace av
}  // namespace nskyz
