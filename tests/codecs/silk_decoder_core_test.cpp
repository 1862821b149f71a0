// SILK decoder reconstruction: a frame rebuilt from known excitation pulses, gains, LPC and LTP
// parameters against a floating-point synthesis written here from the textbook model (excitation
// times gain through the five-tap long-term and the all-pole short-term predictor, the long-term
// history re-derived from the previous output), the excitation's generator, the rate set and the
// output-capacity guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

struct FrameParams {
  std::vector<int> q;
  SKP_Silk_decoder_control ctrl{};
};

// Excitation in pulse units as the stream defines it: pulse + offset, sign flipped by the generator.
std::vector<double> Excitation(const FrameParams& f, int len) {
  std::vector<double> e(len);
  uint32_t seed = static_cast<uint32_t>(f.ctrl.ind.Seed);
  const int off = PYXO_SKP_Silk_Quantization_Offsets_Q10[f.ctrl.ind.sigtype][f.ctrl.ind.QuantOffsetType];
  for (int i = 0; i < len; i++) {
    seed = seed * 196314165u + 907633515u;
    const double v = (f.q[i] * 1024.0 + off) / 1024.0;
    e[i] = static_cast<int32_t>(seed) < 0 ? -v : v;
    seed += static_cast<uint32_t>(f.q[i]);
  }
  return e;
}

// Double-precision synthesis of consecutive frames. s holds the output (after fl samples of the
// zero history), u the long-term prediction's input in signal units.
struct Reference {
  int fl, subfr, order;
  std::vector<double> s, u;
  Reference(int fs_kHz, int frames)
      : fl(20 * fs_kHz),
        subfr(5 * fs_kHz),
        order(fs_kHz == 8 ? 10 : 16),
        s((frames + 1) * 20 * fs_kHz, 0.0),
        u((frames + 1) * 20 * fs_kHz, 0.0) {}

  double Whiten(int n, const SKP_int16* A) const {
    double r = s[n];
    for (int i = 1; i <= order; i++) r -= A[i - 1] / 4096.0 * s[n - i];
    return r;
  }

  void Frame(int index, const FrameParams& f) {
    const std::vector<double> e = Excitation(f, fl);
    const int base = (index + 1) * fl;
    const bool interp = f.ctrl.ind.NLSFInterpCoef_Q2 < 4;
    for (int k = 0; k < 4; k++) {
      const SKP_int16* A = f.ctrl.PredCoef_Q12[k >> 1];
      const double g = f.ctrl.Gains_Q16[k] / 65536.0;
      const int lag = f.ctrl.pitchL[k];
      const int start = base + k * subfr;
      const bool voiced = f.ctrl.ind.sigtype == SIG_TYPE_VOICED;
      if (voiced && (k == 0 || (k == 2 && interp))) {
        const double scale = k == 0 ? f.ctrl.LTP_scale_Q14 / 16384.0 : 1.0;
        for (int n = start - lag - 2; n < start; n++) u[n] = scale * Whiten(n, A);
      }
      for (int n = start; n < start + subfr; n++) {
        double v = g * e[n - base];
        if (voiced) {
          for (int j = 0; j < 5; j++) v += f.ctrl.LTPCoef_Q14[k * 5 + j] / 16384.0 * u[n - lag + 2 - j];
        }
        u[n] = v;
        double y = v;
        for (int i = 1; i <= order; i++) y += A[i - 1] / 4096.0 * s[n - i];
        s[n] = y;
      }
    }
  }
};

// A stable, moderately resonant filter from evenly spaced NLSFs with a perturbation.
void MakeLpc(std::mt19937& rng, int order, SKP_int16* A_Q12) {
  std::uniform_int_distribution<int> d(-600, 600);
  SKP_int nlsf[MAX_LPC_ORDER];
  for (int i = 0; i < order; i++) nlsf[i] = (i + 1) * 32767 / (order + 1) + d(rng);
  PYXO_SKP_Silk_NLSF2A_stable(A_Q12, nlsf, order);
  PYXO_SKP_Silk_bwexpander(A_Q12, order, 58982);  // 0.9: keep the resonances moderate
}

