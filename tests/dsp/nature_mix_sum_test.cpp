// The mixer's weighted sum, which runs on the vector unit where the machine has one, against the
// plain form it replaced: one running single-precision sum per sample in input order, saturated to
// 32 bits, then the meter, the look-ahead and the dynamics on their own interfaces. Samples, gains
// and every state word must agree, on seeded noise and on the edges: full scale, sums far beyond 32
// bits, silence, odd lengths and missing inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/mix/nature_mix.h"
#include "dsp/sample_convert.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// Make sets the sum-only route in the state; the two others share the same state setup and differ
// in the entry point that Mix calls.
enum MixRun { kWithLookahead, kWithoutLookahead, kSumOnly };

// The number of weights also sets the number of inputs. blockSamples counts the samples of both
// channels together, so 1920 in stereo is 960 frames.
struct Case {
  const char* name;
  int channels;
  int preset;
  std::vector<float> weights;
  int kind;  // 0 noise, 1 full scale of alternating sign, 2 silence, 3 extremes at random, 4 one input silent
  std::vector<bool> present;  // empty: every input present
  int blockSamples;
};

KYZ_NatureMix_memory Make(const Case& c, MixRun run) {
  KYZ_NatureMix_memory m{};
  m.channels = c.channels;
  m.sampleRate = 48000;
  m.inputCount = static_cast<int>(c.weights.size());
  for (size_t k = 0; k < c.weights.size(); ++k) m.weights[k] = c.weights[k];
  m.lookaheadMode = 1;
  m.preset = c.preset;
  m.sumOnly = run == kSumOnly ? 1 : 0;
  m.dynamics.bufferMode = 3;
  // Every parameter is in place before the derived values are computed, and the reset follows
  // them. Both mixers are built here, so they start from equal states.
  KYZ_NatureMixCalcu_API(&m);
  KYZ_NatureMixReset_API(&m);
  return m;
}

std::vector<int16_t> Input(const Case& c, int k, size_t n) {
  // Each input gets its own seed (101, 108, 115), so the inputs differ from each other yet repeat
  // exactly between runs.
  const uint32_t seed = 101 + 7 * static_cast<uint32_t>(k);
  std::mt19937 rng(seed);
  std::vector<int16_t> v(n);
  switch (c.kind) {
    case 0:
      return RandomSamples(n, seed, 32767);
    case 1:
      // Neighbouring inputs have opposite signs at the same index. With weights 3.5 and 2.25 the
      // even samples sum to -114688 + 73725.75 = -40962.25, beyond 16 bits; with unit weights they
      // nearly cancel to -1.
      for (size_t i = 0; i < n; ++i) v[i] = (i + k) % 2 ? int16_t{32767} : int16_t{-32768};
      return v;
    case 2:
      return v;
    case 3: {
      const int16_t edges[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
      std::uniform_int_distribution<int> pick(0, 6);
      for (int16_t& x : v) x = edges[pick(rng)];
      return v;
    }
    default:
      return k == 0 ? v : RandomSamples(n, seed, 20000);
  }
}

// The sum as it was written before the vector form: sample by sample.
void PlainSum(const float* weights, const int16_t* const* inputs, int count, int n, int32_t* sum) {
  for (int i = 0; i < n; ++i) {
    // The accumulator must stay single precision and the inputs must be added in index order.
    // Either change would round differently and break the bit-for-bit comparison.
    float s = 0.0f;
    for (int k = 0; k < count; ++k) {
      if (inputs[k]) s += weights[k] * static_cast<float>(inputs[k][i]);
    }
    // The clamp is needed before the value becomes an integer: -65536 * -32768 is 2^31, one more
    // than an int32_t can hold.
    sum[i] = kyz_dsp::SatTrunc32(static_cast<double>(s));
  }
}

void MixPlain(KYZ_NatureMix_memory* m, MixRun run, const int16_t* const* inputs, int n, int16_t* out,
              float* gains) {
  std::vector<int32_t> sum(n);
  PlainSum(m->weights, inputs, m->inputCount, n, sum.data());
  // Sum-only mode returns before the meter, delay and dynamics, so neither the state nor the gains
  // may change.
  if (run == kSumOnly) {
    for (int i = 0; i < n; ++i) out[i] = kyz_dsp::Sat16(sum[i]);
    return;
  }
  std::vector<float> levels(n + 1);
  // The meter reads the sum before the delay overwrites it in place. The levels therefore run
  // ahead of the delayed samples, which lets the gain fall before a peak arrives.
  KYZ_LevelRun_API_intin(&m->meter, sum.data(), n, levels.data());
  if (run == kWithLookahead) KYZ_DelayIntRun_API(&m->lookahead, sum.data(), n, sum.data());
  KYZ_DynamicRun_API_intinsout(&m->dynamics, sum.data(), levels.data(), n, out, gains);
}

void Mix(KYZ_NatureMix_memory* m, MixRun run, const int16_t* const* inputs, int n, int16_t* out,
         float* gains) {
  if (run == kWithoutLookahead) {
    KYZ_NatureMixRun_APItmp(m, inputs, n, out, gains);
  } else {
    KYZ_NatureMixRun_API(m, inputs, n, out, gains);
  }
}

}  // namespace

