// ptt_transfer_codes.h: the completion codes of the voice messages' HTTP requests and the bounds
// the transfer client holds replies to.
// Threads: constants only.
#pragma once

#include <cstddef>

namespace nskyz {
namespace av {

constexpr int kPTTHttpOk = 0;
// A request operation the client does not implement (AV_ERR_NOT_IMPLEMENTED).
constexpr int kPTTHttpNotImplemented = 1006;
// Text, stream or object-storage upload post: transport error, a non-2xx status or no body.
constexpr int kPTTHttpRequestFailed = 0x10000;
// S3 upload: transport error or a status other than 200.
constexpr int kPTTHttpS3UploadFailed = 0x2003;
// Download: the body could not be written to the file path.
constexpr int kPTTHttpDownloadWriteFailed = 0x3001;
// Download: transport error, a status other than 200 and 404, a storage error reply, or a body that
// is no voice file.
constexpr int kPTTHttpDownloadFailed = 0x3003;
// Download: status 404.
constexpr int kPTTHttpDownloadNotFound = 0x3004;

// Service replies are small JSON objects; a longer one is refused instead of held in memory.
constexpr size_t kPTTMaxReplyBytes = 1024 * 1024;
// A voice file of the longest message (180 s) is well under 1 MiB even at high bit rates;
// downloads get room above that for synthesised speech of long texts.
constexpr size_t kPTTMaxDownloadBytes = 8 * 1024 * 1024;
// An upload is read into memory whole; a file past this is no voice message.
constexpr size_t kPTTMaxUploadBytes = kPTTMaxDownloadBytes;
// Text posts wait this long for the server.
constexpr double kPTTTextPostTimeoutSeconds = 60.0;
constexpr int kPTTDefaultStreamTimeoutSeconds = 60;
// Every request also ends after a whole-request deadline, however steadily a reply trickles: text
// posts at their time-out, streamed posts at the stream time-out, uploads and downloads (which keep
// the session's idle time-out) at this; a file of the largest size moves in well under it.
constexpr double kPTTFileTransferDeadlineSeconds = 120.0;

}  // namespace av
}  // namespace nskyz
