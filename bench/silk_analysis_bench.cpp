// The SILK encoder's analysis of one 20 ms frame at 16 kHz and complexity 2, beside libopus 1.3
// encoding the same frame at 16 kHz, 15 kbit/s, complexity 2 (VoIP, wideband). The analysis runs the
// blocks built so far: voice activity, the pitch-adaptive high-pass, the pitch search, the LPC
// analysis with its interpolation search and the LTP analysis; the NLSF and LTP quantisation join
// once their codebooks are designed. The whole SILK encoder's target is at most 1.5 times the anchor.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/silk/pyxo_skp_silk_lpc_analysis.h"
#include "codecs/silk/pyxo_skp_silk_ltp_analysis.h"
#include "codecs/silk/pyxo_skp_silk_pitch.h"
#include "codecs/silk/pyxo_skp_silk_vad.h"
#include "support/codec_speech.h"

namespace {

constexpr int kKhz = 16;
constexpr int kRate = 1000 * kKhz;
constexpr int kFrame = 20 * kKhz;
constexpr int kLookAhead = 2 * kKhz;

const kyz_test::Pcm& Speech() {
  static const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
  return speech;
}

struct Analysis {
  SKP_Silk_VAD_state vad;
  SKP_Silk_HP_state hp;
  SKP_Silk_pitch_input pitch{};
  SKP_Silk_pitch_output out{};
  // Previous frame, current frame and look-ahead, as the encoder keeps them.
  std::vector<int16_t> buf = std::vector<int16_t>(2 * kFrame + kLookAhead, 0);
  std::vector<int16_t> res = std::vector<int16_t>(2 * kFrame + kLookAhead, 0);
  SKP_int prevNLSF[16] = {};
  SKP_int NLSF[16] = {};
  SKP_int interp = 4;
  SKP_int16 b_Q14[20];
  SKP_int32 WLTP[100];
  SKP_int ltpGain_Q7 = 0;

  Analysis() {
    PYXO_SKP_Silk_VAD_Init(&vad);
    PYXO_SKP_Silk_HP_variable_cutoff_init(&hp);
    pitch.fs_kHz = kKhz;
    pitch.complexity = 2;
    pitch.pitchEstimationLPCOrder = 16;
    pitch.searchThres1_Q16 = 45875;
    pitch.prevSigtype = SIG_TYPE_UNVOICED;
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
    if (out.sigtype == SIG_TYPE_VOICED) {
      const SKP_int32 w[4] = {32767, 32767, 32767, 32767};
      PYXO_SKP_Silk_find_LTP_FIX(b_Q14, WLTP, &ltpGain_Q7, res.data() + kFrame, res.data() + kFrame,
                                 out.pitchL, w, kFrame / 4);
    }
    // The current frame's subframes, each with 16 samples of history.
    SKP_int16 x[4 * (kFrame / 4 + 16)];
    for (int k = 0; k < 4; k++) {
      memcpy(x + k * (kFrame / 4 + 16), buf.data() + kFrame + k * kFrame / 4 - 16,
             (kFrame / 4 + 16) * sizeof(int16_t));
    }
    PYXO_SKP_Silk_find_LPC_FIX(NLSF, &interp, prevNLSF, 1, 16, x, kFrame / 4);
    memcpy(prevNLSF, NLSF, sizeof(NLSF));
    pitch.prevSigtype = out.sigtype;
    pitch.prevLag = out.sigtype == SIG_TYPE_VOICED ? out.pitchL[3] : 0;
    pitch.prevLTPcorr_Q15 = out.LTPCorr_Q15;
  }
};

void Ours_SilkAnalysis16kC2_VadFiltersPitchLpcLtp(benchmark::State& state) {
  Analysis a;
  const kyz_test::Pcm& s = Speech();
  const size_t frames = s.size() / kFrame;
  size_t i = 0;
  for (auto _ : state) {
    a.Frame(&s[i * kFrame]);
    benchmark::DoNotOptimize(a.out.pitchL[0]);
    i = (i + 1) % frames;
  }
}
BENCHMARK(Ours_SilkAnalysis16kC2_VadFiltersPitchLpcLtp);

void Anchor_SilkAnalysis16kC2_VadFiltersPitchLpcLtp(benchmark::State& state) {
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
BENCHMARK(Anchor_SilkAnalysis16kC2_VadFiltersPitchLpcLtp);

}  // namespace
BENCHMARK_MAIN();
