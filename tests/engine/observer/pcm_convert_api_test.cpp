// The exported C converter: its refusals, the conversion it reports, the reset of its history, and
// 48 kHz stereo to 16 kHz mono and back in 20 ms blocks agreeing with sox on the same input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/observer/pcm_convert_api.h"
#include "support/command_output.h"

namespace {

using Signal = std::vector<int16_t>;

TEST(PcmConvertApiTest, RefusesMissingHandlesBuffersAndZeroCounts) {
  DestroyCPCMFormatConvert(nullptr);  // ignored
  unsigned char in[640] = {0};
  unsigned char out[1920] = {0};
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(SetConvertFormat(nullptr, 16000, 1, 48000, 2), -1);
  EXPECT_EQ(GetConvertFormat(nullptr, &a, &b, &c, &d), -1);
  EXPECT_EQ(ConvertProcess(nullptr, in, 640, out, 1920), -1);
  EXPECT_EQ(ResetConvert(nullptr), -1);
  void* conv = CreatePCMFormatConvert();
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(GetConvertFormat(conv, &a, nullptr, &c, &d), -1);
  EXPECT_EQ(ConvertProcess(conv, in, 0, out, 1920), -1);
  EXPECT_EQ(ConvertProcess(conv, in, 640, out, 0), -1);
  EXPECT_EQ(ConvertProcess(conv, nullptr, 640, out, 1920), -1);
  EXPECT_EQ(ConvertProcess(conv, in, 640, nullptr, 1920), -1);
  EXPECT_EQ(SetConvertFormat(conv, 16000, 3, 48000, 2), -1);
  EXPECT_EQ(ResetConvert(conv), 0);
  DestroyCPCMFormatConvert(conv);
}

TEST(PcmConvertApiTest, ReportsTheConversionItWasSetTo) {
  void* conv = CreatePCMFormatConvert();
  int inRate = -1, inCh = -1, outRate = -1, outCh = -1;
  ASSERT_EQ(GetConvertFormat(conv, &inRate, &inCh, &outRate, &outCh), 0);
  EXPECT_EQ(inRate, 0);  // nothing set yet
  ASSERT_EQ(SetConvertFormat(conv, 44100, 2, 16000, 1), 0);
  ASSERT_EQ(GetConvertFormat(conv, &inRate, &inCh, &outRate, &outCh), 0);
  EXPECT_EQ(inRate, 44100);
  EXPECT_EQ(inCh, 2);
  EXPECT_EQ(outRate, 16000);
  EXPECT_EQ(outCh, 1);
  // A refused setting leaves the reported one as it was.
  EXPECT_EQ(SetConvertFormat(conv, 16000, 0, 8000, 1), -1);
  ASSERT_EQ(GetConvertFormat(conv, &inRate, &inCh, &outRate, &outCh), 0);
  EXPECT_EQ(inRate, 44100);
  DestroyCPCMFormatConvert(conv);
}

TEST(PcmConvertApiTest, ResetClearsTheHistoryOfEarlierAudio) {
  Signal loud(1920), probe(1920);
  for (int i = 0; i < 1920; ++i) {
    loud[i] = static_cast<int16_t>(30000 * std::sin(0.2 * i));
    probe[i] = static_cast<int16_t>(5000 * std::sin(0.01 * i));
  }
  Signal outs[2];
  for (int k = 0; k < 2; ++k) {
    void* conv = CreatePCMFormatConvert();
    ASSERT_EQ(SetConvertFormat(conv, 48000, 2, 16000, 1), 0);
    Signal first(320);
    const Signal& before = k == 0 ? loud : probe;
    ASSERT_EQ(ConvertProcess(conv, reinterpret_cast<const unsigned char*>(before.data()), 3840,
                             reinterpret_cast<unsigned char*>(first.data()), 640),
              640);
    ASSERT_EQ(ResetConvert(conv), 0);
    outs[k].resize(320);
    ASSERT_EQ(ConvertProcess(conv, reinterpret_cast<const unsigned char*>(probe.data()), 3840,
                             reinterpret_cast<unsigned char*>(outs[k].data()), 640),
              640);
    DestroyCPCMFormatConvert(conv);
  }
  EXPECT_EQ(outs[0], outs[1]);
}

// The amplitudes of two tones in y (least squares over both at once) and what is left.
struct TwoTones {
  double a1 = 0, a2 = 0, residualDb = 0;
};

TwoTones FitTwoTones(const Signal& y, size_t stride, size_t offset, int rate, double f1, double f2) {
  // Normal equations of y = p0 sin w1 + p1 cos w1 + p2 sin w2 + p3 cos w2, skipping 0.1 s at each end.
  double m[4][5] = {{0}};
  std::vector<double> ys;
  std::vector<std::array<double, 4>> basis;
  const size_t n = y.size() / stride;
  for (size_t k = static_cast<size_t>(rate / 10); k + static_cast<size_t>(rate / 10) < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    const std::array<double, 4> g = {std::sin(2 * M_PI * f1 * t), std::cos(2 * M_PI * f1 * t),
                                     std::sin(2 * M_PI * f2 * t), std::cos(2 * M_PI * f2 * t)};
    const double v = y[k * stride + offset];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) m[i][j] += g[i] * g[j];
      m[i][4] += g[i] * v;
    }
    ys.push_back(v);
    basis.push_back(g);
  }
  for (int c = 0; c < 4; ++c) {  // Gauss-Jordan; the matrix is well conditioned
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < 5; ++k) m[r][k] -= f * m[c][k];
    }
  }
  double p[4];
  for (int i = 0; i < 4; ++i) p[i] = m[i][4] / m[i][i];
  double signal = 0, residual = 0;
  for (size_t k = 0; k < ys.size(); ++k) {
    double fit = 0;
    for (int i = 0; i < 4; ++i) fit += p[i] * basis[k][i];
    signal += fit * fit;
    residual += (ys[k] - fit) * (ys[k] - fit);
  }
  TwoTones r;
  r.a1 = std::hypot(p[0], p[1]);
  r.a2 = std::hypot(p[2], p[3]);
  r.residualDb = 10 * std::log10(residual / signal);
  return r;
}

