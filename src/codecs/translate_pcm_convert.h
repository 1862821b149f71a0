// translate_pcm_convert.h: the PCM step of the codec translator, between the decoder of the input
// setting and the encoder of the target: channels are mixed down ((left + right) / 2) or copied up,
// and a rate change runs the SILK resampler on each channel in whole 10 ms blocks, holding back the
// rest of a frame for the next call so that every block converts to an exact sample count.
// Threads: one caller at a time (the translator under its lock). Nothing allocates.
#pragma once

#include <cstdint>

#include "silk/pyxo_skp_silk_resampler.h"

namespace PX {

class CRingBuf;

class CTransLatePCMConvert {
 public:
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 48000;
  static constexpr int kMaxChannels = 2;

  // 0; -1 for a rate outside 8000..48000 Hz or a channel count outside 1..2, after which nothing
  // converts until a valid format is set. A changed format drops the held-back input and starts the
  // resamplers afresh; the same format keeps them.
  int SetFormat(int inRate, int inChannels, int outRate, int outChannels);

  // Converts the whole sample frames of inBytes of interleaved 16-bit PCM and appends what fits of
  // the result to ring, in whole sample frames. Returns the bytes appended; *dropped (when given)
  // receives the bytes that found no room.
  int Convert(const uint8_t* in, int inBytes, CRingBuf* ring, int* dropped);

  // Output samples per channel that the held-back input will give.
  int PendingOutputSamples() const;
  // Output bytes that inBytes of input come to.
  int ConvertedBytes(int inBytes) const;
  int GetOutChannels() const { return m_nOutChannels; }

 private:
  static constexpr int kBlockSamples = kMaxRate / 100;  // 10 ms per channel at the highest rate

  void Put(const int16_t* values);
  void Flush(CRingBuf* ring, int* appended, int* dropped);
  void EmitFrame(const int16_t* values);

  bool m_bValid = false;
  int m_nInRate = 0;
  int m_nInChannels = 0;
  int m_nOutRate = 0;
  int m_nOutChannels = 0;
  int m_nMixChannels = 0;  // channels between the mix and the copy-up: the fewer of the two
  bool m_bResample = false;
  SKP_Silk_resampler_state_struct m_aResampler[kMaxChannels];
  int16_t m_aHeld[kMaxChannels][kBlockSamples];  // input of the current 10 ms block, per channel
  int m_nHeld = 0;
  int16_t m_aOutInterleaved[kBlockSamples * kMaxChannels];
  int m_nOutFrames = 0;
};

}  // namespace PX
