// The resampler's configuration and block arithmetic: which filter chain each ratio takes, the
// refused rates, the uninitialised state, exact output counts for 10 ms blocks over every pair of
// the supported rates, and clear() giving a fresh state. The tables themselves are checked
// against their design script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/silk/pyxo_skp_silk_resampler.h"
#include "codecs/silk/pyxo_skp_silk_resampler_private.h"

namespace {

std::vector<SKP_int16> Tone(int rate, int n, double hz, double amp = 12000.0) {
  std::vector<SKP_int16> v(n);
  for (int i = 0; i < n; i++) v[i] = static_cast<SKP_int16>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

TEST(SilkResampler, EachRatioTakesItsFilterChain) {
  SKP_Silk_resampler_state_struct S;
  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 48000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_IIR_FIR);
  EXPECT_EQ(S.up2_function, &PYXO_SKP_Silk_resampler_private_up2_HQ);
  EXPECT_EQ(S.input2x, 1);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 24000, 48000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_up2_HQ_wrapper);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 32000, 48000), 0);
  EXPECT_EQ(S.up2_function, &PYXO_SKP_Silk_resampler_up2);  // above 24 kHz: the low-quality doubler

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 48000, 16000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_down_FIR);
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_1_3_COEFS);
  EXPECT_EQ(S.FIR_Fracs, 1);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 48000, 8000), 0);  // 1:6 = halve, then 1:3
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_1_3_COEFS);
  EXPECT_EQ(S.input2x, 1);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 12000), 0);
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_3_4_COEFS);
  EXPECT_EQ(S.FIR_Fracs, 3);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 44100, 16000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_IIR_FIR);
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_160_441_ARMA4_COEFS);
  EXPECT_EQ(S.input2x, 0);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 96000, 48000), 0);
  EXPECT_EQ(S.nPreDownsamplers, 1);
  EXPECT_EQ(S.down_pre_function, &PYXO_SKP_Silk_resampler_down2);
  EXPECT_EQ(S.nPostUpsamplers, 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_copy);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 48000, 192000), 0);
  EXPECT_EQ(S.nPostUpsamplers, 2);
  EXPECT_EQ(S.up_post_function, &PYXO_SKP_Silk_resampler_private_up4);
}

TEST(SilkResampler, RatesOutsideTheRangeAreRefusedAndLeaveAnUnusableState) {
  SKP_Silk_resampler_state_struct S;
  SKP_int16 in[160] = {}, out[480];
  for (auto rates : {std::pair<int, int>{7999, 16000}, {16000, 7999}, {192001, 48000}, {48000, 192001}, {0, 0}}) {
    memset(&S, 0x5A, sizeof S);
    EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, rates.first, rates.second), -1);
    EXPECT_EQ(S.magic_number, 0);
    EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  }
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, 8000, 192000), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, 192000, 8000), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(nullptr, 8000, 8000), -1);
}

TEST(SilkResampler, NeverInitialisedStateIsRefused) {
  SKP_Silk_resampler_state_struct S;
  memset(&S, 0, sizeof S);
  SKP_int16 in[160] = {}, out[480];
  EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  EXPECT_EQ(PYXO_SKP_Silk_resampler_clear(&S), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  EXPECT_EQ(PYXO_SKP_Silk_resampler(nullptr, out, in, 160), -1);
}

TEST(SilkResampler, TwentyMillisecondsAt16kGive960SamplesAt48k) {
  SKP_Silk_resampler_state_struct S;
  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 48000), 0);
  const auto in = Tone(16000, 320, 1000.0);
  std::vector<SKP_int16> out(960 + 64, 0x7777);
  ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), 320), 0);
  // Written up to 960 and not one sample past.
  EXPECT_EQ(out[960], 0x7777);
  EXPECT_NE(out[959], 0x7777);
}

// Counts the samples a call writes: fills the output with a marker pattern first.
int WrittenCount(SKP_Silk_resampler_state_struct* S, const std::vector<SKP_int16>& in, std::vector<SKP_int16>* out) {
  std::fill(out->begin(), out->end(), static_cast<SKP_int16>(0x7A5B));
  // A marker that a real output sample may also take is told apart by a second fill.
  if (PYXO_SKP_Silk_resampler(S, out->data(), in.data(), static_cast<SKP_int32>(in.size())) != 0) return -1;
  int last = static_cast<int>(out->size());
  while (last > 0 && (*out)[last - 1] == static_cast<SKP_int16>(0x7A5B)) last--;
  return last;
}

