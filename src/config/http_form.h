// http_form.h: the multipart form body of the object-storage upload. The boundary is 24 hyphens and
// two random 32-bit values as 8 upper-case hexadecimal digits each. Each part starts with a line
// end (the first parameter of an empty body does not), "--" and the boundary, its disposition line,
// for a file an empty "Content-Type:" line, an empty line, then its bytes. The user of the form
// appends the closing delimiter (AppendClosingDelimiter).
// Threads: one owner.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nskyz {
namespace av {

class HttpForm {
 public:
  HttpForm();

  void AddParameter(const std::string& name, const std::string& value);
  void AddFile(const std::vector<uint8_t>& data, const std::string& name, const std::string& fileName);
  // CR LF, "--", the boundary and "--".
  void AppendClosingDelimiter();

  const std::vector<uint8_t>& body() const { return m_body; }
  // The body moved out; the form is empty after.
  std::vector<uint8_t> TakeBody() { return std::move(m_body); }
  const std::string& boundary() const { return m_boundary; }

 private:
  void Append(const std::string& text);

  std::vector<uint8_t> m_body;
  std::string m_boundary;
};

}  // namespace av
}  // namespace nskyz
