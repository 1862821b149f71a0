// The resampler back ends and their factory: the wrapper's types and latency, the stated byte
// counts of each back end, and that no back end writes past the room it is given while what did
// not fit comes out on the next calls unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pcm/pcm_format_convert_jdsp_resampler.h"
#include "pcm/pcm_format_convert_pyxo_resampler.h"
#include "pcm/pcm_format_convert_resampler.h"
#include "pcm/pcm_format_convert_silk_resampler.h"
#include "pcm/pcm_format_convert_speex_resampler.h"
#include "support/engine_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kCanary = 0xA5;

std::unique_ptr<CPCMFormatConvertResampler> Make(int type) {
  return std::unique_ptr<CPCMFormatConvertResampler>(CreatePCMFormatConvertResampler(type));
}

// 20 ms frames of a two-tone signal, interleaved for two channels.
Bytes Frames(int rate, int channels, int frames) {
  const int n = rate / 50 * frames;
  Bytes b(static_cast<size_t>(n) * channels * 2);
  int16_t* s = reinterpret_cast<int16_t*>(b.data());
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      s[i * channels + c] =
          static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * (300 + 200 * c) * i / rate) +
                                           4000 * std::sin(2 * M_PI * 1700 * i / rate)));
    }
  }
  return b;
}

// Runs the frames through r in 20 ms blocks with room bytes each, then calls with no input until
// nothing more comes; checks that nothing is written past the room.
Bytes RunBlocks(CPCMFormatConvertResampler* r, const Bytes& in, int frameBytes, int room) {
  Bytes all;
  Bytes out(static_cast<size_t>(room) + 64);
  const auto once = [&](const uint8_t* p, int n) {
    std::fill(out.begin(), out.end(), kCanary);
    const int got = r->Process(p, n, out.data(), room);
    EXPECT_GE(got, 0);
    EXPECT_LE(got, room);
    for (size_t i = static_cast<size_t>(room); i < out.size(); ++i)
      EXPECT_EQ(out[i], kCanary) << "written past the room";
    all.insert(all.end(), out.begin(), out.begin() + std::max(got, 0));
    return got;
  };
  for (size_t at = 0; at + frameBytes <= in.size(); at += frameBytes) once(&in[at], frameBytes);
  for (int i = 0; i < 50 && once(in.data(), 0) > 0; ++i) {
  }
  return all;
}

TEST(ResamplerFactory, TypesAndTheWrapper) {
  const struct { int requested, stored; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  for (const auto& c : cases) {
    auto r = Make(c.requested);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetResamplerType(), c.stored) << c.requested;
    auto* hidden = dynamic_cast<CPCMFormatConvertResampler_Hidden*>(r.get());
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->BackEnd()->GetResamplerType(), 5);
    // The Speex back end itself has a latency for 44.1 kHz; the wrapper always answers 0.
    r->SetFormat(1, 44100, 48000);
    EXPECT_EQ(r->GetInputLatency(), 0) << c.requested;
  }
  EXPECT_NE(dynamic_cast<CPCMFormatConvertSILKResampler*>(
                dynamic_cast<CPCMFormatConvertResampler_Hidden*>(Make(0).get())->BackEnd()),
            nullptr);
  auto speex = Make(2);
  speex->SetFormat(1, 44100, 48000);
  EXPECT_GT(dynamic_cast<CPCMFormatConvertResampler_Hidden*>(speex.get())->BackEnd()->GetInputLatency(), 0);
}

