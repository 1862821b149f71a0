/*
 * Checks, measures and converts 16-bit PCM for the data observer's frame paths. Resample changes
 * the rate and channels of a whole or half frame through the caller's converter, while
 * ChannelResample changes only the channel count by way of Stereo2Mono and Mono2Stereo.
 * PeakMagnitude picks its vector or plain form once and must give the same result with either.
 * Buffers belong to the caller; the state kept here is that choice and two log limiters.
 */
#include "engine/observer/observer_pcm.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engineos/pyxo_log.h"
#include "foundation/log/log_every.h"

namespace PX {

namespace {

// Frame-path warnings: the first, then every 500th.
constexpr uint32_t kFrameLogEvery = 500;

// Each warning has its own limiter, so a run of one does not use up the turns of the other.
nskyz::av::LogEvery g_resampleMismatch(kFrameLogEvery);
nskyz::av::LogEvery g_oppositeChannels(kFrameLogEvery);

// Copying the two bytes avoids an aligned 16-bit read, which a plain byte buffer does not promise.
int16_t Sample(const unsigned char* p, int i) {
  int16_t v;
  memcpy(&v, p + 2 * i, 2);
  return v;
}

void PutSample(unsigned char* p, int i, int16_t v) { memcpy(p + 2 * i, &v, 2); }

// The extremes first and the magnitude once.
inline int PeakOfExtremes(short hi, short lo) {
  // Negated as an int, because 32768, the magnitude of -32768, does not fit a short.
  return std::max(static_cast<int>(hi), -static_cast<int>(lo));
}

}  // namespace

int PeakMagnitudePlain(const short* samples, int n) {
  // Both extremes start at 0, so an empty input gives 0 and samples of one sign leave the other
  // extreme harmless.
  short hi = 0;
  short lo = 0;
  for (int i = 0; i < n; ++i) {
    hi = std::max(hi, samples[i]);
    lo = std::min(lo, samples[i]);
  }
  return PeakOfExtremes(hi, lo);
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KYZ_OBSERVER_PEAK_AVX2 1
// Sixteen samples a vector, on the vector unit most machines have; chosen once at the first call.
// The magnitude of each sample is taken as an unsigned 16-bit value (-32768 gives 32768), so one
// maximum a vector does the work of a maximum and a minimum. A short tail is covered by one last
// vector that overlaps the step before it, which a maximum does not mind.
__attribute__((target("avx2"))) inline __m256i MagnitudesAt(const short* p) {
  return _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

__attribute__((target("avx2"))) int PeakAvx2(const short* samples, int n) {
  constexpr int kLanes = 16;
  // Below 16 samples the overlapping tail load would begin before the buffer.
  if (n < kLanes) return PeakMagnitudePlain(samples, n);
  // Four separate maxima let the processor overlap the steps instead of waiting for one running
  // result.
  __m256i m0 = _mm256_setzero_si256();
  __m256i m1 = _mm256_setzero_si256();
  __m256i m2 = _mm256_setzero_si256();
  __m256i m3 = _mm256_setzero_si256();
  int i = 0;
  for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
    m0 = _mm256_max_epu16(m0, MagnitudesAt(samples + i));
    m1 = _mm256_max_epu16(m1, MagnitudesAt(samples + i + kLanes));
    m2 = _mm256_max_epu16(m2, MagnitudesAt(samples + i + 2 * kLanes));
    m3 = _mm256_max_epu16(m3, MagnitudesAt(samples + i + 3 * kLanes));
  }
  for (; i + kLanes <= n; i += kLanes) m0 = _mm256_max_epu16(m0, MagnitudesAt(samples + i));
  // With n = 70 the main loop covers 0 to 63 and this load covers 54 to 69; samples 54 to 63 are
  // merely seen twice.
  if (i < n) m1 = _mm256_max_epu16(m1, MagnitudesAt(samples + n - kLanes));
  const __m256i m = _mm256_max_epu16(_mm256_max_epu16(m0, m1), _mm256_max_epu16(m2, m3));
  const __m128i half = _mm_max_epu16(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  // The largest of eight is the smallest of their complements.
  const __m128i least = _mm_minpos_epu16(_mm_xor_si128(half, _mm_set1_epi16(-1)));
  // The low 16 bits hold the minimum and the bits above them its position, hence the mask. A peak
  // of 1000 has the complement 64535, and 65535 - 64535 gives 1000 back.
  return 0xFFFF - (_mm_cvtsi128_si32(least) & 0xFFFF);
}
#endif

}  // namespace

int PeakMagnitude(const short* samples, int n) {
#if defined(KYZ_OBSERVER_PEAK_AVX2)
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static int (*const peak)(const short*, int) = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &PeakAvx2 : &PeakMagnitudePlain;
  }();
  return peak(samples, n);
#else
  return PeakMagnitudePlain(samples, n);
#endif
}

bool IsGoodFrameFormat(const CPYXODataInterface::audio_param* fmt) {
  return fmt && IsPYXOSampleRate(fmt->nSampleRate) && (fmt->nChannels == 1 || fmt->nChannels == 2);
}

int CheckAudioFormat(const CPYXODataInterface::audio_param* fmt) {
  if (!IsGoodFrameFormat(fmt)) return -1;
  if (fmt->nBitsPerSample != 16) {
    PYXO_LOG(PYXO_LOG_WARNING,
             "[warning] bit not 16,may be casue exception of audio,we need 16,but your set is %d\n",
             fmt->nBitsPerSample);
  }
  return 0;
}

int Resample(const unsigned char* in, const CPYXODataInterface::audio_param* inFmt, unsigned char* out,
             const CPYXODataInterface::audio_param* outFmt, CPCMFormatConvert* converter, int divisor) {
  if (!in || !inFmt || !out || !outFmt || !converter || divisor < 1) return -1;
  // For 48000 Hz stereo this is 3840 bytes, or 1920 with divisor 2.
  const int outBytes = FrameBytesOf(*outFmt) / divisor;
  if (inFmt->nSampleRate == outFmt->nSampleRate && inFmt->nChannels == outFmt->nChannels) {
    // The same buffer may be passed as in and out here; memcpy forbids overlap, so buffers that
    // overlap only in part are not allowed.
    if (outBytes > 0 && in != out) memcpy(out, in, static_cast<size_t>(outBytes));
    return 0;
  }
  converter->SetFormat(inFmt->nSampleRate, inFmt->nChannels, outFmt->nSampleRate, outFmt->nChannels);
  const int got = converter->Process(in, FrameBytesOf(*inFmt) / divisor, out, outBytes);
  // A frame of another length is refused as a whole, though out may already have been written to.
  if (got != outBytes) {
    if (g_resampleMismatch.Due()) PYXO_LOG(PYXO_LOG_ERROR, "[DataObserver] The Resample Len Is Not match\n");
    return -1;
  }
  return 0;
}

int Stereo2Mono(const unsigned char* in, int inBytes, unsigned char* out, int outCap) {
  if (!in || !out || inBytes < 0 || inBytes / 2 > outCap) return -1;
  const int frames = inBytes / 4;
  bool allZero = true;
  for (int i = 0; i < frames; ++i) {
    // The sum is formed as an int, so two loud samples cannot wrap before the halving.
    const int16_t v = static_cast<int16_t>((Sample(in, 2 * i) + Sample(in, 2 * i + 1)) / 2);
    allZero = allZero && v == 0;
    PutSample(out, i, v);
  }
  // Samples 100 and -100 average to 0, so a fully inverted pair would turn silent. This second
  // pass reads in again after out was written, which is why the two buffers must differ.
  if (allZero && frames > 0) {
    if (g_oppositeChannels.Due()) {
      PYXO_LOG(
          PYXO_LOG_INFO,
          "[[DataObserver] The left channel data and right channel is opposition,we choose left channel\n");
    }
    for (int i = 0; i < frames; ++i) PutSample(out, i, Sample(in, 2 * i));
  }
  return inBytes / 2;
}

int Mono2Stereo(const unsigned char* in, int inBytes, unsigned char* out, int outCap) {
  // Doubled in 64 bits, so a large inBytes cannot overflow and slip past the capacity check.
  if (!in || !out || inBytes < 0 || static_cast<int64_t>(inBytes) * 2 > outCap) return -1;
  const int samples = inBytes / 2;
  // Output runs ahead of input: the first step already fills the place of sample 1, so converting
  // in place would destroy unread samples.
  for (int i = 0; i < samples; ++i) {
    const int16_t v = Sample(in, i);
    PutSample(out, 2 * i, v);
    PutSample(out, 2 * i + 1, v);
  }
  return inBytes * 2;
}

int ChannelResample(const unsigned char* in, int inBytes, const CPYXODataInterface::audio_param* inFmt,
                    unsigned char* out, int outCap, const CPYXODataInterface::audio_param* outFmt) {
  if (!in || !inFmt || !out || !outFmt) return -1;
  const int from = inFmt->nChannels;
  const int to = outFmt->nChannels;
  if (from < 1 || from > 2 || to < 1 || to > 2) return -1;
  if (from == to) {
    // The negative test must come before the cast to size_t, which would turn such a count into a
    // huge one.
    if (inBytes < 0 || inBytes > outCap) return -1;
    memcpy(out, in, static_cast<size_t>(inBytes));
    return inBytes;
  }
  return from == 1 ? Mono2Stereo(in, inBytes, out, outCap) : Stereo2Mono(in, inBytes, out, outCap);
}

int MuteOneChannelOfStereroData(unsigned char* buf, int bytes, bool muteLeft, int keep) {
  if (!buf || bytes < 4) return 0;
  const int frames = bytes / 4;
  // Index of the silenced channel within a stereo frame; 1 - muted is the one that stays.
  const int muted = muteLeft ? 0 : 1;
  for (int i = 0; i < frames; ++i) {
    // The mean has to be taken before the other channel is zeroed. With left 100, right 300 and
    // muteLeft, the right becomes 200 and the left 0; a nonzero keep leaves the right at 300.
    if (keep == 0) {
      const int16_t mean = static_cast<int16_t>((Sample(buf, 2 * i) + Sample(buf, 2 * i + 1)) / 2);
      PutSample(buf, 2 * i + (1 - muted), mean);
    }
    PutSample(buf, 2 * i + muted, 0);
  }
  return 0;
}

}  // namespace PX
