// The delay-based over-use detector: against an independent NumPy model on synthetic traces (steady,
// growing and shrinking queues, outliers under the median filter, grouped time stamps, region
// changes, long runs), and the rules the model cannot show alone: thresholds by region, no verdict
// below two deltas, over-use only after more than 100 ms, grouping, the capped delta count and a
// broken covariance that restarts the filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signalling/bwe/overuse_detector.h"
#include "support/command_output.h"

namespace {

using AVREST::OveruseDetector;
using AVREST::OverUseDetectorOptions;

struct Packet {
  uint16_t size;
  int64_t tsMs;
  uint32_t ts;
  int64_t arrival;
};

// One step of a trace: a packet, a region or a flag change.
struct Step {
  char kind;  // 'P', 'R', 'F'
  Packet p;
  int region = 0;
  bool median = false, time = false, scale = true;
};

struct Trace {
  std::vector<Step> steps;
  bool customOptions = false;
  OverUseDetectorOptions options;

  void Add(uint16_t size, int64_t tsMs, int64_t arrival) {
    Step s{'P', {size, tsMs, static_cast<uint32_t>(tsMs * 90), arrival}};
    steps.push_back(s);
  }
  void Region(int r) {
    Step s{'R', {}};
    s.region = r;
    steps.push_back(s);
  }
  void Flags(bool median, bool time, bool scale) {
    Step s{'F', {}};
    s.median = median;
    s.time = time;
    s.scale = scale;
    steps.push_back(s);
  }
};

struct Out {
  int state;
  double offset, slope, var, threshold;
  int deltas;
};

std::vector<Out> RunOurs(const Trace& t) {
  OveruseDetector d(t.customOptions ? t.options : OverUseDetectorOptions());
  std::vector<Out> out;
  for (const Step& s : t.steps) {
    if (s.kind == 'F') d.SetMedianAndTimeAndScaleAbility(s.median, s.time, s.scale);
    if (s.kind == 'R') d.SetRateControlRegion(static_cast<AVREST::RateControlRegion>(s.region));
    if (s.kind != 'P') continue;
    d.Update(s.p.size, s.p.tsMs, s.p.ts, s.p.arrival);
    out.push_back({d.State(), d.Offset(), d.Slope(), d.NoiseVar(), d.Threshold(), d.NumOfDeltas()});
  }
  return out;
}

std::vector<Out> RunModel(const Trace& t) {
  const std::string path = kyz_test::TempPath("overuse_trace.txt");
  {
    std::ofstream f(path);
    f.precision(17);
    if (t.customOptions) {
      const OverUseDetectorOptions& o = t.options;
      f << "O " << o.initial_slope << " " << o.initial_offset << " " << o.initial_e[0][0] << " "
        << o.initial_e[0][1] << " " << o.initial_e[1][0] << " " << o.initial_e[1][1] << " "
        << o.initial_process_noise[0] << " " << o.initial_process_noise[1] << " " << o.initial_avg_noise
        << " " << o.initial_var_noise << " " << o.initial_threshold << "\n";
    }
    for (const Step& s : t.steps) {
      if (s.kind == 'F') f << "F " << s.median << " " << s.time << " " << s.scale << "\n";
      if (s.kind == 'R') f << "R " << s.region << "\n";
      if (s.kind == 'P')
        f << "P " << s.p.size << " " << s.p.tsMs << " " << s.p.ts << " " << s.p.arrival << "\n";
    }
  }
  const kyz_test::CommandResult r =
      kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " + KYZ_BWE_REF + " " + path);
  std::remove(path.c_str());
  EXPECT_EQ(0, r.exitCode) << r.out;
  std::vector<Out> out;
  std::istringstream in(r.out);
  Out o{};
  while (in >> o.state >> o.offset >> o.slope >> o.var >> o.threshold >> o.deltas) out.push_back(o);
  return out;
}

bool Close(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-12;
}

void ExpectAgrees(const Trace& t, const char* name) {
  SCOPED_TRACE(name);
  const std::vector<Out> ours = RunOurs(t);
  const std::vector<Out> model = RunModel(t);
  ASSERT_EQ(ours.size(), model.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    ASSERT_EQ(model[i].state, ours[i].state);
    ASSERT_EQ(model[i].deltas, ours[i].deltas);
    ASSERT_TRUE(Close(model[i].offset, ours[i].offset)) << model[i].offset << " vs " << ours[i].offset;
    ASSERT_TRUE(Close(model[i].slope, ours[i].slope)) << model[i].slope << " vs " << ours[i].slope;
    ASSERT_TRUE(Close(model[i].var, ours[i].var)) << model[i].var << " vs " << ours[i].var;
    ASSERT_EQ(model[i].threshold, ours[i].threshold);
  }
}

// A small deterministic generator, so that the traces are the same on every run.
struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return s = s * 1103515245u + 12345u; }
  int Jitter(int span) {
    return static_cast<int>((Next() >> 16) % static_cast<uint32_t>(2 * span + 1)) - span;
  }
};