TEST(ResamplerFactory, AnUnknownTypeLogsAndGivesSilk) {
  for (int type : {7, -1}) {
    kyz_test::EngineLogCapture log;
    auto r = Make(type);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetResamplerType(), 1);
    auto* hidden = dynamic_cast<CPCMFormatConvertResampler_Hidden*>(r.get());
    EXPECT_NE(dynamic_cast<CPCMFormatConvertSILKResampler*>(hidden->BackEnd()), nullptr);
    const auto lines = log.Matching(
        "[ERROR][CreatePCMFormatConvertResampler] ResamplerType is not invalid, we will use silk resampler.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(log.Lines().back().level, 2);
  }
  kyz_test::EngineLogCapture quiet;
  Make(0);
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(SilkBackEnd, StatedByteCounts) {
  CPCMFormatConvertSILKResampler mono;
  ASSERT_EQ(mono.SetFormat(1, 16000, 48000), 0);
  const Bytes m = Frames(16000, 1, 1);
  Bytes out(4000);
  EXPECT_EQ(mono.Process(m.data(), 640, out.data(), static_cast<int>(out.size())), 1920);

  CPCMFormatConvertSILKResampler two;
  ASSERT_EQ(two.SetFormat(2, 48000, 16000), 0);
  const Bytes s = Frames(48000, 2, 2);
  EXPECT_EQ(two.Process(s.data(), 3840, out.data(), 4000), 1280);
  EXPECT_EQ(two.Process(s.data() + 3840, 3840, out.data(), 1280), 1280);
  // With 400 bytes of room: 400 now, the other 880 on the next call.
  ASSERT_EQ(two.Reset(), 0);
  EXPECT_EQ(two.Process(s.data(), 3840, out.data(), 400), 400);
  EXPECT_EQ(two.Process(nullptr, 0, out.data(), 4000), 880);
  EXPECT_EQ(two.Process(nullptr, 0, out.data(), 4000), 0);

  // Equal rates and unsupported channel counts copy.
  CPCMFormatConvertSILKResampler copy;
  EXPECT_EQ(copy.SetFormat(2, 48000, 48000), 0);
  EXPECT_EQ(copy.Process(s.data(), 3840, out.data(), 1000), 1000);
  EXPECT_EQ(copy.SetFormat(3, 48000, 16000), -1);
  EXPECT_EQ(copy.Process(s.data(), 300, out.data(), 4000), 300);
  EXPECT_EQ(memcmp(out.data(), s.data(), 300), 0);
  EXPECT_EQ(copy.SetFormat(1, 4000, 16000), -1);  // below what SILK converts
}

TEST(SilkBackEnd, ABlockShortOfTenMillisecondsWaitsForTheRest) {
  CPCMFormatConvertSILKResampler whole, parts;
  ASSERT_EQ(whole.SetFormat(1, 16000, 48000), 0);
  ASSERT_EQ(parts.SetFormat(1, 16000, 48000), 0);
  EXPECT_EQ(parts.UnitFrames(), 160);
  const Bytes m = Frames(16000, 1, 3);
  const Bytes a = RunBlocks(&whole, m, 640, 1920);
  // 100-sample blocks: output comes in whole 10 ms units of 480 samples.
  Bytes b;
  Bytes out(2000);
  for (size_t at = 0; at < m.size(); at += 200) {
    const int got =
        parts.Process(&m[at], static_cast<int>(std::min<size_t>(200, m.size() - at)), out.data(), 2000);
    EXPECT_EQ(got % 960, 0);
    b.insert(b.end(), out.begin(), out.begin() + got);
  }
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(b, a);
}

TEST(JdspBackEnd, QualityFollowsTheRatio) {
  const struct {
    int in, out, quality;
  } cases[] = {{16000, 48000, 5}, {8000, 48000, 4}, {48000, 16000, 5}, {8000, 16000, 5}, {8000, 32000, 4}};
  for (const auto& c : cases) {
    CPCMFormatConvertJDSPResampler r;
    ASSERT_EQ(r.SetFormat(1, c.in, c.out), 0);
    EXPECT_EQ(r.GetQuality(), c.quality) << c.in << " -> " << c.out;
  }
  CPCMFormatConvertJDSPResampler r;
  EXPECT_EQ(r.SetFormat(3, 16000, 48000), -1);
  Bytes out(100);
  EXPECT_EQ(r.Process(out.data(), 10, out.data(), 100), 0);
}

TEST(PyxoBackEnd, EachBlockLeavesTheLookaheadStaged) {
  CPCMFormatConvertPYXOResampler r;
  ASSERT_EQ(r.SetFormat(1, 16000, 48000), 0);
  EXPECT_EQ(r.StagedBytes(), 510);
  const Bytes m = Frames(16000, 1, 4);
  Bytes out(1920);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Process(&m[640 * i], 640, out.data(), 1920), 1920) << i;
    EXPECT_EQ(r.StagedBytes(), 510) << i;
  }
  ASSERT_EQ(r.Reset(), 0);
  EXPECT_EQ(r.StagedBytes(), 510);
  EXPECT_EQ(r.SetFormat(1, 44100, 48000), -1);
  EXPECT_EQ(r.Process(m.data(), 640, out.data(), 1920), -1);
}

