// Overlap-add framing and fingerprint extraction; numpy computes the windows and fingerprints
// independently from the published hash (Hann frames, 33 log bands, sign of the band-difference
// change).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/fingerprint/ahrafs.h"
#include "dsp/fingerprint/owas.h"
#include "dsp/support/oracle.h"
#include "dsp/support/records.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Resets a zeroed record, then sets its rate and mode and configures it, so each test starts with
// an empty FIFO. The EXPECT reports a refused configuration but still returns the record.
std::unique_ptr<KYZ_AHRAFS_memory> MakeExtractor(int rate, int mode = KYZ_AHRAFS_MODE_SPEECH) {
  auto a = Zeroed<KYZ_AHRAFS_memory>();
  KYZ_AHRAFSReset_API(a.get());
  a->inRate = rate;
  a->levelOn = 1;
  a->mode = mode;
  EXPECT_EQ(KYZ_AHRAFSCalcu_API(a.get()), 0);
  return a;
}

// The two lists differ in length: every completed hop gives a level, while fingerprints start only
// on the fourth frame.
struct Output {
  std::vector<uint32_t> fps;
  std::vector<float> levels;
};

// Feeds x in blocks of `block` samples; per call, the frame counts.
Output Extract(KYZ_AHRAFS_memory* a, const std::vector<int16_t>& x, int block,
               std::vector<int>* levelsPerCall = nullptr, std::vector<int>* fpsPerCall = nullptr) {
  Output out;
  // Only whole blocks are fed, so a shorter tail of x is dropped. Callers that compare against a
  // reference need a length divisible by block.
  for (size_t at = 0; at + block <= x.size(); at += block) {
    uint32_t fps[kFpMaxFramesPerBlock];
    float levels[kFpMaxFramesPerBlock];
    int nf = -1, nl = -1;
    EXPECT_EQ(KYZ_AHRAFSExtractionRun_API(a, x.data() + at, block, fps, &nf, levels, &nl), 0);
    out.fps.insert(out.fps.end(), fps, fps + nf);
    out.levels.insert(out.levels.end(), levels, levels + nl);
    if (levelsPerCall) levelsPerCall->push_back(nl);
    if (fpsPerCall) fpsPerCall->push_back(nf);
  }
  return out;
}

TEST(OverlapAdd, WindowsAgreeWithNumpyAndTheClosedForms) {
  KYZ_OWAS_memory w;
  std::memset(&w, 0, sizeof w);
  w.frameLen = 256;
  w.windowType = KYZ_OWAS_HANN;
  KYZ_OWASCalcu_API(&w);
  const auto want = RunOracle({{"hann", {256}, {}}});
  ASSERT_EQ(want[0].size(), 256u);
  EXPECT_LT(RelativeError(std::vector<double>(w.window, w.window + 256), want[0]), 1e-6);

  w.frameLen = 5;
  w.windowType = KYZ_OWAS_TRIANGULAR;
  KYZ_OWASCalcu_API(&w);
  const std::vector<float> tri(w.window, w.window + 5);
  // Five points rise and fall linearly around index 2, with both ends exactly 0.
  EXPECT_EQ(tri, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}));
  w.windowType = KYZ_OWAS_HAMMING;
  KYZ_OWASCalcu_API(&w);
  // The edge is 0.54 - 0.46 = 0.08 and the centre 0.54 + 0.46 = 1.
  EXPECT_FLOAT_EQ(w.window[0], 0.08f);
  EXPECT_FLOAT_EQ(w.window[2], 1.0f);
  w.frameLen = 1;
  KYZ_OWASCalcu_API(&w);
  EXPECT_EQ(w.window[0], 1.0f);  // no division by zero
  w.frameLen = 7681;
  // The 9 is a marker: a frame length of 7681 is not accepted, and the window must be left
  // unwritten.
  w.window[0] = 9.0f;
  KYZ_OWASCalcu_API(&w);
  EXPECT_EQ(w.window[0], 9.0f);
}

