// level_tracker.h: minimum- and maximum-statistics trackers of a level in dB over a window of frames
// (the noise floors of the gain control, the voice-activity detectors and the noise estimator), two
// of which also deliver a frame of the noise they settled on.
// Each tracker keeps a value V (dB), a fill count and a history of `size` levels in the caller's
// memory. A count outside 0 .. size-1 restarts the window; a size below 1 changes nothing.
// Threads: stateless over caller-owned memory.
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t kHoldExpired = -9999;  // hold counter of KYZ_noise_db4 once a hold has run out

// Minimum tracker with a -80 dB floor and a 7 dB limit on a window's rise: a level more than 10 dB
// below a floor under -40 dB, or more than 21 dB above a floor over -56 dB (level over -40 dB), is
// ignored. 1 when V changed. The first argument is not read.
int KYZ_noise_db3(void* unused, float* value, int32_t* count, float* history, int size, float level);
// The same with a -67 dB floor.
int KYZ_noise_dbvip(void* unused, float* value, int32_t* count, float* history, int size, float level);
// Minimum tracker without floor or rise limit; a level over -50 dB and 18 dB above V restarts the
// window.
int KYZ_noise_db2(void* unused, float* value, int32_t* count, float* history, int size, float level);
// Maximum tracker: V follows a rise at once and otherwise becomes max(-100, window maximum).
int KYZ_Max_dbCalcu(float* value, int32_t* count, float* history, int size, float level);
// Minimum tracker over frames of len samples that also delivers the noise frame it settled on (out,
// with *update -1 on a fall, 1 at a window's end) and holds a deep drop for 200 ms before accepting it.
// Returns 1 while a hold runs.
int KYZ_noise_db4(float* value, int32_t* count, float* history, int size, int32_t* update, int32_t* hold,
                  float* holdMin, int32_t* done, const int16_t* in, int len, int16_t* holdFrame,
                  int16_t* windowFrame, int16_t* out, float level);
// KYZ_noise_db4 without the hold, on a float frame (truncated to 16 bits); hold, holdMin and holdFrame
// are not read, *done is 0. Returns 0.
int KYZ_noise_db5(float* value, int32_t* count, float* history, int size, int32_t* update, int32_t* hold,
                  float* holdMin, int32_t* done, const float* in, int len, int16_t* holdFrame,
                  int16_t* windowFrame, int16_t* out, float level);

}  // extern "C"
