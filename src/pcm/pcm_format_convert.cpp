#include "pcm/pcm_format_convert.h"

#include <algorithm>
#include <new>

#include "engineos/pyxo_log.h"
#include "pcm/pcm_format_convert_jdsp_resampler.h"
#include "pcm/pcm_format_convert_speexdsp_resampler.h"
#include "pcm/pcm_resampler_stage_internal.h"

CPCMFormatConvert::CPCMFormatConvert() {
  m_oStaging.Create(kStagingBytes);
  m_oStaging.DetectOutofBoundWrite();
}

CPCMFormatConvert::~CPCMFormatConvert() {
  ReleaseMatrix();
  delete m_pDspResample;
  delete m_pSpeexDsp;
}

// Measured on delay-aligned sweeps and steady tones: the DSP library's resampler decimates by whole
// ratios at SpeexDSP quality 5's SNR in a twentieth of its time, but up-samples and converts
// fractional ratios poorly; SpeexDSP at quality 5 does those.
bool CPCMFormatConvert::RateOk(int rate) { return rate >= kMinRateHz && rate <= kMaxRateHz; }

CPCMFormatConvert::Road CPCMFormatConvert::RoadFor(int inRate, int outRate) {
  if (inRate < 1 || outRate < 1 || inRate == outRate) return Road::kNone;
  if (inRate > outRate && inRate % outRate == 0) return Road::kDspResample;
  return Road::kSpeexDsp;
}

int CPCMFormatConvert::CalcBufferSize(int channels, int rate, int ms) {
  return kyz_pcm::CalcBufferSize(channels, rate, ms);
}

void CPCMFormatConvert::ReleaseMatrix() {
  if (m_oMatrix.mark == kPcmContextValid) chmtx_uninit(&m_oMatrix);
  m_bMatrixBefore = false;
  m_bMatrixAfter = false;
}

int CPCMFormatConvert::PrepareBackEnds() {
  if (!m_pDspResample) m_pDspResample = new (std::nothrow) CPCMFormatConvertJDSPResampler();
  if (!m_pSpeexDsp) m_pSpeexDsp = new (std::nothrow) CPCMFormatConvertSpeexDspResampler();
  return m_pDspResample && m_pSpeexDsp ? 0 : -1;
}

int CPCMFormatConvert::SetFormat(int inRate, int inChannels, int outRate, int outChannels) {
  if (inRate == m_nInRate && inChannels == m_nInChannels && outRate == m_nOutRate &&
      outChannels == m_nOutChannels)
    return 0;
  if (m_bResample && m_pResampler) m_pResampler->Reset();
  m_bResample = false;
  m_eRoad = Road::kNone;
  ReleaseMatrix();
  m_nInRate = inRate;
  m_nInChannels = inChannels;
  m_nOutRate = outRate;
  m_nOutChannels = outChannels;
  m_oStaging.Reset();
  const bool channelsOk = (inChannels == 1 || inChannels == 2) && (outChannels == 1 || outChannels == 2);
  const bool ratesOk = RateOk(inRate) && RateOk(outRate);
  if (!ratesOk || !channelsOk) {
    PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CPCMFormatConvert] unsupported conversion %d Hz x %d -> %d Hz x %d\n",
             inRate, inChannels, outRate, outChannels);
    m_eOp = Op::kInvalid;
    return -1;
  }
  m_bResample = inRate != outRate;
  m_bMatrixBefore = m_bResample && inChannels > outChannels;
  m_bMatrixAfter = inChannels < outChannels || (!m_bResample && inChannels != outChannels);
  m_nResampleChannels = m_bMatrixBefore ? outChannels : inChannels;
  if (m_bResample) {
    m_eRoad = RoadFor(inRate, outRate);
    if (m_eRoad == Road::kDspResample) {
      if (!m_pDspResample) m_pDspResample = new (std::nothrow) CPCMFormatConvertJDSPResampler();
      m_pResampler = m_pDspResample;
    } else {
      if (!m_pSpeexDsp) m_pSpeexDsp = new (std::nothrow) CPCMFormatConvertSpeexDspResampler();
      m_pResampler = m_pSpeexDsp;
    }
    const int r = m_pResampler ? m_pResampler->SetFormat(m_nResampleChannels, inRate, outRate) : -1;
    if (r != 0) {
      PYXO_LOG(PYXO_LOG_ERROR, "[ERROR][CPCMFormatConvert] no resampler for %d Hz -> %d Hz (%d)\n", inRate,
               outRate, r);
      m_eOp = Op::kInvalid;
      return -1;
    }
  }
  if (m_bMatrixBefore || m_bMatrixAfter) chmtx_init(&m_oMatrix, inChannels, outChannels, 16, 16);
  if (!m_bResample) {
    m_eOp = m_bMatrixAfter ? Op::kMatrix : Op::kCopy;
  } else if (m_bMatrixBefore) {
    m_eOp = Op::kMatrixThenResample;
  } else {
    m_eOp = m_bMatrixAfter ? Op::kResampleThenMatrix : Op::kResample;
  }
  return 0;
}

