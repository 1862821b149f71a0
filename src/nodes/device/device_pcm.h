// device_pcm.h: what the capture and render nodes do to the 16-bit samples of a frame (find its
// peak for the meter, apply a linear gain), and the PCM types they keep.
// Threads: plain functions over the caller's buffer or type.
#pragma once

#include <cstdint>

#include "engine/stream/pcm_strm_type.h"

namespace PX {

class CDatBuf;

// A new PCM type of the format (16 bits, 20 ms unless given), or a copy of src; null when it
// cannot be made.
CRefPtr<CPCMStrmType> MakePcmType(int rate, int channels, int bits = 16,
                                  int duration = CPCMStrmType::kDefaultDuration);
CRefPtr<CPCMStrmType> CopyPcmType(CParStrmType* src);

// The largest absolute 16-bit sample of the buffer's bytes; 0 for null, no data or under 2 bytes.
uint32_t FramePeak(CDatBuf* buf);
// Every whole 16-bit sample becomes gain x sample, truncated toward zero and kept within 16 bits.
void ApplyGain16(uint8_t* data, int length, float gain);
// The platform nodes' linear volume: volume / 65535 up to 65535, 1.0 above; and back, rounded and at
// most 65535.
float LinearVolumeGain(uint32_t volume);
uint32_t GainLinearVolume(float gain);

}  // namespace PX
