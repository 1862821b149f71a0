// Quality of the six ratios of the table-driven polyphase resampler, measured on sweeps made by
// sox and run through its back end in 20 ms blocks: the passband ripple up to 0.4 x the lower rate
// (the ratio of output to input spectrum at 24 frequencies of a 20 Hz .. 0.45 x lower-rate sweep),
// and the stopband, as the worst image of those frequencies when up-sampling and as the loudest
// 10 ms of what a sweep over the stopband (0.51 x the output rate .. 0.49 x the input rate) leaves
// when down-sampling. SpeexDSP at quality 5 and soxr (high quality) run on the same input and are
// printed beside ours; ours must keep 0.1 dB of ripple and 60 dB of stopband. A down-sampling stopband of
// 84.3 dB means nothing came through above one LSB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pcm/pcm_format_convert_resampler.h"
#include "support/command_output.h"
#include "support/resampler_measure.h"

namespace {

using kyz_test::Signal;

constexpr double kMaxRippleDb = 0.1;
constexpr double kMinStopbandDb = 60.0;
constexpr double kPassEdge = 0.4;
constexpr int kFrequencies = 24;
// The stopband sweep starts just above half the output rate, so that its fade-in spreads nothing
// into the transition band.
constexpr double kStopFrom = 0.51;

// A sox sweep (linear, half full scale, faded in and out over fade seconds, with silence around it).
Signal SoxSweep(int rate, double from_hz, double to_hz, double fade) {
  char cmd[256];
  snprintf(cmd, sizeof cmd,
           "sox -D -n -r %d -b 16 -c 1 -e signed-integer -t raw - synth 0.6 sine %.1f:%.1f vol 0.5 "
           "fade h %.2f 0.6 %.2f pad 0.05 0.1",
           rate, from_hz, to_hz, fade, fade);
  const auto r = kyz_test::RunCommand(cmd);
  Signal s(r.out.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<short>(static_cast<uint8_t>(r.out[2 * i]) |
                              (static_cast<uint8_t>(r.out[2 * i + 1]) << 8));
  }
  return s;
}

// Ours: the polyphase back end, fed 20 ms blocks with room for their result.
Signal Ours(const Signal& in, int fi, int fo) {
  CPCMFormatConvertResampler* r = CreatePCMFormatConvertResampler(4);
  Signal out;
  if (!r || r->SetFormat(1, fi, fo) != 0) {
    delete r;
    return out;
  }
  const int block = fi / 50;
  std::vector<short> buf(static_cast<size_t>(fo / 50) + 8);
  for (size_t at = 0; at + block <= in.size(); at += block) {
    const int n = r->Process(reinterpret_cast<const uint8_t*>(&in[at]), block * 2,
                             reinterpret_cast<uint8_t*>(buf.data()), static_cast<int>(buf.size() * 2));
    out.insert(out.end(), buf.begin(), buf.begin() + n / 2);
  }
  delete r;
  return out;
}

// |DTFT| at hz (Goertzel), scaled per second of signal so that two rates compare.
double Magnitude(const Signal& x, int rate, double hz) {
  const double c = 2 * std::cos(2 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (short v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / rate;
}

struct Quality {
  double ripple_db = 0;
  double stopband_db = 1e9;
};

Quality Measure(const kyz_test::Resample& run, int fi, int fo, const Signal& pass_in, const Signal& stop_in) {
  Quality q;
  const int low = std::min(fi, fo);
  const Signal y = run(pass_in, fi, fo);
  if (y.empty()) return Quality{1e9, 0};
  for (int i = 0; i < kFrequencies; ++i) {
    const double hz = 100.0 * std::pow(kPassEdge * low / 100.0, i / (kFrequencies - 1.0));
    const double through = Magnitude(y, fo, hz);
    q.ripple_db = std::max(q.ripple_db, std::fabs(20 * std::log10(through / Magnitude(pass_in, fi, hz))));
    if (fo > fi) {
      for (int m = 1; m * fi - hz < fo / 2.0; ++m) {
        for (double image : {m * fi - hz, m * fi + hz}) {
          if (image >= fo / 2.0) continue;
          q.stopband_db = std::min(q.stopband_db, 20 * std::log10(through / Magnitude(y, fo, image)));
        }
      }
    }
  }
  if (fo < fi) {
    const Signal z = run(stop_in, fi, fo);
    const double amplitude_rms = 0.5 * 32767 / std::sqrt(2.0);
    const size_t window = static_cast<size_t>(fo / 100);
    double loudest = 1 / std::sqrt(2.0);  // a tone of one LSB: the most truncation lets through unseen
    for (size_t at = 0; at + window <= z.size(); at += window / 2) {
      double p = 0;
      for (size_t n = at; n < at + window; ++n) p += static_cast<double>(z[n]) * z[n];
      loudest = std::max(loudest, std::sqrt(p / window));
    }
    q.stopband_db = 20 * std::log10(amplitude_rms / loudest);
  }
  return q;
}

TEST(PolyphaseResampleQuality, SixRatiosKeepTheirPassbandAndStopband) {
  const struct {
    int in, out;
  } ratios[] = {{8000, 16000}, {16000, 48000}, {8000, 48000}, {16000, 8000}, {48000, 16000}, {48000, 8000}};
  std::printf("%-14s %-9s %10s %12s\n", "ratio", "", "ripple dB", "stopband dB");
  for (const auto& r : ratios) {
    const std::string path = std::to_string(r.in) + "->" + std::to_string(r.out);
    SCOPED_TRACE(path);
    const int low = std::min(r.in, r.out);
    const Signal pass = SoxSweep(r.in, 20.0, 0.45 * low, 0.02);
    ASSERT_GT(pass.size(), static_cast<size_t>(r.in / 2));
    const Signal stop = r.out < r.in ? SoxSweep(r.in, kStopFrom * r.out, 0.49 * r.in, 0.1) : Signal{};
    const Quality ours = Measure(Ours, r.in, r.out, pass, stop);
    const Quality speex = Measure(kyz_test::Speex5, r.in, r.out, pass, stop);
    const Quality soxr = Measure(kyz_test::Soxr, r.in, r.out, pass, stop);
    std::printf("%-14s %-9s %10.4f %12.1f\n", path.c_str(), "ours", ours.ripple_db, ours.stopband_db);
    std::printf("%-14s %-9s %10.4f %12.1f\n", "", "speex q5", speex.ripple_db, speex.stopband_db);
    std::printf("%-14s %-9s %10.4f %12.1f\n", "", "soxr hq", soxr.ripple_db, soxr.stopband_db);
    EXPECT_LE(ours.ripple_db, kMaxRippleDb);
    EXPECT_GE(ours.stopband_db, kMinStopbandDb);
  }
}

}  // namespace
