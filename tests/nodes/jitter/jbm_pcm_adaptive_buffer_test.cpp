// The jitter node's playout buffer on a clock the test moves: the ring's start and overflow, where
// time scaling may act, concealment of empty pulls (two 10 ms blocks each, silence from the sixth),
// and the report every 4 s (event 3004 with its record, the target for the engine status).
#include "nodes/jitter/jbm_pcm_adaptive_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using PX::CJbmPcmAdaptiveBuffer;

constexpr int kRate = 16000;
constexpr int kFrameSamples = kRate / 50;
constexpr int kFrameBytes = kFrameSamples * 2;
constexpr uint64_t kUid = 0x0000000700000042ull;

// Stands in for the node and is its own event receiver. The tests change the fields between calls,
// and the buffer picks the new values up on its next update.
class Owner : public PX::IJbmPcmBufferOwner, public PX::CParserEventNotify {
 public:
  uint64_t GetJbmUid() override { return uid; }
  int GetJbmMinDelayMs() override { return minDelay; }
  int GetJbmMaxDelayMs() override { return maxDelay; }
  int GetJbmMaxArqDelayMs() override { return maxArq; }
  bool IsJbmArqEnabled() override { return arq; }
  int GetJbmFecGroupLength() override { return fecN; }
  int GetJbmFecParityCount() override { return fecM; }
  int GetJbmParserId() override { return 7; }
  PX::CParserEventNotify* GetJbmRRStatNotify() override { return this; }
  int NotifyParserEvent(uint32_t event, PX::SysGenericType_t a, PX::SysGenericType_t b) override {
    events.push_back(event);
    if (event == CJbmPcmAdaptiveBuffer::kEventJitterInfo) {
      // The record comes as a pointer packed into the first argument. It is copied here so that
      // the tests can read it after the call has returned.
      records.push_back(*reinterpret_cast<const PX::tagJitterInfo*>(a));
      EXPECT_EQ(0u, b);
    }
    return 0;
  }

  uint64_t uid = kUid;
  int minDelay = 80;
  int maxDelay = 2000;
  int maxArq = 0;
  bool arq = false;
  int fecN = 1;
  int fecM = 0;
  std::vector<uint32_t> events;
  std::vector<PX::tagJitterInfo> records;
};

// The caller's sample counter runs on from frame to frame, so consecutive frames join without a
// jump in phase. A jump would disturb the pitch search that scaling and concealment rest on.
std::vector<int16_t> SineFrame(long* n, double hz = 300.0, double amplitude = 8000.0) {
  std::vector<int16_t> f(kFrameSamples);
  for (int16_t& s : f)
    s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * (*n)++ / kRate)));
  return f;
}

class AdaptiveBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init sets up the ring and SetDataFormat makes it playable, so this order is needed: a pull
    // between the two fails with -1.
    ASSERT_EQ(0, buf.Init(kFrameBytes, &owner, 0));
    ASSERT_EQ(0, buf.SetDataFormat(1, kRate, 20));
    buf.Delay().Update(1, 0, kRate);  // the stream's rate and frame
    buf.Delay().SetPacketAudioLength(kFrameSamples);
    buf.Delay().SetAudioFrameLength(kFrameSamples);
  }
  // A flag of 1 marks the frame as concealed by the decoder. The put returns the number of full
  // frames in the ring, or -1 on failure.
  void Put(int flag = 0) {
    const std::vector<int16_t> f = SineFrame(&n);
    ASSERT_GE(buf.PutDataToBufferFix(reinterpret_cast<const uint8_t*>(f.data()), kFrameBytes, flag, 0, 1000),
              0);
  }
  // Returns 0 when a queued frame was played, 1 when the pull was concealed, and -1 for bad
  // arguments.
  int Pull(std::vector<int16_t>* out = nullptr) {
    std::vector<int16_t> f(kFrameSamples);
    uint32_t ts = 0;
    const int r = buf.GetDataToPlayFix(reinterpret_cast<uint8_t*>(f.data()), kFrameBytes, &ts);
    if (out) *out = f;
    return r;
  }
  static int Peak(const std::vector<int16_t>& f) {
    int p = 0;
    for (int16_t s : f) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
  }

  // The log capture, the clock and the owner come before the buffer, so they exist while it is
  // built and are still there when it is destroyed.
  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock;
  Owner owner;
  CJbmPcmAdaptiveBuffer buf;
  long n = 0;
};

