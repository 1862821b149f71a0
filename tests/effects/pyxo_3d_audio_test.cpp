// The binaural renderer: the blocks it hands out, level and time differences between the ears by
// azimuth (measured on an impulse: energy ratio and arrival centroid), attenuation by distance,
// elevation kept but not rendered, and the glide across a frame after a move.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/pyxo_3d_audio.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 50;
// Spherical-head delay to the far ear with the source straight to one side, in samples at 48 kHz.
const double kSideDelay = 0.0875 / 343.0 * (M_PI / 2 + 1) * kRate;
const double kFarGain = std::pow(10.0, -9.0 / 20.0);

struct Renderer {
  explicit Renderer(int rate = kRate) : h(pyxo_3d_audio_open(rate)) {}
  ~Renderer() { pyxo_3d_audio_close(h); }
  void Place(int distance, int azimuth, int elevation = 0) {
    h->param[PYXO_3D_DISTANCE] = distance;
    h->param[PYXO_3D_AZIMUTH] = azimuth;
    h->param[PYXO_3D_ELEVATION] = elevation;
  }
  // Renders one frame of x (frameLength samples); returns left and right.
  void Render(const std::vector<double>& x, std::vector<float>* left, std::vector<float>* right) {
    for (int i = 0; i < h->frameLength; ++i) h->in[i] = x[static_cast<size_t>(i)];
    ASSERT_EQ(pyxo_3d_audio_render(h), 0);
    left->assign(static_cast<size_t>(h->frameLength), 0.0f);
    right->assign(static_cast<size_t>(h->frameLength), 0.0f);
    for (int i = 0; i < h->frameLength; ++i) {
      (*left)[static_cast<size_t>(i)] = h->out[2 * i];
      (*right)[static_cast<size_t>(i)] = h->out[2 * i + 1];
    }
  }
  NEW_3D_ID* h;
};

// An impulse's area and arrival time (centroid); a fractional delay spreads the impulse over two
// samples but keeps both.
struct EarReading {
  double area = 0;
  double centroid = 0;
};

EarReading Read(const std::vector<float>& y) {
  EarReading r;
  for (size_t i = 0; i < y.size(); ++i) {
    r.area += y[i];
    r.centroid += y[i] * static_cast<double>(i);
  }
  if (r.area != 0) r.centroid /= r.area;
  return r;
}

// An impulse at sample 200 of the second frame, after a silent first frame with the same placement.
void Impulse(Renderer& r, int distance, int azimuth, EarReading* left, EarReading* right) {
  r.Place(distance, azimuth);
  std::vector<double> x(kFrame, 0.0);
  std::vector<float> l, rr;
  r.Render(x, &l, &rr);
  x[200] = 0.5;
  r.Render(x, &l, &rr);
  *left = Read(l);
  *right = Read(rr);
}

TEST(Binaural, OpensBlocksOfOneFrameForSupportedRates) {
  for (int rate : {8000, 16000, 44100, 48000, 192000}) {
    Renderer r(rate);
    ASSERT_NE(r.h, nullptr) << rate;
    EXPECT_EQ(r.h->frameLength, rate / 50);
    EXPECT_EQ(r.h->sampleRate, rate);
    EXPECT_EQ(r.h->param[PYXO_3D_DISTANCE], 20);
    EXPECT_EQ(r.h->param[PYXO_3D_AZIMUTH], 0);
    EXPECT_EQ(r.h->param[PYXO_3D_ELEVATION], 0);
  }
  for (int rate : {0, -48000, 7999, 192001}) EXPECT_EQ(pyxo_3d_audio_open(rate), nullptr) << rate;
  EXPECT_EQ(pyxo_3d_audio_render(nullptr), -1);
  pyxo_3d_audio_close(nullptr);
}

