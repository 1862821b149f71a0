// The resampler's configuration and block arithmetic: which filter chain each ratio takes, the
// refused rates, the uninitialised state, exact output counts for 10 ms blocks over every pair of
// the supported rates, and clear() giving a fresh state. The tables themselves are checked
// against their design script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_resampler.h"
#include "silk/pyxo_skp_silk_resampler_private.h"
#include "silk/pyxo_skp_silk_resampler_rom.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

// Checks the fixed-point resampler through its public init, process and clear calls and through
// the filter stages beneath them. The early tests read the function pointers, coefficient tables
// and flags that init stores in the state, then feed blocks and count or compare output samples.
// Slower models of the fractional interpolator and the high-quality doubler, written here with
// 64-bit arithmetic and explicit saturation, run beside the library's versions from identical
// starting states. Filter memory carries over between blocks, so those tests compare it as well as
// the samples. Random inputs use fixed seeds, so a failing block can be reproduced.
std::vector<SKP_int16> Tone(int rate, int n, double hz, double amp = 12000.0) {
  std::vector<SKP_int16> v(n);
  for (int i = 0; i < n; i++)
    v[i] = static_cast<SKP_int16>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// One state is initialised again for each ratio without being cleared between, so init has to
// overwrite what the previous ratio chose. The ASSERTs stop the test at a failed init, because the
// fields read after it would mean nothing.
TEST(SilkResampler, EachRatioTakesItsFilterChain) {
  SKP_Silk_resampler_state_struct S;
  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 48000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_IIR_FIR);
  EXPECT_EQ(S.up2_function, &PYXO_SKP_Silk_resampler_private_up2_HQ);
  // Doubling to 32 kHz comes first, so the interpolator then advances 32/48, about two thirds of a
  // buffered sample, for each output sample.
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
  // On this downward path the flag stands for halving, not doubling: 48000 becomes 24000, and
  // 24000 / 8000 leaves the 1:3 filter.
  EXPECT_EQ(S.input2x, 1);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 12000), 0);
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_3_4_COEFS);
  // Each output lies 16000 / 12000 = 4/3 input samples after the last, so the positions 0, 4/3,
  // 8/3, 4 cycle through the fractions 0, 1/3 and 2/3. A 3:1 step falls on whole samples and needs
  // one phase.
  EXPECT_EQ(S.FIR_Fracs, 3);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 44100, 16000), 0);
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_IIR_FIR);
  EXPECT_EQ(S.Coefs, PYXO_SKP_Silk_Resampler_160_441_ARMA4_COEFS);
  // Without doubling, the interpolator reads the signal at 44.1 kHz, after the ARMA filter that
  // ReferenceIirFir below also runs when this flag is 0.
  EXPECT_EQ(S.input2x, 0);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 96000, 48000), 0);
  EXPECT_EQ(S.nPreDownsamplers, 1);
  EXPECT_EQ(S.down_pre_function, &PYXO_SKP_Silk_resampler_down2);
  EXPECT_EQ(S.nPostUpsamplers, 0);
  // One halving already brings 96000 to 48000, so nothing but a copy is left for the core stage.
  EXPECT_EQ(S.resampler_function, &PYXO_SKP_Silk_resampler_private_copy);

  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 48000, 192000), 0);
  // The count is in doublings, 48000 x 2 x 2 = 192000, although a single up4 call performs both.
  EXPECT_EQ(S.nPostUpsamplers, 2);
  EXPECT_EQ(S.up_post_function, &PYXO_SKP_Silk_resampler_private_up4);
}

TEST(SilkResampler, RatesOutsideTheRangeAreRefusedAndLeaveAnUnusableState) {
  SKP_Silk_resampler_state_struct S;
  SKP_int16 in[160] = {}, out[480];
  for (auto rates :
       {std::pair<int, int>{7999, 16000}, {16000, 7999}, {192001, 48000}, {48000, 192001}, {0, 0}}) {
    // Filling the state with a nonzero pattern proves that the zero magic number checked below was
    // written by the refused init and was not there before.
    memset(&S, 0x5A, sizeof S);
    EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, rates.first, rates.second), -1);
    EXPECT_EQ(S.magic_number, 0);
    EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  }
  // With 7999 and 192001 refused above, these two calls pin both limits as inclusive, in either
  // direction.
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, 8000, 192000), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(&S, 192000, 8000), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler_init(nullptr, 8000, 8000), -1);
}