// Audio-like frames every 20 ms; the queue delay at frame i is delay(i).
template <class Delay>
Trace Frames(int count, Delay delay, int sizeSpan = 0, int jitter = 2) {
  Trace t;
  Lcg g;
  for (int i = 0; i < count; ++i) {
    const int64_t ts = 1000 + 20 * i;
    const uint16_t size = static_cast<uint16_t>(120 + (sizeSpan ? g.Jitter(sizeSpan) : 0));
    t.Add(size, ts, 5000 + ts + delay(i) + g.Jitter(jitter));
  }
  return t;
}

TEST(OveruseDetectorModelTest, AgreesOnSteadyGrowingAndShrinkingQueues) {
  ExpectAgrees(Frames(400, [](int) { return 0; }), "steady");
  ExpectAgrees(Frames(400, [](int i) { return i < 100 ? 0 : 3 * (i - 100); }), "growing");
  ExpectAgrees(Frames(400, [](int i) { return i < 100 ? 600 : std::max(0, 600 - 4 * (i - 100)); }),
               "shrinking");
  ExpectAgrees(Frames(
                   400, [](int i) { return (i / 50) % 2 ? 2 * (i % 50) : 0; }, 80, 6),
               "sizes and bursts");
}

TEST(OveruseDetectorModelTest, AgreesWithTheMedianFilterAcrossItsWindowCounts) {
  // Spikes of 150 ms, some inside counts 8 to 200 (fixed threshold 100) and some beyond 201.
  Trace t = Frames(
      600, [](int i) { return i % 37 == 5 ? 150 : (i % 53 == 7 ? -120 : 0); }, 40, 4);
  t.steps.insert(t.steps.begin(), Step{'F', {}});
  t.steps.front().median = true;
  t.steps.front().time = false;
  t.steps.front().scale = true;
  ExpectAgrees(t, "median");
}

TEST(OveruseDetectorModelTest, AgreesWithGroupingRegionChangesAndWithoutScaling) {
  Trace t;
  t.Flags(false, true, false);
  Lcg g;
  int64_t arrival = 10000;
  for (int i = 0; i < 300; ++i) {
    // Packets 0 to 6 ms apart, so that some share a frame.
    const int64_t ts = 1000 + 7 * i + static_cast<int>(g.Next() % 4);
    arrival += 7 + (i > 150 ? 2 : 0) + g.Jitter(1);
    t.Add(static_cast<uint16_t>(100 + g.Next() % 50), ts, arrival);
    if (i == 100) t.Region(0);
    if (i == 200) t.Region(2);
    if (i == 250) t.Region(7);
  }
  ExpectAgrees(t, "grouping");
}

TEST(OveruseDetectorModelTest, AgreesPastTheNoiseBaseSwitchAndTheDeltaCap) {
  ExpectAgrees(Frames(
                   1300, [](int i) { return (i % 200) < 100 ? 0 : (i % 200 - 100); }, 30, 3),
               "long");
}