TEST_F(AdaptiveBufferTest, InitStartsWithAsManySilentFramesAsAskedButNeverAFullRing) {
  struct Case {
    int initMs;
    int full;
  };
  // The time is rounded to the nearest 20 ms frame: 9 ms gives 0 and 10 ms gives 1. 310 ms would
  // round to 16, the whole ring, and is held at 15 so that a slot stays free.
  const Case cases[] = {{0, 0}, {9, 0}, {10, 1}, {100, 5}, {300, 15}, {310, 15}, {10000, 15}};
  for (const Case& c : cases) {
    CJbmPcmAdaptiveBuffer b;
    ASSERT_EQ(0, b.Init(kFrameBytes, &owner, c.initMs)) << c.initMs;
    EXPECT_EQ(c.full, b.GetFullFrames()) << c.initMs;
  }
  CJbmPcmAdaptiveBuffer b;
  EXPECT_EQ(-1, b.Init(0, &owner, 0));
  EXPECT_EQ(-1, b.PutDataToBufferFix(nullptr, 10, 0, 0, 0));
  ASSERT_EQ(0, b.Init(kFrameBytes, &owner, 300));
  uint8_t frame[kFrameBytes];
  EXPECT_EQ(-1, b.GetDataToPlayFix(frame, kFrameBytes, nullptr)) << "not initialised before SetDataFormat";
  b.SetDataFormat(1, kRate, 20);
  EXPECT_EQ(-1, b.GetDataToPlayFix(frame, kFrameBytes - 2, nullptr));
  EXPECT_EQ(-1, b.GetDataToPlayFix(nullptr, kFrameBytes, nullptr));
  // The frame is filled with a pattern first, so the zeros checked below must have been written by
  // the pull. The time stamp pointer may be null.
  memset(frame, 0x55, sizeof frame);
  EXPECT_EQ(0, b.GetDataToPlayFix(frame, kFrameBytes, nullptr));
  EXPECT_EQ(std::vector<uint8_t>(kFrameBytes, 0), std::vector<uint8_t>(frame, frame + kFrameBytes));
}

TEST_F(AdaptiveBufferTest, AFullRingDropsItsOldestQuarter) {
  for (int i = 0; i < 16; ++i) Put();
  EXPECT_EQ(16, buf.GetFullFrames());
  Put();
  EXPECT_EQ(13, buf.GetFullFrames()) << "4 of 16 dropped, then the new frame";
  // A frame written in parts completes one slot.
  const std::vector<int16_t> f = SineFrame(&n);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f.data());
  // 100 bytes do not fill a slot, so the count stays at 13; the other 540 complete the 640 and it
  // becomes 14.
  EXPECT_EQ(13, buf.PutDataToBufferFix(p, 100, 0, 0, 0));
  EXPECT_EQ(14, buf.PutDataToBufferFix(p + 100, kFrameBytes - 100, 0, 0, 0));
}