FrameParams MakeFrame(std::mt19937& rng, int fs_kHz, bool voiced, int interp, int lag) {
  FrameParams f;
  const int order = fs_kHz == 8 ? 10 : 16;
  f.q.resize(20 * fs_kHz);
  std::uniform_int_distribution<int> pd(-3, 3);
  for (int& v : f.q) v = (rng() % 3 == 0) ? pd(rng) : 0;
  f.ctrl.ind.Seed = static_cast<SKP_int32>(rng() & 3);
  f.ctrl.ind.sigtype = voiced ? SIG_TYPE_VOICED : SIG_TYPE_UNVOICED;
  f.ctrl.ind.QuantOffsetType = static_cast<int>(rng() & 1);
  f.ctrl.ind.NLSFInterpCoef_Q2 = interp;
  MakeLpc(rng, order, f.ctrl.PredCoef_Q12[1]);
  if (interp < 4) {
    MakeLpc(rng, order, f.ctrl.PredCoef_Q12[0]);
  } else {
    for (int i = 0; i < order; i++) f.ctrl.PredCoef_Q12[0][i] = f.ctrl.PredCoef_Q12[1][i];
  }
  const SKP_int32 gains[4] = {300 << 16, 420 << 16, 250 << 16, 380 << 16};
  for (int k = 0; k < 4; k++) {
    f.ctrl.Gains_Q16[k] = gains[k] + static_cast<SKP_int32>(rng() % 65536);
    f.ctrl.pitchL[k] = voiced ? lag + k : 0;
  }
  if (voiced) {
    const SKP_int16 b[5] = {800, 2500, 7000, 2500, 800};
    for (int k = 0; k < 4; k++)
      for (int j = 0; j < 5; j++) f.ctrl.LTPCoef_Q14[k * 5 + j] = b[j];
    f.ctrl.LTP_scale_Q14 = 15565;
  }
  return f;
}

struct Case {
  int fs_kHz;
  bool voiced2, voiced3;
  int interp3;
  int lag;
};

}  // namespace

TEST(SilkDecoderCore, ReproducesFloatingPointSynthesis) {
  // Frame 0 unvoiced fills the history; frames 1 and 2 test voiced (or unvoiced) reconstruction, with
  // and without interpolated first-half filters.
  const Case cases[] = {
      {16, true, true, 4, 100}, {16, true, true, 1, 140},  {8, true, true, 2, 45},
      {12, false, true, 3, 70}, {24, true, false, 4, 300}, {24, true, true, 0, 200},
  };
  std::mt19937 rng(12345);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs_kHz * 1000 + c.lag);
    SKP_Silk_decoder_state dec;
    PYXO_SKP_Silk_init_decoder(&dec);
    ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, c.fs_kHz), 0);
    const FrameParams frames[3] = {MakeFrame(rng, c.fs_kHz, false, 4, 0),
                                   MakeFrame(rng, c.fs_kHz, c.voiced2, 4, c.lag),
                                   MakeFrame(rng, c.fs_kHz, c.voiced3, c.interp3, c.lag + 3)};
    Reference ref(c.fs_kHz, 3);
    const int fl = 20 * c.fs_kHz;
    for (int f = 0; f < 3; f++) {
      SKP_Silk_decoder_control ctrl = frames[f].ctrl;
      std::vector<SKP_int16> xq(fl);
      PYXO_SKP_Silk_decode_core(&dec, &ctrl, xq.data(), frames[f].q.data());
      for (int i = 0; i < fl; i++) dec.outBuf[i] = xq[i];
      dec.sParams.prev_sigtype = ctrl.ind.sigtype;
      ref.Frame(f, frames[f]);
      double err = 0, sig = 0, maxerr = 0;
      for (int i = 0; i < fl; i++) {
        const double r = ref.s[(f + 1) * fl + i];
        ASSERT_LT(std::abs(r), 32767.0) << "the reference must not clip";
        err += (xq[i] - r) * (xq[i] - r);
        sig += r * r;
        maxerr = std::max(maxerr, std::abs(xq[i] - r));
      }
      const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
      EXPECT_GT(snr, 35.0) << "frame " << f;
      EXPECT_GT(sig / fl, 1e4) << "frame " << f << " carries a signal";
      // The reference's own history is its output, so the decoder stays on it over frames.
      for (int i = 0; i < fl; i++) ref.s[(f + 1) * fl + i] = xq[i];
    }
  }
}

TEST(SilkDecoderCore, ExcitationFollowsTheGenerator) {
  // Zero pulses: each sample is the offset, negated where the advanced generator value is negative.
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  PYXO_SKP_Silk_decoder_set_fs(&dec, 8);
  SKP_Silk_decoder_control ctrl{};
  ctrl.ind.sigtype = SIG_TYPE_UNVOICED;
  ctrl.ind.QuantOffsetType = 1;
  ctrl.ind.Seed = 3;
  for (auto& g : ctrl.Gains_Q16) g = 65536;
  std::vector<int> q(160, 0);
  q[5] = 2;
  std::vector<SKP_int16> xq(160);
  PYXO_SKP_Silk_decode_core(&dec, &ctrl, xq.data(), q.data());
  uint32_t seed = 3;
  const int off = PYXO_SKP_Silk_Quantization_Offsets_Q10[1][1];
  for (int i = 0; i < 160; i++) {
    seed = seed * 196314165u + 907633515u;
    const int v = q[i] * 1024 + off;
    ASSERT_EQ(dec.exc_Q10[i], static_cast<int32_t>(seed) < 0 ? -v : v) << i;
    seed += static_cast<uint32_t>(q[i]);
  }
}

