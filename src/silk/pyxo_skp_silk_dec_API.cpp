// pyxo_skp_silk_dec_API.cpp: the decoder side of the codec interface: one 20 ms frame per call from
// the packet being walked, converted to the caller's rate, with the packet's bookkeeping (frames
// left, frames per packet, where the stream carries its in-band copies); and the packet inspection
// (table of contents, in-band copy search) over a private parameter decoder.
#include <cstring>
#include <new>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

constexpr SKP_int kNoFecFramesBeforeOffsetReset = 10;

// Walks a packet's frames with a fresh parameter decoder of its own: the caller's decoder is never
// touched. Stops after the frame for which stop() is true, at the last frame (bytes used up or a
// termination other than 1), on an error, or after the packet's most frames.
struct PacketWalk {
  SKP_Silk_decoder_params_state st = {};
  SKP_Silk_decoder_control ctrl = {};
  SKP_int q[MAX_FRAME_LENGTH] = {};
  SKP_int frames = 0;  // frames read

  PacketWalk(const SKP_uint8* inData, SKP_int32 nBytesIn) {
    PYXO_SKP_Silk_range_dec_init(&st.sRC, inData, nBytesIn);
  }

  // Reads the next frame; false on a decoder error.
  bool Next() {
    if (st.sRC.error != 0) return false;
    st.nFramesDecoded = frames;
    PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 0);
    if (st.sRC.error != 0) return false;
    frames++;
    return true;
  }
  bool MoreFollow() const { return st.nBytesLeft > 0 && st.FrameTermination == 1; }
};

}  // namespace

SKP_int PYXO_SKP_Silk_SDK_Get_Decoder_Size(SKP_int32* decSizeBytes) {
  if (decSizeBytes != nullptr) *decSizeBytes = static_cast<SKP_int32>(sizeof(SKP_Silk_decoder_state));
  return 0;
}

SKP_int PYXO_SKP_Silk_SDK_InitDecoder(void* decState) {
  if (decState == nullptr) return PYXO_SKP_SILK_DEC_PAYLOAD_ERROR;
  auto* d = new (decState) SKP_Silk_decoder_state();
  PYXO_SKP_Silk_init_decoder(d);
  return 0;
}

SKP_int PYXO_SKP_Silk_SDK_Decode_GetError(const void* decState) {
  if (decState == nullptr) return PYXO_SKP_SILK_DEC_PAYLOAD_ERROR;
  return static_cast<const SKP_Silk_decoder_state*>(decState)->lastResult;
}

SKP_int PYXO_SKP_Silk_SDK_get_kernel_fs(const void* decState, SKP_uint16* fs_kHz) {
  if (decState == nullptr || fs_kHz == nullptr) return PYXO_SKP_SILK_DEC_PAYLOAD_ERROR;
  *fs_kHz = static_cast<SKP_uint16>(static_cast<const SKP_Silk_decoder_state*>(decState)->sParams.fs_kHz);
  return 0;
}

const char* PYXO_SKP_Silk_SDK_get_version() { return "1.0.8"; }

