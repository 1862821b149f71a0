// The receive statistics on a moved clock and the audio quality scores, the scores against a
// Python transcription over a grid of codecs, rates, bit rates and break counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/qos/audio_quality.h"
#include "session/qos/bit_rate_stat.h"
#include "session/qos/cqos.h"
#include "session/qos/hlist.h"
#include "session/qos/qos_clock.h"
#include "session/qos/transport_qos.h"
#include "support/command_output.h"
#include "support/thread_test_support.h"

namespace {

using namespace nskyz::av;

// Puts the statistics on a clock that moves only when a test moves it. The member clock is built
// before the constructor body hands out its source, and the destructor body puts a default source
// back before the clock dies, so later tests never read a dead clock. The aliases of this fixture
// only give the suites their own names.
class MovedClock : public ::testing::Test {
 protected:
  MovedClock() { SetQosTickSource(clock.Source()); }
  ~MovedClock() override { SetQosTickSource(TickSource()); }
  kyz_test::FakeClock clock{10000};
};

using Cqos = MovedClock;

// One window: `count` packets from sequence `first` on, 20 ms apart (the stamps alike), the one at
// `gap` (if any) lost, the last one at 200 ms closing it; the clock ends 20 ms later.
uint32_t Window(CQOS& q, kyz_test::FakeClock& clock, uint32_t first, int count, int gap, uint32_t step = 20) {
  uint32_t seq = first;
  const uint64_t start = clock.Now();
  for (int i = 0; i < count; ++i, ++seq) {
    // Skips a number without sending less: `count` packets still go out, but they span count + 1
    // sequence numbers.
    if (i == gap) ++seq;
    // With 10 packets, the first nine arrive at 0 to 160 ms and the last at 200. The clock is set,
    // not advanced, so (count - 2) * step must stay within 200 or time would run backwards.
    const uint64_t at = i == count - 1 ? start + 200 : start + static_cast<uint64_t>(i) * step;
    clock.Set(at);
    q.CalQosParam(seq, static_cast<uint32_t>(at));
  }
  clock.Advance(20);
  return seq;
}

// The first window sends 0 to 4 and 6 to 10 and returns 11, where the next one starts, so no loss
// falls between windows.
TEST_F(Cqos, LossOverFiveWindows) {
  CQOS q;
  uint32_t seq = 0;
  for (int w = 0; w < 4; ++w) {
    seq = Window(q, clock, seq, 10, 5);
    EXPECT_EQ(0u, q.GetExpectedSum()) << "no figure before the fifth window";
  }
  seq = Window(q, clock, seq, 10, 5);
  // Each window expects highest - first + 1 = 11 and receives 10.
  EXPECT_EQ(55u, q.GetExpectedSum());
  EXPECT_EQ(50u, q.GetReceivedSum());
  EXPECT_FLOAT_EQ(5.0f * 100.0f / 55.0f, q.GetLossRate());
  EXPECT_FLOAT_EQ(q.GetLossRate(), q.GetReportedLossRate());
  EXPECT_EQ(0u, q.GetJitter());  // the stamps move with the clock
}

TEST_F(Cqos, DuplicatesShowNoLossAndTinyLossIsZero) {
  CQOS q;
  for (int w = 0; w < 5; ++w) {
    q.CalQosParam(100, 0);
    q.CalQosParam(100, 0);  // the same packet twice: received exceeds expected
    clock.Advance(200);
    q.CalQosParam(101, 200);
    clock.Advance(20);
  }
  // The sequence span alone is 2 per window, 10 in all. The expected sum is 15 instead, equal to
  // the received one, so the loss cannot turn negative.
  EXPECT_EQ(15u, q.GetExpectedSum());
  EXPECT_EQ(15u, q.GetReceivedSum());
  EXPECT_EQ(0.0f, q.GetLossRate());
  // One packet lost in 6676 after a clean report: the mean with the previous reported loss is
  // 0.0075 percent, at most 0.01, so both figures are 0.
  CQOS r;
  uint32_t seq = 0;
  // Five times 1335 packets are 6675 received, and the number skipped in the third window makes
  // 6676 expected. Step 0 keeps all but the last packet at the window's start, since 1335 packets
  // 20 ms apart would run far past the 200 ms.
  for (int w = 0; w < 5; ++w) seq = Window(r, clock, seq, 1335, w == 2 ? 7 : -1, 0);
  EXPECT_EQ(6676u, r.GetExpectedSum());
  EXPECT_EQ(0.0f, r.GetLossRate());
  EXPECT_EQ(0.0f, r.GetReportedLossRate());
}

TEST_F(Cqos, JitterIsTheMeanOfTheWindowPeaks) {
  CQOS q;
  uint32_t ts = 0;
  uint32_t seq = 0;
  for (int w = 0; w < 5; ++w) {
    q.CalQosParam(seq++, ts);
    clock.Advance(150);  // 100 ms of stamps arriving after 150: jitter 50
    ts += 100;
    q.CalQosParam(seq++, ts);
    clock.Advance(50);  // 50 after 50: jitter 0, and the window closes
    ts += 50;
    // The next window's first packet comes at this same clock time with this same stamp, so the
    // step between windows adds no jitter of its own.
    q.CalQosParam(seq++, ts);
  }
  EXPECT_EQ(25u, q.GetJitter());  // (50 + 0) / 2 in each window
}

using TransportQos = MovedClock;

// The cases fit a 16-bit distance behind the highest number: up to 256 is late or a repeat, more
// counts as new. From 1000, 744 is 256 behind and late, 743 is 257 behind and new. The distance
// wraps: 65500 is 136 behind 100 and so late.
TEST_F(TransportQos, ClassifiesLateAndNewPackets) {
  struct Case {
    uint32_t highest;
    uint32_t sequence;
    bool isNew;
  } cases[] = {
      {1000, 990, false},  {1000, 700, true},  {1000, 1000, false},
      {1000, 1001, true},  {100, 90, false},  // within the first 256 packets an older one is late
      {100, 65500, false}, {5, 65535, false},  {65300, 10, true},
      {65535, 0, true},    {1000, 744, false}, {1000, 743, true},
  };
  for (const Case& c : cases) {
    CTransportQos q;
    q.UpdateStatistics(c.highest, 0);
    EXPECT_EQ(c.isNew, q.InOrderPacket(c.sequence)) << c.highest << " " << c.sequence;
  }
}

TEST_F(TransportQos, ForwardWrapCountsAndReportsHoldForASecond) {
  CTransportQos q;
  q.UpdateStatistics(65530, 0);
  for (uint32_t s = 65531; s < 65536; ++s) q.UpdateStatistics(s, 0);
  q.UpdateStatistics(3, 0);  // a forward wrap
  EXPECT_EQ(1u, q.GetWrapCount());
  // The first packet, the five up to 65535 and the one after the wrap make seven; the skipped 0, 1
  // and 2 do not count.
  EXPECT_EQ(7u, q.GetInorderPacketCount());
  q.UpdateStatistics(65534, 0);  // late
  EXPECT_EQ(1u, q.GetOldPacketCount());

  CTransportQos r;
  for (uint32_t s = 10; s < 30; s += 2) {
    r.UpdateStatistics(s, s * 20);
    clock.Advance(40);
  }
  clock.Advance(1000);
  uint32_t expected = 0;
  uint32_t received = 0;
  uint32_t jitter = 0;
  float loss = 0;
  ASSERT_EQ(0, r.Statistics(&expected, &received, &jitter, &loss));
  EXPECT_EQ(19u, expected);  // 28 - (10 - 1)
  EXPECT_EQ(10u, received);
  // The loss is a fraction here, about 0.47, whereas CQOS above gives a percentage.
  EXPECT_FLOAT_EQ(9.0f / 19.0f, loss);
  EXPECT_EQ(0u, jitter);
  r.UpdateStatistics(40, 800);
  uint32_t e2 = 0;
  uint32_t r2 = 0;
  uint32_t j2 = 0;
  float l2 = 0;
  // One millisecond short of a second the earlier figures must come back. Had packet 40 been taken
  // in, expected would be 40 - 9 = 31 and received 11.
  clock.Advance(999);
  ASSERT_EQ(0, r.Statistics(&e2, &r2, &j2, &l2));
  EXPECT_EQ(expected, e2);
  EXPECT_EQ(received, r2);
  EXPECT_EQ(jitter, j2);
  EXPECT_FLOAT_EQ(loss, l2);
  EXPECT_EQ(0, r.Statistics(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(TransportQos, JitterFollowsTheArrivalSpread) {
  CTransportQos q;
  q.UpdateStatistics(1, 0);
  clock.Advance(20);
  q.UpdateStatistics(2, 20);
  clock.Advance(36);  // 16 ms late: D = 16
  q.UpdateStatistics(3, 40);
  clock.Advance(1000);
  uint32_t jitter = 0;
  q.Statistics(nullptr, nullptr, &jitter, nullptr);
  // _jitterQ4 = (16 * 16 + 8) >> 4 = 16, reported >> 3.
  EXPECT_EQ(2u, jitter);
}

TEST(BitRate, WindowExpiryAndOldUpdates) {
  BitRateStat s(400, 0.9765625f);
  s.Update(1000, 1000);
  s.Update(1000, 1200);
  EXPECT_EQ(static_cast<uint32_t>(0.9765625f / 400 * 2000 + 0.5f), s.Rate(1300));
  // At 1450 the 400 ms window reaches back to 1050, so the update at 1000 has dropped out and only
  // the one at 1200 counts: 2.44 + 0.5, cut to 2.
  EXPECT_EQ(static_cast<uint32_t>(0.9765625f / 400 * 1000 + 0.5f), s.Rate(1450));
  s.Update(500, 900);  // older than the oldest bucket: ignored
  EXPECT_EQ(static_cast<uint32_t>(0.9765625f / 400 * 1000 + 0.5f), s.Rate(1450));
  EXPECT_EQ(0u, s.Rate(5000));  // after a silence longer than the window
  s.Reset();
  EXPECT_EQ(0u, s.Rate(0));
}

TEST(HListNode, HeadAndTailLinks) {
  HList head;
  HList a;
  HList b;
  HList c;
  EXPECT_TRUE(head.empty());
  head.addList(&a);
  head.addList(&b);
  head.addHead(&c);
  // addList appends and addHead prepends, so the order is c, a, b. The nodes are locals that the
  // list only links; a removed one points at itself again.
  EXPECT_EQ(&c, head.removeHead());
  b.removeList();
  EXPECT_EQ(&b, b.next);
  EXPECT_EQ(&a, head.removeHead());
  EXPECT_EQ(nullptr, head.removeHead());
  EXPECT_TRUE(head.empty());
}

TEST(AudioQuality, PartCases) {
  EXPECT_EQ(15000, BitrateNomalized(kQualityCodecOpus, 16000, 14000));
  EXPECT_EQ(16000, BitrateNomalized(kQualityCodecSilk, 8000, 40000));
  EXPECT_EQ(64000, BitrateNomalized(kQualityCodecAac, 48000, 100000));
  EXPECT_EQ(0, BitrateNomalized(kQualityCodecOpus, 0, 14000));
  uint32_t flags = 0;
  EXPECT_EQ(43, GetAvgAudioQuality(kQualityCodecOpus, 48000, 0, 64000, 0, 0, 0, &flags) >> 8);
  flags = 0;
  GetAvgAudioQuality(kQualityCodecOpus, 16000, 0, 0, 0, 30, 30, &flags);
  EXPECT_EQ(0u, flags);  // a zero bit rate toggles nothing
  GetAvgAudioQuality(kQualityCodecOpus, 16000, 0, 10000, 0, 30, 30, nullptr);
  const uint32_t two[2] = {1, 0};
  EXPECT_EQ(1u, GetMultiQualityLow(two, 2));
  EXPECT_EQ(0u, GetMultiQualityLow(two, 0));
  const uint32_t weights[2] = {1, 3};
  const uint32_t words[2] = {40 | (40 << 8), 20 | (44 << 8)};
  uint8_t valid = 9;
  // Each byte is averaged on its own by weight: (1 * 40 + 3 * 20) / 4 = 25 in the low byte and (1
  // * 40 + 3 * 44) / 4 = 43 in the next. When the weights add up to 0, the result and `valid` are
  // both 0.
  EXPECT_EQ(25 | (43 << 8), GetMultiAudioQuality(2, weights, words, &valid));
  EXPECT_EQ(1, valid);
  const uint32_t none[2] = {0, 0};
  EXPECT_EQ(0, GetMultiAudioQuality(2, none, words, &valid));
  EXPECT_EQ(0, valid);
  EXPECT_EQ(0, GetMultiAudioQuality(2, none, words, nullptr));
}

TEST(AudioQuality, AgreesWithThePythonTranscription) {
  std::ostringstream grid;
  std::vector<std::vector<int>> cases;
  for (int codec : {4129, 4102, 4106, 4000})
    for (int rate : {0, 8000, 12000, 16000, 24000, 32000, 44100, 48000})
      for (int bitRate : {0, 6000, 9500, 12000, 14000, 15500, 20000, 28000, 40000, 64000, 100000})
        for (int breaks : {0, 1, 3, 7, 20})
          cases.push_back({codec, rate, bitRate, breaks, breaks / 2 + (codec & 3)});
  for (const auto& c : cases)
    grid << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4] << "\n";
  const std::string input = ::testing::TempDir() + "audio_quality_grid.txt";
  // The temporary stream closes at the end of this statement, so the whole grid is on disk before
  // the script reads it.
  std::ofstream(input) << grid.str();
  const kyz_test::CommandResult r =
      kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " KYZ_TEST_DATA_DIR "/audio_quality.py < " + input);
  ASSERT_EQ(0, r.exitCode);
  std::istringstream out(r.out);
  int mismatches = 0;
  for (const auto& c : cases) {
    int normalized = -1;
    int word = -1;
    int pyFlags = -1;
    ASSERT_TRUE(out >> normalized >> word >> pyFlags);
    // Starts from 0 for each case, because the call changes the flags it is given and bits from
    // one case would leak into the next.
    uint32_t flags = 0;
    const int ours = GetAvgAudioQuality(c[0], c[1], 0, c[2], 0, c[3], c[4], &flags);
    if (normalized != BitrateNomalized(c[0], c[1], c[2]) || word != ours ||
        pyFlags != static_cast<int>(flags)) {
      ++mismatches;
      ADD_FAILURE() << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4] << ": " << word << "/"
                    << ours << " " << pyFlags << "/" << flags;
    }
  }
  EXPECT_EQ(0, mismatches);
  std::remove(input.c_str());
}

}  // namespace
