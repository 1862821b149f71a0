// pcm_format_convert_jdsp_resampler.h: the back end over the DSP library's own resampler, which
// converts interleaved mono or stereo itself. Quality 4 for up-sampling by more than 3 1/3
// (8000 -> 48000), 5 otherwise.
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include "dsp/resample/integer_resample.h"
#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"

class CPCMFormatConvertJDSPResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 7680;  // 40 ms of 48 kHz stereo
  static constexpr int kFilterOrder = 16;   // eight low-pass sections

  CPCMFormatConvertJDSPResampler();
  ~CPCMFormatConvertJDSPResampler() override;
  CPCMFormatConvertJDSPResampler(const CPCMFormatConvertJDSPResampler&) = delete;
  CPCMFormatConvertJDSPResampler& operator=(const CPCMFormatConvertJDSPResampler&) = delete;

  // Fills the resampler's set-up, chooses the quality, designs it and clears its history; 0, or -1
  // for channels other than 1 or 2, a rate below 1 or no memory for the state.
  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  int Reset() override;

  // The quality SetFormat chose (0 before it ran).
  int GetQuality() const { return m_pState ? m_pState->quality : 0; }
  static int CalcBufferSize(int channels, int rate, int ms) {
    return kyz_pcm::CalcBufferSize(channels, rate, ms);
  }

 private:
  KYZ_Resample_memory* m_pState = nullptr;  // owned; about 120 KB
  CPCMFormatConvertBuffer m_oStage;
  bool m_bReady = false;
  kyz_pcm::CStageDrops m_oDrops;
};