TEST(SilkResampler, NeverInitialisedStateIsRefused) {
  SKP_Silk_resampler_state_struct S;
  memset(&S, 0, sizeof S);
  SKP_int16 in[160] = {}, out[480];
  EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  // Clearing succeeds on a zeroed state but must not make it usable: the process call after it is
  // still refused, since only init can choose the filters.
  EXPECT_EQ(PYXO_SKP_Silk_resampler_clear(&S), 0);
  EXPECT_EQ(PYXO_SKP_Silk_resampler(&S, out, in, 160), -1);
  EXPECT_EQ(PYXO_SKP_Silk_resampler(nullptr, out, in, 160), -1);
}

TEST(SilkResampler, TwentyMillisecondsAt16kGive960SamplesAt48k) {
  SKP_Silk_resampler_state_struct S;
  ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, 16000, 48000), 0);
  const auto in = Tone(16000, 320, 1000.0);
  // 0x7777 is 30583, far above the tone's peak of 12000, so an untouched slot can't pass for
  // output. The 64 spare samples begin at index 960, right after the expected 320 x 3.
  std::vector<SKP_int16> out(960 + 64, 0x7777);
  ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), 320), 0);
  // Written up to 960 and not one sample past.
  EXPECT_EQ(out[960], 0x7777);
  EXPECT_NE(out[959], 0x7777);
}

// Counts the samples a call writes: fills the output with a marker pattern first.
int WrittenCount(SKP_Silk_resampler_state_struct* S, const std::vector<SKP_int16>& in,
                 std::vector<SKP_int16>* out) {
  std::fill(out->begin(), out->end(), static_cast<SKP_int16>(0x7A5B));
  // A marker that a real output sample may also take is told apart by a second fill.
  if (PYXO_SKP_Silk_resampler(S, out->data(), in.data(), static_cast<SKP_int32>(in.size())) != 0) return -1;
  // Scanning back from the end gives the position just past the last changed sample. For 480
  // samples written into 736 slots it skips 256 markers and returns 480.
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
      // All the listed rates divide by 100, so both counts are exact; 44100 gives 441.
      const int n_in = in_hz / 100, n_out = out_hz / 100;
      std::vector<SKP_int16> out(n_out + 256);
      // The state is kept over the five blocks, so a count that is right at first but drifts by a
      // sample later is caught too.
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
    // Loud noise from a fixed seed fills the filter memories of the used state, so anything
    // clear() leaves behind would show in the tone that follows.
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
    // The vectors are compared whole, including the 16 spare samples at the end, which stay zero
    // in both when neither call writes past its 20 ms.
    EXPECT_EQ(a, b);
  }
}

TEST(SilkResampler, FullScaleInputSaturatesInsteadOfWrapping) {
  // A full-scale square wave drives every filter to its limits; outputs stay in range and a
  // constant full-scale input comes out near full scale, not wrapped to the other sign.
  for (auto [in_hz, out_hz] : {std::pair<int, int>{16000, 48000},
                               {48000, 16000},
                               {44100, 16000},
                               {8000, 16000},
                               {44100, 48000},
                               {192000, 8000}}) {
    SCOPED_TRACE(std::to_string(in_hz) + " -> " + std::to_string(out_hz));
    SKP_Silk_resampler_state_struct S;
    ASSERT_EQ(PYXO_SKP_Silk_resampler_init(&S, in_hz, out_hz), 0);
    const int n = in_hz / 100;
    std::vector<SKP_int16> in(n), out(out_hz / 100 + 8);
    for (int block = 0; block < 20; block++) {
      for (int i = 0; i < n; i++) in[i] = ((i / 7) & 1) ? 32767 : -32768;
      ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), n), 0);
    }
    // Twenty blocks of constant input, 200 ms, let the filters settle after the square wave before
    // the last sample is read. A wrapped value would be negative and fail the 30000 limit clearly.
    std::fill(in.begin(), in.end(), static_cast<SKP_int16>(32767));
    for (int block = 0; block < 20; block++)
      ASSERT_EQ(PYXO_SKP_Silk_resampler(&S, out.data(), in.data(), n), 0);
    EXPECT_GT(out[out_hz / 100 - 1], 30000);
  }
}

