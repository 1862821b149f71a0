// audio_quality.h: the quality scores of received audio: a MOS-like score (tenths, at most 45)
// from a stream's break counts with codec- and bit-rate-specific formulas, their weighted mean over
// streams, and a majority vote over low-quality flags (bit 0 breaks, bit 1 narrow-band SILK, bit 2
// low bit rate). A quality word carries one score in each byte.
// Threads: pure functions.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

constexpr uint32_t kQualityCodecOpus = 4129;
constexpr uint32_t kQualityCodecSilk = 4102;
constexpr uint32_t kQualityCodecAac = 4106;

// The bit rate (bit/s) moved up to the codec's next step, at most the codec's cap; 0 for a rate or
// bit rate below 1.
int32_t BitrateNomalized(uint32_t codec, int32_t sampleRate, int32_t bitRate);
double CalSmallBreak(int32_t n);
double CalLargeBreak(int32_t n);
// index and extra do not enter the score; lowFlags may be null.
uint16_t GetAvgAudioQuality(uint32_t codec, int32_t sampleRate, uint32_t index, int32_t bitRate,
                            uint32_t extra, uint32_t largeBreaks, uint32_t smallBreaks, uint32_t* lowFlags);
// valid may be null.
uint16_t GetMultiAudioQuality(int32_t count, const uint32_t* weights, const uint32_t* qualityWords,
                              uint8_t* valid);
uint32_t GetMultiQualityLow(const uint32_t* flags, int32_t count);

}  // namespace av
}  // namespace nskyz
