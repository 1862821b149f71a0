/*
 * Runs one SRC converter per channel, created when a format first needs it, kept across format
 * changes and freed by the destructor. SetFormat leaves the copy operation selected until every
 * converter it needs is initialised, then switches to mono or stereo. Process follows that choice
 * and sends audio through the kyz_pcm stage helpers in pieces sized by the input rate, with
 * ConvertSide doing the work for one channel.
 */
#include "pcm/pcm_format_convert_speex_resampler.h"

#include "foundation/result/av_result_codes.h"

CPCMFormatConvertSpeexResampler::CPCMFormatConvertSpeexResampler() { m_oStages.Create(kStageBytes); }

CPCMFormatConvertSpeexResampler::~CPCMFormatConvertSpeexResampler() {
  // Taken by reference so that the array entry itself is set to null.
  for (SRC_memory*& h : m_pConv) {
    if (h) SRC_Free(h);
    h = nullptr;
  }
}

// Creates the converter if missing and initialises it; 0, kFWErrOutOfMemory or -1.
int CPCMFormatConvertSpeexResampler::Need(SRC_memory** handle) {
  if (!*handle) *handle = SRC_Create();
  if (!*handle) return PX::kFWErrOutOfMemory;
  // A converter kept from an earlier format is initialised again here, for the new rates.
  return SRC_Init(*handle, m_nInRate, m_nOutRate) == 0 ? 0 : -1;
}

int CPCMFormatConvertSpeexResampler::SetFormat(int channels, int inRate, int outRate) {
  m_nChannels = channels;
  m_nInRate = inRate;
  m_nOutRate = outRate;
  m_eOp = Op::kCopy;
  if (inRate == outRate) return 0;
  if (channels != 1 && channels != 2) return -1;
  // Mono touches only the first converter; a second one left from a stereo format stays allocated
  // for later use.
  for (int side = 0; side < channels; ++side) {
    const int r = Need(&m_pConv[side]);
    if (r != 0) return r;
  }
  m_eOp = channels == 1 ? Op::kMono : Op::kStereo;
  // Audio staged under the former format must not come out under the new one.
  m_oStages.Reset();
  return 0;
}

int CPCMFormatConvertSpeexResampler::Reset() {
  // Covers whichever converters exist, including a right one that the current mono format does not
  // use.
  for (SRC_memory* h : m_pConv) {
    if (h) SRC_Init(h, m_nInRate, m_nOutRate);
  }
  m_oStages.Reset();
  return 0;
}

int CPCMFormatConvertSpeexResampler::GetInputLatency() {
  // Both sides run at the same rates, so the first converter answers for both.
  return m_pConv[0] ? SRC_GetInputLatency(m_pConv[0]) : 0;
}

// The converter writes at most the ratio plus two samples.
int CPCMFormatConvertSpeexResampler::Bound(int frames) const {
  // The input rate is 0 until SetFormat runs, and it is the divisor below.
  if (m_nInRate <= 0) return 0;
  // 480 frames from 48000 to 44100 give 441, so room for 443 is reserved.
  return static_cast<int>(static_cast<int64_t>(m_nOutRate) * frames / m_nInRate) + 2;
}

int CPCMFormatConvertSpeexResampler::ConvertSide(int side, const int16_t* in, int frames, int16_t* out) {
  int count = 0;
  // A missing converter or a failed call counts as no output, whatever count holds.
  if (!m_pConv[side] || SRC_Process(m_pConv[side], in, m_nInRate, frames, out, m_nOutRate, &count) != 0)
    return 0;
  return count;
}

int CPCMFormatConvertSpeexResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  const int16_t* samples = reinterpret_cast<const int16_t*>(in);
  const auto bound = [this](int frames) { return Bound(frames); };
  switch (m_eOp) {
    case Op::kCopy:
      return kyz_pcm::CopyBlock(in, inBytes, out, outBytes);
    case Op::kMono:
      if (!m_pConv[0]) return 0;
      // A mono frame is 2 bytes and a stereo frame 4, so 3840 bytes are 1920 frames here and 960
      // in the stereo case. Bytes short of a frame are ignored.
      return kyz_pcm::ConvertStaged(
          m_oStages.leftOut, 1, samples, inBytes / 2, out, outBytes, kyz_pcm::PieceFrames(m_nInRate),
          [this](const int16_t* x, int n, int16_t* y) { return ConvertSide(0, x, n, y); }, bound, m_oDrops,
          "CPCMFormatConvertSpeexResampler");
    case Op::kStereo:
      // Both sides are needed, because their outputs are interleaved into one block.
      if (!m_pConv[0] || !m_pConv[1]) return 0;
      return kyz_pcm::ConvertStagedStereo(
          m_oStages, samples, inBytes / 4, out, outBytes, kyz_pcm::PieceFrames(m_nInRate),
          [this](int side, const int16_t* x, int n, int16_t* y) { return ConvertSide(side, x, n, y); }, bound,
          m_oDrops, "CPCMFormatConvertSpeexResampler");
  }
  return 0;
}