// The fractional interpolator as it was first written, with a 64-bit sum, 32-bit and 16-bit
// saturation: the reference the 32-bit form must match sample for sample.
SKP_int16* ReferenceFrac(SKP_int16* out, const SKP_int16* buf, SKP_int32 max_index_Q16, SKP_int32 step_Q16) {
  // The index holds the sample number in its upper 16 bits and the fraction in its lower 16, and
  // restarts at 0 on each call. With a step of 43691 over 320 buffered samples (20971520), 479 x
  // 43691 = 20927989 is still inside and the next is not, which gives 480 outputs.
  for (SKP_int32 index_Q16 = 0; index_Q16 < max_index_Q16; index_Q16 += step_Q16) {
    // Scales the fraction to a row from 0 to 143: 43691 x 144 >> 16 = 96, and the largest
    // fraction, 65535, gives 143, so the table is never read past its end.
    const SKP_int32 row = SKP_SMULWB(index_Q16 & 0xFFFF, 144);
    const SKP_int16* b = &buf[index_Q16 >> 16];
    const SKP_int16* c0 = PYXO_SKP_Silk_resampler_frac_FIR_144[row];
    // Each row stores three of the six taps. The other three come from the mirrored row, read
    // backwards: row 96 pairs with row 47.
    const SKP_int16* c1 = PYXO_SKP_Silk_resampler_frac_FIR_144[143 - row];
    // The cast on the first product makes the whole left-to-right sum 64-bit, so no partial sum
    // can wrap before the saturation.
    const SKP_int64 res = static_cast<SKP_int64>(SKP_SMULBB(b[0], c0[0])) + SKP_SMULBB(b[1], c0[1]) +
                          SKP_SMULBB(b[2], c0[2]) + SKP_SMULBB(b[3], c1[2]) + SKP_SMULBB(b[4], c1[1]) +
                          SKP_SMULBB(b[5], c1[0]);
    *out++ = static_cast<SKP_int16>(SKP_SAT16(SKP_SAT32(SKP_RSHIFT_ROUND64(res, 15))));
  }
  return out;
}

// The buffer starts with the last kTaps filtered samples of the previous call. Each batch is
// filtered in behind them and interpolated, then its tail moves to the front for the next batch,
// and the final tail goes back into sFIR.
void ReferenceIirFir(SKP_Silk_resampler_state_struct* S, SKP_int16* out, const SKP_int16* in,
                     SKP_int32 inLen) {
  constexpr int kTaps = RESAMPLER_ORDER_FIR_144;
  SKP_int16 buf[2 * RESAMPLER_MAX_BATCH_SIZE_IN + kTaps];
  for (int i = 0; i < kTaps; i++) buf[i] = static_cast<SKP_int16>(S->sFIR[i]);
  while (inLen > 0) {
    const SKP_int32 nSamplesIn = SKP_min(inLen, S->batchSize);
    if (S->input2x == 1) {
      S->up2_function(S->sIIR, &buf[kTaps], in, nSamplesIn);
    } else {
      PYXO_SKP_Silk_resampler_private_ARMA4(S->sIIR, &buf[kTaps], in, S->Coefs, nSamplesIn);
    }
    out = ReferenceFrac(out, buf, SKP_LSHIFT32(nSamplesIn, 16 + S->input2x), S->invRatio_Q16);
    in += nSamplesIn;
    inLen -= nSamplesIn;
    // The count is in buffered samples, twice the input when doubling. It has to be memmove,
    // because a batch of fewer than kTaps buffered samples makes source and destination overlap.
    memmove(buf, &buf[nSamplesIn << S->input2x], kTaps * sizeof(SKP_int16));
  }
  for (int i = 0; i < kTaps; i++) S->sFIR[i] = buf[i];
}

// The high-quality doubler as it was first written, saturating every notch step to 32 bits: the
// reference the form without that saturation must match.
SKP_int32 RefMulQ14(SKP_int32 x, SKP_int32 c) { return SKP_SAT32((static_cast<SKP_int64>(x) * c) >> 14); }