TEST(NatureMixSum, VectorSumMatchesThePlainSumBitForBit) {
  // A sum with this weight is itself not a number and has no integer value, so the two forms must
  // also agree on what it converts to.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Lengths such as 7, 999 and 1021 leave samples over after the last full vector, so the
  // remainder is compared too.
  const Case cases[] = {
      {"noise, unit weights", 2, 1, {1.0f, 1.0f}, 0, {}, 1920},
      {"noise, odd weights, odd length", 2, 0, {0.7071f, -1.37f}, 0, {}, 1918},
      {"mono noise, length below a vector", 1, 2, {1.0f, 0.5f}, 0, {}, 7},
      {"full scale, both signs", 2, 1, {1.0f, 1.0f}, 1, {}, 1920},
      {"full scale, clipping weights", 2, 3, {3.5f, 2.25f}, 1, {}, 1922},
      {"extremes, sums beyond 32 bits", 2, 0, {70000.0f, 65536.5f}, 3, {}, 1920},
      {"extremes, sums beyond 32 bits both ways", 1, 0, {-1e6f, 9e5f}, 3, {}, 1021},
      {"sums of exactly 2^31 and -2^31", 2, 0, {-65536.0f, 0.0f}, 3, {}, 1920},
      {"not a number", 2, 0, {nan, 1.0f}, 0, {}, 640},
      {"silence", 2, 1, {1.0f, 1.0f}, 2, {}, 1920},
      {"silent first input, as the observer's first mix", 2, 1, {1.0f, 1.0f}, 4, {}, 1920},
      {"second input missing", 2, 0, {1.0f, 1.0f}, 0, {true, false}, 1920},
      {"three inputs", 2, 0, {0.5f, 1.0f, -0.25f}, 0, {}, 1920},
      {"three inputs beyond 32 bits", 1, 0, {40000.0f, 30000.0f, -50000.0f}, 3, {}, 999},
  };
  for (const Case& c : cases) {
    for (MixRun run : {kWithLookahead, kWithoutLookahead, kSumOnly}) {
      KYZ_NatureMix_memory mixed = Make(c, run);
      KYZ_NatureMix_memory plain = Make(c, run);
      const int count = static_cast<int>(c.weights.size());
      const int blocks = 6;
      std::vector<std::vector<int16_t>> in;
      for (int k = 0; k < count; ++k) in.push_back(Input(c, k, static_cast<size_t>(c.blockSamples) * blocks));
      // The states carry over from block to block, so a small difference in the meter or delay
      // line would also surface in later blocks.
      for (int b = 0; b < blocks; ++b) {
        // Entries start as null and a missing input stays null. A case may have at most
        // kNatureMixMaxInputs weights, as the loop below does not check.
        const int16_t* ptrs[kNatureMixMaxInputs] = {};
        for (int k = 0; k < count; ++k) {
          const bool present = c.present.empty() || c.present[k];
          ptrs[k] = present ? in[k].data() + b * c.blockSamples : nullptr;
        }
        std::vector<int16_t> out1(c.blockSamples), out2(c.blockSamples);
        // Both gain buffers start at 7, so an entry written by only one of the two mixers shows up
        // as a difference.
        std::vector<float> g1(c.blockSamples, 7.0f), g2(c.blockSamples, 7.0f);
        Mix(&mixed, run, ptrs, c.blockSamples, out1.data(), g1.data());
        MixPlain(&plain, run, ptrs, c.blockSamples, out2.data(), g2.data());
        ASSERT_EQ(out1, out2) << c.name << ", run " << run << ", block " << b;
        ASSERT_EQ(0, std::memcmp(g1.data(), g2.data(), g1.size() * sizeof(float)))
            << c.name << ", run " << run << ", block " << b;
        // Comparing bytes lets the not-a-number weight equal itself, which a comparison of floats
        // would not.
        ASSERT_EQ(0, std::memcmp(&mixed, &plain, sizeof mixed))
            << c.name << ", run " << run << ", block " << b;
      }
    }
  }
}
