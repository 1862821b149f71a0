// The format converter's quality on the rate pairs the engine converts most, against SpeexDSP at
// quality 5 on the same signals: the SNR of a delay-aligned exponential sweep from 20 Hz to
// 0.45 x the lower rate, and the phase-blind SNR of steady tones across the band (each tone fitted
// with its own phase, everything else counted as noise). Ours must reach SpeexDSP's sweep figure,
// and its worst tone must come within 1 dB of SpeexDSP's worst.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pcm/pcm_format_convert.h"
#include "support/resampler_measure.h"

namespace {

using kyz_test::Resample;
using kyz_test::Signal;

// Through the converter in 10 ms blocks, as the engine feeds it.
Signal Ours(const Signal& in, int fi, int fo) {
  CPCMFormatConvert conv;
  if (conv.SetFormat(fi, 1, fo, 1) != 0) return {};
  Signal out;
  std::vector<short> buf(static_cast<size_t>(fo / 50 + 64));
  for (size_t at = 0; at + fi / 100 <= in.size(); at += fi / 100) {
    const int n = conv.Process(reinterpret_cast<const uint8_t*>(&in[at]), fi / 100 * 2,
                               reinterpret_cast<uint8_t*>(buf.data()), static_cast<int>(buf.size() * 2));
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n / 2);
  }
  return out;
}

double WorstToneSnr(const Resample& r, int fi, int fo) {
  const double top = 0.44 * std::min(fi, fo);
  double worst = 1e9;
  for (double hz : {100.0, 440.0, 1000.0, 2500.0, 0.3 * std::min(fi, fo), top}) {
    const Signal y = r(kyz_test::Sine(fi, hz, 0.5), fi, fo);
    double amplitude = 0, residual = 0;
    kyz_test::FitSine(y, fo, hz, static_cast<size_t>(fo / 20), &amplitude, &residual);
    worst = std::min(worst, 10 * std::log10(amplitude * amplitude / 2 / std::max(residual, 1e-9)));
  }
  return worst;
}

TEST(FormatConvertQuality, TheEnginesRatePairsReachSpeexQualityFive) {
  const int pairs[][2] = {{16000, 48000}, {8000, 48000},  {16000, 32000}, {48000, 16000},
                          {48000, 8000},  {44100, 48000}, {48000, 44100}, {24000, 48000}};
  std::printf("pair            sweep ours / speex5   worst tone ours / speex5 (dB)\n");
  for (const auto& p : pairs) {
    const int fi = p[0], fo = p[1];
    const double sweep = kyz_test::SweepSnr(Ours, fi, fo);
    const double sweepAnchor = kyz_test::SweepSnr(kyz_test::Speex5, fi, fo);
    const double tone = WorstToneSnr(Ours, fi, fo);
    const double toneAnchor = WorstToneSnr(kyz_test::Speex5, fi, fo);
    std::printf("%6d -> %-6d  %6.1f / %6.1f        %6.1f / %6.1f\n", fi, fo, sweep, sweepAnchor, tone,
                toneAnchor);
    EXPECT_GE(sweep, sweepAnchor - 0.1) << fi << " -> " << fo;
    EXPECT_GE(tone, toneAnchor - 1.0) << fi << " -> " << fo;
  }
}

}  // namespace
