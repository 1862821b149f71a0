// Echo-delay estimation with its calibration, the echo detector and the loop detector on constructed
// signals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsp/echo/ec_delay.h"
#include "dsp/echo/echo_detect.h"
#include "dsp/echo/loop_detect.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Rates and mode must be set before the calculation, and the reset comes after it. The EXPECT
// inside only records a failure; the state is returned either way, so later checks in the same
// test still run.
std::unique_ptr<KYZ_ECDelay_memory> MakeEcDelay(int mode, int rate = 16000) {
  auto e = Zeroed<KYZ_ECDelay_memory>();
  e->rate1 = e->rate2 = rate;
  e->ecMode = mode;
  EXPECT_EQ(KYZ_ECDelayCalcu_API(e.get()), 0);
  KYZ_ECDelayReset_API(e.get());
  return e;
}

TEST(EcDelay, ReportsTheMarkerUntilADelayIsStored) {
  auto e = MakeEcDelay(0);
  // At 16 kHz a block of 64 samples is 4 ms, so this is 0.8 s of far-end noise.
  const auto far = RandomSamples(64 * 200, 1, 8000);
  const std::vector<int16_t> near(far.size(), 0);  // nothing of the far end comes back
  for (size_t at = 0; at < far.size(); at += 64) {
    // -123 is a marker for "no delay known", not a delay in milliseconds, so callers must compare
    // against it before using the result.
    EXPECT_FLOAT_EQ(KYZ_ECDelayRun_API(e.get(), far.data() + at, 64, near.data() + at, 64), -123.0f);
  }
  EXPECT_EQ(e->matcher.haveStored, 0);
}

TEST(EcDelay, ModeSettingsTable) {
  struct Case {
    int mode;
    int32_t shortBlock, longBlock, maxLag;
    float confirmSim, timeA, rmsMin;
  };
  // Modes 0 and 2 share one row and modes 1 and 3 another. Mode 7 takes the block lengths of mode
  // 0 but waits longer and demands a louder far end before it calibrates.
  const Case cases[] = {
      {0, 20, 30, 67, 0.6f, 3000, 2000}, {1, 6, 26, 155, 0.62f, 4000, 4000},
      {2, 20, 30, 67, 0.6f, 3000, 2000}, {3, 6, 26, 155, 0.62f, 4000, 4000},
      {7, 20, 30, 67, 0.6f, 7000, 5000},
  };
  for (const Case& c : cases) {
    auto e = MakeEcDelay(c.mode);
    EXPECT_EQ(e->matcher.shortBlock, c.shortBlock) << c.mode;
    EXPECT_EQ(e->matcher.longBlock, c.longBlock) << c.mode;
    EXPECT_EQ(e->matcher.maxLag, c.maxLag) << c.mode;
    EXPECT_FLOAT_EQ(e->matcher.confirmSimFirst, c.confirmSim) << c.mode;
    EXPECT_FLOAT_EQ(e->timeALimitMs, c.timeA) << c.mode;
    EXPECT_FLOAT_EQ(e->timeBLimitMs, 2000.0f) << c.mode;
    EXPECT_FLOAT_EQ(e->rmsMin, c.rmsMin) << c.mode;
    EXPECT_FLOAT_EQ(e->noise.levelDb, -85.0f);
  }
}

TEST(EcDelay, QuietFarEndAccumulatesNoCalibrationTime) {
  auto e = MakeEcDelay(2);
  // A sine of amplitude 1414 has an RMS of 1414 / 1.414 = 1000. Near and far are the same signal,
  // so a poor match cannot be what keeps the timers at zero.
  const auto far = Tone(64 * 400, 700, 16000, 1414);  // RMS 1000, below rmsMin 2000
  for (size_t at = 0; at < far.size(); at += 64)
    KYZ_ECDelayRun_API(e.get(), far.data() + at, 64, far.data() + at, 64);
  // The run lasts 1.6 s, less than either time limit, so doneA would stay 0 even if time were
  // counted. The two timers are the telling checks.
  EXPECT_EQ(e->timeA, 0.0f);
  EXPECT_EQ(e->timeB, 0.0f);
  EXPECT_EQ(e->doneA, 0);
}

