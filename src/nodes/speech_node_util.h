// speech_node_util.h: small frame operations and status readings the speech nodes of both paths
// share: the peak of a frame, in-place scaling and zeroing, the clamped sum of two frames, the time
// since the graph was made, and whether the devices run in the low-delay loopback state with a
// headset (when the capture side feeds the speaker loopback itself).
// Threads: plain functions over the caller's samples; the status readings are atomic words of the
// engine status board.
#pragma once

#include <cstdint>

namespace PX {

constexpr int kDevStateHighQualityLowDelay = 7;
constexpr int kSceneGameMoba = 8;
constexpr int kSampleMax = 32767;

// The largest absolute sample of len bytes of 16-bit samples (-32768 counts as 32768); 0 for fewer
// than 2 bytes or no data.
int FramePeak(const uint8_t* data, int len);
// Every sample times gain, truncated toward zero (gain at most 1, so nothing clips).
void ScaleSamples(int16_t* samples, int n, float gain);
// dst[i] = clamp(dst[i] + add[i]) to -32767 .. 32767.
void AddClamped(int16_t* dst, const int16_t* add, int n);
// Milliseconds on the engine clock since the graph was created.
uint32_t MsSinceGraphCreated();
// The device state is HighQualityLowDelay while a headset is on.
bool InLowDelayLoopbackWithHeadset();

}  // namespace PX
