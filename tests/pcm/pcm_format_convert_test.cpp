// The PCM format converter: the chain and back end each format pair gets, that its stages agree
// with the back end and the channel matrix run alone, exact 20 ms output for every pair of the engine's
// rates, output room smaller than a block, ResetResample and refused formats.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pcm/channel_matrix.h"
#include "pcm/pcm_format_convert.h"
#include "pcm/pcm_format_convert_jdsp_resampler.h"
#include "pcm/pcm_format_convert_speexdsp_resampler.h"
#include "support/engine_log_capture.h"

namespace {

using Op = CPCMFormatConvert::Op;
using Samples = std::vector<int16_t>;

// Interleaved 16-bit tones peaking at 12000: 440 Hz in channel 0 and 770 Hz in channel 1, so
// swapped or mixed-up channels show in a comparison. The last argument counts 20 ms blocks, not
// samples: Tones(48000, 2, 1) holds 960 frames, which is 1920 samples or 3840 bytes.
Samples Tones(int rate, int channels, int frames20ms) {
  const int n = rate / 50 * frames20ms;
  Samples s(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      s[i * channels + c] =
          static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * (440 + 330 * c) * i / rate)));
    }
  }
  return s;
}

// The converter counts in bytes, but the offset here counts samples: B(s, 1920) points 3840 bytes
// in.
const uint8_t* B(const Samples& s, size_t at = 0) { return reinterpret_cast<const uint8_t*>(s.data() + at); }
uint8_t* B(Samples& s) { return reinterpret_cast<uint8_t*>(s.data()); }

TEST(FormatConvert, ChoosesTheChainSoTheResamplerRunsOnFewerChannels) {
  const struct {
    int inRate, inCh, outRate, outCh;
    Op op;
  } cases[] = {
      {48000, 2, 48000, 2, Op::kCopy},
      {16000, 1, 16000, 1, Op::kCopy},
      {48000, 2, 48000, 1, Op::kMatrix},
      {16000, 1, 16000, 2, Op::kMatrix},
      {16000, 1, 48000, 1, Op::kResample},
      {48000, 2, 16000, 2, Op::kResample},
      {48000, 2, 16000, 1, Op::kMatrixThenResample},
      {16000, 1, 48000, 2, Op::kResampleThenMatrix},
  };
  // A new converter for each row, so no chain depends on the format set before it.
  for (const auto& c : cases) {
    CPCMFormatConvert conv;
    EXPECT_EQ(conv.SetFormat(c.inRate, c.inCh, c.outRate, c.outCh), 0);
    EXPECT_EQ(conv.GetOp(), c.op) << c.inRate << "x" << c.inCh << " -> " << c.outRate << "x" << c.outCh;
  }
}

TEST(FormatConvert, CopyTakesWhatFits) {
  CPCMFormatConvert conv;
  ASSERT_EQ(conv.SetFormat(48000, 2, 48000, 2), 0);
  const Samples in = Tones(48000, 2, 1);
  Samples out(1920, 0);
  EXPECT_EQ(conv.Process(B(in), 3840, B(out), 3840), 3840);
  EXPECT_EQ(out, in);
  // Process answers in bytes written, and the output room caps a copy: 1000 of the 3840 bytes
  // offered.
  EXPECT_EQ(conv.Process(B(in), 3840, B(out), 1000), 1000);
  // A matrix alone converts only the input whose result fits.
  ASSERT_EQ(conv.SetFormat(48000, 1, 48000, 2), 0);
  // Mono to stereo doubles the size, so 1000 bytes of room take 500 bytes of input, although 1920
  // were offered. The stereo buffer serves here simply as a run of mono samples.
  EXPECT_EQ(conv.Process(B(in), 1920, B(out), 1000), 1000);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[0]);
}