SKP_int PYXO_SKP_Silk_SDK_Decode(void* decState, PYXO_SKP_SILK_SDK_DecControlStruct* decControl,
                                 SKP_int32 lostFlag, const SKP_uint8* inData, SKP_int32 nBytesIn,
                                 SKP_int16* samplesOut, SKP_int16* nSamplesOut) {
  if (decState == nullptr) return PYXO_SKP_SILK_DEC_PAYLOAD_ERROR;
  auto* d = static_cast<SKP_Silk_decoder_state*>(decState);
  if (decControl == nullptr || samplesOut == nullptr || nSamplesOut == nullptr) {
    d->lastResult = decControl == nullptr ? PYXO_SKP_SILK_DEC_INVALID_SAMPLING_FREQUENCY
                                          : PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL;
    return d->lastResult;
  }
  SKP_Silk_decoder_params_state* st = &d->sParams;
  const SKP_int32 API_fs_Hz = decControl->API_sampleRate;
  SKP_int32 ret = 0;

  // Above the API rate the frame is built aside and resampled; below or at it, straight in.
  SKP_int16 privateBuf[PYXO_SKP_SILK_MAX_DECODED_SAMPLES];
  const bool usePrivate = 1000 * st->fs_kHz > API_fs_Hz;
  SKP_int16* target = usePrivate ? privateBuf : samplesOut;

  if (d->moreInternalDecoderFrames == 0) st->nFramesDecoded = 0;
  SKP_int action = lostFlag != 0 ? 1 : 0;
  if (st->nFramesDecoded == 0 && action == 0 && nBytesIn > PYXO_SKP_SILK_MAX_PAYLOAD_BYTES) {
    action = 1;
    ret |= PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE;
  }

  SKP_int32 nSamples = 0, usedBytes = 0;
  ret |= PYXO_SKP_Silk_decode_frame(d, target, PYXO_SKP_SILK_MAX_DECODED_SAMPLES, &nSamples, inData, nBytesIn,
                                    action, &usedBytes);

  if (usedBytes == 0) {
    // A lost call ends the packet left open: waiting for its further frames would never end.
    d->moreInternalDecoderFrames = 0;
  } else {
    if (st->nBytesLeft > 0 && st->FrameTermination == 1 &&
        st->nFramesDecoded < PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET) {
      d->moreInternalDecoderFrames = 1;
    } else {
      d->moreInternalDecoderFrames = 0;
      d->nFramesInPacket = st->nFramesDecoded;
      if (st->vadFlag == VOICE_ACTIVITY) {
        if (st->FrameTermination == 0) {
          d->no_FEC_counter++;
          if (d->no_FEC_counter > kNoFecFramesBeforeOffsetReset) d->inband_FEC_offset = 0;
        } else if (st->FrameTermination == 2) {
          d->inband_FEC_offset = 1;
          d->no_FEC_counter = 0;
        } else if (st->FrameTermination == 3) {
          d->inband_FEC_offset = 2;
          d->no_FEC_counter = 0;
        }
      }
    }
  }

  if (API_fs_Hz >= 8000 && API_fs_Hz <= 48000) {
    const SKP_int fs_kHz = st->fs_kHz;
    if (API_fs_Hz != 1000 * fs_kHz) {
      SKP_int16 frame[MAX_FRAME_LENGTH];
      memcpy(frame, target, static_cast<size_t>(nSamples) * sizeof(SKP_int16));
      if (fs_kHz != d->resampler_fs_kHz || API_fs_Hz != d->prev_API_sampleRate) {
        PYXO_SKP_Silk_resampler_init(&d->resampler_state, 1000 * fs_kHz, API_fs_Hz);
      }
      PYXO_SKP_Silk_resampler(&d->resampler_state, samplesOut, frame, nSamples);
      nSamples = static_cast<SKP_int32>(static_cast<SKP_int64>(nSamples) * API_fs_Hz / (1000 * fs_kHz));
    } else if (usePrivate) {
      memcpy(samplesOut, privateBuf, static_cast<size_t>(nSamples) * sizeof(SKP_int16));
    }
    d->resampler_fs_kHz = fs_kHz;
    d->prev_API_sampleRate = API_fs_Hz;
    decControl->frameSize = static_cast<SKP_int16>(API_fs_Hz / 50);
    decControl->framesPerPacket = d->nFramesInPacket;
    decControl->moreInternalDecoderFrames = d->moreInternalDecoderFrames;
    decControl->inBandFECOffset = d->inband_FEC_offset;
  } else {
    // The frame is decoded (the state advanced) but not converted: it is left at the internal rate
    // when it went straight into the caller's buffer, else the buffer is untouched.
    ret |= PYXO_SKP_SILK_DEC_INVALID_SAMPLING_FREQUENCY;
    if (usePrivate) nSamples = 0;
  }
  *nSamplesOut = static_cast<SKP_int16>(nSamples);
  d->lastResult = ret;
  return ret;
}

void PYXO_SKP_Silk_SDK_search_for_LBRR(const SKP_uint8* inData, SKP_int32 nBytesIn, SKP_int32 lostOffset,
                                       SKP_uint8* LBRRData, SKP_int16* nLBRRBytes) {
  if (nLBRRBytes == nullptr) return;
  *nLBRRBytes = 0;
  if (LBRRData == nullptr || (lostOffset != 1 && lostOffset != 2)) return;
  // Payloads over 1024 bytes are never parsed, so a copy never exceeds 1024 bytes.
  PacketWalk walk(inData, nBytesIn);
  while (walk.Next()) {
    const SKP_int term = walk.st.FrameTermination;
    // Only the last-frame terminations 2 and 3 announce a copy (of 1 and 2 packets before).
    if (term >= 2 && ((term - 1) & lostOffset) != 0 && walk.st.nBytesLeft > 0) {
      const SKP_int n = walk.st.nBytesLeft;
      memcpy(LBRRData, inData + (nBytesIn - n), static_cast<size_t>(n));
      *nLBRRBytes = static_cast<SKP_int16>(n);
      return;
    }
    if (!walk.MoreFollow() || walk.frames >= PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET) return;
  }
}

void PYXO_SKP_Silk_SDK_get_TOC(const SKP_uint8* inData, SKP_int32 nBytesIn,
                               PYXO_SKP_Silk_TOC_struct* Silk_TOC) {
  if (Silk_TOC == nullptr) return;
  *Silk_TOC = PYXO_SKP_Silk_TOC_struct{};
  PacketWalk walk(inData, nBytesIn);
  bool ok = true;
  while (true) {
    if (!walk.Next()) {
      ok = false;
      break;
    }
    Silk_TOC->vadFlags[walk.frames - 1] = walk.ctrl.ind.vadFlag;
    Silk_TOC->sigtypeFlags[walk.frames - 1] = walk.ctrl.ind.sigtype;
    if (!walk.MoreFollow()) break;
    if (walk.frames >= PYXO_SKP_SILK_MAX_FRAMES_PER_PACKET) {
      ok = false;
      break;
    }
  }
  const SKP_int term = walk.st.FrameTermination;
  if (!ok || term == 1) {
    *Silk_TOC = PYXO_SKP_Silk_TOC_struct{};
    Silk_TOC->corrupt = 1;
    return;
  }
  Silk_TOC->framesInPacket = walk.frames;
  Silk_TOC->fs_kHz = walk.st.fs_kHz;
  Silk_TOC->inbandLBRR = term == 0 ? 0 : term - 1;
}
