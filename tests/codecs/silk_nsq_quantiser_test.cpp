// SILK noise-shaping quantisers (plain and delayed decision): a floating-point model written here from the
// quantiser's structure (short-term and long-term prediction, warped AR, tilt, low-frequency and harmonic
// shaping) checks that the pulses rebuild the quantiser's own reconstruction as the decoder does, and that
// the shaped reconstruction follows the input within the dead zone's error; control checks and
// extreme inputs (full scale, silence, DC); the delayed decision makes the plain decisions with one
// path and never costs more weighted error plus rate with more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "silk/pyxo_skp_silk_nsq.h"
#include "silk/pyxo_skp_silk_nsq_del_dec.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

constexpr int kFs = 16;
constexpr int kSub = 5 * kFs;
constexpr int kFrame = 4 * kSub;

// A frame setup with a real-looking short-term filter, shaping filters and per-subframe gains.
SKP_Silk_nsq_control MakeControl(int sigtype, int warping_Q16) {
  SKP_Silk_nsq_control c;
  c.fs_kHz = kFs;
  c.LPC_order = 16;
  c.shapingLPCOrder = 16;
  c.warping_Q16 = warping_Q16;
  c.sigtype = sigtype;
  c.QuantOffsetType = 1;
  c.Seed = 2;
  const double a[4] = {1.3, -0.6, 0.15, -0.05};
  for (int h = 0; h < 2; h++)
    for (int j = 0; j < 4; j++)
      c.PredCoef_Q12[h][j] = static_cast<SKP_int16>(std::lround(a[j] * 4096 * (h ? 1.0 : 0.95)));
  const double gains[4] = {90, 140, 110, 170};
  for (int k = 0; k < 4; k++) {
    for (int j = 0; j < 4; j++)
      c.AR2_Q13[k * 16 + j] = static_cast<SKP_int16>(std::lround(a[j] * 0.8 * 8192));
    c.AR2_Q13[k * 16 + 6] = 400;
    c.Tilt_Q14[k] = -4915;
    const int b = 21299 / kFs;
    c.LF_shp_Q14[k] = static_cast<SKP_int32>((static_cast<uint32_t>(16384 - b - 700) << 16) |
                                             static_cast<uint16_t>(static_cast<int16_t>(b - 16384)));
    c.Gains_Q16[k] = static_cast<SKP_int32>(gains[k] * 65536);
    if (sigtype == SIG_TYPE_VOICED) {
      c.pitchL[k] = 100 + 3 * k;
      c.HarmShapeGain_Q14[k] = 5000;
      const SKP_int16 ltp[5] = {500, 2500, 9000, 2500, 500};
      for (int j = 0; j < 5; j++) c.LTPCoef_Q14[k * 5 + j] = ltp[j];
    }
  }
  c.Lambda_Q10 = 1100;
  return c;
}

// Speech-like test input: an AR(2) resonance driven by noise, plus a pulse train for voiced frames.
std::vector<SKP_int16> MakeInput(int frames, bool voiced, double amp, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 1);
  std::vector<SKP_int16> x(frames * kFrame);
  double y1 = 0, y2 = 0;
  for (size_t n = 0; n < x.size(); n++) {
    double e = nd(g) * 0.3 + ((voiced && n % 101 == 0) ? 1.5 : 0.0);
    const double y = 1.5 * y1 - 0.8 * y2 + e;
    y2 = y1;
    y1 = y;
    // Faded in, so that the first residuals stay within the quantiser's range.
    const double fade = std::min(1.0, n / 160.0);
    x[n] = static_cast<SKP_int16>(std::max(-32768.0, std::min(32767.0, std::round(y * amp * fade))));
  }
  return x;
}

uint32_t Rand(uint32_t s) { return s * 196314165u + 907633515u; }