// With the smoothed level far above the target every frame is a candidate for compression.
TEST_F(AdaptiveBufferTest, NeitherAConcealedFrameNorTheOneAfterItIsScaled) {
  for (const int concealedAt : {-1, 4}) {
    ASSERT_EQ(0, buf.Init(kFrameBytes, &owner, 0));
    ASSERT_EQ(0, buf.SetDataFormat(1, kRate, 20));
    // Each pass starts from a fresh Init, and the totals checked below count that pass alone. The
    // filter is set after it, since the level must be high before the first pull.
    buf.InitBufferLevelFilter(2000);
    for (int i = 0; i < 10; ++i) Put(i == concealedAt ? 1 : 0);
    while (buf.GetFullFrames() > 0) Pull();
    // The last frame is never compressed either: that needs a second one queued.
    const int compressed = static_cast<int>(std::lround(buf.GetScaleFactorAcTotal() / 1.33f));
    // Each compression adds 1.33 to the total, so dividing gives their number. Of ten frames the
    // last cannot be compressed, which leaves 9; with frame 4 concealed, frames 4 and 5 drop out
    // too, which leaves 7.
    EXPECT_EQ(concealedAt < 0 ? 9 : 7, compressed) << concealedAt;
    EXPECT_FLOAT_EQ(0.0f, buf.GetScaleFactorPeTotal());
  }
}

TEST_F(AdaptiveBufferTest, AnEmptyLevelStretches) {
  for (int i = 0; i < 4; ++i) Put();
  // A level of 0 lies below the lower limit, so the first pull stretches its frame even though
  // four are queued.
  buf.InitBufferLevelFilter(0);
  ASSERT_EQ(0, Pull());
  EXPECT_EQ(CJbmPcmAdaptiveBuffer::kScaleStretch, buf.GetCurrentScale());
  EXPECT_GT(buf.GetScaleFactorPeTotal(), 1.5f);
}

TEST_F(AdaptiveBufferTest, EmptyPullsConcealTwoBlocksEachAndTheSixthIsSilent) {
  buf.InitBufferLevelFilter(70);  // between the limits: frames play as they are
  // Thirty frames of steady tone fill the concealment's history. Each is pulled as soon as it is
  // put, so the ring is empty when the run of empty pulls begins.
  for (int i = 0; i < 30; ++i) {
    Put();
    ASSERT_EQ(0, Pull());
  }
  ASSERT_EQ(0, buf.GetFullFrames());
  const uint32_t pcmBefore = buf.Stats().expanded_pcm_samples();
  std::vector<int16_t> out;
  for (int pull = 1; pull <= 7; ++pull) {
    const uint32_t blocksBefore = buf.GetSilencePLC();
    ASSERT_EQ(1, Pull(&out)) << pull;
    EXPECT_EQ(pull, buf.GetConsecutiveConcealedPulls());
    if (pull == 1) {
      EXPECT_GT(Peak(out), 6000) << "the first empty pull carries the voice on";
      EXPECT_EQ(4u, buf.GetSilencePLC() - blocksBefore) << "two 10 ms blocks, counted twice each";
    }
    if (pull <= 5) {
      EXPECT_EQ(4u, buf.GetSilencePLC() - blocksBefore) << pull;
    }
    if (pull >= 6) {
      EXPECT_EQ(0, Peak(out)) << "pull " << pull << " is silent";
      EXPECT_EQ(0u, buf.GetSilencePLC() - blocksBefore);
    }
  }
  // The silent pulls count here as well: 7 pulls x 2 blocks x 160 samples = 2240. The block
  // counter above, in contrast, stops at the sixth pull.
  EXPECT_EQ(7u * 2 * (kRate / 100), buf.Stats().expanded_pcm_samples() - pcmBefore);
  EXPECT_EQ(1u, buf.GetAPB_PLCNum()) << "one run reached five concealed blocks";
  Put();
  ASSERT_EQ(0, Pull(&out));
  // A single real frame ends the run, so the next gap would again start with voiced concealment
  // rather than silence.
  EXPECT_EQ(0, buf.GetConsecutiveConcealedPulls());
}