TEST(EcDelay, CalibrationOfTheLongBlockTable) {
  struct Case {
    int mode;
    float maxSim, wantConfirm;
    int32_t wantLongBlock;
  };
  const Case cases[] = {
      {2, 0.58f, 0.565f, 14},                          // 0.545 raised to 0.565; below 0.59 the block shortens
      {2, 0.60f, 0.565f, 30}, {2, 0.70f, 0.6f, 30},    // at or above 0.625 the threshold stays
      {3, 0.70f, 0.64f, 26},                           // 0.67 limited
      {3, 0.60f, 0.575f, 26}, {3, 0.645f, 0.62f, 26},  // between 0.64 and 0.65: unchanged
      {5, 0.60f, 0.6f, 30},                            // other modes only set the flags
  };
  const std::vector<int16_t> quiet(64, 0);
  for (const Case& c : cases) {
    auto e = MakeEcDelay(c.mode);
    // Planting the peak similarity and the elapsed time avoids feeding seconds of matching audio.
    // The limit is overwritten because mode 3 would otherwise wait for 4000 ms.
    e->maxSimA = c.maxSim;
    e->timeA = 3000.0f;
    e->timeALimitMs = 3000.0f;
    // A silent block adds no time, so the calibration has to trigger when the timer equals its
    // limit, not only when it exceeds it.
    KYZ_ECDelayRun_API(e.get(), quiet.data(), 64, quiet.data(), 64);
    EXPECT_NEAR(e->matcher.confirmSim, c.wantConfirm, 1e-6) << c.mode << " " << c.maxSim;
    EXPECT_EQ(e->matcher.longBlock, c.wantLongBlock) << c.mode << " " << c.maxSim;
    // The flag is raised in every case, including those where neither the threshold nor the block
    // length changed.
    EXPECT_EQ(e->matcher.reblockLong, 1);
    EXPECT_EQ(e->doneA, 1);
  }
}

TEST(EcDelay, CalibrationOfTheShortBlockTable) {
  struct Case {
    int mode;
    float maxSim, wantFirst;
  };
  // The wanted values fit the peak less 0.02 with a lower bound per mode: 0.59 gives 0.57, 0.578
  // gives 0.558 and is raised to 0.56, and in mode 3 0.58 gives 0.56 and is raised to 0.57. The
  // peak of 0.7 ends at 0.62, the starting value of that mode.
  const Case cases[] = {
      {2, 0.59f, 0.57f}, {2, 0.578f, 0.56f}, {3, 0.60f, 0.58f}, {3, 0.58f, 0.57f}, {3, 0.7f, 0.62f}};
  const std::vector<int16_t> quiet(64, 0);
  for (const Case& c : cases) {
    auto e = MakeEcDelay(c.mode);
    e->maxSimB = c.maxSim;
    // 2000 ms is already the limit for modes 2 and 3, so the limit itself needs no change here.
    e->timeB = 2000.0f;
    KYZ_ECDelayRun_API(e.get(), quiet.data(), 64, quiet.data(), 64);
    EXPECT_NEAR(e->matcher.confirmSimFirst, c.wantFirst, 1e-6) << c.mode << " " << c.maxSim;
    EXPECT_EQ(e->matcher.reblockFirst, 1);
    EXPECT_EQ(e->doneB, 1);
    // The two calibrations have separate timers, and finishing one must not mark the other as
    // done.
    EXPECT_EQ(e->doneA, 0);
  }
}