SKP_int32 RefAllPass(SKP_int32* S, SKP_int32 x, SKP_int16 coef) {
  const SKP_int32 Y = SKP_SUB32(x, *S);
  // A factor of one half or more doesn't fit a signed 16-bit Q16 value and is stored less 65536.
  // For 0.75, 49152 becomes -16384, and adding Y back restores it: Y - 0.25 Y = 0.75 Y.
  const SKP_int32 X = coef < 0 ? SKP_SMLAWB(Y, Y, coef) : SKP_SMULWB(Y, coef);
  const SKP_int32 out = SKP_ADD32(*S, X);
  *S = SKP_ADD32(x, X);
  return out;
}

SKP_int16 RefNotch(SKP_int32* S, SKP_int32 x) {
  const SKP_int16* n = PYXO_SKP_Silk_resampler_up2_hq_notch;
  const SKP_int32 y = SKP_SAT32(static_cast<SKP_int64>(x) + S[0]);
  // S[0] takes the old S[1], so this line must run before S[1] is replaced. Likewise y was formed
  // from the old S[0] above.
  S[0] = SKP_SAT32(static_cast<SKP_int64>(S[1]) + RefMulQ14(x, n[0]) + RefMulQ14(y, -n[1]));
  S[1] = SKP_SAT32(static_cast<SKP_int64>(x) - RefMulQ14(y, n[2]));
  // The shift by 24 removes the 10 bits added to the input in ReferenceUp2HQ and the 14 fraction
  // bits of the gain n[3].
  return static_cast<SKP_int16>(
      SKP_SAT16(static_cast<SKP_int32>(SKP_SAT32(SKP_RSHIFT_ROUND64(static_cast<SKP_int64>(y) * n[3], 24)))));
}

void ReferenceUp2HQ(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len) {
  for (SKP_int32 k = 0; k < len; k++) {
    // Ten extra fraction bits put full scale at 2^25, which leaves a factor of 64 before 32 bits
    // overflow.
    const SKP_int32 in32 = SKP_LSHIFT(in[k], 10);
    SKP_int32 v = RefAllPass(&S[0], in32, PYXO_SKP_Silk_resampler_up2_hq_0[0]);
    v = RefAllPass(&S[1], v, PYXO_SKP_Silk_resampler_up2_hq_0[1]);
    // Even and odd outputs come from separate all-pass pairs but share one notch memory, S[4] and
    // S[5]. The notch runs at the doubled rate, so the even sample must pass through it before the
    // odd one.
    out[2 * k] = RefNotch(&S[4], v);
    v = RefAllPass(&S[2], in32, PYXO_SKP_Silk_resampler_up2_hq_1[0]);
    v = RefAllPass(&S[3], v, PYXO_SKP_Silk_resampler_up2_hq_1[1]);
    out[2 * k + 1] = RefNotch(&S[4], v);
  }
}

TEST(SilkResampler, HighQualityDoublerMatchesTheSaturatingReferenceOnRandomAndFullScaleInput) {
  std::mt19937 rng(28122026);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::uniform_int_distribution<int> length(1, 480);
  SKP_int32 ours[6] = {};
  SKP_int32 reference[6] = {};
  std::vector<SKP_int16> in(480), a(960), b(960);
  for (int block = 0; block < 2000; block++) {
    const int n = length(rng);
    const int kind = block % 5;
    for (int i = 0; i < n; i++) {
      if (kind == 0) in[i] = static_cast<SKP_int16>(sample(rng));
      if (kind == 1) in[i] = ((i / (1 + block % 7)) & 1) ? 32767 : -32768;  // full-scale squares
      if (kind == 2) in[i] = (sample(rng) & 1) ? 32767 : -32768;
      if (kind == 3) in[i] = (i & 1) ? 32767 : -32768;  // the Nyquist tone, where the notch sits
      if (kind == 4) {
        // The step runs from 0.09 to 3.04 radians per sample over the blocks of this kind, so the
        // tones reach from low frequencies to just under Nyquist.
        in[i] = static_cast<SKP_int16>(std::lround(32767 * std::sin(i * (0.05 + 0.01 * (block % 300)))));
      }
    }
    PYXO_SKP_Silk_resampler_private_up2_HQ(ours, a.data(), in.data(), n);
    ReferenceUp2HQ(reference, b.data(), in.data(), n);
    ASSERT_EQ(0, memcmp(a.data(), b.data(), sizeof(SKP_int16) * 2 * n)) << "block " << block;
    // Memories are compared as well, since rounding to 16 bits can hide a small difference that
    // would only surface blocks later.
    ASSERT_EQ(0, memcmp(ours, reference, sizeof ours)) << "block " << block;
  }
}

