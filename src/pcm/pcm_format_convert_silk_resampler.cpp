/*
 * SetFormat picks copy, mono or stereo and, for unequal rates, runs Reset, which initialises both
 * channel states and then measures the unit. Process works in three steps: it completes a unit
 * from pending input, converts the whole units that follow, and stores the remainder. Convert
 * passes the units to the kyz_pcm stage helpers, which call back into ConvertSide and use Bound to
 * reserve room. The pending input and both states carry over from call to call, so blocks must
 * arrive in stream order.
 */
#include "pcm/pcm_format_convert_silk_resampler.h"

#include <algorithm>
#include <cstring>

namespace {

// The measuring run feeds silence, so samples it writes should differ from this value.
constexpr int16_t kUnwritten = 0x5A5A;  // marks what a measuring run did not write

}  // namespace

CPCMFormatConvertSILKResampler::CPCMFormatConvertSILKResampler() {
  memset(m_aState, 0, sizeof m_aState);
  m_oStages.Create(kStageBytes);
  // Room for the largest unit in stereo: 1920 frames of 4 bytes are 7680 bytes.
  m_oPending.Create(2 * kStageBytes);
  m_oPending.DetectOutofBoundWrite();
}

int CPCMFormatConvertSILKResampler::SetFormat(int channels, int inRate, int outRate) {
  m_nChannels = channels;
  m_nInRate = inRate;
  m_nOutRate = outRate;
  // Copying uses neither the states nor the pending input, so both stay as they are until a later
  // unequal pair resets them.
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
  // Reset reads the rates stored above and sets m_bInitOk, which decides the answer.
  Reset();
  return m_bInitOk ? 0 : -1;
}

int CPCMFormatConvertSILKResampler::Reset() {
  ResetBuffer();
  const int a = PYXO_SKP_Silk_resampler_init(&m_aState[0], m_nInRate, m_nOutRate);
  const int b = PYXO_SKP_Silk_resampler_init(&m_aState[1], m_nInRate, m_nOutRate);
  m_bInitOk = a == 0 && b == 0;
  // Must follow the initialisation, because the batch sizes are read from the first state.
  MeasureUnit();
  return 0;
}

int CPCMFormatConvertSILKResampler::ResetBuffer() {
  m_oStages.Reset();
  m_oPending.Reset();
  return 0;
}

// The unit is the smallest run of whole batches whose output is a whole number of samples. For
// some pairs (outputs of 11025 and 22050 Hz) the resampler writes a few samples more than the
// ratio; a silent trial run on a copy of the state tells how many it may write, so that room is
// always reserved, while a unit still counts for the ratio.
void CPCMFormatConvertSILKResampler::MeasureUnit() {
  // These values also serve after a failed initialisation: a unit of 1 keeps the divisions by
  // m_nUnit defined.
  m_nUnit = 1;
  m_nUnitOut = 0;
  m_nUnitMax = 0;
  if (!m_bInitOk) return;
  const SKP_Silk_resampler_state_struct& s = m_aState[0];
  const int batch =
      std::max(1, s.nPreDownsamplers + s.nPostUpsamplers > 0 ? s.batchSizePrePost : s.batchSize);
  m_nUnit = batch;
  // With a batch of 441 frames, 44100 to 11025 gives 110.25 samples for one batch but 441 for
  // four, so the unit becomes 1764. If no multiple up to the limit comes out whole, the unit stays
  // one batch and its output is rounded down.
  for (int k = 1; k * batch <= kMaxUnitFrames; ++k) {
    if (static_cast<int64_t>(k) * batch * m_nOutRate % m_nInRate == 0) {
      m_nUnit = k * batch;
      break;
    }
  }
  m_nUnit = std::min(m_nUnit, kMaxUnitFrames);
  m_nUnitOut = static_cast<int>(static_cast<int64_t>(m_nUnit) * m_nOutRate / m_nInRate);
  constexpr int kSpare = 64;
  int16_t zeros[kMaxUnitFrames] = {};
  int16_t trial[kMaxUnitFrames * 4 + kSpare];
  const int capacity = static_cast<int>(sizeof trial / sizeof trial[0]);
  // The trial array holds 7744 samples, so a unit may give at most 7680 with the spare kept.
  // Clearing the flag makes SetFormat answer -1.
  if (m_nUnitOut + kSpare > capacity) {
    m_bInitOk = false;  // beyond what the stages can hold
    return;
  }
  std::fill(trial, trial + capacity, kUnwritten);
  // Running on the real state would advance its filter history before any audio arrives.
  SKP_Silk_resampler_state_struct copy = s;
  PYXO_SKP_Silk_resampler(&copy, trial, zeros, m_nUnit);
  // Searches back from the end for the last sample the run changed; its position is the number
  // written.
  int written = capacity;
  while (written > 0 && trial[written - 1] == kUnwritten) --written;
  m_nUnitMax = std::max(written, m_nUnitOut);
}

