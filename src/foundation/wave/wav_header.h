// wav_header.h: the canonical 44-byte header of a WAVE file ("RIFF", a 16-byte "fmt " chunk, then
// the "data" chunk head) that the writers put in front of the samples.
// Threads: a pure function.
#pragma once

#include <cstdint>

#include "foundation/wave/wav_format.h"

// Fills h for dataBytes bytes of samples. The byte rate and the block align follow from the
// channels and the sample size; each field keeps the low bits its width holds.
void FillWavHeader(unsigned char (&h)[kWavHeaderBytes], uint16_t formatTag, uint32_t channels,
                   uint32_t sampleRate, uint16_t bitsPerSample, uint32_t dataBytes);
