#include "aec/aecm/aecm_core.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "aec/aecmaec/aecmaec_inst.h"

namespace {

constexpr int kSpectrum = kAecmSpectrum;

bool MakeRing(PyxoRingBuffer** ring, int count) {
  if (PyxoWebRtc_CreateBuffer(ring, count, sizeof(int16_t)) != 0) return false;
  PyxoWebRtc_InitBuffer(*ring);
  return true;
}

void FreeRing(PyxoRingBuffer** ring) {
  PyxoWebRtc_FreeBuffer(*ring);
  *ring = nullptr;
}

int Fail(KYZ_iAecmInst* aecm, int32_t code) {
  aecm->lastError = code;
  return -1;
}

void InstallTransforms() {
  iAecm_WindowAndFFT = WindowAndFFTC;
  iAecm_InverseFFTAndWindow = InverseFFTAndWindowC;
}

bool Checked(KYZ_iAecmInst* aecm, const void* far, int n) {
  if (!far) return Fail(aecm, AECM_NULL_POINTER_ERROR) == 0;
  if (aecm->initCheck != kAecmInitCheck) return Fail(aecm, AECM_UNINITIALIZED_ERROR) == 0;
  if (n != kAecmFrameLen && n != 2 * kAecmFrameLen) return Fail(aecm, AECM_BAD_PARAMETER_ERROR) == 0;
  return true;
}

}  // namespace

