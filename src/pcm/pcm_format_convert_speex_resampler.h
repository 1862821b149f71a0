// pcm_format_convert_speex_resampler.h: the back end over the DSP library's sample-rate converter
// (its own filters for ratios 2, 3, 4 and 6, SpeexDSP for the others), one converter per channel,
// created when a format first needs it.
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include "dsp/src_converter.h"
#include "foundation/result/av_result_codes.h"
#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"

class CPCMFormatConvertSpeexResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 3840;

  CPCMFormatConvertSpeexResampler();
  ~CPCMFormatConvertSpeexResampler() override;
  CPCMFormatConvertSpeexResampler(const CPCMFormatConvertSpeexResampler&) = delete;
  CPCMFormatConvertSpeexResampler& operator=(const CPCMFormatConvertSpeexResampler&) = delete;

  // Equal rates copy (0). Channels 1 or 2 create the converters they need (failure: copy and
  // kFWErrOutOfMemory) and initialise them for the rates (a refused rate: -1); other counts copy, -1.
  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  // Re-initialises each converter for the stored rates and empties the staging buffers; 0.
  int Reset() override;
  // The left converter's input latency in samples; 0 without one.
  int GetInputLatency() override;

  static int CalcBufferSize(int channels, int rate, int ms) {
    return kyz_pcm::CalcBufferSize(channels, rate, ms);
  }

 private:
  enum class Op { kCopy, kMono, kStereo };

  int Need(SRC_memory** handle);
  int ConvertSide(int side, const int16_t* in, int frames, int16_t* out);
  int Bound(int frames) const;

  int m_nInRate = 8000;
  int m_nOutRate = 8000;
  int m_nChannels = 1;
  SRC_memory* m_pConv[2] = {nullptr, nullptr};  // left (or mono), right; owned
  kyz_pcm::StereoStages m_oStages;
  Op m_eOp = Op::kCopy;
  kyz_pcm::CStageDrops m_oDrops;
};
