// wav_format.h: constants of the RIFF WAVE layout shared by the reader and the writer.
#pragma once

#include <cstdint>

constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatIeeeFloat = 3;
constexpr uint16_t kWavPcmBitsPerSample = 16;
constexpr uint16_t kWavFloatBitsPerSample = 32;
constexpr uint32_t kWavFmtChunkBytes = 16;
constexpr int kWavHeaderBytes = 44;
// The RIFF size field counts the header after its first 8 bytes: data size + 36.
constexpr uint32_t kWavRiffSizeOverData = 36;

// The samples are read and written as they lie in memory; the file is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAVE samples are little-endian");