TEST(OverlapAdd, AnalysisFramesTheNewestSamplesAndSynthesisSaturates) {
  KYZ_OWAS_memory w;
  std::memset(&w, 0, sizeof w);
  w.frameLen = 8;
  w.hop = 3;
  w.windowType = KYZ_OWAS_HANN;
  KYZ_OWASCalcu_API(&w);
  KYZ_OWASReset_API(&w);
  std::vector<float> frame(8);
  const int16_t blocks[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  for (const auto& b : blocks) KYZ_OWASAnalysisRun_API(&w, b, frame.data());
  // Nine samples have gone in and the frame holds eight, so the 1 has dropped out and index i
  // holds i + 2, times the window.
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(frame[i], w.window[i] * static_cast<float>(i + 2)) << i;

  w.frameLen = 4;
  w.hop = 2;
  KYZ_OWASReset_API(&w);
  const float first[4] = {0, 0, 30000, -30000};
  const float second[4] = {10000, -10000.5f, 1, 1};
  int16_t out[2];
  KYZ_OWASSynthesisRun_API(&w, first, out);
  EXPECT_EQ(out[0], 0);
  // Adds the second half of the first frame to the first half of this one, without a window: 30000
  // + 10000 and -30000 - 10000.5 both pass the 16-bit range and clamp. The closing 1, 1 waits for
  // the third frame.
  KYZ_OWASSynthesisRun_API(&w, second, out);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  const float third[4] = {-0.9f, 0.9f, 0, 0};
  KYZ_OWASSynthesisRun_API(&w, third, out);
  EXPECT_EQ(out[0], 0);  // 1 - 0.9 truncated
  EXPECT_EQ(out[1], 1);
}

TEST(Fingerprint, SpeechModeBandEdgesAreTheDocumentedOnes) {
  auto a = MakeExtractor(16000);
  // The 34 edges bound 33 bands. Each lies about 9 percent above the last, and rounding to whole
  // numbers makes the low steps uneven, as in 14, 15, 17.
  const std::vector<int32_t> want = {14,  15,  17,  18,  20,  22,  24,  26,  28,  31, 33, 37,
                                     40,  44,  48,  52,  57,  62,  68,  74,  81,  88, 96, 105,
                                     115, 126, 137, 150, 164, 179, 195, 213, 233, 254};
  EXPECT_EQ(std::vector<int32_t>(a->bandEdge, a->bandEdge + kFpBands + 1), want);
  EXPECT_EQ(kyz_dsp::AhrafsFingerprintRate(a.get()), 5535);
  // 5535 / 16000 reduced by their common factor 5.
  EXPECT_EQ(a->resampler.up, 1107);
  EXPECT_EQ(a->resampler.down, 3200);
}

TEST(Fingerprint, FirstFingerprintOnTheFourthFrameAndShortBlocksAreHeld) {
  auto a = MakeExtractor(16000);
  std::vector<int> levels, fps;
  const auto x = RandomSamples(160 * 8, 3, 8000);
  Extract(a.get(), x, 160, &levels, &fps);
  // 160 samples at 16 kHz resample to about 55 at 5535 Hz: the first call completes no frame and
  // its samples wait in the FIFO.
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(fps[0], 0);
  int framesSoFar = 0, firstFpFrame = -1;
  for (size_t call = 0; call < levels.size(); ++call) {
    // The fingerprints of a call belong to its last frames. With 3 frames before and a call that
    // completes 1 frame and 1 fingerprint, this gives 3 + 1 - 1 + 1 = 4. framesSoFar must
    // therefore be advanced only afterwards.
    if (fps[call] > 0 && firstFpFrame < 0) firstFpFrame = framesSoFar + levels[call] - fps[call] + 1;
    framesSoFar += levels[call];
  }
  EXPECT_EQ(firstFpFrame, 4);
}

TEST(Fingerprint, SilenceGivesAllZeroBits) {
  auto a = MakeExtractor(16000);
  const Output out = Extract(a.get(), std::vector<int16_t>(320 * 20, 0), 320);
  // Keeps the loop below from passing on an empty list.
  ASSERT_GT(out.fps.size(), 10u);
  for (uint32_t fp : out.fps) EXPECT_EQ(fp, 0u);
  for (float level : out.levels) EXPECT_LE(level, -150.0f);
}

TEST(Fingerprint, AgreesWithNumpyAtTheFingerprintRate) {
  // At 5535 Hz nothing is resampled, so numpy sees exactly the framed samples.
  auto a = MakeExtractor(5535);
  auto x = Tone(64 * 120, 440, 5535, 6000);
  const auto noise = RandomSamples(x.size(), 11, 6000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(x[i] + noise[i]);
  // Three hops of 64 per call; the 7680 samples make exactly 40 calls, so no tail is dropped and
  // numpy gets the same input.
  const Output out = Extract(a.get(), x, 64 * 3);
  const auto want = RunOracle({{"fingerprint", {5535, 5500}, ToDoubles(x)}});
  ASSERT_EQ(out.fps.size(), want[0].size());
  int differing = 0;
  for (size_t i = 0; i < out.fps.size(); ++i) {
    differing += __builtin_popcount(out.fps[i] ^ static_cast<uint32_t>(want[0][i]));
  }
  // Bits whose two energy differences lie within float rounding of each other may differ.
  EXPECT_LE(differing, static_cast<int>(out.fps.size() * 32 / 200))
      << "of " << out.fps.size() * 32 << " bits";
}

TEST(Fingerprint, LevelsAreTheMeanMeterReadingOfEachHop) {
  auto a = MakeExtractor(5535);
  const Output out = Extract(a.get(), Tone(64 * 20, 300, 5535, 16384), 64);
  ASSERT_EQ(out.levels.size(), 20u);
  // 16384 is half of full scale, or -6.02 dB; the mean over a hop reads a little lower. The last
  // hop is used so that the meter has had time to settle.
  EXPECT_NEAR(out.levels.back(), -6.3f, 0.4f);
}

TEST(Fingerprint, ModeTwoAndUnknownModesAreRefusedAndThePreviousModeKept) {
  auto a = MakeExtractor(16000);
  for (int mode : {static_cast<int>(KYZ_AHRAFS_MODE_SLOW), 3, -1}) {
    a->mode = mode;
    EXPECT_EQ(KYZ_AHRAFSCalcu_API(a.get()), kFpRefused) << mode;
    // A refusal writes the last accepted mode back into the record, so it goes on matching the
    // tables already built.
    EXPECT_EQ(a->mode, KYZ_AHRAFS_MODE_SPEECH);
  }
  a->mode = KYZ_AHRAFS_MODE_WIDE;
  ASSERT_EQ(KYZ_AHRAFSCalcu_API(a.get()), 0);
  EXPECT_EQ(kyz_dsp::AhrafsFingerprintRate(a.get()), 16000);
  EXPECT_EQ(a->bandEdge[kFpBands], 96);
  a->mode = KYZ_AHRAFS_MODE_SLOW;
  a->inRate = 7999;  // 7999/16000 does not reduce below 10000
  EXPECT_EQ(KYZ_AHRAFSCalcu_API(a.get()), kFpRefused);
  EXPECT_EQ(a->mode, KYZ_AHRAFS_MODE_WIDE);
  // The rate is rolled back together with the mode, not left at the rejected 7999.
  EXPECT_EQ(a->inRate, 16000);

  // A record never configured refuses to extract.
  auto fresh = Zeroed<KYZ_AHRAFS_memory>();
  fresh->inRate = 16000;
  fresh->mode = KYZ_AHRAFS_MODE_SLOW;
  EXPECT_EQ(KYZ_AHRAFSCalcu_API(fresh.get()), kFpRefused);
  std::vector<int16_t> x(320, 100);
  uint32_t fps[kFpMaxFramesPerBlock];
  float levels[kFpMaxFramesPerBlock];
  // Starting from 7 proves that a refused call still writes both counts, so a caller that loops
  // over them reads nothing from the unfilled arrays.
  int nf = 7, nl = 7;
  EXPECT_EQ(KYZ_AHRAFSExtractionRun_API(fresh.get(), x.data(), 320, fps, &nf, levels, &nl), kFpRefused);
  EXPECT_EQ(nf, 0);
  EXPECT_EQ(nl, 0);
}

TEST(Fingerprint, BlocksBeyondTheCallLimitAreRefusedUntouched) {
  auto up = MakeExtractor(4000);  // upsampled: 1056 inputs would give about 1461 samples
  auto down = MakeExtractor(48000);
  for (KYZ_AHRAFS_memory* a : {up.get(), down.get()}) {
    // Each count breaks a different limit. 800 samples at 4000 Hz are a short input but resample
    // to 1107, too many; 1057 at 48 kHz shrink to about 121 but are one over the 1056 accepted
    // below.
    const int n = a == up.get() ? 800 : 1057;
    std::vector<int16_t> x(n, 1000);
    uint32_t fps[kFpMaxFramesPerBlock];
    float levels[kFpMaxFramesPerBlock];
    int nf = 7, nl = 7;
    const int32_t queued = a->fifo.count;
    EXPECT_EQ(KYZ_AHRAFSExtractionRun_API(a, x.data(), n, fps, &nf, levels, &nl), kFpRefused);
    EXPECT_EQ(nf, 0);
    EXPECT_EQ(nl, 0);
    // The refusal must come before anything is queued, or a retry would feed the same audio twice.
    EXPECT_EQ(a->fifo.count, queued);
    EXPECT_EQ(KYZ_AHRAFSExtractionRun_API(a, x.data(), -1, fps, &nf, levels, &nl), kFpRefused);
  }
  std::vector<int16_t> x(1056, 1000);
  uint32_t fps[kFpMaxFramesPerBlock];
  float levels[kFpMaxFramesPerBlock];
  int nf = 0, nl = 0;
  EXPECT_EQ(KYZ_AHRAFSExtractionRun_API(down.get(), x.data(), 1056, fps, &nf, levels, &nl), 0);
  // 121 samples hold one hop of 64. A larger count would mean that the refused blocks had left
  // samples behind.
  EXPECT_EQ(nl, 1);  // 1056 samples at 48 kHz resample to 121
}

}  // namespace
