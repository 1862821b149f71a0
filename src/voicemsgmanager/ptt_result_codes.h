// ptt_result_codes.h: the recording and playback codes of the voice-message engine and manager.
// Threads: constants only.
#pragma once

namespace nskyz {
namespace av {

constexpr int kPTTErrStreamingRuns = 1002;  // pause or resume while a streaming recognition runs
constexpr int kPTTErrPauseState = 1003;     // pause while paused, resume while not paused
constexpr int kPTTErrRecordPathEmpty = 4097;
constexpr int kPTTErrNoRecordDevice = 4098;  // none, or it failed to start
constexpr int kPTTErrRecordFileOpen = 4099;  // a record file is already open
constexpr int kPTTErrRecordFileCreate = 4101;
constexpr int kPTTErrRecordTooShort = 4103;
constexpr int kPTTErrRecordNotStarted = 4104;
constexpr int kPTTErrPlayFailed = 20481;  // refused while recording, or the player failed
constexpr int kPTTErrPlayPathEmpty = 20483;
constexpr int kPTTErrPlayFileMissing = 20484;  // missing, a directory, or empty

// Uploads and downloads (the transfer client's own codes pass through unchanged).
constexpr int kPTTErrInvalidArgument = 1004;
constexpr int kPTTErrUploadFileAccess = 8193;       // missing, a directory, or empty
constexpr int kPTTErrUploadBlbInternal = 8195;      // the transfer failed or its reply did not read
constexpr int kPTTErrUploadGetTokenNetwork = 8196;  // the signature request failed
constexpr int kPTTErrUploadRspDataDecode = 8198;    // the signature reply did not read
constexpr int kPTTErrUploadNotInstalled = 8200;     // no auth buffer
constexpr int kPTTErrUploadNoUUID = 0x10000;
constexpr int kPTTErrDownloadGetSignNetwork = 12293;  // the signature request failed
constexpr int kPTTErrDownloadRspDataDecode = 12295;   // the signature reply did not read
constexpr int kPTTErrDownloadNotInstalled = 12297;    // no auth buffer

}  // namespace av
}  // namespace nskyz
