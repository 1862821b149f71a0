/*
 * Fills the 44-byte RIFF WAVE header that precedes the samples, storing each number least
 * significant byte first by shifts.
 */
#include "foundation/wave/wav_header.h"

#include <cstring>

namespace {

void PutLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void PutLe16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

void FillWavHeader(unsigned char (&h)[kWavHeaderBytes], uint16_t formatTag, uint32_t channels,
                   uint32_t sampleRate, uint16_t bitsPerSample, uint32_t dataBytes) {
  const uint32_t blockAlign = channels * (bitsPerSample / 8u);
  std::memcpy(h, "RIFF", 4);
  // 1000 data bytes give 1036 here; dataBytes must not exceed 0xFFFFFFFF - 36 for the sum to fit.
  PutLe32(h + 4, dataBytes + kWavRiffSizeOverData);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, kWavFmtChunkBytes);
  PutLe16(h + 20, formatTag);
  PutLe16(h + 22, channels);
  PutLe32(h + 24, sampleRate);
  // Stereo 16-bit at 48000 Hz: blockAlign is 2 * 2 = 4, giving 192000 bytes per second.
  PutLe32(h + 28, sampleRate * blockAlign);
  PutLe16(h + 32, blockAlign);
  PutLe16(h + 34, bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}