TEST(OveruseDetectorTest, RegionSetsHalfOrFullThreshold) {
  OveruseDetector d{OverUseDetectorOptions()};
  EXPECT_EQ(25.0, d.Threshold());
  d.SetRateControlRegion(AVREST::kRcNearMax);
  EXPECT_EQ(12.5, d.Threshold());
  d.SetRateControlRegion(AVREST::kRcMaxUnknown);
  EXPECT_EQ(25.0, d.Threshold());
  d.SetRateControlRegion(AVREST::kRcAboveMax);
  EXPECT_EQ(12.5, d.Threshold());
  d.SetRateControlRegion(static_cast<AVREST::RateControlRegion>(3));
  EXPECT_EQ(12.5, d.Threshold());
  d.SetInitialThreshold(40);
  d.SetRateControlRegion(AVREST::kRcMaxUnknown);
  EXPECT_EQ(40.0, d.Threshold());
}

TEST(OveruseDetectorTest, FirstFramesOnlyFillTheFramesAndNoVerdictBelowTwoDeltas) {
  OveruseDetector d{OverUseDetectorOptions()};
  EXPECT_EQ(-1, d.time_of_last_received_packet());
  // Far too late: only the frames move until a filter step has a previous frame.
  d.Update(100, 1000, 90000, 5000);
  EXPECT_EQ(5000, d.time_of_last_received_packet());
  EXPECT_EQ(0, d.NumOfDeltas());
  d.Update(100, 1020, 91800, 6000);
  EXPECT_EQ(0, d.NumOfDeltas());
  EXPECT_EQ(0.0, d.Offset());
  // The third frame runs the first filter step: one delta, no verdict yet.
  d.Update(100, 1040, 93600, 7000);
  EXPECT_EQ(1, d.NumOfDeltas());
  EXPECT_NE(0.0, d.Offset());
  EXPECT_EQ(AVREST::kBwNormal, d.State());
}

TEST(OveruseDetectorTest, OutOfOrderPacketsOnlyCountAsReceived) {
  OveruseDetector d{OverUseDetectorOptions()};
  d.Update(100, 1000, 0, 5000);
  d.Update(50, 1000, 0, 5001);  // equal time stamp: ignored
  d.Update(50, 990, 0, 5002);   // older: ignored
  EXPECT_EQ(100u, d.CurrentFrame().size);
  EXPECT_EQ(5000, d.CurrentFrame().complete_time_ms);
  EXPECT_EQ(5002, d.time_of_last_received_packet());
}

TEST(OveruseDetectorTest, TimeGroupingJoinsPacketsWithin5Ms) {
  OveruseDetector d{OverUseDetectorOptions()};
  d.SetMedianAndTimeAndScaleAbility(false, true, true);
  d.Update(10, 1000, 0, 2000);
  d.Update(20, 1003, 0, 2003);
  d.Update(30, 1005, 0, 2005);
  EXPECT_EQ(1000, d.CurrentFrame().timestamp_ms);
  EXPECT_EQ(60u, d.CurrentFrame().size);
  EXPECT_EQ(2005, d.CurrentFrame().complete_time_ms);
  d.Update(40, 1006, 0, 2006);
  EXPECT_EQ(1006, d.CurrentFrame().timestamp_ms);
  EXPECT_EQ(40u, d.CurrentFrame().size);
  EXPECT_EQ(1000, d.PreviousFrame().timestamp_ms);
  EXPECT_EQ(60u, d.PreviousFrame().size);

  // Without the flag every time stamp is a frame of its own.
  OveruseDetector plain{OverUseDetectorOptions()};
  plain.Update(10, 1000, 0, 2000);
  plain.Update(20, 1003, 0, 2003);
  EXPECT_EQ(1003, plain.CurrentFrame().timestamp_ms);
}

