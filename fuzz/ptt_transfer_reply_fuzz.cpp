// The replies on the way of a voice-message upload or download: the signature replies of both
// storage roads, the object storage's upload reply and the body of a download. The first byte picks
// the reader, the rest is the reply. Whatever the text, a reader answers with one of its outcomes, a
// refusal always carries a non-zero code, an S3 signature names exactly its four values, and only an
// empty body or a voice file is ever written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voicemsgmanager/ptt_transfer_replies.h"
#include "voicemsgtransfer/hbn_blb_file_transfer.h"

using namespace nskyz::av;

namespace {

void CheckCode(PTTReplyRead read, int code) {
  if (read == PTTReplyRead::kRefused && code == 0) __builtin_trap();
  if (read == PTTReplyRead::kOk && code != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const bool s3 = (pick & 1) != 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  int code = -1;
  switch ((pick >> 1) % 4) {
    case 0: {
      PTTUploadSignature sig;
      const PTTReplyRead read = ReadUploadSignature(reply, s3, &sig, &code);
      CheckCode(read, code);
      if (read == PTTReplyRead::kOk && s3 && sig.s3.size() != 4) __builtin_trap();
      break;
    }
    case 1: {
      PTTDownloadSignature sig;
      const PTTReplyRead read = ReadDownloadSignature(reply, s3, &sig, &code);
      CheckCode(read, code);
      if (read == PTTReplyRead::kOk && s3 && (sig.s3.size() != 4 || !sig.auditResult.empty()))
        __builtin_trap();
      break;
    }
    case 2: {
      std::string fileId;
      CheckCode(ReadBlbUploadReply(reply, &fileId, &code), code);
      break;
    }
    default: {
      const std::vector<uint8_t> body(reply.begin(), reply.end());
      int errorCode = 0;
      std::string errorMsg;
      const PTTDownloadBody kind = ClassifyDownloadBody(body, !s3, &errorCode, &errorMsg);
      if (kind == PTTDownloadBody::kWrite && !body.empty() && !LooksLikeVoiceFile(body)) __builtin_trap();
      if (kind == PTTDownloadBody::kStorageError && s3) __builtin_trap();
      break;
    }
  }
  return 0;
}
