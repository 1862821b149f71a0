// pyxo_skp_silk_sdk_api.h: the SILK codec's programming interface: caller-allocated encoder and
// decoder states, their control records, the packet table of contents and the in-band FEC search.
// Threads: no globals, no locks, no allocation; each state is used by one thread at a time.
// Failures are OR-combined flags with the top bit set (PYXO_SKP_SILK_ENC_* / PYXO_SKP_SILK_DEC_*).
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

constexpr int PYXO_SKP_SILK_MAX_PAYLOAD_BYTES = 1024;
// A decoder's output buffer must hold 20 ms at 48 kHz whatever the API rate.
constexpr int PYXO_SKP_SILK_MAX_DECODED_SAMPLES = 960;
constexpr int PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET = 5;

// Encoder results (OR-combined flags).
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES = static_cast<SKP_int32>(0x80000001u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_FS_NOT_SUPPORTED = static_cast<SKP_int32>(0x80000002u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED = static_cast<SKP_int32>(0x80000004u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT = static_cast<SKP_int32>(0x80000008u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INVALID_LOSS_RATE = static_cast<SKP_int32>(0x80000010u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INVALID_COMPLEXITY_SETTING = static_cast<SKP_int32>(0x80000020u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INVALID_INBAND_FEC_SETTING = static_cast<SKP_int32>(0x80000040u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INVALID_DTX_SETTING = static_cast<SKP_int32>(0x80000080u);
constexpr SKP_int32 PYXO_SKP_SILK_ENC_INTERNAL_ERROR = static_cast<SKP_int32>(0x80000100u);

// Decoder results (OR-combined flags).
constexpr SKP_int32 PYXO_SKP_SILK_DEC_INVALID_SAMPLING_FREQUENCY = static_cast<SKP_int32>(0x80000200u);
constexpr SKP_int32 PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE = static_cast<SKP_int32>(0x80000400u);
constexpr SKP_int32 PYXO_SKP_SILK_DEC_PAYLOAD_ERROR = static_cast<SKP_int32>(0x80000800u);
// A null output, or a frame that did not fit the caller's output buffer: the state advanced,
// nothing was written.
constexpr SKP_int32 PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL = static_cast<SKP_int32>(0x80001000u);

// Encoder control: the caller fills it for every Encode; InitEncoder and QueryEncoder fill it from
// the state (all 0 after InitEncoder, which clears the state).
struct PYXO_SKP_SILK_SDK_EncControlStruct {
  SKP_int32 API_sampleRate;         // 8000, 12000, 16000, 24000, 32000, 44100 or 48000
  SKP_int32 maxInternalSampleRate;  // 8000, 12000, 16000 or 24000
  SKP_int32 packetSize;             // samples at the API rate: 20, 40, 60, 80 or 100 ms
  SKP_int32 bitRate;                // bit/s, limited to 5000..100000
  SKP_int32 packetLossPercentage;   // 0..100
  SKP_int32 complexity;             // 0, 1 or 2
  SKP_int32 useInBandFEC;           // 0 or 1
  SKP_int32 useDTX;                 // 0 or 1
};

// Decoder control: the API rate is input, the rest is output.
struct PYXO_SKP_SILK_SDK_DecControlStruct {
  SKP_int32 API_sampleRate;             // output rate wanted, 8000..48000
  SKP_int32 frameSize;                  // samples per 20 ms frame at the API rate
  SKP_int32 framesPerPacket;            // frames of the last completed packet
  SKP_int32 moreInternalDecoderFrames;  // 1 while the current packet holds further frames
  SKP_int32 inBandFECOffset;            // 0, 1 or 2 packets between a packet and its LBRR copy
};

// Table of contents of one packet.
struct PYXO_SKP_Silk_TOC_struct {
  SKP_int32 framesInPacket;
  SKP_int32 fs_kHz;
  SKP_int32 inbandLBRR;  // 0 none, 1 copy of the previous packet, 2 of the packet before that
  SKP_int32 corrupt;
  SKP_int32 vadFlags[PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET];
  SKP_int32 sigtypeFlags[PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET];  // 0 voiced, 1 unvoiced
};

SKP_int PYXO_SKP_Silk_SDK_Get_Encoder_Size(SKP_int32* encSizeBytes);
SKP_int PYXO_SKP_Silk_SDK_InitEncoder(void* encState, PYXO_SKP_SILK_SDK_EncControlStruct* encStatus);
SKP_int PYXO_SKP_Silk_SDK_QueryEncoder(const void* encState, PYXO_SKP_SILK_SDK_EncControlStruct* encStatus);
// *nBytesOut: the capacity of outData on entry, the payload length on return (0 while a packet is
// still being collected or DTX suppresses it).
SKP_int PYXO_SKP_Silk_SDK_Encode(void* encState, const PYXO_SKP_SILK_SDK_EncControlStruct* encControl,
                                 const SKP_int16* samplesIn, SKP_int32 nSamplesIn, SKP_uint8* outData,
                                 SKP_int16* nBytesOut);
SKP_int PYXO_SKP_Silk_SDK_Encode_GetError(const void* encState);

SKP_int PYXO_SKP_Silk_SDK_Get_Decoder_Size(SKP_int32* decSizeBytes);
SKP_int PYXO_SKP_Silk_SDK_InitDecoder(void* decState);
// Decodes (lostFlag 0) or conceals (lostFlag 1) one 20 ms frame; samplesOut holds
// PYXO_SKP_SILK_MAX_DECODED_SAMPLES.
SKP_int PYXO_SKP_Silk_SDK_Decode(void* decState, PYXO_SKP_SILK_SDK_DecControlStruct* decControl,
                                 SKP_int32 lostFlag, const SKP_uint8* inData, SKP_int32 nBytesIn,
                                 SKP_int16* samplesOut, SKP_int16* nSamplesOut);
SKP_int PYXO_SKP_Silk_SDK_Decode_GetError(const void* decState);

// Copies out the LBRR copy of the packet lostOffset (1 or 2) packets earlier, else stores 0.
// LBRRData holds PYXO_SKP_SILK_MAX_PAYLOAD_BYTES: packets longer than that are never parsed.
void PYXO_SKP_Silk_SDK_search_for_LBRR(const SKP_uint8* inData, SKP_int32 nBytesIn, SKP_int32 lostOffset,
                                       SKP_uint8* LBRRData, SKP_int16* nLBRRBytes);
void PYXO_SKP_Silk_SDK_get_TOC(const SKP_uint8* inData, SKP_int32 nBytesIn,
                               PYXO_SKP_Silk_TOC_struct* Silk_TOC);
// The decoder's current internal rate in kHz (8, 12, 16 or 24).
SKP_int PYXO_SKP_Silk_SDK_get_kernel_fs(const void* decState, SKP_uint16* fs_kHz);
const char* PYXO_SKP_Silk_SDK_get_version();