TEST_F(AdaptiveBufferTest, EveryFourSecondsItReportsToTheNotifierAndTheEngineStatus) {
  // The engine status is one object for the whole process, so its defaults are loaded again to
  // drop what earlier tests left in it.
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  buf.InitBufferLevelFilter(70);  // the level stays between the limits: one frame in, one out
  int pulls = 0;
  auto tick = [&] {
    Put();
    buf.UpdateBufferFilter(2 * kFrameSamples);
    ASSERT_EQ(0, Pull());
    clock.AdvanceMs(20);
    ++pulls;
  };
  tick();  // the first report only sets the clock
  EXPECT_TRUE(owner.events.empty());
  buf.StatLost(kFrameSamples);           // one frame lost in the next window
  // The first tick was at 0 ms, so the 200th of these runs at 4000 ms exactly, which is not yet
  // more than 4 s; the next, at 4020 ms, reports.
  for (int i = 0; i < 200; ++i) tick();  // 4.0 s: not yet past the 4 s
  EXPECT_TRUE(owner.events.empty());
  tick();
  ASSERT_EQ(1u, owner.records.size());
  const PX::tagJitterInfo& r = owner.records[0];
  EXPECT_EQ(kUid, r.uid);
  EXPECT_GE(r.nTargetMs, 80) << "at least the minimum delay";
  EXPECT_EQ(buf.GetLastTargetMs(), r.nTargetMs);
  EXPECT_EQ(buf.GetLastLeastMs(), r.nLeastRequiredMs);
  // The list was given as 640 samples and one frame of 320 is queued: 960 samples at 16 kHz are 60
  // ms.
  EXPECT_EQ((2 * kFrameSamples + kFrameSamples) * 1000 / kRate, r.nBufferedMs)
      << "the list and the queued frame";
  // One lost frame over the 201 frames played in the window, in 1/10000.
  EXPECT_EQ(static_cast<uint32_t>(
                ((static_cast<uint64_t>(kFrameSamples) << 14) / (201 * kFrameSamples)) * 10000 >> 14),
            r.nLossRate);
  // Both figures agree only while the retransmission delay is below the target.
  EXPECT_EQ(r.nTargetMs, PX::CPYXOEngineStat::GetInstance()->getTargetJitterMs(kUid));
  for (int i = 0; i < 201; ++i) tick();
  EXPECT_EQ(2u, owner.records.size()) << "the next one 4 s later";
  // The loss count starts anew with each window, so the one lost frame does not show again.
  EXPECT_EQ(0u, owner.records[1].nLossRate);

  owner.maxArq = 700;  // the target reported to the engine status covers the retransmissions
  for (int i = 0; i < 201; ++i) tick();
  ASSERT_EQ(3u, owner.records.size());
  // Only the figure for the engine status is raised to the 700 ms; the record sent to the notifier
  // keeps its own target.
  EXPECT_EQ(std::max(700, owner.records[2].nTargetMs),
            PX::CPYXOEngineStat::GetInstance()->getTargetJitterMs(kUid));

  owner.uid = 0;  // without a user id nothing is reported
  for (int i = 0; i < 201; ++i) tick();
  EXPECT_EQ(3u, owner.records.size());
}

TEST_F(AdaptiveBufferTest, MinimumDelayCoversFecGroupsAndRetransmissions) {
  owner.fecN = 5;  // five 20 ms packets in a group
  // The longest of the needs wins: a group of 5 x 20 = 100 ms exceeds the node's 80 ms and gives
  // 1600 samples, while a group of one packet needs just 20 ms.
  buf.UpdateBufferFilter(0);
  EXPECT_EQ(100 * kRate / 1000, buf.Delay().minimum_delay());
  owner.fecN = 1;
  owner.maxArq = 300;
  buf.UpdateBufferFilter(0);
  EXPECT_EQ(300 * kRate / 1000, buf.Delay().minimum_delay());
  EXPECT_TRUE(buf.Peaks().GetArqScenePeak()) << "the retransmission delay is above the node's minimum";
  EXPECT_EQ(300, buf.Peaks().GetArqDelayMs());
  owner.maxArq = 0;
  buf.UpdateBufferFilter(0);
  EXPECT_EQ(80 * kRate / 1000, buf.Delay().minimum_delay());
  // The update also takes the scene back, so the floor returns to 80 ms, 1280 samples, and the
  // peak detector stops covering retransmissions.
  EXPECT_FALSE(buf.Peaks().GetArqScenePeak());
}

}  // namespace