TEST(EcDelay, CalibratedShortLongBlockStillComparesTheNewestFrames) {
  // Mode 2 shortens the long block to 14 frames, below the 25-frame quiet block; a quiet stretch
  // must still compare the newest 25 near-end frames with the far end.
  auto e = MakeEcDelay(2);
  // Identical near and far signals make a delay get stored. The 1.6 s are too short for the
  // long-block calibration, which is forced below.
  const auto loud = RandomSamples(64 * 400, 6, 12000);
  for (size_t at = 0; at < loud.size(); at += 64)
    KYZ_ECDelayRun_API(e.get(), loud.data() + at, 64, loud.data() + at, 64);
  ASSERT_EQ(e->matcher.haveStored, 1);
  // In mode 2 the limit is 3000 ms by default, so these two values make the next call calibrate. A
  // peak of 0.58 is under 0.59, which is what shortens the block to 14.
  e->maxSimA = 0.58f;
  e->timeA = 3000.0f;
  const std::vector<int16_t> silent(64, 0);
  KYZ_ECDelayRun_API(e.get(), silent.data(), 64, silent.data(), 64);
  ASSERT_EQ(e->matcher.longBlock, 14);
  const auto soft = RandomSamples(64 * 300, 7, 60);  // -55 dBFS: quiet frames
  for (size_t at = 0; at < soft.size(); at += 64)
    KYZ_ECDelayRun_API(e.get(), soft.data() + at, 64, soft.data() + at, 64);
  // The quiet block is the one in use, which proves the soft signal took the path under test.
  EXPECT_EQ(e->matcher.block, 25);
  EXPECT_GT(FPAUTHENTICATE_samerate_API(&e->matcher), 0.9);  // the long-block history alone gives 0.76
}

TEST(EcDelay, OversizedBlocksChangeNothing) {
  auto e = MakeEcDelay(2);
  // The buffer covers the largest length passed below, so the lengths are refused for their size
  // and not because data is lacking.
  const auto x = RandomSamples(2000, 3);
  const auto before = std::make_unique<KYZ_ECDelay_memory>(*e);
  EXPECT_FLOAT_EQ(KYZ_ECDelayRun_API(e.get(), x.data(), 1057, x.data(), 64), -123.0f);
  EXPECT_FLOAT_EQ(KYZ_ECDelayRun_API(e.get(), x.data(), 64, x.data(), 2000), -123.0f);
  // Comparing the whole state shows that the refusal happens before anything is written, for an
  // oversized far block and for an oversized near block alike.
  EXPECT_EQ(std::memcmp(before.get(), e.get(), sizeof *e), 0);
}

std::unique_ptr<KYZ_EchoDetect_memory> MakeEchoDetect(int rate = 16000) {
  auto d = Zeroed<KYZ_EchoDetect_memory>();
  d->rate1 = d->rate2 = rate;
  EXPECT_EQ(KYZ_EchoDetectCalcu_API(d.get()), 0);
  KYZ_EchoDetectReset_API(d.get());
  return d;
}

// Runs a signal as both far and near end in 20 ms blocks; the number of blocks counted as echo.
int EchoOfCopy(KYZ_EchoDetect_memory* d, int amplitude, uint32_t seed) {
  // 150 blocks of 20 ms, 3 s in all.
  const auto x = RandomSamples(320 * 150, seed, amplitude);
  int echo = 0;
  for (size_t at = 0; at < x.size(); at += 320)
    echo += KYZ_EchoDetectRun_API(d, x.data() + at, 320, x.data() + at, 320);
  return echo;
}

TEST(EchoDetect, NearEndWithinSixHundredNeverCountsAsEcho) {
  auto d = MakeEchoDetect();
  // Samples of up to 600 in magnitude are still within the limit, so the bound is inclusive.
  EXPECT_EQ(EchoOfCopy(d.get(), 600, 12), 0);
  EXPECT_EQ(d->echoMs, 0.0f);
  // The high similarity shows that the near-end level, and not a failed match, kept the count at
  // zero.
  EXPECT_GT(FPAUTHENTICATE_samerate_API(&d->matcher), 0.69);  // the copy itself is recognised
}

TEST(EchoDetect, LoudCopyCountsAsEchoAndFarSpeechAsSpeech) {
  auto d = MakeEchoDetect();
  const int echo = EchoOfCopy(d.get(), 12000, 13);
  // Not all 150 blocks can count, because the matcher needs some history before it recognises the
  // copy.
  EXPECT_GT(echo, 100);
  EXPECT_FLOAT_EQ(d->echoMs, echo * 20.0f);
  EXPECT_GT(d->speechMs, 2000.0f);
  EXPECT_EQ(d->matcher.longBlock, 10);
}