// Matrix before resampling equals the down-mix run through the pair's back end alone; resampling
// before the matrix equals that back end's output duplicated.
TEST(FormatConvert, StagesMatchTheMatrixAndTheBackEndAlone) {
  const Samples stereo = Tones(48000, 2, 3);
  Samples mixed(stereo.size() / 2);
  chmtx_context_t m;
  chmtx_init(&m, 2, 1, 16, 16);
  // The length is in bytes. The matrix gets all three blocks in one call while the converter gets
  // them one at a time, so the results agree only if the matrix carries nothing from block to
  // block.
  chmtx_process(&m, stereo.data(), mixed.data(), static_cast<int>(stereo.size() * 2));
  CPCMFormatConvert conv;
  CPCMFormatConvertJDSPResampler down;
  ASSERT_EQ(conv.SetFormat(48000, 2, 16000, 1), 0);
  EXPECT_EQ(conv.GetRoad(), CPCMFormatConvert::Road::kDspResample);
  // One channel, because the converter has already mixed down when its resampler runs.
  ASSERT_EQ(down.SetFormat(1, 48000, 16000), 0);
  Samples a(320), b(320);
  for (int f = 0; f < 3; ++f) {
    // Both resamplers carry history, so they must be fed the same blocks in the same order. A
    // block is 1920 stereo samples or 960 mixed ones, and each side gives 320 samples, 640 bytes.
    ASSERT_EQ(conv.Process(B(stereo, f * 1920), 3840, B(a), 640), 640);
    ASSERT_EQ(down.Process(B(mixed, f * 960), 1920, B(b), 640), 640);
    ASSERT_EQ(a, b) << f;
  }

  const Samples mono = Tones(16000, 1, 3);
  CPCMFormatConvertSpeexDspResampler upOnly;
  // The same converter takes a second format here, so this also checks that SetFormat replaces the
  // previous chain and back end.
  ASSERT_EQ(conv.SetFormat(16000, 1, 48000, 2), 0);
  EXPECT_EQ(conv.GetRoad(), CPCMFormatConvert::Road::kSpeexDsp);
  ASSERT_EQ(upOnly.SetFormat(1, 16000, 48000), 0);
  Samples up(1920), one(960);
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(conv.Process(B(mono, f * 320), 640, B(up), 3840), 3840);
    ASSERT_EQ(upOnly.Process(B(mono, f * 320), 640, B(one), 1920), 1920);
    for (int i = 0; i < 960; ++i) {
      ASSERT_EQ(up[2 * i], one[i]) << f << " " << i;
      ASSERT_EQ(up[2 * i + 1], one[i]) << f << " " << i;
    }
  }
}

TEST(FormatConvert, EachRatePairTakesItsRoad) {
  using Road = CPCMFormatConvert::Road;
  const struct {
    int in, out;
    Road road;
  } rows[] = {{48000, 16000, Road::kDspResample}, {48000, 8000, Road::kDspResample},
              {32000, 16000, Road::kDspResample}, {16000, 48000, Road::kSpeexDsp},
              {8000, 48000, Road::kSpeexDsp},     {16000, 32000, Road::kSpeexDsp},
              {48000, 44100, Road::kSpeexDsp},    {44100, 16000, Road::kSpeexDsp},
              {16000, 16000, Road::kNone}};
  for (const auto& r : rows) {
    // RoadFor answers without a converter. The check after SetFormat then makes sure that a
    // configured converter reports the same road.
    EXPECT_EQ(CPCMFormatConvert::RoadFor(r.in, r.out), r.road) << r.in << " -> " << r.out;
    CPCMFormatConvert conv;
    ASSERT_EQ(conv.SetFormat(r.in, 1, r.out, 1), 0);
    EXPECT_EQ(conv.GetRoad(), r.road) << r.in << " -> " << r.out;
  }
}