TEST(SilkDecoderCore, LagsFromAStreamStayInsideTheHistory) {
  // Lags far outside the coded range must not read or write outside the state (the sanitiser checks).
  for (int lag : {0, 1, 2, 479, 480, 100000, -5}) {
    SKP_Silk_decoder_state dec;
    PYXO_SKP_Silk_init_decoder(&dec);
    std::mt19937 rng(7);
    FrameParams f = MakeFrame(rng, 24, true, 1, 100);
    for (int& l : f.ctrl.pitchL) l = lag;
    std::vector<SKP_int16> xq(480);
    PYXO_SKP_Silk_decode_core(&dec, &f.ctrl, xq.data(), f.q.data());
    SUCCEED();
  }
}

TEST(SilkDecoderRate, SetFsResetsTheSynthesisHistory) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  EXPECT_EQ(dec.sParams.fs_kHz, 24);
  EXPECT_EQ(dec.prev_inv_gain_Q16, 65536);
  EXPECT_EQ(dec.sCNG.rand_seed, 3176576);
  EXPECT_EQ(dec.sPLC.pitchL_Q8, 240 << 8);
  ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, 16), 0);
  dec.sLPC_Q14[3] = 77;
  dec.outBuf[10] = 5;
  dec.sParams.prevNLSF_Q15[2] = 900;
  dec.sParams.lagPrev = 12;
  dec.sParams.LastGainIndex = 30;
  dec.sParams.prev_sigtype = 1;
  dec.sParams.first_frame_after_reset = 0;
  // The same rate changes nothing.
  ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, 16), 0);
  EXPECT_EQ(dec.outBuf[10], 5);
  EXPECT_EQ(dec.sParams.lagPrev, 12);
  ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, 8), 0);
  EXPECT_EQ(dec.sParams.frame_length, 160);
  EXPECT_EQ(dec.sParams.subfr_length, 40);
  EXPECT_EQ(dec.sParams.LPC_order, 10);
  EXPECT_EQ(dec.sParams.psNLSF_CB[0], &PYXO_SKP_Silk_NLSF_CB0_10);
  EXPECT_EQ(dec.sParams.psNLSF_CB[1], &PYXO_SKP_Silk_NLSF_CB1_10);
  EXPECT_EQ(dec.HP_B, PYXO_SKP_Silk_Dec_B_HP_8);
  EXPECT_EQ(dec.HP_A, PYXO_SKP_Silk_Dec_A_HP_8);
  EXPECT_EQ(dec.sLPC_Q14[3], 0);
  EXPECT_EQ(dec.outBuf[10], 0);
  EXPECT_EQ(dec.sParams.prevNLSF_Q15[2], 0);
  EXPECT_EQ(dec.sParams.lagPrev, 100);
  EXPECT_EQ(dec.sParams.LastGainIndex, 1);
  EXPECT_EQ(dec.sParams.prev_sigtype, 0);
  EXPECT_EQ(dec.sParams.first_frame_after_reset, 1);
  for (int bad : {0, 7, 32, 48, -8}) EXPECT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, bad), -1) << bad;
  EXPECT_EQ(dec.sParams.fs_kHz, 8);
  const struct {
    int kHz;
    const SKP_int16* B;
  } hp[] = {
      {12, PYXO_SKP_Silk_Dec_B_HP_12}, {16, PYXO_SKP_Silk_Dec_B_HP_16}, {24, PYXO_SKP_Silk_Dec_B_HP_24}};
  for (const auto& h : hp) {
    ASSERT_EQ(PYXO_SKP_Silk_decoder_set_fs(&dec, h.kHz), 0);
    EXPECT_EQ(dec.HP_B, h.B);
    EXPECT_EQ(dec.sParams.LPC_order, 16);
    EXPECT_EQ(dec.sParams.frame_length, 20 * h.kHz);
  }
}

TEST(SilkDecoderFrame, NeverWritesPastTheCallersBuffer) {
  // A 24 kHz frame is 480 samples: a buffer sized for 16 kHz gets the error flag and stays untouched,
  // while the decoder state still advances by the frame.
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  std::mt19937 rng(3);
  FrameParams f = MakeFrame(rng, 24, false, 4, 0);
  std::vector<SKP_int16> out(480 + 8, 0x5A5A);
  SKP_int32 n = -1;
  EXPECT_EQ(PYXO_SKP_Silk_decode_frame_signal(&dec, &f.ctrl, f.q.data(), 0, out.data(), 320, &n),
            PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
  EXPECT_EQ(n, 0);
  for (SKP_int16 v : out) ASSERT_EQ(v, 0x5A5A);
  bool advanced = false;
  for (SKP_int16 v : dec.outBuf) advanced |= v != 0;
  EXPECT_TRUE(advanced);
  EXPECT_EQ(PYXO_SKP_Silk_decode_frame_signal(&dec, &f.ctrl, f.q.data(), 1, nullptr, 960, &n),
            PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
  EXPECT_EQ(PYXO_SKP_Silk_decode_frame_signal(&dec, &f.ctrl, f.q.data(), 0, out.data(), 480, &n), 0);
  EXPECT_EQ(n, 480);
  EXPECT_EQ(out[480], 0x5A5A);
}
