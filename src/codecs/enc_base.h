// enc_base.h: the encoder interface the engine's encoder node and the codec translator drive. A
// codec object takes one PCM frame at a time and hands out a coded packet once it has collected the
// configured number of frames. Objects come from a row of the encoder table (auto_codecs.h).
// Threads: an object belongs to the thread of the node that created it; no call locks.
#pragma once

#include <cstdint>

namespace PX {

class CEncBase {
 public:
  virtual ~CEncBase() = default;

  // Takes one frame of interleaved 16-bit PCM of len bytes.
  virtual int EncodeFrame(uint8_t* pcm, int len) = 0;
  // Bytes of a finished packet written to out (at most maxLen), or 0 when none is due.
  virtual int GetEncoded(uint8_t* out, int maxLen) = 0;
  // Codec delay, subtracted by the encoder node from its output time stamps.
  virtual int GetEncodeDelay() = 0;
  virtual int ResetEncoder() = 0;
  virtual int SetBitRate(int nBitrate) = 0;
  virtual int SetComplexity(int nComplexity) = 0;
  // Frames that make one packet.
  virtual int SetPacketSizeInband(int nPacketSize) = 0;
  // Expected loss in percent.
  virtual int SetPacketRedundance(int nPacketRedundance) = 0;
  virtual int SetRSPacketRedundance(int speechNum, int redundantNum, int bitRate) = 0;
  // Accumulated codec error; the encoder node ORs it into its own error word when it stops.
  virtual int GetEncodeError() = 0;
  // Sets the object up afresh for another rate and channel count in the memory it already holds
  // (settings back to their defaults, nothing collected), so a format change on the capture thread
  // allocates nothing; false when it cannot, and a new object is needed.
  virtual bool Reformat(int /*rate*/, int /*channels*/) { return false; }
};

}  // namespace PX
