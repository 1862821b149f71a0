/*
 * Keeps a PCM format together with the factors that convert between bytes, samples and 100-ns
 * time. The format setters first make sure the type is PCM, then write their field and call
 * PCMUpdateFormat, which recomputes the frame size, block size, bit rate and the reduced
 * rate-to-time ratio. The conversions read only these cached factors, so code that writes a format
 * field directly must call PCMUpdateFormat afterwards.
 */
#include "engine/stream/pcm_strm_type.h"

#include <new>

#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {
constexpr int32_t kInt32Max = 0x7FFFFFFF;

// Never negative, and 0 only when both inputs are 0. The 64-bit type lets the lowest 32-bit value
// be negated without overflow.
int64_t Gcd(int64_t a, int64_t b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

// The low 32 bits of v as a signed value, as 32-bit arithmetic would leave them.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

CPCMStrmType::CPCMStrmType() = default;

CPCMStrmType::~CPCMStrmType() = default;

int CPCMStrmType::Create(CPCMStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = new (std::nothrow) CPCMStrmType();
  if (!*out) return kFWErrNullPointer;
  (*out)->AddRef();
  return 0;
}

int CPCMStrmType::Create(CPCMStrmType** out, int sampleRate, int channels, int bits, int duration) {
  const int r = Create(out);
  if (r != 0) return r;
  return (*out)->SetPCMFormat(sampleRate, channels, bits, duration);
}

int CPCMStrmType::Create(CPCMStrmType** out, CParStrmType* src) {
  const int r = Create(out);
  if (r != 0) return r;
  // Takes over the source's category and type too, so the result is PCM only if src is; a null src
  // leaves it cleared.
  return (*out)->CopyFrom(src);
}

int CPCMStrmType::PCMClone(CPCMStrmType** out) {
  const int r = Create(out);
  if (r != 0) return r;
  return (*out)->CopyFrom(this);
}

int CPCMStrmType::PCMCreateDefaultFormat() {
  // An existing PCM format is left alone, so a setter changes just its own field. On another type,
  // SetSampleRate(48000) starts from these defaults and yields 48000 Hz, mono, 16 bits.
  if (IsPCM()) return 0;
  m_nCat = CAT_AUDIO;
  m_nType = TYPE_PCM;
  m_nDuration = kDefaultDuration;
  m_oDetails.nChannels = 1;
  m_oDetails.nSampleRate = kDefaultSampleRate;
  m_oDetails.nBitsPerSample = 16;
  m_nBitRate = 128000;
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::SetPCMFormat(int sampleRate, int channels, int bits, int duration) {
  PCMCreateDefaultFormat();
  m_oDetails.nSampleRate = sampleRate;
  m_oDetails.nChannels = channels;
  m_oDetails.nBitsPerSample = bits;
  m_nDuration = duration;
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::SetSampleRate(int rate) {
  PCMCreateDefaultFormat();
  m_oDetails.nSampleRate = rate;
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::SetChannels(int channels) {
  PCMCreateDefaultFormat();
  m_oDetails.nChannels = channels;
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::SetBits(int bits) {
  PCMCreateDefaultFormat();
  m_oDetails.nBitsPerSample = bits;
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::GetPCMFormat(int* rate, int* channels, int* bits, int* duration) const {
  if (rate) *rate = m_oDetails.nSampleRate;
  if (channels) *channels = m_oDetails.nChannels;
  if (bits) *bits = m_oDetails.nBitsPerSample;
  if (duration) *duration = m_nDuration;
  return 0;
}

int CPCMStrmType::Clear() {
  CParStrmType::Clear();
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::CopyFrom(CParStrmType* src) {
  const int r = CParStrmType::CopyFrom(src);
  PCMUpdateFormat();
  return r;
}

int CPCMStrmType::SetCat(int cat) { return CParStrmType::SetCat(cat); }

int CPCMStrmType::SetType(int type) { return CParStrmType::SetType(type); }

// Ignored, because PCMUpdateFormat derives the bit rate from the format.
int CPCMStrmType::SetBitRate(int /*rate*/) { return 0; }

int CPCMStrmType::SetInternalSampleRate(int /*rate*/) { return 0; }

int CPCMStrmType::SetComplexity(int /*complexity*/) { return 0; }

int CPCMStrmType::SetDuration(int duration) {
  CParStrmType::SetDuration(duration);
  PCMUpdateFormat();
  return 0;
}

int CPCMStrmType::SetDetails(StrmTypeDetails_t* details) {
  const int r = CParStrmType::SetDetails(details);
  PCMUpdateFormat();
  return r;
}

void CPCMStrmType::PCMUpdateFormat() {
  // With a block size of 0 the conversions all return 0; Div guards those that divide by it.
  if (!IsPCM()) {
    m_nFrameSize = 0;
    m_nRateNum = 1;
    m_nTimeDen = 1;
    m_nTimeLimit = 0;
    m_nRateLimit = 0;
    m_nBlockAlign = 0;
    m_nBitRate = 0;
    return;
  }
  // The fallbacks apply to the derived values only; the stored details keep what was set, and
  // GetPCMFormat reports them unchanged.
  const int32_t rate = m_oDetails.nSampleRate < 1 ? kDefaultSampleRate : m_oDetails.nSampleRate;
  const int32_t bits = m_oDetails.nBitsPerSample < 1 ? 16 : m_oDetails.nBitsPerSample;
  const int32_t channels = m_oDetails.nChannels < 1 ? 1 : m_oDetails.nChannels;
  // Reducing the ratio keeps later products small. For 48000 Hz g is 16000, so the ratio becomes 3
  // samples per 625 time units; for 44100 Hz g is 100 and it becomes 441 per 100000.
  const int64_t g = Gcd(rate, kStrmTimeUnitsPerSecond);
  m_nRateNum = static_cast<int32_t>(rate / g);
  m_nTimeDen = static_cast<int32_t>(kStrmTimeUnitsPerSecond / g);
  // The largest values that m_nTimeDen and m_nRateNum can multiply without leaving 32 bits.
  m_nTimeLimit = kInt32Max / m_nTimeDen;
  m_nRateLimit = kInt32Max / m_nRateNum;
  m_nBlockAlign = Wrap32(static_cast<int64_t>(channels) * bits / 8);
  // Within the 32-bit range this equals the 32-bit product; outside it the 64-bit one is taken.
  const int64_t samples = static_cast<int64_t>(m_nRateNum) * m_nDuration / m_nTimeDen;
  // At 48000 Hz, stereo, 16 bits and a duration of 200000 (20 ms), 3 * 200000 / 625 is 960
  // samples, times 4 bytes gives 3840.
  m_nFrameSize = Wrap32(static_cast<int64_t>(m_nBlockAlign) * samples);
  m_nBitRate = Wrap32(static_cast<int64_t>(rate) * bits);
}

int CPCMStrmType::BytesToSample(int bytes) const { return static_cast<int>(Div(bytes, m_nBlockAlign)); }

int CPCMStrmType::SampleToBytes(int samples) const {
  return Wrap32(static_cast<int64_t>(samples) * m_nBlockAlign);
}

int CPCMStrmType::TimeToBytes(int time) const {
  // Divides down to whole samples before scaling, so the result does not end inside a sample
  // block: at 44100 Hz mono 16 bits, 10000 units (1 ms) are 44 samples, 88 bytes.
  return Wrap32(static_cast<int64_t>(m_nBlockAlign) *
                Div(static_cast<int64_t>(m_nRateNum) * time, m_nTimeDen));
}

int64_t CPCMStrmType::TimeToBytes64(int64_t time) const {
  return static_cast<int64_t>(m_nBlockAlign) * Div(static_cast<int64_t>(m_nRateNum) * time, m_nTimeDen);
}

int CPCMStrmType::BytesToTime(int bytes) const {
  // An incomplete block at the end is dropped: at 48000 Hz with 4-byte blocks, 3842 bytes are 960
  // samples, and 625 * 960 / 3 is 200000 units. The product wraps at 32 bits, here above 3435973
  // samples (about 71 seconds); BytesToTime64 keeps it in 64 bits.
  const int32_t samples = static_cast<int32_t>(Div(bytes, m_nBlockAlign));
  return static_cast<int>(Div(Wrap32(static_cast<int64_t>(m_nTimeDen) * samples), m_nRateNum));
}

int64_t CPCMStrmType::BytesToTime64(int64_t bytes) const {
  return Div(static_cast<int64_t>(m_nTimeDen) * Div(bytes, m_nBlockAlign), m_nRateNum);
}

int CPCMStrmType::PCMSimplifyRatio(int* a, int* b) {
  if (!a || !b) return kFWErrNullPointer;
  // 48000 and 44100 share 300 and become 160 and 147. The divisor is never negative, so signs
  // survive; it is 0 only for the pair 0, 0, which must not reach the division.
  const int64_t g = Gcd(*a, *b);
  if (g == 0) {
    *a = 0;
    *b = 0;
    return 0;
  }
  *a = static_cast<int>(*a / g);
  *b = static_cast<int>(*b / g);
  return 0;
}

}  // namespace PX
