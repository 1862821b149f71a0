// silk_sdk_codec_library.h: the voice messages' codec seam over the library's own SILK codec
// (silk). It is the codec installed by default; tests may install another.
// Threads: it holds no state of its own; each call works on the caller's codec state only.
#pragma once

#include "voicemsgaudio/silk_codec_library.h"

namespace nskyz {
namespace av {

class SilkSdkCodecLibrary final : public SilkCodecLibrary {
 public:
  int Get_Encoder_Size(int32_t* size) override;
  int InitEncoder(void* state, SilkEncControl* control) override;
  int Encode(void* state, const SilkEncControl* control, const int16_t* samples, int32_t sampleCount,
             uint8_t* output, int32_t* bytes) override;
  int Get_Decoder_Size(int32_t* size) override;
  int InitDecoder(void* state) override;
  // Writes no more than *sampleCount samples: a frame that does not fit is decoded (the decoder
  // stays in step with the stream), not written, and answered with the codec's output-too-small
  // flag and 0 samples.
  int Decode(void* state, SilkDecControl* control, int32_t lostFlag, const uint8_t* packet,
             int32_t packetLength, int16_t* output, int32_t* sampleCount) override;
  int Decode_GetError(void* state) override;
};

}  // namespace av
}  // namespace nskyz