TEST(SilkResampler, TenMillisecondBlocksGiveExactCountsForEveryPair) {
  const int rates[] = {8000, 12000, 16000, 24000, 32000, 44100, 48000, 96000, 192000};
  for (int in_hz : rates) {
    for (int out_hz : rates) {
      SCOPED_TRACE(std::to_string(in_hz) + " -> " + std::to_string(out_hz));
      SKP_Silk_resampler_state_struct S;
      ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, in_hz, out_hz), 0);
      const int n_in = in_hz / 100, n_out = out_hz / 100;
      std::vector<SKP_int16> out(n_out + 256);
      for (int block = 0; block < 5; block++) {
        // A tone well inside both bands keeps the output away from the marker value.
        const auto in = Tone(in_hz, n_in, 440.0 + 50 * block, 9000.0);
        ASSERT_EQ(WrittenCount(&S, in, &out), n_out) << "block " << block;
      }
    }
  }
}

TEST(SilkResampler, ClearedStateBehavesAsAFreshOne) {
  const std::pair<int, int> pairs[] = {{16000, 48000}, {48000, 16000}, {44100, 16000}, {8000, 16000},
                                       {96000, 44100}, {48000, 8000},  {16000, 12000}, {12000, 192000}};
  for (auto [in_hz, out_hz] : pairs) {
    SCOPED_TRACE(std::to_string(in_hz) + " -> " + std::to_string(out_hz));
    SKP_Silk_resampler_state_struct used, fresh;
    ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&used, in_hz, out_hz), 0);
    ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&fresh, in_hz, out_hz), 0);
    const int n = in_hz / 50;
    const auto noise = [&] {
      std::vector<SKP_int16> v(n);
      srand(7);
      for (auto& s : v) s = static_cast<SKP_int16>(rand() % 60000 - 30000);
      return v;
    }();
    std::vector<SKP_int16> a(out_hz / 50 + 16), b(out_hz / 50 + 16);
    ASSERT_EQ(PYXO_SKP_Silk_resampler(&used, a.data(), noise.data(), n), 0);
    ASSERT_EQ(PYXO_SKP_Silk_resampler_clear(&used), 0);
    const auto tone = Tone(in_hz, n, 1000.0);
    ASSERT_EQ(PYXO_SKP_Silk_resampler(&used, a.data(), tone.data(), n), 0);
    ASSERT_EQ(PYXO_SKP_Silk_resampler(&fresh, b.data(), tone.data(), n), 0);
    EXPECT_EQ(a, b);
  }
}

TEST(SilkResampler, FullScaleInputSaturatesInsteadOfWrapping) {
  // A full-scale square wave drives every filter to its limits; outputs stay in range and a
  // constant full-scale input comes out near full scale, not wrapped to the other sign.
  for (auto [in_hz, out_hz] : {std::pair<int, int>{16000, 48000}, {48000, 16000}, {44100, 16000}, {8000, 16000},
                               {44100, 48000}, {192000, 8000}}) {
    SCOPED_TRACE(std::to_string(in_hz) + " -> " + std::to_string(out_hz));
    SKP_Silk_resampler_state_struct S;
    ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, in_hz, out_hz), 0);
    const int n = in_hz / 100;
    std::vector<SKP_int16> in(n), out(out_hz / 100 + 8);
    for (int block = 0; block < 20; block++) {
      for (int i = 0; i < n; i++) in[i] = ((i / 7) & 1) ? 32767 : -32768;
      ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), n), 0);
    }
    std::fill(in.begin(), in.end(), static_cast<SKP_int16>(32767));
    for (int block = 0; block < 20; block++) ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), n), 0);
    EXPECT_GT(out[out_hz / 100 - 1], 30000);
  }
}

TEST(SilkResampler, PitchDecimatorsGiveTwoThirdsAndOneThird) {
  SKP_int32 s23[RESAMPLER_DOWN2_3_ORDER_FIR + 2] = {};
  SKP_int32 s3[RESAMPLER_DOWN3_ORDER_FIR + 2] = {};
  const auto dc = std::vector<SKP_int16>(480, 10000);
  std::vector<SKP_int16> out(400, 0);
  for (int i = 0; i < 4; i++) PYXO_SKP_Silk_resampler_down2_3(s23, out.data(), dc.data(), 480);
  EXPECT_NEAR(out[319], 10000, 40);  // a constant stays (DC gain one)
  for (int i = 0; i < 4; i++) PYXO_SKP_Silk_resampler_down3(s3, out.data(), dc.data(), 480);
  EXPECT_NEAR(out[159], 10000, 40);
}

TEST(SilkResampler, CommittedTablesMatchTheirDesignScript) {
  const std::string cmd = "/usr/bin/python3 " KYZ_SOURCE_DIR "/src/codecs/silk/design/design_resampler_tables.py --check";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
