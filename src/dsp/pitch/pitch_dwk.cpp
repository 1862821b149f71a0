/*
 * Judges each pitch estimate against its neighbours, backCount frames late, and averages over a
 * sliding window. Both Run entry points pass the estimate through Validate, then hand Accept a
 * value and the verdict. A failed verdict restarts the run, and no average is formed until the run
 * is long enough. The record carries the state between frames, so frames must come in order.
 */
#include "dsp/pitch/pitch_dwk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/sample_convert.h"

namespace {

constexpr float kPeriodScale = 10000.0f;
// Scaled periods are held to this magnitude so a window of them sums within 32 bits.
constexpr int32_t kPeriodLimit = 1 << 25;

// Shifts the candidate window and validates the candidate: its value, or 0 when rejected.
int32_t Validate(KYZ_PitchDWK_memory* q, int pitch) {
  int32_t* r = q->recent;
  std::memmove(r, r + 1, sizeof(int32_t) * (kPitchRecent - 1));
  r[kPitchRecent - 1] = pitch;
  const int back = std::clamp<int>(q->backCount, 0, kPitchRecent - 1);
  // With the Calcu values at is 4, and r[3], r[4] and r[5] must all be non-zero.
  const int at = kPitchRecent - 1 - back;
  const int fwd = std::clamp<int>(q->fwdCount, 0, at);
  const int32_t v = r[at];
  bool valid = v != 0;
  for (int k = at - fwd; k <= at + back && valid; ++k) valid = r[k] != 0;
  const bool hasPrev = at > 0 && r[at - 1] != 0;
  const bool hasNext = at < kPitchRecent - 1 && r[at + 1] != 0;
  if (!valid || !hasPrev || !hasNext) {
    q->jumpFlag = 0;
    return valid ? v : 0;
  }
  const int32_t fromPrev = v - r[at - 1];
  const int32_t toNext = v - r[at + 1];
  // Once set, jumpFlag switches off the predecessor test until a zero neighbour clears it, which
  // lets a new level in: for 50, 50, 80, 80 the second 50 fails on its successor (-30 < -22), then
  // the first 80 passes.
  const bool jump = (fromPrev > q->maxUp || fromPrev < -q->maxDown) && !q->jumpFlag;
  const bool step = toNext < -q->nextDown || toNext > q->nextUp;
  if (jump || step) {
    q->jumpFlag = 1;
    return 0;
  }
  return v;
}

// Appends value, keeps the window sum and run length, and updates the averages.
void Accept(KYZ_PitchDWK_memory* q, int32_t value, bool validated) {
  int32_t* a = q->accepted;
  std::memmove(a, a + 1, sizeof(int32_t) * (kPitchAccepted - 1));
  a[kPitchAccepted - 1] = value;
  const int window = std::clamp<int>(q->window, 1, kPitchAccepted - 1);
  // The entry leaving a window of 8 is at index 41; changing window without a reset breaks this
  // sum.
  q->windowSum += value - a[kPitchAccepted - 1 - window];
  q->runLength = validated ? q->runLength + 1 : 0;
  // With minRun 9 averaging starts at the tenth validated frame, when the 8-entry window holds no
  // failed one.
  if (q->runLength > q->minRun) {
    q->average = static_cast<float>(q->windowSum) / static_cast<float>(window);
    q->mean =
        (q->average + q->mean * static_cast<float>(q->meanCount)) / static_cast<float>(q->meanCount + 1);
    ++q->meanCount;
  } else {
    q->average = 0.0f;
  }
}

}  // namespace

extern "C" {

void KYZ_PitchDWKReset_API(KYZ_PitchDWK_memory* q) {
  std::memset(q->recent, 0, sizeof q->recent);
  std::memset(q->accepted, 0, sizeof q->accepted);
  q->jumpFlag = 0;
  q->windowSum = 0;
  q->runLength = 0;
  q->meanCount = 0;
  q->mean = 0.0f;
}

void KYZ_PitchDWKCalcu_API(KYZ_PitchDWK_memory* q) {
  q->backCount = 1;
  q->fwdCount = 1;
  q->window = 8;
  q->minRun = 9;
  q->maxUp = 20;
  q->maxDown = 20;
  q->nextUp = 20;
  q->nextDown = 22;
}

KYZ_PitchDWK_memory* KYZ_PitchDWKRun_API(KYZ_PitchDWK_memory* q, int pitch) {
  const int32_t v = Validate(q, pitch);
  Accept(q, v, v != 0);
  return q;
}

float KYZ_PeriodDWKRun_API(KYZ_PitchDWK_memory* q, int pitch, float period) {
  const int32_t v = Validate(q, pitch);
  const int32_t scaled = kyz_dsp::SatTrunc32(std::floor(period * kPeriodScale));
  // The period is stored even when the pitch fails; average and mean stay scaled by 10000.
  Accept(q, std::clamp(scaled, -kPeriodLimit, kPeriodLimit), v != 0);
  return q->average / kPeriodScale;
}

}  // extern "C"