// Here the reset runs before the calculation, the reverse of the other two helpers. The ring
// positions checked below are those left after both calls.
std::unique_ptr<LOOP_DETECT_memory> MakeLoop(int rate, int extraMs, int maxMs) {
  auto l = Zeroed<LOOP_DETECT_memory>();
  l->sampleRate = rate;
  l->extraDelayMs = extraMs;
  l->maxDelayMs = maxMs;
  LOOP_DETECTReset_API(l.get());
  EXPECT_EQ(LOOP_DETECTCalcu_API(l.get()), 0);
  return l;
}

TEST(LoopDetect, RingStartsExtraDelayAhead) {
  auto l = MakeLoop(16000, 200, 1000);
  EXPECT_EQ(l->ringRead, 0);
  // 200 ms at 16 kHz is 3200 samples. Writing that far ahead of the read position delays the
  // reference before the matcher sees it.
  EXPECT_EQ(l->ringWrite, 3200);
  EXPECT_EQ(l->matcher.jumpMs, 184);
  EXPECT_EQ(l->matcher.block, 50);
  EXPECT_FLOAT_EQ(l->loopDelayMs, -123.0f);
}

TEST(LoopDetect, SignalRepeatingItselfIsFoundAtItsRepeatDelay) {
  // A 400 ms repeat at 16 kHz: the ring supplies 200 ms, the matcher finds the rest.
  auto l = MakeLoop(16000, 200, 1000);
  const auto base = RandomSamples(16000 * 6, 21, 10000);
  std::vector<int16_t> x(base);
  // Each half is at most 5000, so the sum stays inside 16 bits. The repeat is taken from base and
  // not from x, which gives a single echo instead of a decaying series. 6400 samples are 400 ms.
  for (size_t i = 6400; i < x.size(); ++i) x[i] = static_cast<int16_t>(base[i] / 2 + base[i - 6400] / 2);
  int detections = 0;
  float similarity = 0, delay = 0;
  for (size_t at = 0; at + 320 <= x.size(); at += 320)
    detections += LOOP_DETECTRun_API(l.get(), x.data() + at, 320, &similarity, &delay);
  EXPECT_GT(detections, 0);
  // The reported delay is the total, with the ring's 200 ms included.
  EXPECT_NEAR(delay, 400.0f, 12.0f);
}

TEST(LoopDetect, HostPushedReferenceAndItsOwnSmoothing) {
  auto l = MakeLoop(16000, 100, 600);
  const auto x = RandomSamples(16000 * 4, 22, 10000);
  float similarity = 0, delay = 0;
  int detections = 0;
  // The host pushes what it sent; the input is that signal 100 ms + 150 ms later.
  std::vector<int16_t> in(x.size(), 0);
  // 2400 samples at 16 kHz are the 150 ms expected at the end: 100 ms from the ring and 50 ms for
  // the matcher to find.
  for (size_t i = 2400; i < x.size(); ++i) in[i] = x[i - 2400];
  for (size_t at = 0; at + 320 <= x.size(); at += 320) {
    std::vector<int16_t> block(in.begin() + at, in.begin() + at + 320);
    // The input is examined before the reference of the same step is pushed, so it is compared
    // with what was sent in earlier steps.
    detections += LOOP_DETECTRun_API_1(l.get(), block.data(), 320, &similarity, &delay);
    LOOP_DETECTRun_API_2(l.get(), x.data() + at, 320);
  }
  EXPECT_GT(detections, 0);
  EXPECT_NEAR(delay, 150.0f, 12.0f);

  // Before anything is stored the offset alone is no loop.
  auto quiet = MakeLoop(16000, 200, 600);
  std::vector<int16_t> block(320, 0);
  // The variable still holds the delay of the previous detector, so the check also shows that the
  // call overwrites it, and with the marker rather than with the 200 ms offset.
  LOOP_DETECTRun_API_1(quiet.get(), block.data(), 320, &similarity, &delay);
  EXPECT_FLOAT_EQ(delay, -123.0f);
}

}  // namespace
