// pcm_format_convert_speexdsp_resampler.h: the back end over SpeexDSP's resampler at quality 5,
// which converts interleaved mono or stereo itself. The format converter takes it for the rate
// pairs the SILK resampler's structure cannot carry cleanly (up-sampling, fractional ratios).
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include <speex/speex_resampler.h>

#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"

class CPCMFormatConvertSpeexDspResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 7680;  // 40 ms of 48 kHz stereo
  static constexpr int kQuality = 5;

  CPCMFormatConvertSpeexDspResampler();
  ~CPCMFormatConvertSpeexDspResampler() override;
  CPCMFormatConvertSpeexDspResampler(const CPCMFormatConvertSpeexDspResampler&) = delete;
  CPCMFormatConvertSpeexDspResampler& operator=(const CPCMFormatConvertSpeexDspResampler&) = delete;

  // Makes (or re-rates) the resampler and clears its history; 0, or -1 for channels other than 1
  // or 2, a rate below 1, or a resampler that cannot be made.
  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  int Reset() override;
  // Input samples per channel the resampler holds back; 0 without one.
  int GetInputLatency() override;

 private:
  SpeexResamplerState* m_pState = nullptr;  // owned
  int m_nChannels = 0;
  int m_nInRate = 0;
  int m_nOutRate = 0;
  bool m_bReady = false;
  CPCMFormatConvertBuffer m_oStage;
  kyz_pcm::CStageDrops m_oDrops;
};
