// The fade-out and fade-in ramps: the gain moves linearly across each 20 ms frame and reaches its
// end after the set time, then stays there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/audio_ducker.h"
#include "effects/audio_fade_in.h"

namespace {

// 20 ms of 16 kHz mono at a constant value.
std::vector<int16_t> Frame(int16_t value) { return std::vector<int16_t>(320, value); }

unsigned char* Bytes(std::vector<int16_t>& v) { return reinterpret_cast<unsigned char*>(v.data()); }

TEST(FadesTest, FadeOutFallsToSilenceOverItsTimeInEvenSteps) {
  PX::CAudioDucker fade;
  fade.init(0.1f);  // five frames
  const float ends[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
  float start = 1.0f;
  for (float end : ends) {
    SCOPED_TRACE(end);
    std::vector<int16_t> f = Frame(10000);
    fade.process(Bytes(f), static_cast<int>(f.size() * 2));
    EXPECT_NEAR(fade.GetGain(), end, 1e-5);
    // Sample i carries start + (end - start) * (i + 1) / n, truncated toward zero.
    for (size_t i : {size_t{0}, size_t{159}, size_t{319}}) {
      const float g = start + (end - start) * static_cast<float>(i + 1) / 320.0f;
      EXPECT_NEAR(f[i], 10000.0f * g, 1.01f) << i;
    }
    start = end;
  }
}

TEST(FadesTest, FadeInRisesToUnityAndStaysThere) {
  PX::CAudioFadeIn fade;
  fade.init(0.06f);  // three frames
  std::vector<int16_t> f = Frame(-30000);
  const float ends[] = {1.0f / 3, 2.0f / 3, 1.0f, 1.0f};
  for (float end : ends) {
    f.assign(320, -30000);
    fade.process(Bytes(f), static_cast<int>(f.size() * 2));
    EXPECT_NEAR(fade.GetGain(), end, 1e-5);
  }
  // At unity the frame passes unchanged; a restart begins again at silence.
  EXPECT_EQ(f.front(), -30000);
  EXPECT_EQ(f.back(), -30000);
  fade.init(0.02f);
  f.assign(320, 20000);
  fade.process(Bytes(f), static_cast<int>(f.size() * 2));
  EXPECT_LT(f.front(), 100);
  EXPECT_EQ(f.back(), 20000);
}

TEST(FadesTest, ATimeBelowOneMillisecondActsAsOneAndOddBytesAreLeftAlone) {
  PX::CAudioDucker fade;
  fade.init(0.0f);
  std::vector<int16_t> f = Frame(1000);
  fade.process(Bytes(f), 3);  // one whole sample
  EXPECT_LT(fade.GetGain(), 1e-6f);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 1000);
  fade.process(nullptr, 640);  // nothing to scale, no crash
}

}  // namespace