Signal RunSox(const Signal& in, int inRate, int inCh, int outRate, int outCh) {
  const std::string raw = kyz_test::TempPath("sox_in.raw");
  {
    std::ofstream f(raw, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size() * 2));
  }
  const kyz_test::CommandResult r = kyz_test::RunCommand(
      "sox -D -t raw -r " + std::to_string(inRate) + " -e signed -b 16 -c " + std::to_string(inCh) + " '" +
      raw + "' -t raw -r " + std::to_string(outRate) + " -c " + std::to_string(outCh) + " - 2>/dev/null");
  unlink(raw.c_str());
  Signal out(r.out.size() / 2);
  if (!out.empty()) memcpy(out.data(), r.out.data(), out.size() * 2);
  return out;
}

Signal RunOurs(const Signal& in, int inRate, int inCh, int outRate, int outCh) {
  void* conv = CreatePCMFormatConvert();
  EXPECT_EQ(SetConvertFormat(conv, inRate, inCh, outRate, outCh), 0);
  const size_t inFrame = static_cast<size_t>(inRate * inCh / 50);  // samples per 20 ms
  const size_t outFrame = static_cast<size_t>(outRate * outCh / 50);
  Signal out;
  Signal block(outFrame);
  for (size_t at = 0; at + inFrame <= in.size(); at += inFrame) {
    const int got = ConvertProcess(
        conv, reinterpret_cast<const unsigned char*>(in.data() + at), static_cast<int>(inFrame * 2),
        reinterpret_cast<unsigned char*>(block.data()), static_cast<int>(outFrame * 2));
    EXPECT_EQ(got, static_cast<int>(outFrame * 2));
    out.insert(out.end(), block.begin(), block.end());
  }
  DestroyCPCMFormatConvert(conv);
  return out;
}

TEST(PcmConvertApiTest, StereoFortyEightToMonoSixteenAndBackAgreeWithSox) {
  constexpr double kF1 = 440.0, kF2 = 1200.0;
  // One second of 48 kHz stereo: a tone on each side, so the fold to mono is checked too.
  Signal stereo(2 * 48000);
  for (int i = 0; i < 48000; ++i) {
    stereo[2 * i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * kF1 * i / 48000)));
    stereo[2 * i + 1] = static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * kF2 * i / 48000)));
  }
  const Signal soxMono = RunSox(stereo, 48000, 2, 16000, 1);
  const Signal ourMono = RunOurs(stereo, 48000, 2, 16000, 1);
  ASSERT_GT(soxMono.size(), 15000u);
  ASSERT_EQ(ourMono.size(), 16000u);
  const TwoTones s = FitTwoTones(soxMono, 1, 0, 16000, kF1, kF2);
  const TwoTones o = FitTwoTones(ourMono, 1, 0, 16000, kF1, kF2);
  EXPECT_NEAR(o.a1, s.a1, 0.01 * s.a1);  // both about 4000: the mean of the two sides
  EXPECT_NEAR(o.a2, s.a2, 0.01 * s.a2);
  EXPECT_NEAR(s.a1, 4000, 40);
  EXPECT_LT(o.residualDb, -40.0);

  // Back up: the mono line duplicated on both sides at 48 kHz.
  const Signal soxStereo = RunSox(ourMono, 16000, 1, 48000, 2);
  const Signal ourStereo = RunOurs(ourMono, 16000, 1, 48000, 2);
  ASSERT_EQ(ourStereo.size(), 96000u);
  for (size_t side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const TwoTones ss = FitTwoTones(soxStereo, 2, side, 48000, kF1, kF2);
    const TwoTones os = FitTwoTones(ourStereo, 2, side, 48000, kF1, kF2);
    EXPECT_NEAR(os.a1, ss.a1, 0.01 * ss.a1);
    EXPECT_NEAR(os.a2, ss.a2, 0.01 * ss.a2);
    EXPECT_LT(os.residualDb, -40.0);
  }
}

}  // namespace
