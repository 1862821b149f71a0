/*
 * Decodes Opus packets into interleaved 16-bit PCM held in m_szDecBuf, with m_nDecodedSize
 * counting the bytes not yet taken. DecodeFrame fills the buffer from its start; GetDecoded then
 * cuts frames off the front until too little is left for another.
 */
#include "codecs/opus_dec.h"

#include <opus/opus.h>

#include <cstring>
#include <new>

#include "engineos/pyxo_log.h"

namespace PX {

CDecBase* COPUSDec::CreateDec(int rate, int channels, int, int) {
  return new (std::nothrow) COPUSDec(rate, channels);
}

int COPUSDec::CalcInBufSize(int rate, int, int, int) { return rate * 4 / 50; }

COPUSDec::COPUSDec(int rate, int channels) : m_nChannels(channels), m_nSampleRate(rate) {
  memset(m_szDecBuf, 0, sizeof m_szDecBuf);
  int err = OPUS_OK;
  // More than two channels would not fit the buffer; the library refuses them anyway.
  if (channels >= 1 && channels <= 2) m_pDecoder = opus_decoder_create(rate, channels, &err);
  if (!m_pDecoder)
    PYXO_LOG(PYXO_LOG_ERROR, "[Error] COPUSDec: opus_decoder_create failed %d [SampleRate=%d, Ch=%d]\n", err,
             m_nSampleRate, m_nChannels);
}

COPUSDec::~COPUSDec() {
  if (m_pDecoder) opus_decoder_destroy(m_pDecoder);
}

int COPUSDec::DecodeFrame(uint8_t* data, int len) {
  if (!m_pDecoder) return 0;
  opus_int16* pcm = reinterpret_cast<opus_int16*>(m_szDecBuf);
  int result;
  if (len <= 0 || !data) {
    m_bLost = 1;
    opus_int32 duration = 0;
    opus_decoder_ctl(m_pDecoder, OPUS_GET_LAST_PACKET_DURATION(&duration));
    // Before a first packet there is no duration to conceal, so nothing is synthesised and the
    // held audio stays as it was.
    if (duration < 1) return 0;
    if (duration > m_nMaxFrameSamples) duration = m_nMaxFrameSamples;
    result = opus_decode(m_pDecoder, nullptr, 0, pcm, duration, 1);
  } else {
    m_bLost = 0;
    result = opus_decode(m_pDecoder, data, len, pcm, m_nMaxFrameSamples, 0);
  }
  // The library answers in samples per channel: 960 in stereo are 3840 bytes.
  if (result >= 0) m_nDecodedSize = result * m_nChannels * 2;
  return 0;
}

int COPUSDec::GetDecoded(uint8_t* out, int len, int* remainingFrames, char* lost) {
  if (lost) *lost = m_bLost;
  if (remainingFrames) *remainingFrames = 0;
  // Only a whole frame is handed out; a shorter rest stays in the buffer until the next decoded
  // packet overwrites it.
  if (len <= 0 || !out || m_nDecodedSize < len) return 0;
  memcpy(out, m_szDecBuf, static_cast<size_t>(len));
  m_nDecodedSize -= len;
  // Moving the rest to the front lets the next call copy from offset 0. With 3840 bytes held and
  // len 1920, 1920 remain and remainingFrames becomes 1.
  memmove(m_szDecBuf, m_szDecBuf + len, static_cast<size_t>(m_nDecodedSize));
  if (remainingFrames) *remainingFrames = m_nDecodedSize / len;
  return len;
}

int COPUSDec::ResetDecoder() {
  memset(m_szDecBuf, 0, sizeof m_szDecBuf);
  m_nDecodedSize = 0;
  if (m_pDecoder) opus_decoder_ctl(m_pDecoder, OPUS_RESET_STATE);
  return 0;
}

}  // namespace PX
