// The observer's volume levels and gain holder, and its two-input mixer: the 201 levels against
// their formula, the clamped digital gain, the level search, and a mix that equals the weighted
// mixer's own and reconfigures itself for a new format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/observer/mix_manager.h"
#include "engine/observer/volume_manager.h"
#include "pcm/mix_api.h"

namespace {

using Fmt = CPYXODataInterface::audio_param;

TEST(VolumeLevelsTest, AllLevelsFollowTheirFormulaRoundedToSixDecimals) {
  EXPECT_EQ(PX::Myvolumes[0], 0.0f);
  for (int level = 1; level <= 200; ++level) {
    const double db = level <= 100 ? 0.3 * level - 30.0 : 0.12 * (level - 100);
    const double expected = std::round(std::pow(10.0, db / 20.0) * 1e6) / 1e6;
    EXPECT_EQ(PX::Myvolumes[level], static_cast<float>(expected)) << level;
  }
  EXPECT_FLOAT_EQ(PX::Myvolumes[1], 0.032734f);  // -29.7 dB
  EXPECT_FLOAT_EQ(PX::Myvolumes[100], 1.0f);
  EXPECT_FLOAT_EQ(PX::Myvolumes[200], 3.981072f);  // +12 dB
  EXPECT_EQ(PX::CVolumeManager::GetLinearGain(-5), 0.0f);
  EXPECT_FLOAT_EQ(PX::CVolumeManager::GetLinearGain(250), 3.981072f);
}

TEST(VolumeLevelsTest, LevelSearchFindsTheLowestLevelAtLeastTheGain) {
  struct Case {
    float gain;
    int level;
  } cases[] = {{1.0f, 100},      {0.0f, 0},  {-1.0f, 0}, {5.0f, 200},
               {3.981072f, 200}, {0.5f, 80},  // level 80 is -6.0 dB = 0.501187, level 79 -6.3 dB = 0.484172
               {0.01f, 1}};
  for (const Case& c : cases) EXPECT_EQ(PX::CVolumeManager::GetDBGain(c.gain), c.level) << c.gain;
}

TEST(VolumeManagerTest, DigitalGainClampsAndSkipsGainsNearUnity) {
  PX::CVolumeManager v;
  const Fmt fmt{48000, 2, 16};
  std::vector<short> s = {20000, -20000, 100, -3};
  v.ApplyDigtalVolume(&fmt, s.data(), 4, s.data(), 2.0f);
  EXPECT_EQ(s, (std::vector<short>{32767, -32768, 200, -6}));
  EXPECT_EQ(v.GetVolume(), 2.0f);
  std::vector<short> t = {20001, -7};
  v.ApplyDigtalVolume(&fmt, t.data(), 2, t.data(), 1.0005f);
  EXPECT_EQ(t, (std::vector<short>{20001, -7}));
  EXPECT_EQ(v.GetVolume(), 1.0005f);
  v.ApplyDigtalVolume(&fmt, t.data(), 2, t.data(), 0.5f);
  EXPECT_EQ(t, (std::vector<short>{10000, -3}));  // truncated toward zero
  v.ApplyDigtalVolume(&fmt, t.data(), 0, t.data(), 0.0f);
  EXPECT_EQ(t[0], 10000);
  v.SetVolumeParam(&fmt, 0.25f);
  EXPECT_EQ(v.GetVolume(), 0.25f);
}

// The weighted mixer run directly, as the observer's mixer must run it.
std::vector<int16_t> ReferenceMix(int rate, int channels, const std::vector<std::vector<int16_t>>& a,
                                  const std::vector<std::vector<int16_t>>& b) {
  KYZ_NatureMix_memory* state = nullptr;
  EXPECT_EQ(MIXCreate_API(&state), 0);
  const float weights[2] = {1.0f, 1.0f};
  EXPECT_EQ(MIXCalcu_API(state, rate, channels, 2, weights), 0);
  std::vector<int16_t> out;
  for (size_t f = 0; f < a.size(); ++f) {
    std::vector<int16_t> o(a[f].size());
    const int16_t* in[2] = {a[f].data(), b[f].data()};
    KYZ_NatureMixRun_API(state, in, static_cast<int>(o.size()), o.data(), nullptr);
    out.insert(out.end(), o.begin(), o.end());
  }
  MIXFree_API(state);
  return out;
}

TEST(MixManagerTest, FullScaleFramesMixAsTheWeightedMixerDoesAndNeverWrap) {
  PX::CMixManager mixer;
  ASSERT_TRUE(mixer.HasState());
  const Fmt fmt{48000, 2, 16};
  std::vector<std::vector<int16_t>> a, b;
  std::vector<int16_t> got;
  // Three frames at positive full scale, three at negative: a wrapped sum would flip the sign.
  for (int f = 0; f < 6; ++f) {
    const std::vector<int16_t> x(1920, f < 3 ? 32767 : -32768);
    a.push_back(x);
    b.push_back(x);
    std::vector<int16_t> out(1920);
    ASSERT_EQ(mixer.Mix(&fmt, x.data(), x.data(), out.data(), 1920), 0);
    got.insert(got.end(), out.begin(), out.end());
  }
  EXPECT_EQ(got, ReferenceMix(48000, 2, a, b));
  constexpr size_t kLookahead = 20;  // ten stereo frames
  for (size_t i = kLookahead; i < 3 * 1920; ++i) ASSERT_GE(got[i], 0) << i;
  for (size_t i = 3 * 1920 + kLookahead; i < got.size(); ++i) ASSERT_LE(got[i], 0) << i;
}

TEST(MixManagerTest, AFrameOfAnotherFormatReconfiguresTheMixerFirst) {
  PX::CMixManager mixer;
  const Fmt stereo{48000, 2, 16};
  const Fmt mono{16000, 1, 16};
  std::vector<int16_t> a(1920, 1000), b(1920, 2000), out(1920);
  ASSERT_EQ(mixer.Mix(&stereo, a.data(), b.data(), out.data(), 1920), 0);
  // Now 16 kHz mono: the result is that of a mixer set up for it from the start.
  std::vector<std::vector<int16_t>> xa, xb;
  std::vector<int16_t> got;
  for (int f = 0; f < 3; ++f) {
    std::vector<int16_t> x(320), y(320);
    for (int i = 0; i < 320; ++i) {
      x[i] = static_cast<int16_t>(9000 * std::sin(0.05 * (f * 320 + i)));
      y[i] = static_cast<int16_t>(-5000 + i);
    }
    xa.push_back(x);
    xb.push_back(y);
    std::vector<int16_t> o(320);
    ASSERT_EQ(mixer.Mix(&mono, x.data(), y.data(), o.data(), 320), 0);
    got.insert(got.end(), o.begin(), o.end());
  }
  // The mixer's look-ahead still holds the last ten samples of the old format; past them the mix
  // is the new mixer's.
  const std::vector<int16_t> ref = ReferenceMix(16000, 1, xa, xb);
  ASSERT_EQ(got.size(), ref.size());
  EXPECT_EQ(std::vector<int16_t>(got.begin() + 10, got.end()),
            std::vector<int16_t>(ref.begin() + 10, ref.end()));
  // The output may be the first input.
  std::vector<int16_t> x(320, 100), y(320, 50);
  ASSERT_EQ(mixer.Mix(&mono, x.data(), y.data(), x.data(), 320), 0);
  EXPECT_EQ(mixer.Mix(&mono, x.data(), nullptr, x.data(), 320), -1);
  EXPECT_EQ(mixer.Mix(nullptr, x.data(), y.data(), x.data(), 320), -1);
  // A rate the mixer refuses mixes nothing until a good one comes.
  const Fmt bad{96000, 1, 16};
  EXPECT_EQ(mixer.Mix(&bad, x.data(), y.data(), x.data(), 320), -1);
  EXPECT_EQ(mixer.Mix(&mono, x.data(), y.data(), x.data(), 320), 0);
  EXPECT_EQ(mixer.SetMixParam(&stereo), 0);
}

}  // namespace