int CPCMFormatConvertSILKResampler::ConvertSide(int side, const int16_t* in, int frames, int16_t* out) {
  if (!m_bInitOk || PYXO_SKP_Silk_resampler(&m_aState[side], out, in, frames) != 0) return 0;
  // Counts by the ratio, not by what was written; samples beyond that are left out. With a unit of
  // 441 giving 480, 882 frames count as 960.
  return frames / m_nUnit * m_nUnitOut;
}

// Whole units only.
int CPCMFormatConvertSILKResampler::Convert(const int16_t* in, int frames, uint8_t* out, int outBytes) {
  const auto bound = [this](int n) { return Bound(n); };
  if (m_eOp == Op::kMono) {
    return kyz_pcm::ConvertStaged(
        m_oStages.leftOut, 1, in, frames, out, outBytes, m_nUnit,
        [this](const int16_t* x, int n, int16_t* y) { return ConvertSide(0, x, n, y); }, bound, m_oDrops,
        "CPCMFormatConvertSILKResampler");
  }
  return kyz_pcm::ConvertStagedStereo(
      m_oStages, in, frames, out, outBytes, m_nUnit,
      [this](int side, const int16_t* x, int n, int16_t* y) { return ConvertSide(side, x, n, y); }, bound,
      m_oDrops, "CPCMFormatConvertSILKResampler");
}

int CPCMFormatConvertSILKResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  if (m_eOp == Op::kCopy) return kyz_pcm::CopyBlock(in, inBytes, out, outBytes);
  const int frameBytes = 2 * m_nChannels;
  const int16_t* samples = reinterpret_cast<const int16_t*>(in);
  int frames = inBytes / frameBytes;
  int written = 0;
  // First complete the unit a remainder of the last call began.
  if (m_oPending.GetFill() > 0) {
    CPCMFormatConvertorBufferWrite tail(&m_oPending);
    const int have = m_oPending.GetFill() / frameBytes;
    // With a unit of 480, 300 frames pending and 960 offered, 180 are taken here. Of the 780 left,
    // 480 convert below and 300 become the new remainder.
    const int take = std::min(frames, m_nUnit - have);
    if (tail.Ptr() && take > 0) memcpy(tail.Ptr(), samples, static_cast<size_t>(take) * frameBytes);
    tail.SetCount(take * frameBytes);
    samples += take * m_nChannels;
    frames -= take;
  }
  // If the call was too short to complete the unit, no frames are left and the input just stays
  // pending.
  if (m_oPending.GetFill() == m_nUnit * frameBytes) {
    written = Convert(reinterpret_cast<const int16_t*>(m_oPending.GetBuffer()), m_nUnit, out, outBytes);
    // Emptied only after Convert, which reads straight from this buffer.
    m_oPending.Reset();
  }
  const int whole = frames / m_nUnit * m_nUnit;
  written += Convert(samples, whole, out + written, outBytes - written);
  // Frames can be left over only when the pending buffer is empty, since an older remainder takes
  // what it needs first. The new remainder is therefore shorter than one unit.
  if (frames > whole) {
    CPCMFormatConvertorBufferWrite tail(&m_oPending);
    const int rest = (frames - whole) * frameBytes;
    if (tail.Ptr() && rest <= tail.Len()) {
      memcpy(tail.Ptr(), samples + whole * m_nChannels, static_cast<size_t>(rest));
      tail.SetCount(rest);
    }
  }
  return written;
}
