// dec_base.h: the decoder interface the engine's jitter node and the codec translator drive. A
// codec object decodes one packet (or conceals a lost one) and hands the audio out again in frames
// of the caller's size. Objects come from a row of the decoder table (auto_codecs.h).
// Threads: an object belongs to the thread of the node that created it; no call locks.
#pragma once

#include <cstdint>

namespace PX {

class CDecBase {
 public:
  virtual ~CDecBase() = default;

  // Decodes one packet of len bytes; len <= 0 reports a lost packet, which the decoder conceals.
  virtual int DecodeFrame(uint8_t* data, int len) = 0;
  // Hands out len bytes of interleaved 16-bit PCM and returns len, or 0 when fewer are held.
  // remainingFrames receives the whole frames of len still held, lost 1 when the audio was made by
  // concealment.
  virtual int GetDecoded(uint8_t* out, int len, int* remainingFrames, char* lost) = 0;
  virtual int GetDecodeDelay() = 0;
  virtual int ResetDecoder() = 0;
  virtual int Geterror() = 0;
};

}  // namespace PX
