// opus_dec.h: the Opus decoder behind the engine's decoder interface. Each packet (or each loss,
// concealed for the last packet's duration) replaces the decoded audio held; the caller then takes
// it out in frames of its own size.
// Threads: one caller at a time (the jitter node's thread or the translator under its lock); no
// thread of its own. Nothing allocates after construction.
#pragma once

#include <cstdint>

#include "codecs/dec_base.h"

struct OpusDecoder;

namespace PX {

class COPUSDec : public CDecBase {
 public:
  static constexpr int kMaxFrameSamples = 5760;  // 120 ms at 48 kHz, per channel
  static constexpr int kDecBufBytes = kMaxFrameSamples * 2 * 2;

  // Table functions; only rate and channels are used.
  static CDecBase* CreateDec(int rate, int channels, int duration, int codec);
  // 20 ms of 16-bit stereo at rate.
  static int CalcInBufSize(int rate, int channels, int duration, int codec);

  // A rate or channel count the library refuses leaves the object without a decoder: it decodes
  // nothing.
  COPUSDec(int rate, int channels);
  ~COPUSDec() override;
  COPUSDec(const COPUSDec&) = delete;
  COPUSDec& operator=(const COPUSDec&) = delete;

  // 0 always; a decoding error keeps what was held before.
  int DecodeFrame(uint8_t* data, int len) override;
  int GetDecoded(uint8_t* out, int len, int* remainingFrames, char* lost) override;
  int GetDecodeDelay() override { return 0; }
  // Drops the held audio and resets the library state; the lost flag stays. 0.
  int ResetDecoder() override;
  int Geterror() override { return -1; }

 private:
  OpusDecoder* m_pDecoder = nullptr;
  int m_nChannels = 1;
  int m_nSampleRate = 0;
  int m_nMaxFrameSamples = kMaxFrameSamples;
  int m_nDecodedSize = 0;
  char m_bLost = 0;
  alignas(4) uint8_t m_szDecBuf[kDecBufBytes];
};

}  // namespace PX
