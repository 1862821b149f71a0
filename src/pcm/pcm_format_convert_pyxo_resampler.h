// pcm_format_convert_pyxo_resampler.h: the back end over the table-driven polyphase resampler.
// Input waits in a staging buffer behind 255 samples of silence (the filter's look-ahead), and
// what the resampler has not consumed stays there for the next call.
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"
#include "pcm/resample.h"

class CPCMFormatConvertPYXOResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 7680;

  CPCMFormatConvertPYXOResampler();
  ~CPCMFormatConvertPYXOResampler() override;
  CPCMFormatConvertPYXOResampler(const CPCMFormatConvertPYXOResampler&) = delete;
  CPCMFormatConvertPYXOResampler& operator=(const CPCMFormatConvertPYXOResampler&) = delete;

  // Releases a valid context, empties the staging buffer, initialises the resampler and adds the
  // look-ahead silence; resample_init's answer (-1 for a ratio outside the six).
  int SetFormat(int channels, int inRate, int outRate) override;
  // Input that finds no room in the staging buffer waits for the resampler to consume some; only
  // what still finds none once the output room is used up is dropped. -1 after a refused set-up.
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  // Phase 0, staging buffer emptied and the silence added again; 0.
  int Reset() override;

  // Bytes of input waiting in the staging buffer.
  int StagedBytes() const { return m_oStage.GetFill(); }
  static int CalcBufferSize(int channels, int rate, int ms) {
    return kyz_pcm::CalcBufferSize(channels, rate, ms);
  }

 private:
  void AddPadding();

  CPCMFormatConvertBuffer m_oStage;
  resample_context_t m_oContext = {};
  bool m_bInitialised = false;
  kyz_pcm::CStageDrops m_oDrops;
};
