/*
 * Translates the voice messages' codec calls into calls of the SILK SDK's C functions. Settings
 * are copied between the interface's structs and the SDK's, and output counts pass through the
 * SDK's 16-bit counters. The caller owns the codec state block: it asks for the size, initialises
 * the memory, then passes the same block to each encode or decode call.
 */
#include "voicemsgaudio/silk_sdk_codec_library.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace nskyz {
namespace av {

namespace {

PYXO_SKP_SILK_SDK_EncControlStruct ToSdk(const SilkEncControl& c) {
  // Filled by position, so the order here must be the SDK's field order; two swapped fields of the
  // same type would still compile.
  return PYXO_SKP_SILK_SDK_EncControlStruct{
      c.API_sampleRate, c.maxInternalSampleRate, c.packetSize, c.bitRate, c.packetLossPercentage,
      c.complexity,     c.useInBandFEC,          c.useDTX};
}

SilkEncControl FromSdk(const PYXO_SKP_SILK_SDK_EncControlStruct& s) {
  return SilkEncControl{
      s.API_sampleRate, s.maxInternalSampleRate, s.packetSize, s.bitRate, s.packetLossPercentage,
      s.complexity,     s.useInBandFEC,          s.useDTX};
}

// The codec counts bytes and samples in 16 bits.
SKP_int16 Room16(int32_t room) {
  return static_cast<SKP_int16>(std::clamp<int32_t>(room, 0, std::numeric_limits<SKP_int16>::max()));
}

}  // namespace

int SilkSdkCodecLibrary::Get_Encoder_Size(int32_t* size) { return PYXO_SKP_Silk_SDK_Get_Encoder_Size(size); }

int SilkSdkCodecLibrary::InitEncoder(void* state, SilkEncControl* control) {
  PYXO_SKP_SILK_SDK_EncControlStruct status{};
  const int rc = PYXO_SKP_Silk_SDK_InitEncoder(state, &status);
  // The SDK reports its settings into a local struct, so a caller that passes a null control still
  // gets its state initialised.
  if (control) *control = FromSdk(status);
  return rc;
}

int SilkSdkCodecLibrary::Encode(void* state, const SilkEncControl* control, const int16_t* samples,
                                int32_t sampleCount, uint8_t* output, int32_t* bytes) {
  const PYXO_SKP_SILK_SDK_EncControlStruct c = ToSdk(*control);
  // *bytes is the room on entry and the SDK's count on return: a room of 40000 is passed on as
  // 32767, a negative one as 0.
  SKP_int16 n = Room16(*bytes);
  const int rc = PYXO_SKP_Silk_SDK_Encode(state, &c, samples, sampleCount, output, &n);
  *bytes = n;
  return rc;
}

int SilkSdkCodecLibrary::Get_Decoder_Size(int32_t* size) { return PYXO_SKP_Silk_SDK_Get_Decoder_Size(size); }

int SilkSdkCodecLibrary::InitDecoder(void* state) { return PYXO_SKP_Silk_SDK_InitDecoder(state); }

int SilkSdkCodecLibrary::Decode(void* state, SilkDecControl* control, int32_t lostFlag, const uint8_t* packet,
                                int32_t packetLength, int16_t* output, int32_t* sampleCount) {
  PYXO_SKP_SILK_SDK_DecControlStruct c{control->API_sampleRate, control->frameSize, control->framesPerPacket,
                                       control->moreInternalDecoderFrames, control->inBandFECOffset};
  const int32_t room = std::max<int32_t>(*sampleCount, 0);
  // The codec may write a whole frame at its own rate before it resamples: with less room than
  // that it decodes into a frame of its own and only what fits is copied out.
  SKP_int16 frame[PYXO_SKP_SILK_MAX_DECODED_SAMPLES];
  const bool direct = room >= PYXO_SKP_SILK_MAX_DECODED_SAMPLES;
  SKP_int16 n = PYXO_SKP_SILK_MAX_DECODED_SAMPLES;
  int rc = PYXO_SKP_Silk_SDK_Decode(state, &c, lostFlag, packet, packetLength, direct ? output : frame, &n);
  n = std::clamp<SKP_int16>(n, 0, PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
  if (!direct) {
    if (n <= room) {
      std::memcpy(output, frame, static_cast<size_t>(n) * sizeof(SKP_int16));
    } else {
      // With room for 320 samples, a 320-sample frame is copied, but a 480-sample one gives this
      // flag and 0 samples. It is or-ed in so that the decoder's own result bits are kept.
      rc |= PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL;
      n = 0;
    }
  }
  *sampleCount = n;
  // Copied back whatever the result, so the caller's control follows what the decoder reported.
  control->API_sampleRate = c.API_sampleRate;
  control->frameSize = c.frameSize;
  control->framesPerPacket = c.framesPerPacket;
  control->moreInternalDecoderFrames = c.moreInternalDecoderFrames;
  control->inBandFECOffset = c.inBandFECOffset;
  return rc;
}

int SilkSdkCodecLibrary::Decode_GetError(void* state) { return PYXO_SKP_Silk_SDK_Decode_GetError(state); }

}  // namespace av
}  // namespace nskyz
