// silk_codec_library.h: what the voice messages ask of a SILK codec: the encoder and decoder
// operations of the SILK SDK and their two control records. The library's own SILK codec is
// installed from the start (silk_sdk_codec_library.h); SetSilkCodecLibrary replaces it (tests put a
// stand-in there), and with none installed every codec wrapper refuses to work (logged).
// Threads: the installed library is read and written atomically; an installed library must stay
// alive until it is replaced. Its operations are called on one codec state at a time.
#pragma once

#include <cstdint>

// Encoder control record: eight signed 32-bit fields in the SILK SDK's order.
struct SilkEncControl {
  int32_t API_sampleRate;
  int32_t maxInternalSampleRate;
  int32_t packetSize;  // samples
  int32_t bitRate;
  int32_t packetLossPercentage;
  int32_t complexity;
  int32_t useInBandFEC;
  int32_t useDTX;
};

// Decoder control record: API_sampleRate is the input; the rest the decoder fills on each call.
struct SilkDecControl {
  int32_t API_sampleRate;
  int32_t frameSize;
  int32_t framesPerPacket;
  int32_t moreInternalDecoderFrames;
  int32_t inBandFECOffset;
};

// The SDK's operations. Results: 0 success, otherwise the codec's failure flags (top bit set, so
// negative).
class SilkCodecLibrary {
 public:
  virtual ~SilkCodecLibrary() = default;
  // Size in bytes of an encoder state.
  virtual int Get_Encoder_Size(int32_t* size) = 0;
  // Clears the state and writes its current settings into the control record.
  virtual int InitEncoder(void* state, SilkEncControl* control) = 0;
  // On entry *bytes is the room in output, on return the packet's length.
  virtual int Encode(void* state, const SilkEncControl* control, const int16_t* samples, int32_t sampleCount,
                     uint8_t* output, int32_t* bytes) = 0;
  virtual int Get_Decoder_Size(int32_t* size) = 0;
  virtual int InitDecoder(void* state) = 0;
  // Decodes the packet's next frame at control->API_sampleRate; on entry *sampleCount is the room
  // in output (samples), on return the samples written. moreInternalDecoderFrames stays set while
  // the packet holds further frames.
  virtual int Decode(void* state, SilkDecControl* control, int32_t lostFlag, const uint8_t* packet,
                     int32_t packetLength, int16_t* output, int32_t* sampleCount) = 0;
  // The decoder's last error code, for logs.
  virtual int Decode_GetError(void* state) = 0;
};

// The installed codec, or null. Installing null removes it.
void SetSilkCodecLibrary(SilkCodecLibrary* library);
SilkCodecLibrary* GetSilkCodecLibrary();
// The library's own codec, the one installed at start.
SilkCodecLibrary* DefaultSilkCodecLibrary();