TEST(Binaural, FrontAtTheReferenceDistancePassesUnchanged) {
  Renderer r;
  r.Place(20, 0);
  std::vector<double> x(kFrame);
  for (int i = 0; i < kFrame; ++i)
    x[static_cast<size_t>(i)] = 0.3 * std::sin(i * 0.05) + 0.1 * std::cos(i * 0.31);
  std::vector<float> l, rr;
  r.Render(x, &l, &rr);
  for (int i = 0; i < kFrame; ++i) {
    ASSERT_FLOAT_EQ(l[static_cast<size_t>(i)], static_cast<float>(x[static_cast<size_t>(i)])) << i;
    ASSERT_FLOAT_EQ(rr[static_cast<size_t>(i)], static_cast<float>(x[static_cast<size_t>(i)])) << i;
  }
}

TEST(Binaural, SideSourcesReachTheFarEarLaterAndQuieter) {
  struct Case {
    int azimuth;
    bool rightIsNear;
  };
  for (const Case c : {Case{90, true}, Case{270, false}, Case{-90, false}, Case{450, true}}) {
    Renderer r;
    EarReading left, right;
    Impulse(r, 20, c.azimuth, &left, &right);
    const EarReading& nearEar = c.rightIsNear ? right : left;
    const EarReading& farEar = c.rightIsNear ? left : right;
    EXPECT_NEAR(nearEar.area, 0.5, 1e-6) << c.azimuth;
    EXPECT_NEAR(nearEar.centroid, 200.0, 1e-6) << c.azimuth;
    EXPECT_NEAR(20 * std::log10(farEar.area / nearEar.area), -9.0, 1e-4) << c.azimuth;
    EXPECT_NEAR(farEar.centroid - nearEar.centroid, kSideDelay, 1e-3) << c.azimuth;
  }
}

TEST(Binaural, ObliqueSourcesLieBetweenFrontAndSide) {
  Renderer r;
  EarReading left, right;
  Impulse(r, 20, 30, &left, &right);
  const double ild = 20 * std::log10(left.area / right.area);
  EXPECT_LT(ild, -2.0);
  EXPECT_GT(ild, -9.0);
  const double itd = left.centroid - right.centroid;
  EXPECT_GT(itd, 5.0);
  EXPECT_LT(itd, kSideDelay);
}

TEST(Binaural, LevelFallsWithDistanceBeyondTheReference) {
  struct Case {
    int distance;
    double gain;
  };
  for (const Case c : {Case{0, 1.0}, Case{10, 1.0}, Case{20, 1.0}, Case{40, 0.5}, Case{80, 0.25}}) {
    Renderer r;
    EarReading left, right;
    Impulse(r, c.distance, 0, &left, &right);
    EXPECT_NEAR(left.area, 0.5 * c.gain, 1e-6) << c.distance;
    EXPECT_NEAR(right.area, left.area, 1e-9) << c.distance;
  }
}

TEST(Binaural, ElevationIsKeptButNotRendered) {
  std::vector<double> x(kFrame);
  for (int i = 0; i < kFrame; ++i) x[static_cast<size_t>(i)] = 0.4 * std::sin(i * 0.07);
  std::vector<float> l0, r0, l1, r1;
  Renderer a, b;
  a.Place(30, 60, 0);
  b.Place(30, 60, 45);
  a.Render(x, &l0, &r0);
  b.Render(x, &l1, &r1);
  EXPECT_EQ(b.h->param[PYXO_3D_ELEVATION], 45);
  EXPECT_EQ(l0, l1);
  EXPECT_EQ(r0, r1);
}

TEST(Binaural, AMoveGlidesAcrossTheNextFrame) {
  Renderer r;
  std::vector<double> dc(kFrame, 0.5);
  std::vector<float> l, rr;
  r.Place(20, 0);
  r.Render(dc, &l, &rr);
  r.Place(20, 90);
  r.Render(dc, &l, &rr);
  EXPECT_NEAR(l.front(), 0.5, 0.001);
  EXPECT_NEAR(l.back(), 0.5 * kFarGain, 0.001);
  for (int i = 1; i < kFrame; ++i) {
    ASSERT_LE(std::fabs(l[static_cast<size_t>(i)] - l[static_cast<size_t>(i - 1)]), 0.001) << i;
    ASSERT_FLOAT_EQ(rr[static_cast<size_t>(i)], 0.5f) << i;
  }
  r.Render(dc, &l, &rr);
  for (float v : l) ASSERT_NEAR(v, 0.5 * kFarGain, 1e-6);
}

}  // namespace
