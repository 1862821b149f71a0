// pcm_format_convert_silk_resampler.h: the back end over the SILK resampler, one state per channel.
// The SILK resampler is exact only for whole batches of its input (10 ms, or a few whole cycles of
// the rate ratio), so input is converted in whole units of them and a remainder waits for the next
// call; a 20 ms block of the engine's rates converts at once. Mono units convert straight into the
// caller's room when they fit; two-channel blocks are split into their sides, converted side by
// side and interleaved again. Equal rates copy.
// Threads: one user at a time (see pcm_format_convert_resampler.h).
#pragma once

#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"
#include "silk/pyxo_skp_silk_resampler.h"

class CPCMFormatConvertSILKResampler : public CPCMFormatConvertResampler {
 public:
  static constexpr int kStageBytes = 3840;  // per staging buffer: 40 ms of 48 kHz mono
  static constexpr int kMaxUnitFrames = kStageBytes / 2;

  CPCMFormatConvertSILKResampler();
  ~CPCMFormatConvertSILKResampler() override = default;

  // Equal rates copy (0); channels 1 or 2 reset and answer 0, or -1 when the SILK resampler
  // refuses the rates (8000 to 192000 Hz); other channel counts copy and answer -1.
  int SetFormat(int channels, int inRate, int outRate) override;
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) override;
  // Empties the staging buffers and initialises both states for the rates; 0.
  int Reset() override;

  int ResetBuffer();
  static int CalcBufferSize(int channels, int rate, int ms) {
    return kyz_pcm::CalcBufferSize(channels, rate, ms);
  }
  // Input frames converted at a time, and what each unit counts as in output frames.
  int UnitFrames() const { return m_nUnit; }
  int UnitOutFrames() const { return m_nUnitOut; }

 private:
  enum class Op { kCopy, kMono, kStereo };

  void MeasureUnit();
  int Convert(const int16_t* in, int frames, uint8_t* out, int outBytes);
  int ConvertSide(int side, const int16_t* in, int frames, int16_t* out);
  int Bound(int frames) const { return frames / m_nUnit * m_nUnitMax; }

  int m_nInRate = 0;
  int m_nOutRate = 0;
  int m_nChannels = 0;
  SKP_Silk_resampler_state_struct m_aState[2];  // left (or mono), right
  kyz_pcm::StereoStages m_oStages;              // left in, right in, left out, right out
  CPCMFormatConvertBuffer m_oPending;           // input short of a whole unit, interleaved
  Op m_eOp = Op::kCopy;
  bool m_bInitOk = false;
  int m_nUnit = 1;     // input frames per unit
  int m_nUnitOut = 0;  // output frames a unit counts for: the ratio
  int m_nUnitMax = 0;  // output frames the SILK resampler may write for a unit
  kyz_pcm::CStageDrops m_oDrops;
};