// The shaping chain of the quantiser applied to its (rounded) reconstruction, in floating point and
// absolute units; returns per sample shaped - input, which the quantiser keeps within the dead
// zone's error of one pulse (the subframe's gain).
struct ShapingModel {
  std::vector<double> v;  // shaped reconstruction before the harmonic term, whole run
  double s[17] = {}, u_prev = 0;
  double Step(const SKP_Silk_nsq_control& c, int k, double y, double x) {
    const double w = c.warping_Q16 / 65536.0;
    const int order = c.shapingLPCOrder;
    const SKP_int16* AR = &c.AR2_Q13[k * 16];
    double tmp2 = s[0] + w * s[1];
    double tmp1 = s[1] + w * (s[2] - tmp2);
    s[1] = tmp2;
    double acc = tmp2 * AR[0];
    for (int i = 2; i < order; i += 2) {
      tmp2 = s[i] + w * (s[i + 1] - tmp1);
      s[i] = tmp1;
      acc += tmp1 * AR[i - 1];
      tmp1 = s[i + 1] + w * (s[i + 2] - tmp2);
      s[i + 1] = tmp2;
      acc += tmp2 * AR[i];
    }
    s[order] = tmp1;
    acc += tmp1 * AR[order - 1];
    const double n_AR = acc / 8192.0 + c.Tilt_Q14[k] / 16384.0 * u_prev;
    const double lf_hi = static_cast<int16_t>(c.LF_shp_Q14[k] >> 16) / 16384.0;
    const double lf_lo = static_cast<int16_t>(c.LF_shp_Q14[k] & 0xFFFF) / 16384.0;
    const double v_prev = v.empty() ? 0.0 : v.back();
    const double n_LF = lf_hi * u_prev + lf_lo * v_prev;
    double n_LTP = 0;
    if (c.sigtype == SIG_TYPE_VOICED) {
      const int lag = c.pitchL[k];
      const size_t n = v.size();
      auto at = [&](int back) { return n >= static_cast<size_t>(back) ? v[n - back] : 0.0; };
      const int g = c.HarmShapeGain_Q14[k];
      n_LTP = ((g >> 2) * (at(lag - 1) + at(lag + 1)) + (g >> 1) * at(lag)) / 16384.0;
    }
    const double u = y - n_AR;
    const double vv = u - n_LF;
    u_prev = u;
    v.push_back(vv);
    s[0] = y;
    return (vv - n_LTP) - x;
  }
};

TEST(SilkNsq, ShapedReconstructionFollowsTheInputWithinOnePulse) {
  // Unvoiced and voiced, plain and warped shaping, three frames so the histories cross frames.
  for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
    for (int warping : {0, 15728}) {
      SCOPED_TRACE(testing::Message() << "sigtype " << sigtype << " warping " << warping);
      SKP_Silk_nsq_state st;
      PYXO_SKP_Silk_NSQ_reset(&st);
      const auto x = MakeInput(3, sigtype == SIG_TYPE_VOICED, 3000, 7);
      SKP_Silk_nsq_control c = MakeControl(sigtype, warping);
      // The quantiser's input is the signal pre-filtered with the same shaping, so that its
      // reconstruction comes back to the signal plus shaped noise.
      std::vector<SKP_int16> x_pre(x.size());
      ShapingModel pre;
      for (size_t n = 0; n < x.size(); n++) {
        const int k = static_cast<int>(n % kFrame) / kSub;
        x_pre[n] = static_cast<SKP_int16>(
            std::lround(std::max(-32768.0, std::min(32767.0, pre.Step(c, k, x[n], 0.0)))));
      }
      ShapingModel m;
      double worst = 0, err2 = 0, sig2 = 0;
      int nonzero = 0;
      for (int f = 0; f < 3; f++) {
        SKP_int8 q[kFrame];
        ASSERT_EQ(PYXO_SKP_Silk_NSQ(&st, &c, &x_pre[f * kFrame], q), 0);
        for (int n = 0; n < kFrame; n++) {
          const int k = n / kSub;
          const double gain = c.Gains_Q16[k] / 65536.0;
          const double y = st.xq[kFrame + n];
          const double d = m.Step(c, k, y, x_pre[f * kFrame + n]);
          worst = std::max(worst, std::abs(d) / gain);
          err2 += (y - x[f * kFrame + n]) * (y - x[f * kFrame + n]);
          sig2 += double(x[f * kFrame + n]) * x[f * kFrame + n];
          nonzero += q[n] != 0;
        }
      }
      // The dead zone's widest error is one pulse (lambda / 2 + 512 in Q10 with lambda near 1024);
      // the rest is the rounding of the 16-bit reconstruction through the shaping filter.
      EXPECT_LT(worst, 1.15);
      EXPECT_GT(nonzero, kFrame / 4);
      // Gains of about 100 on a signal of some 3000 leave a clear signal-to-noise ratio (some 25 dB).
      const double snr = 10 * std::log10(sig2 / err2);
      printf("sigtype %d warping %d SNR %.1f dB\n", sigtype, warping, snr);
      EXPECT_GT(snr, 20.0);
    }
  }
}

