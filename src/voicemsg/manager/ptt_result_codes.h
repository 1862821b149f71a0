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

}  // namespace av
}  // namespace nskyz
