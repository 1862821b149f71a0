// resampler_measure.h: what the resampler quality test and the resampler benchmark share: the two
// anchors (SpeexDSP quality 5, soxr high quality) converting in 10 ms blocks, tone fitting, and the
// SNR of a delay-aligned exponential sweep through any converter.
// Threads: plain functions.
#pragma once

#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kyz_test {

using Signal = std::vector<short>;
using Resample = std::function<Signal(const Signal&, int, int)>;

constexpr double kAmplitude = 0.5 * 32767;

// The anchors, converting in 10 ms blocks as the engine does.
inline Signal Speex5(const Signal& in, int fi, int fo) {
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(1, fi, fo, 5, &err);
  Signal out;
  std::vector<short> buf(fo / 100 + 16);
  for (size_t at = 0; at + fi / 100 <= in.size(); at += fi / 100) {
    spx_uint32_t il = fi / 100, ol = static_cast<spx_uint32_t>(buf.size());
    speex_resampler_process_int(st, 0, &in[at], &il, buf.data(), &ol);
    out.insert(out.end(), buf.begin(), buf.begin() + ol);
  }
  speex_resampler_destroy(st);
  return out;
}

inline Signal Soxr(const Signal& in, int fi, int fo) {
  soxr_error_t err;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t s = soxr_create(fi, fo, 1, &err, &io, &q, nullptr);
  Signal out;
  std::vector<short> buf(fo / 100 + 64);
  for (size_t at = 0; at + fi / 100 <= in.size(); at += fi / 100) {
    size_t idone = 0, odone = 0;
    soxr_process(s, &in[at], fi / 100, &idone, buf.data(), buf.size(), &odone);
    out.insert(out.end(), buf.begin(), buf.begin() + odone);
  }
  soxr_delete(s);
  return out;
}

// A 20 ms frame of two tones and seeded noise, well inside every band the benchmarks convert.
inline Signal TonesAndNoiseFrame(int rate) {
  Signal in(static_cast<size_t>(rate / 50));
  unsigned seed = 1;
  for (size_t i = 0; i < in.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    const double noise = static_cast<double>((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
    in[i] = static_cast<short>(std::lround(6000 * std::sin(2 * M_PI * 440.0 * i / rate) +
                                           3000 * std::sin(2 * M_PI * 2900.0 * i / rate) + 2000 * noise));
  }
  return in;
}

// Runs a converter over the input in 10 ms blocks, as the engine feeds one; convert(in, n, out)
// answers the samples it wrote (at most a 20 ms block and some).
inline Signal InTenMsBlocks(const Signal& in, int rateIn, int rateOut,
                            const std::function<int(const short*, int, short*)>& convert) {
  Signal out;
  std::vector<short> buf(static_cast<size_t>(rateOut / 50 + 64));
  for (size_t at = 0; at + rateIn / 100 <= in.size(); at += rateIn / 100) {
    const int n = convert(&in[at], rateIn / 100, buf.data());
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

inline Signal Sine(int rate, double hz, double seconds) {
  Signal v(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < v.size(); i++)
    v[i] = static_cast<short>(std::lround(kAmplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// Amplitude of the component at hz and the power left once it is removed, over [from, end).
inline void FitSine(const Signal& y, int rate, double hz, size_t from, double* amplitude,
                    double* residual_power) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t n = from; n < y.size(); n++) {
    const double s = std::sin(2 * M_PI * hz * n / rate), c = std::cos(2 * M_PI * hz * n / rate);
    ss += s * s, sc += s * c, cc += c * c, ys += y[n] * s, yc += y[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double res = 0;
  for (size_t n = from; n < y.size(); n++) {
    const double e = y[n] - a * std::sin(2 * M_PI * hz * n / rate) - b * std::cos(2 * M_PI * hz * n / rate);
    res += e * e;
  }
  *amplitude = std::hypot(a, b);
  *residual_power = res / static_cast<double>(y.size() - from);
}

struct Figures {
  double ripple_db = 0, rejection_db = 1e9, snr_db = 0;
};

inline double SweepPhase(double t, double f0, double f1, double T) {
  const double k = std::log(f1 / f0) / T;
  return 2 * M_PI * f0 * (std::exp(k * t) - 1) / k;
}

inline double SweepSnr(const Resample& r, int fi, int fo) {
  const double T = 1.0, f0 = 20.0, f1 = 0.45 * std::min(fi, fo);
  Signal x(static_cast<size_t>(fi * (T + 0.1)), 0);
  for (size_t n = 0; n < static_cast<size_t>(fi * T); n++)
    x[n] = static_cast<short>(
        std::lround(kAmplitude * std::sin(SweepPhase(static_cast<double>(n) / fi, f0, f1, T))));
  const Signal y = r(x, fi, fo);
  // The expected output delayed by tau seconds, over the sweep less its first and last 20 ms.
  const auto ref = [&](double t) { return kAmplitude * std::sin(SweepPhase(t, f0, f1, T)); };
  const auto snr_at = [&](double tau) {
    double rr = 0, ry = 0, yy = 0;
    std::vector<std::pair<double, double>> pairs;
    for (size_t n = 0; n < y.size(); n++) {
      const double t = static_cast<double>(n) / fo - tau;
      if (t < 0.02 || t > T - 0.02) continue;
      const double e = ref(t);
      rr += e * e, ry += e * y[n], yy += static_cast<double>(y[n]) * y[n];
    }
    const double g = ry / rr;
    const double err = yy - 2 * g * ry + g * g * rr;
    return 10 * std::log10(g * g * rr / std::max(err, 1e-9));
  };
  // Coarse: whole output samples up to 12 ms against the undelayed sweep at the output rate.
  std::vector<double> r0(y.size());
  for (size_t n = 0; n < y.size(); n++) {
    const double t = static_cast<double>(n) / fo;
    r0[n] = t < T ? ref(t) : 0.0;
  }
  int best = 0;
  double best_c = -1e300;
  for (int d = 0; d < fo * 12 / 1000; d++) {
    double c = 0;
    for (size_t n = d; n < y.size(); n += 3) c += y[n] * r0[n - d];
    if (c > best_c) best_c = c, best = d;
  }
  // Fine: golden section over one sample either side.
  double lo = (best - 1.0) / fo, hi = (best + 1.0) / fo;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo), fa = snr_at(a), fb = snr_at(b);
  for (int i = 0; i < 30; i++) {
    if (fa > fb) {
      hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = snr_at(a);
    } else {
      lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = snr_at(b);
    }
  }
  return std::max(fa, fb);
}

}  // namespace kyz_test
