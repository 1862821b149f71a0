// device_pcm.h: what the capture and render nodes do to the 16-bit samples of a frame: find its
// peak for the meter and apply a linear gain.
// Threads: plain functions over the caller's buffer.
#pragma once

#include <cstdint>

namespace PX {

class CDatBuf;

// The largest absolute 16-bit sample of the buffer's bytes; 0 for null, no data or under 2 bytes.
uint32_t FramePeak(CDatBuf* buf);
// Every whole 16-bit sample becomes gain x sample, truncated toward zero and kept within 16 bits.
void ApplyGain16(uint8_t* data, int length, float gain);

}  // namespace PX
