/*
 * Converts 16-bit PCM between sample rates with the SILK resampler, or copies it. SetFormat must
 * come first, as it picks the operation and has Reset initialise both channel states. Process then
 * dispatches on that choice and leaves the cutting into pieces and the staging to the shared
 * helpers, which call back ConvertSide for the work and Bound for the size.
 */
#include "nodes/pcm/pcm_format_convert_silk_resampler.h"

#include <cstring>

CPCMFormatConvertSILKResampler::CPCMFormatConvertSILKResampler() {
  memset(m_aState, 0, sizeof m_aState);
  m_oStages.Create(kStageBytes);
}

int CPCMFormatConvertSILKResampler::SetFormat(int channels, int inRate, int outRate) {
  m_nChannels = channels;
  m_nInRate = inRate;
  m_nOutRate = outRate;
  if (inRate == outRate) {
    m_eOp = Op::kCopy;
    return 0;
  }
  if (channels == 1) {
    m_eOp = Op::kMono;
  } else if (channels == 2) {
    m_eOp = Op::kStereo;
  } else {
    m_eOp = Op::kCopy;
    return -1;
  }
  Reset();
  return m_bInitOk ? 0 : -1;
}

int CPCMFormatConvertSILKResampler::Reset() {
  ResetBuffer();
  // Both states are set up even for mono, and the format counts as accepted only if both calls
  // return 0.
  const int a = PYXO_SKP_Silk_resampler_init(&m_aState[0], m_nInRate, m_nOutRate);
  const int b = PYXO_SKP_Silk_resampler_init(&m_aState[1], m_nInRate, m_nOutRate);
  m_bInitOk = a == 0 && b == 0;
  return 0;
}

int CPCMFormatConvertSILKResampler::ResetBuffer() {
  m_oStages.Reset();
  return 0;
}

// The samples the SILK resampler writes for frames of input: the ratio, rounded.
int CPCMFormatConvertSILKResampler::Bound(int frames) const {
  // Half the input rate is added to round to nearest: 100 frames from 48000 to 44100 Hz are
  // 91.875, so 92. The product is 64-bit because rate times frames can exceed an int.
  if (m_nInRate <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(m_nOutRate) * frames + m_nInRate / 2) / m_nInRate);
}

int CPCMFormatConvertSILKResampler::ConvertSide(int side, const int16_t* in, int frames, int16_t* out) {
  if (PYXO_SKP_Silk_resampler(&m_aState[side], out, in, frames) != 0) return 0;
  return Bound(frames);
}

int CPCMFormatConvertSILKResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  // A null input passes only with a length of 0.
  if (!out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  const int16_t* samples = reinterpret_cast<const int16_t*>(in);
  const auto bound = [this](int frames) { return Bound(frames); };
  switch (m_eOp) {
    case Op::kCopy:
      return kyz_pcm::CopyBlock(in, inBytes, out, outBytes);
    case Op::kMono:
      return kyz_pcm::ConvertStaged(
          m_oStages.leftOut, 1, samples, inBytes / 2, out, outBytes, kyz_pcm::PieceFrames(m_nInRate),
          [this](const int16_t* x, int n, int16_t* y) { return ConvertSide(0, x, n, y); }, bound, m_oDrops,
          "CPCMFormatConvertSILKResampler");
    case Op::kStereo:
      return kyz_pcm::ConvertStagedStereo(
          m_oStages, samples, inBytes / 4, out, outBytes, kyz_pcm::PieceFrames(m_nInRate),
          [this](int side, const int16_t* x, int n, int16_t* y) { return ConvertSide(side, x, n, y); }, bound,
          m_oDrops, "CPCMFormatConvertSILKResampler");
  }
  return 0;
}
