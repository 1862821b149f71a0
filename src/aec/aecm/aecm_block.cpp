// The framework's per-block work: re-blocking 80-sample sub-blocks into 64-sample blocks, the delay
// tracking and alignment, and the windowed transforms of the delay estimation.
#include <algorithm>
#include <climits>
#include <cstring>

#include "aec/aecm/aecm_core.h"
#include "aec/aecmaec/aecmaec_inst.h"
#include "aec/ns/noise_suppression.h"
#include "aec/spl/spl_extremes.h"
#include "aec/spl/spl_fft.h"
#include "aec/spl/spl_vector.h"
#include "dsp/sample_convert.h"

namespace {

constexpr int kCandidateOffset = 5;       // blocks the aligned block starts before the estimate
constexpr int kLockStable = 40;           // stable blocks before the delay locks
constexpr int kLockStableFp = 3;          // the same with a fingerprint delay
constexpr int kLockedStable = 120;        // stable blocks before a locked delay follows
constexpr int kHysteresisBlocks = 3;      // a fall this small keeps the alignment
constexpr int kHeadsetFarDelay = 26;      // from here on a headset delay is taken as none
constexpr int kHeadsetNearDelay = 9;      // up to here a headset delay is divided by four
constexpr int kHeadsetOuterGain = 10361;  // about -10 dB in Q15
constexpr int kFftOrder = 7;

int NormW16(int16_t a) {
  if (a <= 0) return 0;
  int shift = 0;
  while ((a << shift) < 16384) ++shift;
  return shift;
}

// Reads n samples; a ring holding fewer first moves its read position back (the newest samples
// are read again), which only happens while the framework fills its lag after a start.
void ReadStuffed(PyxoRingBuffer* ring, int16_t* dst, int n) {
  const int have = static_cast<int>(PyxoWebRtc_available_read(ring));
  if (have < n) PyxoWebRtc_MoveReadPtr(ring, have - n);
  void* p = nullptr;
  const size_t got = PyxoWebRtc_ReadBuffer(ring, &p, dst, n);
  if (p != dst) std::memcpy(dst, p, sizeof(int16_t) * got);
  std::fill(dst + got, dst + n, int16_t{0});
}

void ReadExactly(PyxoRingBuffer* ring, int16_t* dst, int n) {
  void* p = nullptr;
  const size_t got = PyxoWebRtc_ReadBuffer(ring, &p, dst, n);
  if (p != dst) std::memcpy(dst, p, sizeof(int16_t) * got);
  std::fill(dst + got, dst + n, int16_t{0});
}

int DelayRead(int write, int delay, int length) {
  int r = write - delay;
  while (r < 0) r += length;
  return r % length;
}

}  // namespace

