/*
 * Converts interleaved 16-bit mono or stereo through one SpeexDSP state, with an output stage for
 * results the caller has no room for yet. SetFormat has to succeed before Process yields anything,
 * since it prepares the state and stores the channels and rates Process works from. Process leaves
 * splitting and staging to ConvertStaged and supplies two callbacks, one that converts and one
 * that bounds the output.
 */
#include "pcm/pcm_format_convert_speexdsp_resampler.h"

CPCMFormatConvertSpeexDspResampler::CPCMFormatConvertSpeexDspResampler() {
  m_oStage.Create(kStageBytes);
  m_oStage.DetectOutofBoundWrite();
}

CPCMFormatConvertSpeexDspResampler::~CPCMFormatConvertSpeexDspResampler() {
  if (m_pState) speex_resampler_destroy(m_pState);
}

int CPCMFormatConvertSpeexDspResampler::SetFormat(int channels, int inRate, int outRate) {
  // Cleared before the checks, so a refused format leaves Process answering 0 until a later
  // SetFormat succeeds.
  m_bReady = false;
  m_oStage.Reset();
  if ((channels != 1 && channels != 2) || inRate < 1 || outRate < 1) return -1;
  // A state is made for one channel count; a new count needs a new state.
  if (m_pState && channels != m_nChannels) {
    speex_resampler_destroy(m_pState);
    m_pState = nullptr;
  }
  int err = RESAMPLER_ERR_SUCCESS;
  if (!m_pState) {
    m_pState = speex_resampler_init(static_cast<spx_uint32_t>(channels), static_cast<spx_uint32_t>(inRate),
                                    static_cast<spx_uint32_t>(outRate), kQuality, &err);
  } else {
    err = speex_resampler_set_rate(m_pState, static_cast<spx_uint32_t>(inRate),
                                   static_cast<spx_uint32_t>(outRate));
  }
  if (!m_pState || err != RESAMPLER_ERR_SUCCESS) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CPCMFormatConvertSpeexDspResampler] %d Hz -> %d Hz x %d refused (%d)\n",
             inRate, outRate, channels, err);
    return -1;
  }
  // A re-rated state still holds the filter memory of the old stream, which would otherwise run
  // into the new one.
  speex_resampler_reset_mem(m_pState);
  m_nChannels = channels;
  m_nInRate = inRate;
  m_nOutRate = outRate;
  m_bReady = true;
  return 0;
}

int CPCMFormatConvertSpeexDspResampler::Reset() {
  if (m_pState) speex_resampler_reset_mem(m_pState);
  m_oStage.Reset();
  return 0;
}

int CPCMFormatConvertSpeexDspResampler::GetInputLatency() {
  return m_pState ? speex_resampler_get_input_latency(m_pState) : 0;
}

int CPCMFormatConvertSpeexDspResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!m_bReady || !out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  const int channels = m_nChannels;
  const int inRate = m_nInRate;
  const int outRate = m_nOutRate;
  // The division ignores a partial frame: 10 bytes of stereo give 2 frames. With no input the call
  // still drains what waits in the stage.
  return kyz_pcm::ConvertStaged(
      m_oStage, channels, reinterpret_cast<const int16_t*>(in), inBytes / 2 / channels, out, outBytes,
      kyz_pcm::PieceFrames(inRate),
      [this, inRate, outRate](const int16_t* x, int frames, int16_t* y) {
        spx_uint32_t inLen = static_cast<spx_uint32_t>(frames);
        // Goes in as the room in y and comes back as the frames written. It matches the bound
        // below, by which ConvertStaged checks the space: 160 frames from 16000 to 48000 Hz give
        // 480 + 2 = 482 in both.
        spx_uint32_t outLen = static_cast<spx_uint32_t>(static_cast<int64_t>(outRate) * frames / inRate + 2);
        speex_resampler_process_interleaved_int(m_pState, x, &inLen, y, &outLen);
        return static_cast<int>(outLen);
      },
      [inRate, outRate](int frames) {
        return static_cast<int>(static_cast<int64_t>(outRate) * frames / inRate) + 2;
      },
      m_oDrops, "CPCMFormatConvertSpeexDspResampler");
}
