/*
 * Hands interleaved PCM in pieces to the KYZ resampler through kyz_pcm::ConvertStaged, with
 * m_oStage as the buffer between calls. SetFormat has to succeed before Process converts anything;
 * until then Process answers 0. Reset keeps the chosen rates and quality.
 */
#include "pcm/pcm_format_convert_jdsp_resampler.h"

#include <new>

CPCMFormatConvertJDSPResampler::CPCMFormatConvertJDSPResampler()
    : m_pState(new (std::nothrow) KYZ_Resample_memory()) {
  m_oStage.Create(kStageBytes);
  m_oStage.DetectOutofBoundWrite();
}

CPCMFormatConvertJDSPResampler::~CPCMFormatConvertJDSPResampler() { delete m_pState; }

int CPCMFormatConvertJDSPResampler::SetFormat(int channels, int inRate, int outRate) {
  // Cleared first, so a refused set-up cannot leave Process running on the previous format.
  m_bReady = false;
  m_oStage.Reset();
  if (!m_pState || (channels != 1 && channels != 2) || inRate < 1 || outRate < 1) return -1;
  m_pState->channels = channels;
  m_pState->outRate = outRate;
  m_pState->inRate = inRate;
  // 8000 to 48000 gives 0.167 and quality 4; 16000 to 48000 gives 0.333 and quality 5.
  m_pState->quality = static_cast<double>(inRate) / outRate < 0.3 ? 4 : 5;
  m_pState->filterOrder = kFilterOrder;
  m_pState->fastDecimate = 0;
  // The design call works from the fields filled in above, so it comes after them.
  KYZ_ResampleCalcu_API(m_pState);
  KYZ_ResampleReset_API(m_pState);
  m_bReady = true;
  return 0;
}

int CPCMFormatConvertJDSPResampler::Reset() {
  if (m_pState) KYZ_ResampleReset_API(m_pState);
  m_oStage.Reset();
  return 0;
}

int CPCMFormatConvertJDSPResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!m_bReady || !out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  const int channels = m_pState->channels;
  const int inRate = m_pState->inRate;
  const int outRate = m_pState->outRate;
  return kyz_pcm::ConvertStaged(
      m_oStage, channels, reinterpret_cast<const int16_t*>(in), inBytes / 2 / channels, out, outBytes,
      kyz_pcm::PieceFrames(inRate),
      [this, channels](const int16_t* x, int frames, int16_t* y) {
        int count = 0;
        KYZ_ResampleRun_API(m_pState, x, frames * channels, y, &count);
        // The run counts samples over all channels: 1920 stereo samples are 960 frames.
        return count / channels;
      },
      // At most the ratio plus one sample per channel; one more for rounding.
      [inRate, outRate](int frames) {
        // The product needs 64 bits: 192000 times 11185 frames already exceeds an int.
        return static_cast<int>(static_cast<int64_t>(outRate) * frames / inRate) + 2;
      },
      m_oDrops, "CPCMFormatConvertJDSPResampler");
}