// A decoder written here: excitation from the pulses, the frame seed and the offset, long-term
// prediction from the re-whitened previous reconstruction (voiced), short-term synthesis per
// subframe gain; all in absolute units.
std::vector<double> Rebuild(const SKP_Silk_nsq_control& c, const SKP_int8* q,
                            const std::vector<double>& prev_xq) {
  const int off = PYXO_SKP_Silk_Quantization_Offsets_Q10[c.sigtype][c.QuantOffsetType];
  uint32_t seed = static_cast<uint32_t>(c.Seed);
  std::vector<double> out(prev_xq);  // previous frame, then this one
  std::vector<double> res(2 * kFrame, 0.0);
  for (int n = 0; n < kFrame; n++) {
    const int k = n / kSub;
    const SKP_int16* A = c.PredCoef_Q12[1];
    const double gain = c.Gains_Q16[k] / 65536.0;
    const int lag = c.pitchL[k];
    if (c.sigtype == SIG_TYPE_VOICED && n == 0) {
      for (int i = kFrame - lag - 2; i < kFrame; i++) {
        double p = out[i];
        for (int j = 0; j < c.LPC_order; j++) p -= A[j] / 4096.0 * out[i - 1 - j];
        res[i] = std::round(p) * c.LTP_scale_Q14 / 16384.0;
      }
    }
    seed = Rand(seed);
    double exc = q[n] * 1024.0 + off;
    if (static_cast<int32_t>(seed) < 0) exc = -exc;
    seed += static_cast<uint32_t>(static_cast<int32_t>(q[n]));
    double e = exc / 1024.0 * gain;
    if (c.sigtype == SIG_TYPE_VOICED)
      for (int j = 0; j < 5; j++) e += c.LTPCoef_Q14[k * 5 + j] / 16384.0 * res[kFrame + n - lag + 2 - j];
    res[kFrame + n] = e;
    double y = e;
    for (int j = 0; j < c.LPC_order; j++) y += A[j] / 4096.0 * out[kFrame + n - 1 - j];
    out.push_back(y);
  }
  return std::vector<double>(out.begin() + kFrame, out.end());
}

TEST(SilkNsq, PulsesRebuildTheReconstructionAsTheDecoderDoes) {
  for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
    SCOPED_TRACE(sigtype);
    SKP_Silk_nsq_state st;
    PYXO_SKP_Silk_NSQ_reset(&st);
    SKP_Silk_nsq_control c = MakeControl(sigtype, 0);
    c.NLSFInterpCoef_Q2 = 4;  // one filter for the frame
    const auto x = MakeInput(2, sigtype == SIG_TYPE_VOICED, 3000, 11);
    std::vector<double> prev(kFrame, 0.0);
    double diff2 = 0;
    for (int f = 0; f < 2; f++) {
      for (int n = 0; n < kFrame; n++) prev[n] = st.xq[n];
      SKP_int8 q[kFrame];
      ASSERT_EQ(PYXO_SKP_Silk_NSQ(&st, &c, &x[f * kFrame], q), 0);
      const auto y = Rebuild(c, q, prev);
      for (int n = 0; n < kFrame; n++) diff2 += (y[n] - st.xq[kFrame + n]) * (y[n] - st.xq[kFrame + n]);
    }
    // Only the truncations of the fixed-point predictions differ, far below one pulse (a gain of
    // 90 or more); a wrong sign, offset or seed would cost a pulse on many samples.
    const double rms = std::sqrt(diff2 / (2 * kFrame));
    printf("rebuild rms difference %.2f\n", rms);
    EXPECT_LT(rms, 9.0);
  }
}

