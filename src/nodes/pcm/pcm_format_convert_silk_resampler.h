// pcm_format_convert_silk_resampler.h: the back end over the SILK resampler, one state per channel.
// Mono blocks convert straight into the caller's room when they fit; two-channel blocks are split
// into their sides, converted side by side and interleaved again. Equal rates copy.
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include "codecs/silk/pyxo_skp_silk_resampler.h"
#include "nodes/pcm/pcm_format_convert_resampler.h"
#include "nodes/pcm/pcm_resampler_stage_internal.h"

class CPCMFormatConvertSILKResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 3840;  // per staging buffer: 40 ms of 48 kHz mono

  CPCMFormatConvertSILKResampler();
  ~CPCMFormatConvertSILKResampler() override = default;

  // Equal rates copy (0); channels 1 or 2 reset and answer 0, or -1 when the SILK resampler
  // refuses the rates (8000 to 192000 Hz); other channel counts copy and answer -1.
  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  // Empties the staging buffers and initialises both states for the rates; 0.
  int Reset() override;

  int ResetBuffer();
  static int CalcBufferSize(int channels, int rate, int ms) { return kyz_pcm::CalcBufferSize(channels, rate, ms); }
  uint64_t DroppedBlocks() const { return m_oDrops.Count(); }

 private:
  enum class Op { kCopy, kMono, kStereo };

  int ConvertSide(int side, const int16_t* in, int frames, int16_t* out);
  int Bound(int frames) const;

  int m_nInRate = 0;
  int m_nOutRate = 0;
  int m_nChannels = 0;
  SKP_Silk_resampler_state_struct m_aState[2];  // left (or mono), right
  kyz_pcm::StereoStages m_oStages;              // left in, right in, left out, right out
  Op m_eOp = Op::kCopy;
  bool m_bInitOk = false;
  kyz_pcm::CStageDrops m_oDrops;
};
