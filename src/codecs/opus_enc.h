// opus_enc.h: the Opus encoder behind the engine's encoder interface. It collects 20 ms frames
// until the configured number of frames per packet has been offered, then encodes them as one
// packet whose duration the library's expert frame-duration setting fixes.
// Threads: one caller at a time (the encoder node's thread or the translator under its lock); no
// thread of its own. Nothing allocates after construction: the library state is held at its
// stereo size, so a change of rate or channels re-initialises it in place.
#pragma once

#include <cstdint>

#include "codecs/enc_base.h"

struct OpusEncoder;

namespace PX {

class COPUSEnc : public CEncBase {
 public:
  // Largest packet collected: 100 ms of 48 kHz stereo, 16 bits.
  static constexpr int kMaxPcmBufBytes = 5 * 48000 * 2 * 2 / 50;
  static constexpr int kOutBufBytes = 350;

  // Table functions; only rate and channels are used.
  static int CanCreateEnc();
  // Null when the object cannot be had; a rate or channel count the library refuses still gives an
  // object, one that never produces a packet.
  static CEncBase* CreateEnc(int rate, int channels, int duration, int codec);
  static int CalcOutBufSize(int rate, int channels, int duration, int codec);

  COPUSEnc(int rate, int channels);
  ~COPUSEnc() override;
  COPUSEnc(const COPUSEnc&) = delete;
  COPUSEnc& operator=(const COPUSEnc&) = delete;

  // Appends the frame when it fits the buffer (dropped with a warning otherwise); the frame counts
  // either way. 0.
  int EncodeFrame(uint8_t* pcm, int len) override;
  // The packet length once the frame count reaches the packet size, else 0; a count past the packet
  // size discards what was collected.
  int GetEncoded(uint8_t* out, int maxLen) override;
  int GetEncodeDelay() override { return 0; }
  // Resets the library state and zeroes the buffer; the counters stay. 0.
  int ResetEncoder() override;
  // The library's answer.
  int SetBitRate(int nBitrate) override;
  // Values 5 to 10 go to the library (its answer); others are ignored with 0.
  int SetComplexity(int nComplexity) override;
  // Frames per packet; 2 to 5 give 40 to 100 ms packets, any other value 20 ms. 0.
  int SetPacketSizeInband(int nPacketSize) override;
  // Logs only: in-band FEC stays off. 0.
  int SetPacketRedundance(int nPacketRedundance) override;
  // Sets the bit rate; the Reed-Solomon counts belong to the packet FEC. 0.
  int SetRSPacketRedundance(int speechNum, int redundantNum, int bitRate) override;
  int GetEncodeError() override { return 0; }
  // Re-initialises the library state in place; true unless the memory could not be had at
  // construction.
  bool Reformat(int rate, int channels) override;

 private:
  // Initialises the library state for rate and channels with the engine's defaults; a rate or
  // channel count the library refuses leaves no encoder (logged).
  void Init(int rate, int channels);

  void* m_pMemory = nullptr;  // the library state, at its stereo size
  OpusEncoder* m_pEncoder = nullptr;
  int m_nChannels = 1;
  int m_nPcmBufSize = 0;  // 5 frames of 20 ms at the encoder's rate and channels
  int m_nPcmSize = 0;
  int m_nPacketSize = 0;
  int m_nPacketCount = 0;
  alignas(4) uint8_t m_szPCMBuf[kMaxPcmBufBytes];
};

}  // namespace PX
