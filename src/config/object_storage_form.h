// object_storage_form.h: the multipart body of an upload to the service's object storage, shared by
// every uploader (voice messages, log files): the parameters "op" = "upload", "biz_attr" =
// "customAttribute", "insertOnly" = "1" and "sha" (the file's SHA-1 digest in lower-case
// hexadecimal), then the file part "filecontent" with the file name "ceshi". Whether the closing
// delimiter follows depends on the uploader: the voice-message storage takes the body as it ends
// with the file's last byte.
// Threads: reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

struct ObjectStorageForm {
  std::vector<uint8_t> body;
  std::string boundary;
  // "multipart/form-data;  boundary=" and the boundary (the storage expects the two blanks).
  std::string contentType;
};

ObjectStorageForm MakeObjectStorageForm(const std::vector<uint8_t>& content, bool closingDelimiter);

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits.
std::string Sha1Hex(const uint8_t* data, size_t length);

}  // namespace av
}  // namespace nskyz