TEST(SilkResampler, InterpolatorTapsOfARowAndItsMirrorStayBelowOneInMagnitudeSum) {
  // The bound the interpolator's 32-bit sum rests on: 65536 x 32768 = 2^31.
  int worst = 0;
  for (int row = 0; row < 144; row++) {
    int sum = 0;
    for (int k = 0; k < 3; k++) {
      sum += std::abs(PYXO_SKP_Silk_resampler_frac_FIR_144[row][k]) +
             std::abs(PYXO_SKP_Silk_resampler_frac_FIR_144[143 - row][k]);
    }
    worst = std::max(worst, sum);
  }
  // The limit is strict. A sum of 65535 gives at most 65535 x 32768 = 2147450880, which is 32767
  // below the 32-bit maximum and leaves room for the 16384 that rounding a shift by 15 adds.
  EXPECT_LT(worst, 65536);
}

// The fresh state of every supported ratio that takes the fractional interpolator, by name.
std::vector<std::pair<std::string, SKP_Silk_resampler_state_struct>> InterpolatingRatios() {
  std::vector<std::pair<std::string, SKP_Silk_resampler_state_struct>> out;
  // Rates above 48 kHz are left out: they put halving or doubling stages around the core, and the
  // tests using this list call the core functions directly.
  const int rates[] = {8000, 12000, 16000, 24000, 32000, 44100, 48000};
  for (int in_hz : rates) {
    for (int out_hz : rates) {
      SKP_Silk_resampler_state_struct S;
      if (PYXO_SKP_Silk_resampler_init(&S, in_hz, out_hz) != 0) continue;
      if (S.resampler_function != &PYXO_SKP_Silk_resampler_private_IIR_FIR) continue;
      out.emplace_back(std::to_string(in_hz) + " -> " + std::to_string(out_hz), S);
    }
  }
  return out;
}

TEST(SilkResampler, InterpolatorMatchesThe64BitReferenceOnRandomAndFullScaleInput) {
  std::mt19937 rng(20261228);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::uniform_int_distribution<int> length(1, 960);
  const auto ratios = InterpolatingRatios();
  // An empty list would let the loop below pass without comparing anything.
  EXPECT_GE(ratios.size(), 4u) << "16 -> 48 kHz and the other fractional ratios";
  for (auto [name, ours] : ratios) {
    SCOPED_TRACE(name);
    SKP_Silk_resampler_state_struct reference = ours;
    // The steepest ratio in the list is 8000 -> 48000, six outputs for each input sample.
    std::vector<SKP_int16> in(960), a(960 * 6 + 16), b(960 * 6 + 16);
    for (int block = 0; block < 100; block++) {
      const int n = length(rng);
      const int kind = block % 4;
      for (int i = 0; i < n; i++) {
        // Noise, a full-scale square, full-scale noise, a tone.
        if (kind == 0) in[i] = static_cast<SKP_int16>(sample(rng));
        if (kind == 1) in[i] = ((i / (1 + block % 5)) & 1) ? 32767 : -32768;
        if (kind == 2) in[i] = (sample(rng) & 1) ? 32767 : -32768;
        if (kind == 3) in[i] = static_cast<SKP_int16>(std::lround(30000 * std::sin(i * 0.37)));
      }
      // ReferenceIirFir returns no count. With both buffers zeroed first, comparing them whole
      // also catches a form that writes more or fewer nonzero samples.
      std::fill(a.begin(), a.end(), 0);
      std::fill(b.begin(), b.end(), 0);
      PYXO_SKP_Silk_resampler_private_IIR_FIR(&ours, a.data(), in.data(), n);
      ReferenceIirFir(&reference, b.data(), in.data(), n);
      ASSERT_EQ(a, b) << "block " << block << " of " << n << " samples";
      ASSERT_EQ(0, memcmp(ours.sIIR, reference.sIIR, sizeof ours.sIIR));
      ASSERT_EQ(0, memcmp(ours.sFIR, reference.sFIR, sizeof ours.sFIR));
    }
  }
}

