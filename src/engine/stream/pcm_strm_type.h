// pcm_strm_type.h: a stream type with the PCM arithmetic (bytes, samples and 100-ns time) that the
// capture, render, mixing, jitter and conversion nodes use. The derived values are recomputed
// whenever the format changes; a type that is not audio PCM (category 1, type 0x1001) has them
// all 0 (r and t 1). A sample rate, bit count or channel count below 1 computes as 8000 Hz, 16 bits
// and 1 channel, while the stored values stay as set.
// Threads: as CParStrmType.
#pragma once

#include <cstdint>

#include "engine/stream/par_strm_type.h"

namespace PX {

class CPCMStrmType : public CParStrmType {
 public:
  static constexpr int32_t kDefaultDuration = 200000;  // 20 ms
  static constexpr int32_t kDefaultSampleRate = 8000;

  CPCMStrmType();
  ~CPCMStrmType() override;

  // A new type with one reference, not yet in PCM format; kFWErrNullPointer for a null out.
  static int Create(CPCMStrmType** out);
  // Create, then SetPCMFormat.
  static int Create(CPCMStrmType** out, int sampleRate, int channels, int bits, int duration);
  // Create, then CopyFrom(src).
  static int Create(CPCMStrmType** out, CParStrmType* src);
  // A new PCM type copied from this one.
  int PCMClone(CPCMStrmType** out);

  // Each first applies the default format when the type is not PCM yet; 0.
  int SetPCMFormat(int sampleRate, int channels, int bits, int duration);
  int SetSampleRate(int rate);
  int SetChannels(int channels);
  int SetBits(int bits);
  // Unless already PCM: audio PCM, 20 ms, mono, 8000 Hz, 16 bits, 128000 bit/s. 0.
  int PCMCreateDefaultFormat();

  int GetSampleRate() const { return m_oDetails.nSampleRate; }
  int GetChannels() const { return m_oDetails.nChannels; }
  int GetBits() const { return m_oDetails.nBitsPerSample; }
  int GetFrameSize() const { return m_nFrameSize; }
  int GetBlockAlign() const { return m_nBlockAlign; }
  int GetRateNumerator() const { return m_nRateNum; }
  int GetTimeDenominator() const { return m_nTimeDen; }
  // Fills each non-null pointer; 0.
  int GetPCMFormat(int* rate, int* channels, int* bits, int* duration) const;
  bool IsPCM() const { return m_nCat == CAT_AUDIO && m_nType == TYPE_PCM; }

  int Clear() override;
  int CopyFrom(CParStrmType* src) override;
  int SetCat(int cat) override;
  int SetType(int type) override;
  // The PCM bit rate is derived: these three change nothing. 0.
  int SetBitRate(int rate) override;
  int SetInternalSampleRate(int rate) override;
  int SetComplexity(int complexity) override;
  int SetDuration(int duration) override;
  // Null updates the derived values and gives kFWErrNullPointer.
  int SetDetails(StrmTypeDetails_t* details) override;
  using CParStrmType::GetDetails;

  // Conversions; a division by zero gives 0.
  int BytesToSample(int bytes) const;
  int SampleToBytes(int samples) const;
  int TimeToBytes(int time) const;
  int64_t TimeToBytes64(int64_t time) const;
  int BytesToTime(int bytes) const;
  int64_t BytesToTime64(int64_t bytes) const;
  // Divides both by their greatest common divisor (b = 0 divides by a); kFWErrNullPointer for null.
  static int PCMSimplifyRatio(int* a, int* b);

 private:
  void PCMUpdateFormat();

  int32_t m_nFrameSize = 0;   // bytes of one frame of the duration
  int32_t m_nRateNum = 1;     // r = effective rate / g
  int32_t m_nTimeDen = 1;     // t = 10,000,000 / g; samples = time * r / t
  int32_t m_nTimeLimit = 0;   // 0x7FFFFFFF / t
  int32_t m_nRateLimit = 0;   // 0x7FFFFFFF / r
  int32_t m_nBlockAlign = 0;  // bytes per sample frame
};

}  // namespace PX