// Frames 20 ms apart whose queue delay grows by `growth` ms per frame from frame 20 on.
TEST(OveruseDetectorTest, OverUseOnlyAfterMoreThan100MsOfOverUse) {
  std::vector<int> states;
  std::vector<double> trend;
  OveruseDetector d{OverUseDetectorOptions()};
  for (int i = 0; i < 80; ++i) {
    const int64_t ts = 1000 + 20 * i;
    d.Update(120, ts, 0, 3000 + ts + (i < 20 ? 0 : 4 * (i - 20)));
    states.push_back(d.State());
    trend.push_back(d.Offset() * std::min<int>(d.NumOfDeltas(), 60));
  }
  // The first frame whose step put the trend over the threshold.
  size_t over = 0;
  for (size_t i = 3; i < trend.size(); ++i) {
    if (trend[i] > 25.0) {
      over = i;
      break;
    }
  }
  ASSERT_NE(0u, over);
  // 10 ms for the first sample (half its 20 ms), then 20 ms each: 10, 30, 50, 70, 90, 110.
  size_t declared = 0;
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] == AVREST::kBwOverusing) {
      declared = i;
      break;
    }
  }
  ASSERT_NE(0u, declared);
  EXPECT_EQ(over + 5, declared);
  for (size_t i = over; i < declared; ++i) EXPECT_EQ(AVREST::kBwNormal, states[i]) << i;
}

TEST(OveruseDetectorTest, ShrinkingQueueIsUnderUse) {
  OveruseDetector d{OverUseDetectorOptions()};
  for (int i = 0; i < 80; ++i) {
    const int64_t ts = 1000 + 20 * i;
    d.Update(120, ts, 0, 3000 + ts + (i < 20 ? 800 : std::max(0, 800 - 6 * (i - 20))));
  }
  EXPECT_EQ(AVREST::kBwUnderusing, d.State());
  EXPECT_LT(d.Offset(), 0.0);
}

TEST(OveruseDetectorTest, DeltaCountStopsAt1000) {
  OveruseDetector d{OverUseDetectorOptions()};
  for (int i = 0; i < 1200; ++i) d.Update(100, 1000 + 20 * i, 0, 9000 + 20 * i);
  EXPECT_EQ(1000, d.NumOfDeltas());
}

TEST(OveruseDetectorTest, BrokenCovarianceRestartsTheFilterAndKeepsCounting) {
  OverUseDetectorOptions broken;
  broken.initial_e[0][0] = -1.0;  // not positive semi-definite, and every step keeps it so
  OveruseDetector d(broken);
  OveruseDetector healthy{OverUseDetectorOptions()};
  for (int i = 0; i < 50; ++i) {
    const int64_t ts = 1000 + 20 * i;
    d.Update(120, ts, 0, 3000 + ts + 5 * i);
    healthy.Update(120, ts, 0, 3000 + ts + 5 * i);
  }
  EXPECT_EQ(48, d.NumOfDeltas());
  EXPECT_EQ(0.0, d.Offset());
  EXPECT_EQ(broken.initial_slope, d.Slope());
  EXPECT_EQ(AVREST::kBwNormal, d.State());
  EXPECT_GT(healthy.Offset(), 0.0);
  EXPECT_EQ(AVREST::kBwOverusing, healthy.State());
}

TEST(OveruseDetectorTest, MiddleValueOfSevenIsTheFourthSmallest) {
  const std::vector<std::vector<double>> cases = {
      {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {150, -3, 2, 2, 9, -120, 4}, {5, 5, 5, 5, 5, 5, 5}};
  for (std::vector<double> v : cases) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[3], OveruseDetector::GetMidIndex(v.data(), 7));
  }
  EXPECT_EQ(-1.0, OveruseDetector::GetMidIndex(nullptr, 7));
  double one = 3;
  EXPECT_EQ(-1.0, OveruseDetector::GetMidIndex(&one, 0));
  EXPECT_EQ(3.0, OveruseDetector::GetMidIndex(&one, 1));
}

}  // namespace
