// Measures the resampler on every path the design script holds to a figure
// (tests/codecs/data/resampler_targets.txt, written by the script): passband ripple from steady
// sines, alias or image rejection from sines that must not come through, and the SNR of a
// delay-aligned exponential sweep from 20 Hz to 0.45 x the lower rate. SpeexDSP at quality 5 and
// soxr (high quality) run on the same signals and are printed beside ours; only ours must meet
// the stated figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "silk/pyxo_skp_silk_resampler.h"
#include "support/resampler_measure.h"

namespace {

using namespace kyz_test;

// Converts in 10 ms blocks, as the engine does.
Signal Silk(const Signal& in, int fi, int fo) {
  SKP_Silk_resampler_state_struct S;
  if (PYXO_SKP_Silk_resampler_init(&S, fi, fo) != 0) return {};
  Signal out;
  std::vector<SKP_int16> buf(fo / 100);
  for (size_t at = 0; at + fi / 100 <= in.size(); at += fi / 100) {
    PYXO_SKP_Silk_resampler(&S, buf.data(), &in[at], fi / 100);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  return out;
}

Figures Measure(const Resample& r, int fi, int fo, double passband_hz, double stop_hz) {
  Figures f;
  const double seconds = 0.25;
  // Passband: 12 log-spaced tones.
  for (int i = 0; i < 12; i++) {
    const double hz = 100.0 * std::pow(passband_hz / 100.0, i / 11.0);
    const Signal y = r(Sine(fi, hz, seconds), fi, fo);
    double amp, res;
    FitSine(y, fo, hz, fo * 40 / 1000, &amp, &res);
    f.ripple_db = std::max(f.ripple_db, std::fabs(20 * std::log10(amp / kAmplitude)));
  }
  for (int i = 0; i < 10; i++) {
    if (fo < fi) {
      // Tones that fold onto the passband must not come through.
      const double lo = stop_hz, hi = 0.49 * fi;
      const double hz = lo + (hi - lo) * i / 9.0;
      const Signal y = r(Sine(fi, hz, seconds), fi, fo);
      double p = 0;
      for (size_t n = fo * 40 / 1000; n < y.size(); n++) p += static_cast<double>(y[n]) * y[n];
      p /= static_cast<double>(y.size() - fo * 40 / 1000);
      f.rejection_db = std::min(
          f.rejection_db, std::min(150.0, 10 * std::log10(kAmplitude * kAmplitude / 2 / std::max(p, 1e-3))));
    } else {
      // Passband tones: everything but the tone itself (images, noise) counts against.
      const double hz = passband_hz * (0.1 + 0.9 * i / 9.0);
      const Signal y = r(Sine(fi, hz, seconds), fi, fo);
      double amp, res;
      FitSine(y, fo, hz, fo * 40 / 1000, &amp, &res);
      f.rejection_db =
          std::min(f.rejection_db, std::min(150.0, 10 * std::log10(amp * amp / 2 / std::max(res, 1e-3))));
    }
  }
  f.snr_db = SweepSnr(r, fi, fo);
  return f;
}

struct Target {
  int in_hz, out_hz;
  double passband_hz, stop_hz, max_ripple_db, min_rejection_db, min_snr_db;
};

std::vector<Target> Targets() {
  std::vector<Target> v;
  std::ifstream f(KYZ_TEST_DATA_DIR "/resampler_targets.txt");
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Target t;
    s >> t.in_hz >> t.out_hz >> t.passband_hz >> t.stop_hz >> t.max_ripple_db >> t.min_rejection_db >>
        t.min_snr_db;
    v.push_back(t);
  }
  return v;
}

TEST(SilkResamplerQuality, EveryPathMeetsItsDesignFigures) {
  const auto targets = Targets();
  ASSERT_GE(targets.size(), 15u);
  std::printf("%-14s %-8s %9s %11s %9s\n", "path", "", "ripple dB", "reject dB", "SNR dB");
  for (const Target& t : targets) {
    SCOPED_TRACE(std::to_string(t.in_hz) + " -> " + std::to_string(t.out_hz));
    const Figures ours = Measure(Silk, t.in_hz, t.out_hz, t.passband_hz, t.stop_hz);
    const Figures speex = Measure(Speex5, t.in_hz, t.out_hz, t.passband_hz, t.stop_hz);
    const Figures soxr = Measure(Soxr, t.in_hz, t.out_hz, t.passband_hz, t.stop_hz);
    const std::string path = std::to_string(t.in_hz) + "->" + std::to_string(t.out_hz);
    std::printf("%-14s %-8s %9.3f %11.1f %9.1f   (targets %.2f, %.0f, %.0f)\n", path.c_str(), "ours",
                ours.ripple_db, ours.rejection_db, ours.snr_db, t.max_ripple_db, t.min_rejection_db,
                t.min_snr_db);
    std::printf("%-14s %-8s %9.3f %11.1f %9.1f\n", "", "speex q5", speex.ripple_db, speex.rejection_db,
                speex.snr_db);
    std::printf("%-14s %-8s %9.3f %11.1f %9.1f\n", "", "soxr hq", soxr.ripple_db, soxr.rejection_db,
                soxr.snr_db);
    EXPECT_LE(ours.ripple_db, t.max_ripple_db);
    EXPECT_GE(ours.rejection_db, t.min_rejection_db);
    EXPECT_GE(ours.snr_db, t.min_snr_db);
  }
}

}  // namespace
