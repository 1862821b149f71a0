// pyxo_skp_silk_enc_API.cpp: the encoder side of the codec interface: the caller's control record
// checked and applied once per packet, API-rate input converted to the internal rate and collected
// into 20 ms frames, and the packet a frame completes handed back.
#include <cstring>
#include <new>

#include "silk/pyxo_skp_silk_control_codec.h"
#include "silk/pyxo_skp_silk_encode_frame.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sdk_api.h"

namespace {

// Takes caller audio of any length in 10 ms steps, gathers it into frames at the internal rate and
// runs the frame encoder on each full one. Samples short of a frame stay in the state's input
// buffer for the next call. The caller owns the state's memory: it asks for the size, has the
// state built in place, then passes the same pointer to every other call. Encoding stores its
// result in that state, where it can be read back later. While DTX is on and active, frames are
// still encoded but the reported length is 0.
bool ApiRateSupported(SKP_int32 fs) {
  return fs == 8000 || fs == 12000 || fs == 16000 || fs == 24000 || fs == 32000 || fs == 44100 || fs == 48000;
}

bool MaxInternalRateSupported(SKP_int32 fs) {
  return fs == 8000 || fs == 12000 || fs == 16000 || fs == 24000;
}

// Lets a return statement also store the code that PYXO_SKP_Silk_SDK_Encode_GetError reads.
SKP_int32 Remember(SKP_Silk_encoder_state_FIX* e, SKP_int32 ret) {
  e->lastResult = ret;
  return ret;
}

}  // namespace

SKP_int PYXO_SKP_Silk_SDK_Get_Encoder_Size(SKP_int32* encSizeBytes) {
  if (encSizeBytes != nullptr) *encSizeBytes = static_cast<SKP_int32>(sizeof(SKP_Silk_encoder_state_FIX));
  return 0;
}

SKP_int PYXO_SKP_Silk_SDK_InitEncoder(void* encState, PYXO_SKP_SILK_SDK_EncControlStruct* encStatus) {
  if (encState == nullptr) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  // Constructs the state inside the caller's memory, which must be suitably aligned and at least
  // as large as PYXO_SKP_Silk_SDK_Get_Encoder_Size reports. Nothing is allocated here.
  auto* e = new (encState) SKP_Silk_encoder_state_FIX();
  PYXO_SKP_Silk_init_encoder_FIX(e);
  if (encStatus != nullptr) PYXO_SKP_Silk_SDK_QueryEncoder(e, encStatus);
  return 0;
}

SKP_int PYXO_SKP_Silk_SDK_QueryEncoder(const void* encState, PYXO_SKP_SILK_SDK_EncControlStruct* encStatus) {
  if (encState == nullptr || encStatus == nullptr) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  const auto* e = static_cast<const SKP_Silk_encoder_state_FIX*>(encState);
  encStatus->API_sampleRate = e->API_fs_Hz;
  encStatus->maxInternalSampleRate = e->maxInternal_fs_kHz * 1000;
  // The packet length goes back in API-rate samples: 20 ms at 48000 Hz gives 960.
  encStatus->packetSize =
      static_cast<SKP_int32>(static_cast<SKP_int64>(e->API_fs_Hz) * e->PacketSize_ms / 1000);
  encStatus->bitRate = e->TargetRate_bps;
  encStatus->packetLossPercentage = e->PacketLoss_perc;
  encStatus->complexity = e->Complexity;
  encStatus->useInBandFEC = e->useInBandFEC;
  encStatus->useDTX = e->useDTX;
  return 0;
}

SKP_int PYXO_SKP_Silk_SDK_Encode_GetError(const void* encState) {
  if (encState == nullptr) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  return static_cast<const SKP_Silk_encoder_state_FIX*>(encState)->lastResult;
}