extern "C" {

const int16_t KYZ_Aecmaec_kSqrtHanning[kAecmSpectrum] = {
    // round(16384 sin(pi k / 129)) for k < 64, then 16384.
    0,     399,   798,   1196,  1594,  1990,  2386,  2780,  3172,  3562,  3951,  4337,  4720,
    5101,  5478,  5853,  6224,  6591,  6954,  7313,  7668,  8019,  8364,  8705,  9040,  9370,
    9695,  10013, 10326, 10633, 10933, 11227, 11514, 11795, 12068, 12335, 12594, 12845, 13089,
    13325, 13553, 13773, 13985, 14189, 14384, 14571, 14749, 14918, 15079, 15231, 15373, 15506,
    15631, 15746, 15851, 15947, 16034, 16111, 16179, 16237, 16286, 16325, 16354, 16373, 16384,
};

void WindowAndFFTC(int16_t* scratch, const int16_t* time, KYZ_iAecmComplex16* freq, int shift) {
  const int scale = 1 << shift;
  for (int i = 0; i < kAecmPartLen; ++i) {
    const int32_t a = static_cast<int16_t>(time[i] * scale);
    const int32_t b = static_cast<int16_t>(time[kAecmPartLen + i] * scale);
    scratch[2 * i] = static_cast<int16_t>((a * KYZ_Aecmaec_kSqrtHanning[i]) >> 14);
    scratch[2 * i + 1] = 0;
    scratch[2 * (kAecmPartLen + i)] =
        static_cast<int16_t>((b * KYZ_Aecmaec_kSqrtHanning[kAecmPartLen - i]) >> 14);
    scratch[2 * (kAecmPartLen + i) + 1] = 0;
  }
  PyxoWebRtcSpl_ComplexBitReverse(scratch, kFftOrder);
  PyxoWebRtcSpl_ComplexFFT(scratch, kFftOrder, 1);
  for (int k = 0; k <= kAecmPartLen; ++k) {
    freq[k].real = scratch[2 * k];
    freq[k].imag = static_cast<int16_t>(-scratch[2 * k + 1]);
  }
}

void InverseFFTAndWindowC(KYZ_iAecmCore* core, int16_t* scratch, KYZ_iAecmComplex16* efw, int16_t* out) {
  // The conjugate-symmetric spectrum of the 65 (conjugated) bins.
  for (int k = 0; k <= kAecmPartLen; ++k) {
    scratch[2 * k] = efw[k].real;
    scratch[2 * k + 1] = static_cast<int16_t>(-efw[k].imag);
  }
  for (int k = kAecmPartLen + 1; k < kAecmPartLen2; ++k) {
    scratch[2 * k] = scratch[2 * (kAecmPartLen2 - k)];
    scratch[2 * k + 1] = static_cast<int16_t>(-scratch[2 * (kAecmPartLen2 - k) + 1]);
  }
  PyxoWebRtcSpl_ComplexBitReverse(scratch, kFftOrder);
  const int ifftScale = PyxoWebRtcSpl_ComplexIFFT(scratch, kFftOrder, 1);
  const int shift = ifftScale - core->cleanScale;
  auto shifted = [shift](int32_t v) -> int64_t {
    return shift >= 0 ? int64_t{v} * (int64_t{1} << std::min(shift, 31)) : int64_t{v} >> std::min(-shift, 31);
  };
  for (int i = 0; i < kAecmPartLen; ++i) {
    const int32_t a = (scratch[2 * i] * KYZ_Aecmaec_kSqrtHanning[i] + 8192) >> 14;
    out[i] = kyz_dsp::Sat16(shifted(a) + core->outOverlap[i]);
    const int32_t b = (scratch[2 * (kAecmPartLen + i)] * KYZ_Aecmaec_kSqrtHanning[kAecmPartLen - i]) >> 14;
    core->outOverlap[i] = kyz_dsp::Sat16(shifted(b));
  }
  std::memcpy(core->farAnalysis, core->farAnalysis + kAecmPartLen, sizeof(int16_t) * kAecmPartLen);
  std::memcpy(core->nearAnalysis, core->nearAnalysis + kAecmPartLen, sizeof(int16_t) * kAecmPartLen);
}

int AecmaecTimeToFrequencyDomain(const int16_t* time, KYZ_iAecmComplex16* freq, uint16_t* magnitude,
                                 uint32_t* sum) {
  const int shift = NormW16(PyxoWebRtcSpl_MaxAbsValueW16C(time, kAecmPartLen2));
  int16_t scratch[2 * kAecmPartLen2];
  if (iAecm_WindowAndFFT) {
    iAecm_WindowAndFFT(scratch, time, freq, shift);
  } else {
    WindowAndFFTC(scratch, time, freq, shift);
  }
  freq[0].imag = 0;
  freq[kAecmPartLen].imag = 0;
  uint32_t total = 0;
  for (int k = 0; k <= kAecmPartLen; ++k) {
    const int32_t re = freq[k].real < 0 ? -int32_t{freq[k].real} : freq[k].real;
    const int32_t im = freq[k].imag < 0 ? -int32_t{freq[k].imag} : freq[k].imag;
    int32_t m;
    if (k == 0 || k == kAecmPartLen || im == 0) {
      m = re;
    } else if (re == 0) {
      m = im;
    } else {
      const int64_t power = int64_t{re} * re + int64_t{im} * im;
      m = PyxoWebRtcSpl_SqrtFloor(static_cast<int32_t>(std::min<int64_t>(power, INT32_MAX)));
    }
    magnitude[k] = static_cast<uint16_t>(m);
    total += static_cast<uint32_t>(m);
  }
  if (sum) *sum = total;
  return shift;
}

const int16_t* Aecmaec_ProcessBlock_Align(AecmaecInst* instance, const int16_t* far, const int16_t* far32,
                                          const int16_t* near) {
  KYZ_iAecmCore* core = instance->aecm->core;
  core->similarity = 1.0f;
  float dFp = -1.0f;
  if (core->fingerprintDelay) {
    dFp = KYZ_ECDelayRun_API(&core->ecDelay, far, kAecmPartLen, near, kAecmPartLen);
    const FPAUTHENTICATE_memory& m = core->ecDelay.matcher;
    const float span = static_cast<float>((32 - m.firstBand) * m.block);
    if (span > 0.0f) core->similarity = 1.0f - static_cast<float>(m.minDist) / span;
  }
  std::memcpy(core->farAnalysis + kAecmPartLen, far, sizeof(int16_t) * kAecmPartLen);
  std::memcpy(core->nearAnalysis + kAecmPartLen, near, sizeof(int16_t) * kAecmPartLen);
  if (++core->historyWrite >= core->historyLength) core->historyWrite = 0;
  std::memcpy(core->farHistory[core->historyWrite], far, sizeof(int16_t) * kAecmPartLen);
  if (far32 && core->farHistory32) {
    std::memcpy(core->farHistory32 + core->historyWrite * kAecmPartLen32, far32,
                sizeof(int16_t) * kAecmPartLen32);
  }

  const bool useFp = core->fingerprintDelay && dFp >= 0.0f;
  int raw;
  if (useFp) {
    const float blockMs = 64000.0f / static_cast<float>(core->sampleRate);
    raw = std::max(0, static_cast<int>(dFp / blockMs - 1.0f));
  } else {
    KYZ_iAecmComplex16 freq[kAecmSpectrum];
    uint16_t farMag[kAecmSpectrum], nearMag[kAecmSpectrum];
    uint32_t sum = 0;
    const int farScale = AecmaecTimeToFrequencyDomain(core->farAnalysis, freq, farMag, &sum);
    const int nearScale = AecmaecTimeToFrequencyDomain(core->nearAnalysis, freq, nearMag, &sum);
    core->noisyScalePrev = core->noisyScale;
    core->cleanScalePrev = core->cleanScale;
    core->noisyScale = core->cleanScale = nearScale;
    raw = AecmaecDelayEstimatorProcessFix(core->delayEstimator, farMag, nearMag, kAecmSpectrum, farScale,
                                          nearScale);
    if (raw == -1) return nullptr;
    if (raw != kBinaryNoDelay) core->firstEstimatePending = 0;
  }

  core->stableCount = raw == core->lastRawDelay && !core->firstEstimatePending ? core->stableCount + 1 : 0;
  const int candidate = raw < kCandidateOffset ? 0 : raw - kCandidateOffset;
  if (!core->locked) {
    core->currentDelay = candidate;
    if (raw != 0 && core->stableCount > (useFp ? kLockStableFp : kLockStable)) core->locked = 1;
  } else if (useFp || core->stableCount > kLockedStable) {
    core->currentDelay = candidate;
  }
  core->lastRawDelay = raw;

  if (core->currentDelay <= core->appliedDelay &&
      core->currentDelay >= core->appliedDelay - kHysteresisBlocks) {
    core->currentDelay = core->appliedDelay;
  } else {
    instance->filter->delayChanged = 1;
    KYZ_PYXO_Ns_Set_DelayDrifting(instance->ns);
    core->appliedDelay = core->currentDelay;
  }
  if (core->fingerprintDelay && (core->currentDelay < 0 || core->currentDelay >= core->historyLength)) {
    core->currentDelay = core->appliedDelay = 0;
  }
  int delay = core->currentDelay;
  if (core->headset) {
    if (delay >= kHeadsetFarDelay) {
      delay = 0;
    } else if (delay <= kHeadsetNearDelay) {
      delay >>= 2;
    }
  }
  core->historyRead = DelayRead(core->historyWrite, delay, core->historyLength);
  std::memcpy(core->farAnalysis, core->farAnalysis + kAecmPartLen, sizeof(int16_t) * kAecmPartLen);
  std::memcpy(core->nearAnalysis, core->nearAnalysis + kAecmPartLen, sizeof(int16_t) * kAecmPartLen);
  return core->farHistory[core->historyRead];
}

int Aecmaec_ProcessFrame(AecmaecInst* instance, const int16_t* far, const int16_t* far32, const int16_t* near,
                         const int16_t* near32, int16_t* out, int16_t* echo, int16_t* farAligned) {
  KYZ_iAecmCore* core = instance->aecm->core;
  const bool fullBand = instance->hqMode == 2 && far32 && near32 && core->farFrameBuf32 && core->farHistory32;
  PyxoWebRtc_WriteBuffer(core->farFrameBuf, far, kAecmFrameLen);
  PyxoWebRtc_WriteBuffer(core->nearFrameBuf, near, kAecmFrameLen);
  if (fullBand) {
    PyxoWebRtc_WriteBuffer(core->farFrameBuf32, far32, kAecmFrameLen32);
    PyxoWebRtc_WriteBuffer(core->nearFrameBuf32, near32, kAecmFrameLen32);
  }
  int result = 0;
  while (PyxoWebRtc_available_read(core->farFrameBuf) >= static_cast<size_t>(kAecmPartLen)) {
    int16_t farBlock[kAecmPartLen], nearBlock[kAecmPartLen];
    int16_t farBlock32[kAecmPartLen32], nearBlock32[kAecmPartLen32];
    ReadExactly(core->farFrameBuf, farBlock, kAecmPartLen);
    ReadExactly(core->nearFrameBuf, nearBlock, kAecmPartLen);
    if (fullBand) {
      ReadExactly(core->farFrameBuf32, farBlock32, kAecmPartLen32);
      ReadExactly(core->nearFrameBuf32, nearBlock32, kAecmPartLen32);
    }
    const int16_t* a =
        Aecmaec_ProcessBlock_Align(instance, farBlock, fullBand ? farBlock32 : nullptr, nearBlock);
    const int len = fullBand ? kAecmPartLen32 : kAecmPartLen;
    const int16_t* nearUsed = fullBand ? nearBlock32 : nearBlock;
    int16_t aligned[kAecmPartLen32], e[kAecmPartLen32], est[kAecmPartLen32];
    const int16_t* toRing = aligned;
    if (!a) {
      // No alignment for this block: the near end passes and nothing is estimated.
      result = -1;
      toRing = farBlock;
      std::copy(nearUsed, nearUsed + len, e);
      std::fill(est, est + len, int16_t{0});
    } else {
      const int16_t* src = fullBand ? core->farHistory32 + core->historyRead * kAecmPartLen32 : a;
      std::copy(src, src + len, aligned);
      if (instance->outsideMode == 2) {
        for (int i = 0; i < len; ++i)
          aligned[i] = static_cast<int16_t>(aligned[i] * kHeadsetOuterGain / 32768);
      }
      PYXO_Aec_ProcessBlock(instance->filter, nearUsed, aligned, e);
      for (int i = 0; i < len; ++i) est[i] = kyz_dsp::Sat16(int32_t{nearUsed[i]} - e[i]);
      // The full-band filter took the 32 kHz block; the far-end analysis takes the 16 kHz one.
      if (fullBand) toRing = a;
    }
    PyxoWebRtc_WriteBuffer(core->alignedFarBuf, toRing, kAecmPartLen);
    PyxoWebRtc_WriteBuffer(fullBand ? core->outFrameBuf32 : core->outFrameBuf, e, len);
    PyxoWebRtc_WriteBuffer(fullBand ? core->echoFrameBuf32 : core->echoFrameBuf, est, len);
  }
  const int frame = fullBand ? kAecmFrameLen32 : kAecmFrameLen;
  ReadStuffed(fullBand ? core->outFrameBuf32 : core->outFrameBuf, out, frame);
  ReadStuffed(fullBand ? core->echoFrameBuf32 : core->echoFrameBuf, echo, frame);
  ReadStuffed(core->alignedFarBuf, farAligned, kAecmFrameLen);
  return result;
}

}  // extern "C"