// What the data observer relies on: any other count is a failure there.
TEST(FormatConvert, EveryEnginePairGivesExactTwentyMillisecondFrames) {
  // Each rate divides by 50, even 44100 (882 frames), so a 20 ms block is a whole number of frames
  // at both ends and an exact count can be asked for.
  const int rates[] = {8000, 16000, 32000, 44100, 48000};
  for (int inRate : rates) {
    for (int outRate : rates) {
      for (int inCh : {1, 2}) {
        for (int outCh : {1, 2}) {
          SCOPED_TRACE(std::to_string(inRate) + "x" + std::to_string(inCh) + " -> " +
                       std::to_string(outRate) + "x" + std::to_string(outCh));
          CPCMFormatConvert conv;
          ASSERT_EQ(conv.SetFormat(inRate, inCh, outRate, outCh), 0);
          const Samples in = Tones(inRate, inCh, 4);
          // Fifty blocks a second and two bytes a sample make rate * channels / 25: 44100 Hz mono
          // gives 1764 bytes.
          const int inBytes = inRate * inCh / 25;
          const int outBytes = outRate * outCh / 25;
          Samples out(static_cast<size_t>(outBytes) / 2 + 16);
          for (int f = 0; f < 4; ++f) {
            // The first block must be full too, so a filter's start-up delay may not shorten it.
            // The offset is added to the byte pointer here, so it counts bytes, unlike the second
            // argument of B.
            ASSERT_EQ(conv.Process(B(in) + f * inBytes, inBytes, B(out), outBytes), outBytes)
                << "frame " << f;
          }
        }
      }
    }
  }
}

// Down-mix then resample with less room than a block needs: what the back end could not deliver
// comes out on the next calls, and the stream is the one ample room gives.
TEST(FormatConvert, RoomSmallerThanABlockLosesNothing) {
  for (const auto& f : {std::vector<int>{48000, 2, 16000, 1}, {16000, 1, 48000, 2}, {48000, 2, 8000, 2}}) {
    SCOPED_TRACE(std::to_string(f[0]) + "x" + std::to_string(f[1]) + " -> " + std::to_string(f[2]) + "x" +
                 std::to_string(f[3]));
    CPCMFormatConvert ample, tight;
    ASSERT_EQ(ample.SetFormat(f[0], f[1], f[2], f[3]), 0);
    ASSERT_EQ(tight.SetFormat(f[0], f[1], f[2], f[3]), 0);
    const Samples in = Tones(f[0], f[1], 3);
    // For 48000x2 to 16000x1 a block is 3840 bytes in and 640 out, so the tight converter gets
    // room for 320.
    const int inBytes = f[0] * f[1] / 25, need = f[2] * f[3] / 25;
    std::vector<uint8_t> a, b, out(static_cast<size_t>(need));
    for (int k = 0; k < 3; ++k) {
      int n = ample.Process(B(in) + k * inBytes, inBytes, out.data(), need);
      a.insert(a.end(), out.begin(), out.begin() + n);
      n = tight.Process(B(in) + k * inBytes, inBytes, out.data(), need / 2);
      ASSERT_LE(n, need / 2);
      b.insert(b.end(), out.begin(), out.begin() + n);
    }
    // Three blocks at half room leave at least one and a half blocks undelivered, which takes
    // three or more calls to drain. Twenty leave a margin, and calls that return 0 append nothing.
    for (int k = 0; k < 20; ++k) {
      const int n = tight.Process(nullptr, 0, out.data(), need / 2);
      b.insert(b.end(), out.begin(), out.begin() + n);
    }
    EXPECT_EQ(a.size(), static_cast<size_t>(3 * need));
    EXPECT_TRUE(a == b);
  }
}