SKP_int PYXO_SKP_Silk_SDK_Encode(void* encState, const PYXO_SKP_SILK_SDK_EncControlStruct* encControl,
                                 const SKP_int16* samplesIn, SKP_int32 nSamplesIn, SKP_uint8* outData,
                                 SKP_int16* nBytesOut) {
  // Without a state there is nowhere to store the result, so this code is only returned.
  if (encState == nullptr) return PYXO_SKP_SILK_ENC_INTERNAL_ERROR;
  auto* e = static_cast<SKP_Silk_encoder_state_FIX*>(encState);
  if (encControl == nullptr || !ApiRateSupported(encControl->API_sampleRate) ||
      !MaxInternalRateSupported(encControl->maxInternalSampleRate)) {
    return Remember(e, PYXO_SKP_SILK_ENC_FS_NOT_SUPPORTED);
  }
  const SKP_int32 API_fs_Hz = encControl->API_sampleRate;
  e->API_fs_Hz = API_fs_Hz;
  // Turns Hz into kHz without a division, exact for the four accepted rates: 8000 >> 10 is 7,
  // giving 8, and 24000 >> 10 is 23, giving 24.
  e->maxInternal_fs_kHz = (encControl->maxInternalSampleRate >> 10) + 1;
  e->useInBandFEC = encControl->useInBandFEC;
  // 64-bit products: the counts come from the caller.
  const SKP_int64 packetMs = 1000 * static_cast<SKP_int64>(encControl->packetSize) / API_fs_Hz;
  // A duration outside 0 to 1000 ms becomes -1 before the narrowing, so a huge count can't wrap
  // into a plausible packet size.
  const SKP_int PacketSize_ms = packetMs >= 0 && packetMs <= 1000 ? static_cast<SKP_int>(packetMs) : -1;

  // Input must be a multiple of 10 ms: at 48000 Hz, 480 samples pass and 500 do not. Zero samples
  // pass even with a null pointer, and the loop below is then skipped.
  if (nSamplesIn < 0 || (100 * static_cast<SKP_int64>(nSamplesIn)) % API_fs_Hz != 0 ||
      (nSamplesIn > 0 && samplesIn == nullptr)) {
    return Remember(e, PYXO_SKP_SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES);
  }
  const SKP_int32 TargetRate_bps = SKP_LIMIT(encControl->bitRate, 5000, 100000);
  SKP_int32 ret =
      PYXO_SKP_Silk_control_encoder_FIX(e, PacketSize_ms, TargetRate_bps, encControl->packetLossPercentage,
                                        encControl->useInBandFEC, encControl->useDTX, encControl->complexity);
  if (ret != 0) return Remember(e, ret);
  // Must follow the control call, since it compares against the packet size held in the state.
  // Input longer than one packet is refused.
  if (1000 * static_cast<SKP_int64>(nSamplesIn) > static_cast<SKP_int64>(e->PacketSize_ms) * API_fs_Hz) {
    return Remember(e, PYXO_SKP_SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES);
  }
  if (nBytesOut == nullptr || (outData == nullptr && *nBytesOut > 0)) {
    return Remember(e, PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT);
  }

  if (SKP_min(API_fs_Hz, 1000 * e->maxInternal_fs_kHz) == 24000 && e->sSWB.SWB_detected == 0 &&
      e->sSWB.WB_detected == 0) {
    PYXO_SKP_Silk_detect_SWB_input(&e->sSWB, samplesIn, nSamplesIn);
  }

  // *nBytesOut carries the buffer size in and the packet length out, so the size is saved before
  // it is overwritten. A negative size counts as 0.
  const SKP_int16 capacity = *nBytesOut > 0 ? *nBytesOut : static_cast<SKP_int16>(0);
  SKP_int16 packetBytes = 0;
  while (nSamplesIn > 0) {
    const SKP_int fs_kHz = e->fs_kHz;
    SKP_int nSamplesToBuffer = e->frame_length - e->inputBufIx;
    SKP_int nSamplesFromInput;
    if (API_fs_Hz == 1000 * fs_kHz) {
      nSamplesToBuffer = SKP_min(nSamplesToBuffer, nSamplesIn);
      nSamplesFromInput = nSamplesToBuffer;
      memcpy(&e->inputBuf[e->inputBufIx], samplesIn,
             static_cast<size_t>(nSamplesFromInput) * sizeof(SKP_int16));
    } else {
      // Whole 10 ms of input per pass, so the resampler's counts stay exact.
      const SKP_int32 input10ms =
          static_cast<SKP_int32>(100 * static_cast<SKP_int64>(nSamplesIn) / API_fs_Hz);
      // For 960 samples at 48000 Hz and a 24 kHz internal rate, input10ms is 2, so up to 480
      // samples are buffered, drawn from 960 input samples.
      nSamplesToBuffer = SKP_min(nSamplesToBuffer, 10 * input10ms * fs_kHz);
      nSamplesFromInput =
          static_cast<SKP_int>(static_cast<SKP_int64>(nSamplesToBuffer) * API_fs_Hz / (1000 * fs_kHz));
      PYXO_SKP_Silk_resampler(&e->resampler_state, &e->inputBuf[e->inputBufIx], samplesIn, nSamplesFromInput);
    }
    // A pass that consumes no input would repeat forever.
    if (nSamplesFromInput <= 0) break;
    samplesIn += nSamplesFromInput;
    nSamplesIn -= nSamplesFromInput;
    e->inputBufIx += nSamplesToBuffer;
    if (e->inputBufIx < e->frame_length) break;

    // Reloaded for each frame, because the frame encoder overwrites it with the length it wrote.
    SKP_int16 nBytes = capacity;
    // A failure of any frame of the call is reported, not only the last frame's.
    ret |= PYXO_SKP_Silk_encode_frame_FIX(e, outData, &nBytes, e->inputBuf);
    e->inputBufIx = 0;
    // Frames that don't end a packet give 0 and must not erase the length of a packet finished
    // earlier in the call.
    if (nBytes > 0) packetBytes = nBytes;
  }

  *nBytesOut = (e->useDTX != 0 && e->inDTX != 0) ? static_cast<SKP_int16>(0) : packetBytes;
  return Remember(e, ret);
}
