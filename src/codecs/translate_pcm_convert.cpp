#include "codecs/translate_pcm_convert.h"

#include <cstring>

#include "engine/observer/ring_buf.h"

namespace PX {

namespace {

bool RateOk(int rate) {
  return rate >= CTransLatePCMConvert::kMinRate && rate <= CTransLatePCMConvert::kMaxRate && rate % 100 == 0;
}

bool ChannelsOk(int channels) { return channels >= 1 && channels <= CTransLatePCMConvert::kMaxChannels; }

}  // namespace

int CTransLatePCMConvert::SetFormat(int inRate, int inChannels, int outRate, int outChannels) {
  if (m_bValid && inRate == m_nInRate && inChannels == m_nInChannels && outRate == m_nOutRate &&
      outChannels == m_nOutChannels)
    return 0;
  m_bValid = false;
  m_nHeld = 0;
  m_nOutFrames = 0;
  if (!RateOk(inRate) || !RateOk(outRate) || !ChannelsOk(inChannels) || !ChannelsOk(outChannels)) return -1;
  m_nInRate = inRate;
  m_nInChannels = inChannels;
  m_nOutRate = outRate;
  m_nOutChannels = outChannels;
  m_nMixChannels = inChannels < outChannels ? inChannels : outChannels;
  m_bResample = inRate != outRate;
  for (int ch = 0; ch < m_nMixChannels && m_bResample; ++ch)
    if (PYXO_SKP_Silk_resampler_init(&m_aResampler[ch], inRate, outRate) != 0) return -1;
  m_bValid = true;
  return 0;
}

int CTransLatePCMConvert::PendingOutputSamples() const {
  return m_bResample ? static_cast<int>(static_cast<int64_t>(m_nHeld) * m_nOutRate / m_nInRate) : 0;
}

int CTransLatePCMConvert::ConvertedBytes(int inBytes) const {
  if (!m_bValid || inBytes <= 0) return 0;
  const int64_t frames = inBytes / (2 * m_nInChannels);
  return static_cast<int>(frames * m_nOutRate / m_nInRate * m_nOutChannels * 2);
}

void CTransLatePCMConvert::EmitFrame(const int16_t* values) {
  int16_t* out = m_aOutInterleaved + m_nOutFrames * m_nOutChannels;
  out[0] = values[0];
  if (m_nOutChannels == 2) out[1] = m_nMixChannels == 2 ? values[1] : values[0];
  m_nOutFrames++;
}

void CTransLatePCMConvert::Flush(CRingBuf* ring, int* appended, int* dropped) {
  const int frameBytes = 2 * m_nOutChannels;
  const int bytes = m_nOutFrames * frameBytes;
  m_nOutFrames = 0;
  if (bytes == 0) return;
  int room = ring ? ring->GetRoom() : 0;
  room -= room % frameBytes;
  const int fit = bytes < room ? bytes : room;
  const int written =
      fit > 0 ? ring->WriteBuffer(reinterpret_cast<const uint8_t*>(m_aOutInterleaved), fit) : 0;
  if (written > 0) *appended += written;
  *dropped += bytes - (written > 0 ? written : 0);
}

// One mixed input sample frame: straight out at an equal rate, otherwise into the block that the
// resamplers take once it holds 10 ms.
void CTransLatePCMConvert::Put(const int16_t* values) {
  if (!m_bResample) {
    EmitFrame(values);
    return;
  }
  for (int ch = 0; ch < m_nMixChannels; ++ch) m_aHeld[ch][m_nHeld] = values[ch];
  if (++m_nHeld < m_nInRate / 100) return;
  int16_t converted[kMaxChannels][kBlockSamples];
  for (int ch = 0; ch < m_nMixChannels; ++ch)
    PYXO_SKP_Silk_resampler(&m_aResampler[ch], converted[ch], m_aHeld[ch], m_nHeld);
  m_nHeld = 0;
  for (int i = 0; i < m_nOutRate / 100; ++i) {
    const int16_t frame[kMaxChannels] = {converted[0][i], m_nMixChannels == 2 ? converted[1][i] : int16_t{0}};
    EmitFrame(frame);
  }
}

int CTransLatePCMConvert::Convert(const uint8_t* in, int inBytes, CRingBuf* ring, int* dropped) {
  int appended = 0, lost = 0;
  if (m_bValid && in && inBytes > 0) {
    const int frameBytes = 2 * m_nInChannels;
    const int frames = inBytes / frameBytes;
    for (int i = 0; i < frames; ++i) {
      int16_t s[kMaxChannels] = {0, 0};
      memcpy(s, in + i * frameBytes, static_cast<size_t>(frameBytes));
      int16_t mixed[kMaxChannels] = {s[0], s[1]};
      if (m_nInChannels == 2 && m_nMixChannels == 1) mixed[0] = static_cast<int16_t>((s[0] + s[1]) / 2);
      Put(mixed);
      // The output block holds one 10 ms block at most: pass it on before the next can fill it.
      if (m_nOutFrames >= (m_bResample ? m_nOutRate / 100 : kBlockSamples)) Flush(ring, &appended, &lost);
    }
    Flush(ring, &appended, &lost);
  }
  if (dropped) *dropped = lost;
  return appended;
}

}  // namespace PX