TEST(FormatConvert, ResetResampleLeavesSilentHistoryAndNothingStaged) {
  CPCMFormatConvert conv;
  ASSERT_EQ(conv.SetFormat(16000, 1, 48000, 2), 0);
  const Samples loud = Tones(16000, 1, 2);
  Samples out(1920);
  // Leave undelivered output behind, then reset.
  conv.Process(B(loud), 640, B(out), 1000);
  // Each block makes 3840 bytes and only 1000 fit, so output is waiting when the reset comes.
  conv.Process(B(loud, 320), 640, B(out), 1000);
  EXPECT_EQ(conv.ResetResample(), 0);
  // No input and full room would deliver anything still staged, so 0 shows that the reset dropped
  // it.
  EXPECT_EQ(conv.Process(nullptr, 0, B(out), 3840), 0);
  const Samples silence(320, 0);
  ASSERT_EQ(conv.Process(B(silence), 640, B(out), 3840), 3840);
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(v));
  // Silence in must give near silence out. Filter history left from the tones, which peak at
  // 12000, would ring into this block.
  EXPECT_LT(peak, 64);
  // Without rate conversion it does nothing.
  ASSERT_EQ(conv.SetFormat(16000, 1, 16000, 2), 0);
  EXPECT_EQ(conv.ResetResample(), 0);
  EXPECT_EQ(conv.GetOp(), Op::kMatrix);
}

TEST(FormatConvert, TheSameFormatAgainKeepsTheState) {
  CPCMFormatConvert conv;
  ASSERT_EQ(conv.SetFormat(48000, 2, 16000, 1), 0);
  const Samples in = Tones(48000, 2, 1);
  Samples out(320);
  EXPECT_EQ(conv.Process(B(in), 3840, B(out), 200), 200);
  ASSERT_EQ(conv.SetFormat(48000, 2, 16000, 1), 0);
  // The block made 640 bytes and 200 were taken, so 440 remain, provided the repeated SetFormat
  // did not rebuild the chain.
  EXPECT_EQ(conv.Process(nullptr, 0, B(out), 640), 440);
  // Another format starts afresh.
  conv.Process(B(in), 3840, B(out), 200);
  ASSERT_EQ(conv.SetFormat(48000, 2, 8000, 1), 0);
  // Another 440 bytes were waiting before the rate changed, and they must not come out in the new
  // format.
  EXPECT_EQ(conv.Process(nullptr, 0, B(out), 640), 0);
}

TEST(FormatConvert, RefusedFormatsAnswerMinusOne) {
  // Must exist before the first refused SetFormat, or its log line would be missed by the count
  // below.
  kyz_test::EngineLogCapture log;
  const Samples in = Tones(16000, 1, 1);
  Samples out(2000);
  for (const auto& f : {std::vector<int>{0, 1, 16000, 1},
                        {16000, 3, 16000, 1},
                        {16000, 1, 48000, 0},
                        {16000, 1, -8000, 2},
                        {4000, 1, 16000, 1}}) {
    CPCMFormatConvert conv;
    EXPECT_EQ(conv.SetFormat(f[0], f[1], f[2], f[3]), -1)
        << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
    EXPECT_EQ(conv.GetOp(), Op::kInvalid);
    // A refused format makes Process fail with -1, which a caller can tell from 0, no output yet.
    EXPECT_EQ(conv.Process(B(in), 640, B(out), 4000), -1);
  }
  // One error line for each of the five refused formats; the failing Process calls add none under
  // this tag.
  EXPECT_EQ(log.Matching("[ERROR][CPCMFormatConvert]").size(), 5u);
  CPCMFormatConvert conv;
  ASSERT_EQ(conv.SetFormat(16000, 1, 16000, 1), 0);
  // Null input is an error only with a length: null with 0 bytes is the draining call used in the
  // tests above.
  EXPECT_EQ(conv.Process(nullptr, 640, B(out), 4000), -1);
  EXPECT_EQ(conv.Process(B(in), 640, nullptr, 4000), -1);
  // Channels, rate, milliseconds: 2 * 48000 * 20 / 1000 samples of two bytes make 3840.
  EXPECT_EQ(CPCMFormatConvert::CalcBufferSize(2, 48000, 20), 3840);
}

}  // namespace