TEST(SilkNsq, RefusesBadControlRecordsWithoutTouchingTheState) {
  struct Case {
    const char* name;
    void (*edit)(SKP_Silk_nsq_control&);
  } cases[] = {
      {"rate", [](SKP_Silk_nsq_control& c) { c.fs_kHz = 48; }},
      {"LPC order", [](SKP_Silk_nsq_control& c) { c.LPC_order = 12; }},
      {"odd shaping order", [](SKP_Silk_nsq_control& c) { c.shapingLPCOrder = 15; }},
      {"shaping order", [](SKP_Silk_nsq_control& c) { c.shapingLPCOrder = 18; }},
      {"warping", [](SKP_Silk_nsq_control& c) { c.warping_Q16 = 40000; }},
      {"states", [](SKP_Silk_nsq_control& c) { c.nStatesDelayedDecision = 5; }},
      {"signal type", [](SKP_Silk_nsq_control& c) { c.sigtype = 2; }},
      {"offset type", [](SKP_Silk_nsq_control& c) { c.QuantOffsetType = 2; }},
      {"seed", [](SKP_Silk_nsq_control& c) { c.Seed = 4; }},
      {"zero gain", [](SKP_Silk_nsq_control& c) { c.Gains_Q16[2] = 0; }},
      {"short lag", [](SKP_Silk_nsq_control& c) { c.pitchL[1] = 2 * kFs - 1; }},
      {"long lag", [](SKP_Silk_nsq_control& c) { c.pitchL[3] = 18 * kFs + 1; }},
      {"lambda", [](SKP_Silk_nsq_control& c) { c.Lambda_Q10 = -1; }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    SKP_Silk_nsq_control c = MakeControl(SIG_TYPE_VOICED, 0);
    cs.edit(c);
    SKP_Silk_nsq_state st;
    PYXO_SKP_Silk_NSQ_reset(&st);
    const SKP_Silk_nsq_state before = st;
    std::vector<SKP_int16> x(kFrame, 1000);
    SKP_int8 q[kFrame];
    std::memset(q, 0x55, sizeof q);
    EXPECT_EQ(PYXO_SKP_Silk_NSQ(&st, &c, x.data(), q), -1);
    EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
    EXPECT_EQ(q[0], 0x55);
  }
}

TEST(SilkNsq, ExtremeInputsStayBoundedAndSilenceCostsFewPulses) {
  struct Case {
    const char* name;
    int sigtype;
    SKP_int32 gain_Q16;
    SKP_int16 (*sample)(int n);
  } cases[] = {
      {"full-scale square, smallest gain", SIG_TYPE_VOICED, 1,
       [](int n) -> SKP_int16 { return (n / 7) & 1 ? 32767 : -32768; }},
      {"full-scale square, unvoiced", SIG_TYPE_UNVOICED, 65536,
       [](int n) -> SKP_int16 { return (n / 3) & 1 ? 32767 : -32768; }},
      {"DC", SIG_TYPE_UNVOICED, 200 << 16, [](int) -> SKP_int16 { return 20000; }},
      {"silence", SIG_TYPE_UNVOICED, 100 << 16, [](int) -> SKP_int16 { return 0; }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    SKP_Silk_nsq_control c = MakeControl(cs.sigtype, 15728);
    for (auto& g : c.Gains_Q16) g = cs.gain_Q16;
    if (std::string(cs.name) == "DC") {
      // Without shaping the reconstruction comes back to the input itself.
      std::memset(c.AR2_Q13, 0, sizeof c.AR2_Q13);
      for (int k = 0; k < NB_SUBFR; k++) c.Tilt_Q14[k] = c.LF_shp_Q14[k] = 0;
    }
    SKP_Silk_nsq_state st;
    PYXO_SKP_Silk_NSQ_reset(&st);
    std::vector<SKP_int16> x(kFrame);
    int pulses = 0;
    for (int f = 0; f < 4; f++) {
      for (int n = 0; n < kFrame; n++) x[n] = cs.sample(f * kFrame + n);
      SKP_int8 q[kFrame];
      ASSERT_EQ(PYXO_SKP_Silk_NSQ(&st, &c, x.data(), q), 0);
      for (int n = 0; n < kFrame; n++) {
        // The residual is limited to 64 pulses before it is quantised.
        EXPECT_LE(std::abs(static_cast<int>(q[n])), 64);
        pulses += std::abs(static_cast<int>(q[n]));
      }
    }
    if (std::string(cs.name) == "silence") {
      EXPECT_LT(pulses, 4 * kFrame / 10);
    }
    if (std::string(cs.name) == "DC") {
      // A steady input is rebuilt to within a couple of gains.
      for (int n = kFrame / 2; n < kFrame; n++) {
        EXPECT_NEAR(st.xq[kFrame + n], 20000, 2.5 * 200);
      }
    }
  }
}

// Pre-filters x with the quantiser's own shaping (see ShapingModel), as the encoder's prefilter
// does with its analysis filters.
std::vector<SKP_int16> PreFilter(const SKP_Silk_nsq_control& c, const std::vector<SKP_int16>& x) {
  std::vector<SKP_int16> out(x.size());
  ShapingModel pre;
  for (size_t n = 0; n < x.size(); n++) {
    const int k = static_cast<int>(n % kFrame) / kSub;
    out[n] =
        static_cast<SKP_int16>(std::lround(std::max(-32768.0, std::min(32767.0, pre.Step(c, k, x[n], 0.0)))));
  }
  return out;
}

// The quantisers' criterion over a run: squared shaped error in pulses plus lambda times the
// excitation's magnitude.
struct RunResult {
  double cost = 0;
  std::vector<SKP_int8> q;
  std::vector<SKP_int16> xq;
};
RunResult RunQuantiser(bool del_dec, SKP_Silk_nsq_control c, const std::vector<SKP_int16>& x_pre,
                       int frames) {
  SKP_Silk_nsq_state st;
  PYXO_SKP_Silk_NSQ_reset(&st);
  ShapingModel m;
  RunResult r;
  const int off = PYXO_SKP_Silk_Quantization_Offsets_Q10[c.sigtype][c.QuantOffsetType];
  for (int f = 0; f < frames; f++) {
    c.Seed = f & 3;
    SKP_int8 q[kFrame];
    const int rc = del_dec ? PYXO_SKP_Silk_NSQ_del_dec(&st, &c, &x_pre[f * kFrame], q)
                           : PYXO_SKP_Silk_NSQ(&st, &c, &x_pre[f * kFrame], q);
    EXPECT_EQ(rc, 0);
    for (int n = 0; n < kFrame; n++) {
      const int k = n / kSub;
      const double gain = c.Gains_Q16[k] / 65536.0;
      const double d = m.Step(c, k, st.xq[kFrame + n], x_pre[f * kFrame + n]) / gain;
      r.cost += d * d + c.Lambda_Q10 / 1024.0 * std::abs(q[n] + off / 1024.0);
      r.q.push_back(q[n]);
      r.xq.push_back(st.xq[kFrame + n]);
    }
  }
  return r;
}

TEST(SilkNsqDelDec, OnePathMakesThePlainDecisions) {
  for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
    for (int warping : {0, 15728}) {
      for (int interp : {4, 2}) {
        SCOPED_TRACE(testing::Message()
                     << "sigtype " << sigtype << " warping " << warping << " interp " << interp);
        SKP_Silk_nsq_control c = MakeControl(sigtype, warping);
        c.NLSFInterpCoef_Q2 = interp;
        const auto x_pre = PreFilter(c, MakeInput(3, sigtype == SIG_TYPE_VOICED, 3000, 5));
        const RunResult plain = RunQuantiser(false, c, x_pre, 3);
        const RunResult dd = RunQuantiser(true, c, x_pre, 3);
        EXPECT_EQ(plain.q, dd.q);
        EXPECT_EQ(plain.xq, dd.xq);
      }
    }
  }
}

TEST(SilkNsqDelDec, MorePathsNeverCostMoreThanThePlainQuantiser) {
  // Speech-like frames, voiced and unvoiced, at several gains; the criterion is the one both minimise.
  for (int sigtype : {SIG_TYPE_UNVOICED, SIG_TYPE_VOICED}) {
    for (double scale : {0.5, 1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "sigtype " << sigtype << " gain scale " << scale);
      SKP_Silk_nsq_control c = MakeControl(sigtype, 15728);
      for (auto& g : c.Gains_Q16) g = static_cast<SKP_int32>(g * scale);
      const auto x_pre = PreFilter(c, MakeInput(6, sigtype == SIG_TYPE_VOICED, 3000, 9));
      const RunResult plain = RunQuantiser(false, c, x_pre, 6);
      double prev = plain.cost;
      for (int states : {2, 4}) {
        c.nStatesDelayedDecision = states;
        const RunResult dd = RunQuantiser(true, c, x_pre, 6);
        printf("sigtype %d scale %.1f states %d: cost %.0f, plain %.0f\n", sigtype, scale, states, dd.cost,
               plain.cost);
        EXPECT_LE(dd.cost, plain.cost * 1.001);
        EXPECT_LE(dd.cost, prev * 1.01);
        prev = dd.cost;
      }
    }
  }
}

}  // namespace
