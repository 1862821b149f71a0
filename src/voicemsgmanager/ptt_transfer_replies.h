// ptt_transfer_replies.h: the readers of the service's replies on the way of an upload or a download:
// the two signature replies of each road and the object storage's upload reply. Outside input: a
// member of another type than expected reads as kBadMember, never as a default.
// Threads: reentrant.
#pragma once

#include <string>

#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace av {

enum class PTTReplyRead {
  kOk = 0,
  kNotAnObject = 1,  // not JSON, or JSON but no object
  kBadMember = 2,    // a member the step needs is missing or of another type
  kRefused = 3,      // a non-zero "ErrorCode" (signatures) or "code" (storage), in *code
};

struct PTTUploadSignature {
  std::string url;
  std::string token;   // BLB
  bool audit = false;  // BLB: "has_audit" present and not 0
  PTTHeaderMap s3;     // S3: "region", "host", "signature" (the "upload_token"), "date"
};

struct PTTDownloadSignature {
  std::string url;
  std::string token;        // BLB
  std::string auditResult;  // BLB; empty when absent
  PTTHeaderMap s3;          // S3: "region", "host", "signature" (the "download_token"), "date"
};

PTTReplyRead ReadUploadSignature(const std::string& reply, bool s3, PTTUploadSignature* out, int* code);
PTTReplyRead ReadDownloadSignature(const std::string& reply, bool s3, PTTDownloadSignature* out, int* code);
// The file id is "data"."source_url" (empty when either is absent).
PTTReplyRead ReadBlbUploadReply(const std::string& reply, std::string* fileId, int* code);

}  // namespace av
}  // namespace nskyz