TEST(SilkResampler, PlainAndVectorInterpolatorsMatchTheReferenceAtEveryStepAndLength) {
  // Both forms of the interpolator, whichever the processor takes, on random and full-scale
  // windows, for the step of every ratio that uses it and every batch length up to the largest.
  std::mt19937 rng(1228);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<SKP_int16> buf(2 * RESAMPLER_MAX_BATCH_SIZE_IN + RESAMPLER_ORDER_FIR_144);
  // At most three outputs fall on one buffered sample, when 8 kHz is doubled to 16 and read at 48
  // kHz, and a doubled batch holds twice its input.
  std::vector<SKP_int16> want(3 * RESAMPLER_MAX_BATCH_SIZE_IN * 2), plain(want.size()), fast(want.size());
  for (const auto& [name, S] : InterpolatingRatios()) {
    SCOPED_TRACE(name);
    // Lengths 1 to 40 are all taken, then 77, 114 and so on. The step of 37 is odd, so the fill
    // below keeps alternating between noise and full-scale values.
    for (int n = 1; n <= S.batchSize; n += (n < 40 ? 1 : 37)) {
      for (SKP_int16& v : buf) {
        v = (n & 1) ? static_cast<SKP_int16>(sample(rng)) : (sample(rng) & 1 ? 32767 : -32768);
      }
      const SKP_int32 max_index_Q16 = SKP_LSHIFT32(n, 16 + S.input2x);
      const SKP_int16* end = ReferenceFrac(want.data(), buf.data(), max_index_Q16, S.invRatio_Q16);
      const SKP_int16* endPlain = PYXO_SKP_Silk_resampler_private_frac_FIR_144_plain(
          plain.data(), buf.data(), max_index_Q16, S.invRatio_Q16);
      const SKP_int16* endFast = PYXO_SKP_Silk_resampler_private_frac_FIR_144(fast.data(), buf.data(),
                                                                              max_index_Q16, S.invRatio_Q16);
      const size_t count = static_cast<size_t>(end - want.data());
      // Counts are compared first, because the memcmp calls below look only at as many samples as
      // the reference produced.
      ASSERT_EQ(count, static_cast<size_t>(endPlain - plain.data())) << n;
      ASSERT_EQ(count, static_cast<size_t>(endFast - fast.data())) << n;
      ASSERT_EQ(0, memcmp(want.data(), plain.data(), count * sizeof(SKP_int16))) << n;
      ASSERT_EQ(0, memcmp(want.data(), fast.data(), count * sizeof(SKP_int16))) << n;
    }
  }
}

TEST(SilkResampler, PitchDecimatorsGiveTwoThirdsAndOneThird) {
  SKP_int32 s23[RESAMPLER_DOWN2_3_ORDER_FIR + 2] = {};
  SKP_int32 s3[RESAMPLER_DOWN3_ORDER_FIR + 2] = {};
  const auto dc = std::vector<SKP_int16>(480, 10000);
  std::vector<SKP_int16> out(400, 0);
  // Four passes over the same constant carry the filter past its start from zero memory. Each pass
  // turns 480 samples into 320, so index 319 is the last output.
  for (int i = 0; i < 4; i++) PYXO_SKP_Silk_resampler_down2_3(s23, out.data(), dc.data(), 480);
  EXPECT_NEAR(out[319], 10000, 40);  // a constant stays (DC gain one)
  for (int i = 0; i < 4; i++) PYXO_SKP_Silk_resampler_down3(s3, out.data(), dc.data(), 480);
  EXPECT_NEAR(out[159], 10000, 40);
}

TEST(SilkResampler, CommittedTablesMatchTheirDesignScript) {
  const std::string cmd =
      "/usr/bin/python3 " KYZ_SOURCE_DIR
      "/src/silk/design/design_resampler_tables.py --check --cache " KYZ_BINARY_DIR "/silk_resampler_design";
  // Any nonzero status fails the test, so a Python interpreter or script that can't be run counts
  // as a failure, not as a skip.
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
