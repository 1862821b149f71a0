// pcm_format_convert.h: converts blocks of interleaved 16-bit PCM from one (rate, channels) pair to
// another with at most two stages, a channel matrix (mono <-> stereo) and a sample-rate back end,
// ordered so that the back end always works on the smaller channel count. The back end depends on
// the rate pair: the DSP library's resampler for down-sampling by a whole ratio, SpeexDSP's at
// quality 5 for every other pair. The SILK resampler's up-sampler is all-pass (its phase bends
// with frequency) and its decimators are short, so it stays behind both on every pair the engine
// uses; it remains the back end the factory hands out by default. Output is never more than the room given;
// converted audio that does not fit waits in the stages for the next call, so a caller that hands 20 ms
// blocks with room for their result gets exactly that result each time. Threads: a converter belongs to one
// user at a time (the mixer node, the data observer, a player); no locks. Process and ResetResample allocate
// nothing.
#pragma once

#include <cstdint>

#include "pcm/channel_matrix.h"
#include "pcm/pcm_format_convert_buffer.h"
#include "pcm/pcm_format_convert_resampler.h"

class CPCMFormatConvert {
 public:
  static constexpr int kStagingBytes = 7680;
  // The rates the converter takes, whichever back end serves the pair.
  static constexpr int kMinRateHz = 8000;
  static constexpr int kMaxRateHz = 192000;
  static bool RateOk(int rate);

  CPCMFormatConvert();
  ~CPCMFormatConvert();
  CPCMFormatConvert(const CPCMFormatConvert&) = delete;
  CPCMFormatConvert& operator=(const CPCMFormatConvert&) = delete;

  // Chooses the chain for the conversion; the same four values as before change nothing. 0, or -1
  // (with a log line; Process then answers -1) for a rate outside 8 to 192 kHz, channels other
  // than 1 or 2, or rates the back end cannot convert.
  int SetFormat(int inRate, int inChannels, int outRate, int outChannels);
  // Makes both back-end objects now, so that a later SetFormat on an audio thread finds them made
  // (SpeexDSP's state itself is still sized by SetFormat). 0, or -1 without memory.
  int PrepareBackEnds();
  // Converts inBytes from in into at most outBytes at out; the bytes written, or -1 when a needed
  // stage is missing or an argument is bad. Equal formats copy.
  int Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes);
  // With rate conversion on, pushes 20 ms of input-format silence through the chain and discards
  // everything that comes out, so the resampler's history becomes silence. 0.
  int ResetResample();
  static int CalcBufferSize(int channels, int rate, int ms);

  // The back end SetFormat chose for a rate pair.
  enum class Road { kNone, kDspResample, kSpeexDsp };
  static Road RoadFor(int inRate, int outRate);
  Road GetRoad() const { return m_eRoad; }

  // Which of the five chains SetFormat chose.
  enum class Op { kCopy, kMatrix, kResample, kMatrixThenResample, kResampleThenMatrix, kInvalid };
  Op GetOp() const { return m_eOp; }

 private:
  int Matrix(const uint8_t* in, int inBytes, uint8_t* out, int outBytes);
  int MatrixThenResample(const uint8_t* in, int inBytes, uint8_t* out, int outBytes);
  int ResampleThenMatrix(const uint8_t* in, int inBytes, uint8_t* out, int outBytes);
  void ReleaseMatrix();

  int m_nInRate = 0;
  int m_nInChannels = 0;
  int m_nOutRate = 0;
  int m_nOutChannels = 0;
  CPCMFormatConvertBuffer m_oStaging;  // between the two stages
  int m_nResampleChannels = 0;
  bool m_bResample = false;
  bool m_bMatrixBefore = false;
  bool m_bMatrixAfter = false;  // after resampling, or alone
  // The back end of the current pair, one of the two below (made the first time a pair needs it,
  // then kept); null until then.
  CPCMFormatConvertResampler* m_pResampler = nullptr;
  CPCMFormatConvertResampler* m_pDspResample = nullptr;  // owned
  CPCMFormatConvertResampler* m_pSpeexDsp = nullptr;     // owned
  Road m_eRoad = Road::kNone;
  chmtx_context_t m_oMatrix = {};
  Op m_eOp = Op::kCopy;
};