extern "C" {

KYZ_iAecm_WindowAndFFT_t iAecm_WindowAndFFT = nullptr;
KYZ_iAecm_InverseFFTAndWindow_t iAecm_InverseFFTAndWindow = nullptr;

int KYZ_iAecm_CreateCore(KYZ_iAecmCore** core, int longHistory) {
  if (!core) return -1;
  auto* c = static_cast<KYZ_iAecmCore*>(std::calloc(1, sizeof(KYZ_iAecmCore)));
  *core = c;
  if (!c) return -1;
  c->longHistory = longHistory ? 1 : 0;
  c->historyLength = longHistory ? kAecmMaxHistory : kAecmShortHistory;
  const bool ok = MakeRing(&c->farFrameBuf, kAecmFrameRing) && MakeRing(&c->nearFrameBuf, kAecmFrameRing) &&
                  MakeRing(&c->outFrameBuf, kAecmFrameRing) && MakeRing(&c->echoFrameBuf, kAecmFrameRing) &&
                  MakeRing(&c->alignedFarBuf, kAecmFrameRing);
  c->delayEstimator = ok ? AecmaecCreateDelayEstimator(kSpectrum, c->historyLength, 0) : nullptr;
  if (!c->delayEstimator) {
    KYZ_iAecm_FreeCore(c);
    *core = nullptr;
    return -1;
  }
  return 0;
}

int KYZ_iAecm_FreeCore(KYZ_iAecmCore* core) {
  if (!core) return -1;
  PyxoRingBuffer** rings[] = {&core->farFrameBuf,    &core->nearFrameBuf,  &core->outFrameBuf,
                              &core->echoFrameBuf,   &core->alignedFarBuf, &core->farFrameBuf32,
                              &core->nearFrameBuf32, &core->outFrameBuf32, &core->echoFrameBuf32};
  for (PyxoRingBuffer** r : rings) FreeRing(r);
  std::free(core->farHistory32);
  AecmaecFreeDelayEstimator(core->delayEstimator);
  std::free(core);
  return 0;
}

int KYZ_iAecm_CreateCore_HdEC(KYZ_iAecmCore* core) {
  if (!core) return -1;
  if (core->farFrameBuf32) return 0;
  const bool ok =
      MakeRing(&core->farFrameBuf32, kAecmFrameRing32) && MakeRing(&core->nearFrameBuf32, kAecmFrameRing32) &&
      MakeRing(&core->outFrameBuf32, kAecmFrameRing32) && MakeRing(&core->echoFrameBuf32, kAecmFrameRing32);
  if (ok) return 0;
  FreeRing(&core->farFrameBuf32);
  FreeRing(&core->nearFrameBuf32);
  FreeRing(&core->outFrameBuf32);
  FreeRing(&core->echoFrameBuf32);
  return -1;
}

int KYZ_iAecm_InitCore(KYZ_iAecmCore* core, int rate) {
  if (!core || (rate != 8000 && rate != 16000)) return -1;
  PyxoRingBuffer* rings[] = {core->farFrameBuf, core->nearFrameBuf, core->outFrameBuf, core->echoFrameBuf,
                             core->alignedFarBuf};
  for (PyxoRingBuffer* r : rings) PyxoWebRtc_InitBuffer(r);
  std::memset(core->farHistory, 0, sizeof core->farHistory);
  std::memset(core->farAnalysis, 0, sizeof core->farAnalysis);
  std::memset(core->nearAnalysis, 0, sizeof core->nearAnalysis);
  std::memset(core->outOverlap, 0, sizeof core->outOverlap);
  core->noisyScale = core->noisyScalePrev = core->cleanScale = core->cleanScalePrev = 0;
  core->lastRawDelay = core->appliedDelay = core->stableCount = core->locked = core->currentDelay = 0;
  if (AecmaecInitDelayEstimator(core->delayEstimator, rate) != 0) return -1;
  // The first block wraps the write position to block 0.
  core->historyWrite = core->historyLength;
  core->historyRead = 0;
  static std::once_flag once;
  std::call_once(once, InstallTransforms);
  core->firstEstimatePending = 1;
  core->sampleRate = rate;
  core->ecDelay.rate1 = core->ecDelay.rate2 = rate;
  core->ecDelay.ecMode = core->longHistory;
  KYZ_ECDelayCalcu_API(&core->ecDelay);
  KYZ_ECDelayReset_API(&core->ecDelay);
  core->similarity = 1.0f;
  core->headset = 0;
  return 0;
}

int KYZ_iAecm_InitCore_HdEC(KYZ_iAecmCore* core) {
  if (!core || !core->farFrameBuf32) return -1;
  PyxoRingBuffer* rings[] = {core->farFrameBuf32, core->nearFrameBuf32, core->outFrameBuf32,
                             core->echoFrameBuf32};
  for (PyxoRingBuffer* r : rings) PyxoWebRtc_InitBuffer(r);
  const size_t bytes = sizeof(int16_t) * kAecmMaxHistory * kAecmPartLen32;
  if (!core->farHistory32) core->farHistory32 = static_cast<int16_t*>(std::malloc(bytes));
  if (!core->farHistory32) return -1;
  std::memset(core->farHistory32, 0, bytes);
  return 0;
}

int KYZ_iAecm_Create(KYZ_iAecmInst** aecm, int longHistory) {
  if (!aecm) return -1;
  auto* a = static_cast<KYZ_iAecmInst*>(std::calloc(1, sizeof(KYZ_iAecmInst)));
  *aecm = a;
  if (!a) return -1;
  if (KYZ_iAecm_CreateCore(&a->core, longHistory) != 0 || !MakeRing(&a->farRing, kAecmFarRing)) {
    KYZ_iAecm_Free(a);
    *aecm = nullptr;
    return -1;
  }
  return 0;
}

int KYZ_iAecm_Free(KYZ_iAecmInst* aecm) {
  if (!aecm) return -1;
  KYZ_iAecm_FreeCore(aecm->core);
  FreeRing(&aecm->farRing);
  FreeRing(&aecm->farRing32);
  std::free(aecm);
  return 0;
}

int KYZ_iAecm_Create_HdEC(KYZ_iAecmInst* aecm) {
  if (!aecm) return -1;
  if (KYZ_iAecm_CreateCore_HdEC(aecm->core) != 0) return -1;
  if (!aecm->farRing32 && !MakeRing(&aecm->farRing32, kAecmFarRing32)) return -1;
  return 0;
}

int KYZ_iAecm_Init(KYZ_iAecmInst* aecm, int rate) {
  if (!aecm) return -1;
  if (rate != 8000 && rate != 16000) return Fail(aecm, AECM_BAD_PARAMETER_ERROR);
  aecm->sampleRate = rate;
  if (KYZ_iAecm_InitCore(aecm->core, rate) != 0) return Fail(aecm, AECM_UNSPECIFIED_ERROR);
  PyxoWebRtc_InitBuffer(aecm->farRing);
  aecm->initCheck = kAecmInitCheck;
  std::memset(aecm->lastFar, 0, sizeof aecm->lastFar);
  return 0;
}

int KYZ_iAecm_Init_HdEC(KYZ_iAecmInst* aecm) {
  if (!aecm) return -1;
  if (KYZ_iAecm_InitCore_HdEC(aecm->core) != 0 || !aecm->farRing32) return Fail(aecm, AECM_UNSPECIFIED_ERROR);
  PyxoWebRtc_InitBuffer(aecm->farRing32);
  std::memset(aecm->lastFar32, 0, sizeof aecm->lastFar32);
  return 0;
}

int KYZ_iAecm_BufferFarend(KYZ_iAecmInst* aecm, const int16_t* far, const int16_t* far32, int n) {
  if (!aecm) return -1;
  if (!Checked(aecm, far, n)) return -1;
  bool all = PyxoWebRtc_WriteBuffer(aecm->farRing, far, n) == static_cast<size_t>(n);
  if (far32 && aecm->farRing32) {
    all = PyxoWebRtc_WriteBuffer(aecm->farRing32, far32, 2 * n) == static_cast<size_t>(2 * n) && all;
  }
  return all ? 0 : -1;
}

int KYZ_iAecm_SpeedBufferFarend(KYZ_iAecmInst* aecm, int with32, int n) {
  if (!aecm) return -1;
  if (!Checked(aecm, aecm->farRing, n)) return -1;
  bool all = PyxoWebRtc_MoveReadPtr(aecm->farRing, n) == n;
  if (with32 && aecm->farRing32) all = PyxoWebRtc_MoveReadPtr(aecm->farRing32, 2 * n) == 2 * n && all;
  return all ? 0 : -1;
}

int KYZ_iAecm_get_error_code(KYZ_iAecmInst* aecm) { return aecm ? aecm->lastError : -1; }

int KYZ_iAecm_Reset(KYZ_iAecmInst* aecm) {
  if (!aecm || !aecm->core) return -1;
  aecm->core->locked = 0;
  return AecmaecResetDelayEstimator(aecm->core->delayEstimator);
}

int KYZ_iAecm_SetHeadsetOn(KYZ_iAecmCore* core, int on) {
  if (!core) return -1;
  core->headset = on;
  return 0;
}

int KYZ_iAecm_Find(AecmaecInst* instance, const int16_t* nearWide, int16_t* residual, int n, int delayMs,
                   int16_t* echo, int16_t* farAligned) {
  if (!instance || !instance->aecm) return -1;
  KYZ_iAecmInst* aecm = instance->aecm;
  if (!nearWide || !residual || !echo || !farAligned) return Fail(aecm, AECM_NULL_POINTER_ERROR);
  if (aecm->initCheck != kAecmInitCheck) return Fail(aecm, AECM_UNINITIALIZED_ERROR);
  if ((n != kAecmFrameLen && n != 2 * kAecmFrameLen) || n != aecm->sampleRate / 100) {
    return Fail(aecm, AECM_BAD_PARAMETER_ERROR);
  }
  int result = 0;
  if (delayMs < 0 || delayMs > kAecmMaxDelayMs) {
    aecm->lastError = AECM_BAD_PARAMETER_WARNING;
    result = -1;
  }

  const bool split = instance->wideRate > instance->coreRate;
  const bool fullBand = split && instance->hqMode == 2;
  int16_t low[2 * kAecmFrameLen], high[2 * kAecmFrameLen];
  int16_t lowResidual[2 * kAecmFrameLen], lowEcho[2 * kAecmFrameLen];
  const int16_t* near = nearWide;
  int16_t* outBase = residual;
  int16_t* echoBase = echo;
  if (split) {
    int lowLength = 0, highLength = 0;
    Split_Process(&instance->nearSplit, nearWide, 2 * n, instance->wideRate, low, &lowLength, high,
                  &highLength);
    near = low;
    if (!fullBand) {
      outBase = lowResidual;
      echoBase = lowEcho;
    }
  }

  const int sub = n / kAecmFrameLen;
  for (int s = 0; s < sub; ++s) {
    const int16_t* far = aecm->lastFar[s];
    const int16_t* far32 = fullBand ? aecm->lastFar32[s] : nullptr;
    int16_t farCopy[kAecmFrameLen], far32Copy[kAecmFrameLen32];
    void* got = nullptr;
    if (PyxoWebRtc_available_read(aecm->farRing) >= static_cast<size_t>(kAecmFrameLen)) {
      PyxoWebRtc_ReadBuffer(aecm->farRing, &got, farCopy, kAecmFrameLen);
      std::memcpy(aecm->lastFar[s], got, sizeof farCopy);
      if (fullBand) {
        const size_t read = PyxoWebRtc_ReadBuffer(aecm->farRing32, &got, far32Copy, kAecmFrameLen32);
        if (read == static_cast<size_t>(kAecmFrameLen32))
          std::memcpy(aecm->lastFar32[s], got, sizeof far32Copy);
      }
    } else {
      // A dry far end repeats its last blocks and restarts the delay search.
      KYZ_iAecm_Reset(aecm);
    }
    const int offset = fullBand ? s * kAecmFrameLen32 : s * kAecmFrameLen;
    const int16_t* near32 = fullBand ? nearWide + s * kAecmFrameLen32 : nullptr;
    if (Aecmaec_ProcessFrame(instance, far, far32, near + s * kAecmFrameLen, near32, outBase + offset,
                             echoBase + offset, farAligned + s * kAecmFrameLen) != 0) {
      result = -1;
    }
  }

  if (split && !fullBand) {
    // The upper band skips the framework, so it waits out the framework's lag.
    int16_t* line = instance->upperBand;
    std::memcpy(line + kAecmaecUpperDelay, high, sizeof(int16_t) * n);
    int16_t silence[2 * kAecmFrameLen] = {};
    Synth_Process(&instance->nearSplit, lowResidual, line, instance->wideRate, residual, 2 * n);
    Synth_Process(&instance->echoSplit, lowEcho, silence, instance->wideRate, echo, 2 * n);
    std::memmove(line, line + n, sizeof(int16_t) * kAecmaecUpperDelay);
  }
  return result;
}

}  // extern "C"