// Every back end, mono and stereo, up and down: with less room than a block needs, nothing is
// written past it and the output, gathered over the following calls, is what ample room gives.
TEST(BackEnds, NeverWritePastTheRoomAndKeepWhatDidNotFit) {
  const struct { int in, out; } rates[] = {{16000, 48000}, {48000, 16000}, {8000, 16000}};
  for (int type : {1, 2, 3, 4}) {
    for (int channels : {1, 2}) {
      for (const auto& rt : rates) {
        SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(channels) + " ch, " +
                     std::to_string(rt.in) + " -> " + std::to_string(rt.out));
        auto ample = Make(type);
        auto tight = Make(type);
        ASSERT_EQ(ample->SetFormat(channels, rt.in, rt.out), 0);
        ASSERT_EQ(tight->SetFormat(channels, rt.in, rt.out), 0);
        const int frameBytes = rt.in / 50 * channels * 2;
        const int need = rt.out / 50 * channels * 2;
        const Bytes in = Frames(rt.in, channels, 3);
        const Bytes a = RunBlocks(ample.get(), in, frameBytes, need + 64);
        // Half the room a block needs: three blocks leave what the stages can hold.
        const Bytes b = RunBlocks(tight.get(), in, frameBytes, need / 2 + 2);
        EXPECT_GE(a.size(), static_cast<size_t>(need) * 2);
        EXPECT_EQ(b.size(), a.size());
        EXPECT_TRUE(a == b);
      }
    }
  }
}

// Rates whose conversion is not a whole number of samples per 10 ms batch, and outputs of 11025
// and 22050 Hz, for which the SILK resampler writes a few samples more than the ratio: room of
// exactly the ratio's bytes is never overrun.
TEST(BackEnds, OddRatesStayWithinTheRoom) {
  const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
  for (int type : {1, 2, 3}) {
    for (int in : rates) {
      for (int out : rates) {
        if (in == out) continue;
        SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(in) + " -> " +
                     std::to_string(out));
        auto r = Make(type);
        ASSERT_EQ(r->SetFormat(1, in, out), 0);
        const Bytes x = Frames(in, 1, 3);
        const int frameBytes = in / 50 * 2;
        const int room = out / 50 * 2;
        const Bytes y = RunBlocks(r.get(), x, frameBytes, room);
        EXPECT_GE(y.size(), static_cast<size_t>(room) * 2);
      }
    }
  }
}

TEST(BackEnds, OutputThatFindsNoRoomAnywhereIsDroppedAndLogged) {
  kyz_test::EngineLogCapture log;
  CPCMFormatConvertSILKResampler r;
  ASSERT_EQ(r.SetFormat(1, 8000, 48000), 0);
  const Bytes x = Frames(8000, 1, 50);
  Bytes out(100);
  int total = 0;
  for (size_t at = 0; at + 320 <= x.size(); at += 320) total += r.Process(&x[at], 320, out.data(), 10);
  EXPECT_EQ(total, 50 * 10);
  EXPECT_TRUE(log.Contains("[ERROR][CPCMFormatConvertSILKResampler] output room too small"));
  // Logged on the 1st, 2nd, 4th, ... drop, not on every one.
  EXPECT_LT(log.Matching("output room too small").size(), 10u);
}

}  // namespace