int CPCMFormatConvert::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return -1;
  switch (m_eOp) {
    case Op::kCopy:
      return kyz_pcm::CopyBlock(in, inBytes, out, outBytes);
    case Op::kMatrix:
      return Matrix(in, inBytes, out, outBytes);
    case Op::kResample:
      return m_pResampler->Process(in, inBytes, out, outBytes);
    case Op::kMatrixThenResample:
      return MatrixThenResample(in, inBytes, out, outBytes);
    case Op::kResampleThenMatrix:
      return ResampleThenMatrix(in, inBytes, out, outBytes);
    case Op::kInvalid:
      break;
  }
  return -1;
}

// Only the input whose result fits the room is converted.
int CPCMFormatConvert::Matrix(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  const int full = chmtx_dst_size(&m_oMatrix, inBytes);
  if (full < 0) return -1;
  if (full > outBytes) inBytes = chmtx_src_size(&m_oMatrix, outBytes);
  return chmtx_process(&m_oMatrix, in, out, inBytes);
}

// The input is down-mixed into the staging buffer a staging buffer's worth at a time, and each
// time the back end takes all of it; what the back end cannot deliver yet it keeps.
int CPCMFormatConvert::MatrixThenResample(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  int written = 0;
  do {
    int used = 0;
    {
      CPCMFormatConvertorBufferWrite tail(&m_oStaging);
      if (!tail.Ptr()) return -1;
      used = inBytes;
      if (chmtx_dst_size(&m_oMatrix, used) > tail.Len()) used = chmtx_src_size(&m_oMatrix, tail.Len());
      const int made = chmtx_process(&m_oMatrix, in, tail.Ptr(), used);
      if (made < 0) return -1;
      tail.SetCount(made);
    }
    in += used;
    inBytes -= used;
    CPCMFormatConvertorBufferRead staged(&m_oStaging);
    const int got = m_pResampler->Process(staged.Ptr(), staged.Len(), out + written, outBytes - written);
    staged.SetCount(staged.Len());
    if (got < 0) return written > 0 ? written : got;
    written += got;
    if (used <= 0) break;
  } while (inBytes > 0);
  return written;
}

// The back end fills the staging buffer's room; the part of the staging content whose result
// fits the room is matrixed out, the rest stays staged.
int CPCMFormatConvert::ResampleThenMatrix(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  {
    CPCMFormatConvertorBufferWrite tail(&m_oStaging);
    if (!tail.Ptr()) return -1;
    const int got = m_pResampler->Process(in, inBytes, tail.Ptr(), tail.Len());
    if (got < 0) return -1;
    tail.SetCount(got);
  }
  CPCMFormatConvertorBufferRead staged(&m_oStaging);
  const int frameBytes = 2 * m_nResampleChannels;
  const int take = std::min(chmtx_src_size(&m_oMatrix, outBytes), staged.Len()) / frameBytes * frameBytes;
  if (take < 0) return -1;
  const int made = chmtx_process(&m_oMatrix, staged.Ptr(), out, take);
  if (made < 0) return -1;
  staged.SetCount(take);
  return made;
}

int CPCMFormatConvert::ResetResample() {
  if (!m_bResample || m_eOp == Op::kInvalid) return 0;
  // 20 ms of silence in pieces, then whatever is still staged, all into a scratch block whose
  // contents are thrown away.
  static const uint8_t kSilence[1920] = {};
  uint8_t scratch[4096];
  const int frameBytes = 2 * m_nInChannels;
  int left = static_cast<int>(static_cast<int64_t>(m_nInRate) * m_nInChannels * 2 / 50);
  while (left > 0) {
    const int n = std::min<int>(left, static_cast<int>(sizeof kSilence) / frameBytes * frameBytes);
    if (Process(kSilence, n, scratch, sizeof scratch) < 0) return 0;
    left -= n;
  }
  for (int round = 0; round < 64 && Process(kSilence, 0, scratch, sizeof scratch) > 0; ++round) {
  }
  return 0;
}
