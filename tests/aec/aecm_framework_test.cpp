// The echo canceller's fixed-point framework, driven through the library with white noise at
// 16 kHz and the binary-spectrum delay estimator: the far-end history, raw delays and their
// candidates, the headset rule, the hysteresis of the alignment, and a far end that runs dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "aec/aecmaec/aecmaec.h"
#include "aec/support/aec_test_support.h"
#include "aec/support/aecmaec_holder.h"

using namespace aec_test;

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;
constexpr int kBlock = 64;

// The near end is the far end `delayBlocks(frame)` blocks late.
template <class DelayOf>
std::vector<int16_t> Delayed(const std::vector<int16_t>& far, DelayOf delayBlocks) {
  std::vector<int16_t> near(far.size(), 0);
  for (size_t i = 0; i < far.size(); ++i) {
    const size_t d = static_cast<size_t>(delayBlocks(i / kFrame)) * kBlock;
    if (i >= d) near[i] = far[i - d];
  }
  return near;
}

void Start(AecmaecHolder& h) { ASSERT_EQ(Aecmaec_Init(h.h, kRate, kRate, kRate, 1, 0), 0); }

}  // namespace

TEST(AecmFramework, FirstBlockGoesToHistoryBlockZero) {
  AecmaecHolder h;
  Start(h);
  const auto far = RandomSamples(kFrame, 1, 8000), near = RandomSamples(kFrame, 2, 8000);
  EXPECT_EQ(h->aecm->core->historyWrite, h->aecm->core->historyLength);
  h.Drive(far, near, 0, 1, nullptr, 1, 0);
  const KYZ_iAecmCore* core = h->aecm->core;
  EXPECT_EQ(core->historyWrite, 4) << "five blocks of one 20 ms frame";
  EXPECT_TRUE(std::equal(far.begin(), far.begin() + kBlock, core->farHistory[0]));
  EXPECT_TRUE(std::equal(far.begin() + kBlock, far.begin() + 2 * kBlock, core->farHistory[1]));
}

TEST(AecmFramework, RawDelayBecomesTheCandidateFiveBlocksEarlier) {
  const struct { int raw, candidate; } rows[] = {{4, 0}, {30, 25}, {12, 7}};
  const auto far = RandomSamples(kFrame * 150, 3, 8000);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.raw);
    AecmaecHolder h;
    Start(h);
    const auto near = Delayed(far, [&](size_t) { return r.raw; });
    h.Drive(far, near, 0, 150, nullptr, 1, 0);
    EXPECT_EQ(h->aecm->core->lastRawDelay, r.raw);
    int delay = -1;
    ASSERT_EQ(Aecmaec_Get_Delay(h.h, &delay), 0);
    EXPECT_EQ(delay, r.candidate);
    EXPECT_EQ(Aecmaec_GetStatus(h.h, 0, &delay), 0);
    EXPECT_EQ(delay, r.candidate);
    EXPECT_EQ(h->aecm->core->locked, r.raw != 0 ? 1 : 0);
  }
}

TEST(AecmFramework, HeadsetAlignsLongDelaysToNoneAndShortOnesToAQuarter) {
  const struct { int raw, candidate, aligned; } rows[] = {{35, 30, 0}, {13, 8, 2}};
  const auto far = RandomSamples(kFrame * 150, 4, 8000);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.raw);
    AecmaecHolder h;
    Start(h);
    ASSERT_EQ(Aecmaec_set_HeadsetOn(h.h, 1), 0);
    const auto near = Delayed(far, [&](size_t) { return r.raw; });
    h.Drive(far, near, 0, 150, nullptr, 1, 0);
    const KYZ_iAecmCore* core = h->aecm->core;
    EXPECT_EQ(core->currentDelay, r.candidate);
    const int used = (core->historyWrite - core->historyRead + core->historyLength) % core->historyLength;
    EXPECT_EQ(used, r.aligned);
  }
}

