// The SILK encoder's analysis of one 20 ms frame at 16 kHz and complexity 2, beside libopus 1.3
// encoding the same frame at 16 kHz, 15 kbit/s, complexity 2 (VoIP, wideband). The analysis runs
// voice activity, the pitch-adaptive high-pass, the pitch search and the whole prediction driver:
// LTP analysis, quantisation and scale on voiced frames, the LPC analysis with its interpolation
// search, the NLSF quantisation (16 survivors) and the residual energies. The subframe gains, which
// the noise shaping analysis will give, come from the subframe energies here. The whole SILK
// encoder's target is at most 1.5 times the anchor.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "silk/pyxo_skp_silk_find_pred_coefs.h"
#include "silk/pyxo_skp_silk_pitch.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"
#include "support/codec_speech.h"

namespace {

constexpr int kKhz = 16;
constexpr int kRate = 1000 * kKhz;
constexpr int kFrame = 20 * kKhz;
constexpr int kSub = kFrame / 4;
constexpr int kLookAhead = 2 * kKhz;
constexpr int kOrder = 16;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

struct Analysis {
  SKP_Silk_VAD_state vad;
  SKP_Silk_HP_state hp;
  SKP_Silk_pitch_input pitch{};
  SKP_Silk_pitch_output out{};
  SKP_Silk_pred_coefs_state pred;
  SKP_Silk_pred_coefs_control ctrl;
  // Previous frame, current frame and look-ahead, as the encoder keeps them.
  std::vector<int16_t> buf = std::vector<int16_t>(2 * kFrame + kLookAhead, 0);
  std::vector<int16_t> res = std::vector<int16_t>(2 * kFrame + kLookAhead, 0);

  Analysis() {
    PYXO_SKP_Silk_VAD_Init(&vad);
    PYXO_SKP_Silk_HP_variable_cutoff_init(&hp);
    pitch.fs_kHz = kKhz;
    pitch.complexity = 2;
    pitch.pitchEstimationLPCOrder = kOrder;
    pitch.searchThres1_Q16 = 45875;
    pitch.prevSigtype = SIG_TYPE_UNVOICED;
    pred.fs_kHz = kKhz;
    pred.LPC_order = kOrder;
    pred.useInterpolatedNLSFs = 1;
    pred.NLSF_MSVQ_Survivors = 16;
    pred.LTPQuantLowComplexity = 0;
    pred.mu_LTP_Q8 = 5;
    pred.psNLSF_CB[0] = &PYXO_SKP_Silk_NLSF_CB0_16;
    pred.psNLSF_CB[1] = &PYXO_SKP_Silk_NLSF_CB1_16;
  }

  void Frame(const int16_t* in) {
    int sa = 0, tilt = 0, quality[4];
    PYXO_SKP_Silk_VAD_GetSA_Q8(&vad, &sa, quality, &tilt, in, kFrame);
    memmove(buf.data(), buf.data() + kFrame, (kFrame + kLookAhead) * sizeof(int16_t));
    const SKP_Silk_HP_input hpIn{kKhz, pitch.prevSigtype, pitch.prevLag, sa, quality[0]};
    PYXO_SKP_Silk_HP_variable_cutoff_FIX(&hp, &hpIn, buf.data() + kFrame + kLookAhead, in, kFrame);
    pitch.speech_activity_Q8 = sa;
    pitch.input_tilt_Q15 = tilt;
    PYXO_SKP_Silk_find_pitch_lags_FIX(&pitch, buf.data(), res.data(), &out);

    const int16_t* x = buf.data() + kFrame;
    ctrl.sigtype = out.sigtype;
    memcpy(ctrl.pitchL, out.pitchL, sizeof ctrl.pitchL);
    ctrl.speech_activity_Q8 = sa;
    for (int k = 0; k < 4; k++) {
      int64_t e = 0;
      for (int i = 0; i < kSub; i++) e += int32_t(x[k * kSub + i]) * x[k * kSub + i];
      ctrl.Gains_Q16[k] = static_cast<SKP_int32>(std::max(65536.0, std::sqrt(double(e) / kSub) * 65536.0));
    }
    PYXO_SKP_Silk_find_pred_coefs_FIX(&pred, &ctrl, res.data() + kFrame, x);
    pred.first_frame_after_reset = 0;
    pitch.prevSigtype = out.sigtype;
    pitch.prevLag = out.sigtype == SIG_TYPE_VOICED ? out.pitchL[3] : 0;
    pitch.prevLTPcorr_Q15 = out.LTPCorr_Q15;
  }
};

void Ours_SilkAnalysis16kC2_VadFiltersPitchPredCoefs(benchmark::State& state) {
  Analysis a;
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  size_t i = 0;
  for (auto _ : state) {
    a.Frame(&s[i * kFrame]);
    benchmark::DoNotOptimize(a.ctrl.ResNrg[0]);
    i = (i + 1) % frames;
  }
}
BENCHMARK(Ours_SilkAnalysis16kC2_VadFiltersPitchPredCoefs);

void Anchor_SilkAnalysis16kC2_VadFiltersPitchPredCoefs(benchmark::State& state) {
  int err = 0;
  OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(e, OPUS_SET_BITRATE(15000));
  opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(2));
  opus_encoder_ctl(e, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  std::vector<uint8_t> out(1024);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(opus_encode(e, &s[i * kFrame], kFrame, out.data(), 1024));
    i = (i + 1) % frames;
  }
  opus_encoder_destroy(e);
}
BENCHMARK(Anchor_SilkAnalysis16kC2_VadFiltersPitchPredCoefs);

}  // namespace
BENCHMARK_MAIN();
