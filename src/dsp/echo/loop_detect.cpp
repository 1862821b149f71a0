/*
 * Looks for a signal that repeats itself by matching the current input against older samples held
 * in a ring. LOOP_DETECTRun_API pops the old samples, matches, then pushes its own noisy input;
 * LOOP_DETECTRun_API_1 pushes nothing and relies on the host to fill the ring through
 * LOOP_DETECTRun_API_2. LOOP_DETECTCalcu_API has to follow LOOP_DETECTReset_API, because the reset
 * makes the ring indices equal and so removes the lag that Calcu sets up.
 */
#include "dsp/echo/loop_detect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/echo/ec_delay.h"

namespace {

constexpr float kNoiseDb = -60.0f;
constexpr int32_t kLoopBlock = 50;
constexpr float kLoopSim = 0.58f;
constexpr float kLoopActiveDb = -40.0f;
constexpr float kLoopMinActive = 0.4f;
constexpr float kJumpFraction = 0.92f;
constexpr int32_t kRaisesBeforeRise = 4;

float Similarity(const FPAUTHENTICATE_memory* m) {
  return static_cast<float>(FPAUTHENTICATE_samerate_API(m));
}

// Matches the input (second) against the ring's delayed past (first).
int Match(LOOP_DETECT_memory* l, const int16_t* input, int n, float* similarity) {
  // Both callers pass n through AddMaskingNoise first, which refuses more than 1056 samples, so n
  // fits this buffer.
  int16_t reference[kEcDelayMaxBlock];
  kyz_dsp::LoopRingPop(l->loopRing, &l->ringRead, l->ringWrite, reference, n);
  const int r = FPAUTHENTICATERun_API(&l->matcher, reference, n, input, n);
  if (similarity) *similarity = Similarity(&l->matcher);
  return r;
}

}  // namespace

extern "C" {

void LOOP_DETECTReset_API(LOOP_DETECT_memory* l) {
  FPAUTHENTICATEReset_API(&l->matcher);
  std::memset(l->loopRing, 0, sizeof l->loopRing);
  l->ringRead = l->ringWrite = 0;
  KYZ_GeneratorReset_API(&l->noise);
  l->loopDelayMs = static_cast<float>(kFpNoDelay);
  l->loopRaise = 0;
}

int LOOP_DETECTCalcu_API(LOOP_DETECT_memory* l) {
  if (!kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, l->sampleRate)) return kFpRefused;
  FPAUTHENTICATE_memory* m = &l->matcher;
  m->lowBandHz = 0.0f;
  m->fpMode = KYZ_AHRAFS_MODE_SPEECH;
  m->rate1 = m->rate2 = l->sampleRate;
  m->longBlock = kLoopBlock;
  m->matchSim = m->confirmSim = kLoopSim;
  m->activeDb = m->confirmDb = kLoopActiveDb;
  m->minActive = kLoopMinActive;
  m->maxDelayMs = l->maxDelayMs;
  m->jumpMs = static_cast<int32_t>(std::floor(kJumpFraction * static_cast<float>(l->extraDelayMs)));
  FPAUTHENTICATECalcu_API(m);
  // With 500 ms at 16000 Hz the write index starts 8000 samples ahead, so a sample pushed now is
  // popped 8000 samples later.
  const float lag = static_cast<float>(l->extraDelayMs) / 1000.0f * static_cast<float>(l->sampleRate);
  l->ringRead = 0;
  // The lag stops one short of the ring size, since a full turn would make the indices equal and
  // the ring would count as empty.
  l->ringWrite =
      static_cast<int32_t>(std::clamp(lag, 0.0f, static_cast<float>(kyz_dsp::kLoopRingSamples - 1)));
  kyz_dsp::ConfigureMaskingNoise(&l->noise, l->sampleRate, kNoiseDb);
  return 0;
}

int LOOP_DETECTRun_API(LOOP_DETECT_memory* l, const int16_t* in, int n, float* similarity, float* delay) {
  int16_t noisy[kEcDelayMaxBlock];
  if (!kyz_dsp::FpAccepts(&l->matcher, n, n) || !kyz_dsp::AddMaskingNoise(&l->noise, in, n, noisy)) return 0;
  const int r = Match(l, noisy, n, similarity);
  float v = FPAUTHENTICATE_delayRealtime_API(&l->matcher);
  // The negative "no delay" value must pass unchanged: with an offset of 500, -123 would become a
  // believable 377.
  if (v >= 0.0f) v += static_cast<float>(l->extraDelayMs);
  if (delay) *delay = v;
  kyz_dsp::LoopRingPush(l->loopRing, l->ringRead, &l->ringWrite, noisy, n);
  return r;
}

int LOOP_DETECTRun_API_1(LOOP_DETECT_memory* l, int16_t* in, int n, float* similarity, float* delay) {
  if (!kyz_dsp::FpAccepts(&l->matcher, n, n) || !kyz_dsp::AddMaskingNoise(&l->noise, in, n, in)) return 0;
  const int r = Match(l, in, n, similarity);
  // Only a delay the matcher has stored counts; before that the offset alone is no loop.
  const float found = FPAUTHENTICATE_delayRealtime_API(&l->matcher);
  const float v = found + static_cast<float>(l->extraDelayMs);
  if (found >= 0.0f && v > 0.0f) {
    const float now = l->loopDelayMs;
    const bool largeRise = v >= now && now >= 0.0f && v - now >= static_cast<float>(l->extraDelayMs);
    // A rise of at least extraDelayMs is held back four times and stored on the fifth. With an
    // offset of 500 and a stored 600, a reading of 1100 has to wait, while 1000, any fall or the
    // first known delay is stored at once. Each store restarts the count.
    if (!largeRise || l->loopRaise++ >= kRaisesBeforeRise) {
      l->loopDelayMs = v;
      l->loopRaise = 0;
    }
  }
  if (delay) *delay = l->loopDelayMs;
  return r;
}

void LOOP_DETECTRun_API_2(LOOP_DETECT_memory* l, const int16_t* frame, int n) {
  kyz_dsp::LoopRingPush(l->loopRing, l->ringRead, &l->ringWrite, frame, n);
}

}  // extern "C"