// Settled at 25 (raw 30); a fall of the candidate by 2 keeps the alignment, a fall by 4 moves it,
// which resets the filter and starts the suppressor's delay-drift countdown.
TEST(AecmFramework, SmallFallsKeepTheAlignmentLargerOnesMoveIt) {
  const auto far = RandomSamples(kFrame * 600, 5, 8000);
  const auto near = Delayed(far, [](size_t f) { return f < 200 ? 30 : f < 400 ? 28 : 26; });
  AecmaecHolder h;
  Start(h);
  h.Drive(far, near, 0, 200, nullptr, 1, 0);
  const KYZ_iAecmCore* core = h->aecm->core;
  ASSERT_EQ(core->appliedDelay, 25);
  ASSERT_EQ(h->ns->driftCount, 0) << "the first alignment's countdown has run out";
  int drift = 0;
  for (size_t f = 200; f < 400; ++f) {
    h.Drive(far, near, f, 1, nullptr, 1, 0);
    drift = std::max(drift, h->ns->driftCount);
  }
  EXPECT_EQ(core->lastRawDelay, 28);
  EXPECT_EQ(core->appliedDelay, 25);
  EXPECT_EQ(core->currentDelay, 25) << "set back to the applied delay";
  EXPECT_EQ(drift, 0);
  bool reset = false;
  for (size_t f = 400; f < 600 && !reset; ++f) {
    float before = 0;
    for (int i = 0; i < 128; ++i) before += std::fabs(h->filter->W[5][i]);
    h.Drive(far, near, f, 1, nullptr, 1, 0);
    if (core->appliedDelay == 21) {
      reset = true;
      EXPECT_GE(h->ns->driftCount, 45);
      float after = 0;
      for (int i = 0; i < 128; ++i) after += std::fabs(h->filter->W[5][i]);
      EXPECT_LT(after, 0.5f * before) << "the filter restarted within this frame";
    }
  }
  EXPECT_TRUE(reset);
}

TEST(AecmFramework, DryFarEndRepeatsItsLastBlocksAndRestartsTheSearch) {
  const auto far = RandomSamples(kFrame * 151, 6, 8000);
  const auto near = Delayed(far, [](size_t) { return 12; });
  AecmaecHolder h;
  Start(h);
  h.Drive(far, near, 0, 150, nullptr, 1, 0);
  KYZ_iAecmInst* aecm = h->aecm;
  ASSERT_EQ(aecm->core->locked, 1);
  ASSERT_EQ(PyxoWebRtc_available_read(aecm->core->farFrameBuf), 0u) << "20 ms calls leave no partial block";
  std::vector<int16_t> last;
  for (int s = 0; s < 2; ++s) last.insert(last.end(), aecm->lastFar[s], aecm->lastFar[s] + kAecmFrameLen);
  ASSERT_TRUE(std::equal(last.begin(), last.end(), far.begin() + 149 * kFrame + 160));
  const PYXO_BinaryDelayEstimator* binary = aecm->core->delayEstimator->binary;
  ASSERT_LT(binary->minimumProbability, kMaxBitCountsQ9);
  h.Drive({}, near, 150, 1, nullptr, 1, 0);
  // The search restarted from 32 differing bits everywhere (the lock is taken again at once, as the
  // raw delay stays).
  EXPECT_EQ(binary->minimumProbability, kMaxBitCountsQ9);
  // The five blocks of the dry frame hold the last 10 ms of far end twice, not zeros.
  std::vector<int16_t> history;
  for (int b = 4; b >= 0; --b) {
    const int idx = (aecm->core->historyWrite - b + aecm->core->historyLength) % aecm->core->historyLength;
    history.insert(history.end(), aecm->core->farHistory[idx], aecm->core->farHistory[idx] + kBlock);
  }
  std::vector<int16_t> expected = last;
  expected.insert(expected.end(), last.begin(), last.end());
  EXPECT_EQ(history, expected);
}
