// Natural mixing against its steps run one by one: the weighted sum, the meter readings, the
// look-ahead delay and the dynamics over the readings. Below the knee the mixer takes a shorter way
// (the readings only move the meter there); samples, gains and every state word must still agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/mix/nature_mix.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

struct Case {
  const char* name;
  int channels;
  int rate;
  int preset;
  int kind;  // 0 constant, 1 noise, 2 tone, 3 decay at the meter's fall, 4 silence then a knee crossing
  int amplitude;
  float startLevel;  // meter level before the first block (0: as reset)
  float fall;        // meter fall per frame (0: as derived)
  int blockSamples;  // 0: 20 ms
};

KYZ_NatureMix_memory Make(const Case& c) {
  KYZ_NatureMix_memory m{};
  m.channels = c.channels;
  m.sampleRate = c.rate;
  m.inputCount = 2;
  m.weights[0] = m.weights[1] = 1.0f;
  m.lookaheadMode = 1;
  m.preset = c.preset;
  m.dynamics.bufferMode = 3;
  KYZ_NatureMixCalcu_API(&m);
  KYZ_NatureMixReset_API(&m);
  if (c.startLevel != 0.0f) m.meter.level = c.startLevel;
  if (c.fall != 0.0f) m.meter.fallPerFrame = c.fall;
  return m;
}

std::vector<int16_t> Signal(const Case& c, size_t n) {
  std::vector<int16_t> v(n);
  const auto noise = RandomSamples(n, 7, c.amplitude);
  const double framesPerDb = 1.0 / (80000.0 / (c.rate * 2250.0));
  for (size_t i = 0; i < n; ++i) {
    const double frame = static_cast<double>(i / c.channels);
    double x = 0;
    switch (c.kind) {
      case 0:
        x = c.amplitude;
        break;
      case 1:
        x = noise[i];
        break;
      case 2:
        x = c.amplitude * std::sin(2 * M_PI * 440 * frame / c.rate);
        break;
      case 3:
        x = c.amplitude * std::pow(10.0, -frame / framesPerDb / 20) * (i % 2 ? 1 : -1);
        break;
      case 4:
        x = frame < 3 * c.rate / 50 ? 0 : 30000 * std::sin(2 * M_PI * 300 * frame / c.rate);
        break;
    }
    v[i] = static_cast<int16_t>(std::lrint(x));
  }
  return v;
}

// The mix as its steps describe it, on the components' own interfaces.
void MixBySteps(KYZ_NatureMix_memory* m, const int16_t* a, const int16_t* b, int n, int16_t* out,
                float* gains) {
  std::vector<int32_t> sum(n);
  for (int i = 0; i < n; ++i) {
    float s = 0.0f;
    s += m->weights[0] * static_cast<float>(a[i]);
    s += m->weights[1] * static_cast<float>(b[i]);
    sum[i] = static_cast<int32_t>(s);  // two 16-bit inputs never leave 32 bits
  }
  std::vector<float> levels(n + 1);
  KYZ_LevelRun_API_intin(&m->meter, sum.data(), n, levels.data());
  KYZ_DelayIntRun_API(&m->lookahead, sum.data(), n, sum.data());
  KYZ_DynamicRun_API_intinsout(&m->dynamics, sum.data(), levels.data(), n, out, gains);
}

}  // namespace

TEST(NatureMixPaths, EveryBlockMatchesTheStepsBitForBit) {
  const Case cases[] = {
      {"observer frame", 2, 48000, 1, 0, 771, 0, 0, 0},
      {"quiet noise, mono", 1, 16000, 0, 1, 900, 0, 0, 0},
      {"speech-like tone below the knee", 2, 48000, 1, 2, 9000, 0, 0, 0},
      {"odd stereo blocks", 2, 44100, 2, 2, 5000, 0, 0, 1765},
      {"blocks shorter than the look-ahead", 2, 16000, 0, 1, 3000, 0, 0, 14},
      {"decay at the fall rate", 2, 48000, 1, 3, 12000, 0, 0, 0},
      {"long silence fallen far", 1, 48000, 0, 1, 50, -16384.0f, 0, 0},
      {"level just below 0 dB", 2, 48000, 0, 1, 2000, -1e-30f, 0, 0},
      {"fall halfway between two spacings", 2, 48000, 1, 1, 1500, -0x1.400002p+4f, 0x1p-20f, 0},
      {"no fall", 1, 16000, 0, 1, 700, -40.0f, 0x1p-30f, 0},
      {"silence, then over the knee", 2, 48000, 1, 4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KYZ_NatureMix_memory mixed = Make(c);
    KYZ_NatureMix_memory stepped = Make(c);
    const int block = c.blockSamples > 0 ? c.blockSamples : c.rate / 50 * c.channels;
    const int blocks = 12;
    const auto a = Signal(c, static_cast<size_t>(block) * blocks);
    const std::vector<int16_t> silent(a.size(), 0);
    for (int k = 0; k < blocks; ++k) {
      const int16_t* in[2] = {silent.data() + k * block, a.data() + k * block};
      std::vector<int16_t> out1(block), out2(block);
      std::vector<float> g1(block, 7.0f), g2(block, 7.0f);
      KYZ_NatureMixRun_API(&mixed, in, block, out1.data(), g1.data());
      MixBySteps(&stepped, in[0], in[1], block, out2.data(), g2.data());
      ASSERT_EQ(out1, out2) << c.name << ", block " << k;
      ASSERT_EQ(0, std::memcmp(g1.data(), g2.data(), g1.size() * sizeof(float))) << c.name << ", block " << k;
      ASSERT_EQ(0, std::memcmp(&mixed, &stepped, sizeof mixed)) << c.name << ", block " << k;
    }
  }
}
