#include "config/object_storage_form.h"

#include "config/http_form.h"
#include "platform/http/sha1_digest.h"

namespace nskyz {
namespace av {

std::string Sha1Hex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  uint8_t digest[platform::kSha1DigestBytes];
  platform::Sha1Digest(data, length, digest);
  std::string hex;
  hex.reserve(2 * platform::kSha1DigestBytes);
  for (uint8_t b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

ObjectStorageForm MakeObjectStorageForm(const std::vector<uint8_t>& content, bool closingDelimiter) {
  HttpForm form;
  form.AddParameter("op", "upload");
  form.AddParameter("biz_attr", "customAttribute");
  form.AddParameter("insertOnly", "1");
  form.AddParameter("sha", Sha1Hex(content.data(), content.size()));
  form.AddFile(content, "filecontent", "ceshi");
  if (closingDelimiter) form.AppendClosingDelimiter();
  ObjectStorageForm out;
  out.boundary = form.boundary();
  out.body = form.TakeBody();
  out.contentType = "multipart/form-data;  boundary=" + out.boundary;
  return out;
}

}  // namespace av
}  // namespace nskyz
