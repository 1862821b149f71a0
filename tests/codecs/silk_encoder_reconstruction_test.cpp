// The SILK decoder rebuilds, bit for bit, what the encoder's quantiser reconstructed from the same
// indices: any difference would let the two drift apart on every voiced frame, since the decoder's
// long-term predictor re-whitens its own output. Held-out speech and hard signals (silence,
// full-scale noise, a clipped square wave, a pulse train, a loud chirp) at every internal rate, with
// the plain quantiser and the delayed decision with one, two and four paths, NLSF interpolation on
// and off, scaled LTP histories under packet loss, and packets of several frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "silk/pyxo_skp_silk_control_codec.h"
#include "silk/pyxo_skp_silk_encode_frame.h"
#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

struct Case {
  int kHz, bps, complexity;
  int loss = 0, packet_ms = 20;
  int states = 0;   // delayed-decision paths in place of the complexity's (0: the complexity's)
  int interp = -1;  // NLSF interpolation in place of the complexity's (-1: the complexity's)
  bool hard = false;
};

struct Tally {
  int frames = 0, differing = 0, maxDiff = 0;
  // Frames that take the paths where the two sides could part: voiced, voiced with interpolated
  // NLSFs (a second re-whitening), a scaled LTP history, a gain at the lowest level (where the
  // inverse gain meets its limit).
  int voiced = 0, interpolated = 0, scaled = 0, lowest = 0;
};

// One second each of silence, full-scale noise, a clipped 100 Hz square wave, a pulse train, noise
// near the quantiser's smallest gain, a loud rising chirp and a one-bit alternation.
std::vector<int16_t> HardSignals(int kHz) {
  std::vector<int16_t> v;
  uint32_t r = 1;
  auto noise = [&r]() {
    r = r * 1664525u + 1013904223u;
    return static_cast<int32_t>(r >> 16) - 32768;
  };
  const int n = 1000 * kHz;
  v.insert(v.end(), n, 0);
  for (int i = 0; i < n; i++) v.push_back(static_cast<int16_t>(noise()));
  for (int i = 0; i < n; i++) v.push_back((i / (5 * kHz)) % 2 ? 32767 : -32768);
  for (int i = 0; i < n; i++) v.push_back(i % (4 * kHz) == 0 ? 32767 : 0);
  for (int i = 0; i < n; i++) v.push_back(static_cast<int16_t>(noise() >> 14));
  for (int i = 0; i < n; i++) {
    const double t = static_cast<double>(i) / n;
    v.push_back(static_cast<int16_t>(std::lround(30000 * std::sin(2 * M_PI * (100 + 300 * t) * t))));
  }
  for (int i = 0; i < n; i++) v.push_back(i % 2 ? 1 : -1);
  return v;
}

Tally EncodeAndRebuild(const Case& c, const std::vector<int16_t>& in) {
  Tally t;
  auto enc = std::make_unique<SKP_Silk_encoder_state_FIX>();
  auto dec = std::make_unique<SKP_Silk_decoder_state>();
  PYXO_SKP_Silk_init_encoder_FIX(enc.get());
  enc->API_fs_Hz = 1000 * c.kHz;
  enc->maxInternal_fs_kHz = c.kHz;
  PYXO_SKP_Silk_init_decoder(dec.get());
  const int frame = 20 * c.kHz;
  SKP_int32 lowestGain[NB_SUBFR];
  {
    const SKP_int ind[NB_SUBFR] = {0, 4, 4, 4};
    SKP_int prev = 0;
    PYXO_SKP_Silk_gains_dequant(lowestGain, ind, &prev, 0);
  }
  std::vector<std::vector<int16_t>> pending;  // the encoder's reconstructions of the packet's frames
  for (size_t s = 0; s + frame <= in.size(); s += frame) {
    EXPECT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), c.packet_ms, c.bps, c.loss, 0, 0, c.complexity),
              0);
    EXPECT_EQ(enc->fs_kHz, c.kHz);
    if (c.states > 0) enc->nStatesDelayedDecision = c.states;
    if (c.interp >= 0) enc->sPred.useInterpolatedNLSFs = c.interp;
    uint8_t payload[1250];
    SKP_int16 nBytes = sizeof payload;
    const SKP_int32 ret = PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, &in[s]);
    if (ret != 0) {
      ADD_FAILURE() << "encoding returned " << ret;
      return t;
    }
    pending.emplace_back(enc->sNSQ.xq, enc->sNSQ.xq + frame);
    if (nBytes == 0) continue;

    dec->sParams.nFramesDecoded = 0;
    PYXO_SKP_Silk_range_dec_init(&dec->sParams.sRC, payload, nBytes);
    for (const std::vector<int16_t>& xq : pending) {
      SKP_Silk_decoder_control ctrl{};
      SKP_int q[MAX_FRAME_LENGTH] = {};
      PYXO_SKP_Silk_decode_parameters(&dec->sParams, &ctrl, q, 1);
      EXPECT_EQ(dec->sParams.sRC.error, 0);
      dec->sParams.nFramesDecoded++;
      int16_t pcm[MAX_FRAME_LENGTH];
      SKP_int32 n = 0;
      EXPECT_EQ(PYXO_SKP_Silk_decode_frame_signal(dec.get(), &ctrl, q, 0, pcm, MAX_FRAME_LENGTH, &n), 0);
      // outBuf holds the reconstruction before the output high-pass.
      int maxDiff = 0;
      for (int i = 0; i < frame; i++) maxDiff = std::max(maxDiff, std::abs(dec->outBuf[i] - xq[i]));
      t.frames++;
      t.differing += maxDiff > 0;
      t.maxDiff = std::max(t.maxDiff, maxDiff);
      if (ctrl.ind.sigtype == SIG_TYPE_VOICED) {
        t.voiced++;
        t.interpolated += ctrl.ind.NLSFInterpCoef_Q2 < 4;
        t.scaled += ctrl.LTP_scale_Q14 != 16384;
      }
      t.lowest += *std::min_element(ctrl.Gains_Q16, ctrl.Gains_Q16 + NB_SUBFR) == lowestGain[0];
    }
    pending.clear();
  }
  return t;
}

TEST(SilkEncoderReconstruction, DecoderRebuildsTheQuantisersOutputBitForBit) {
  const int bps[] = {15000, 20000, 20000, 40000};  // per rate: enough to keep the internal rate
  const int rates[] = {8, 12, 16, 24};
  std::vector<Case> cases;
  for (int r = 0; r < 4; r++) {
    for (int complexity = 0; complexity <= 2; complexity++) cases.push_back({rates[r], bps[r], complexity});
    Case hard{rates[r], rates[r] == 8 ? 15000 : 80000, 2};
    hard.hard = true;
    cases.push_back(hard);
  }
  Case c;
  c = {16, 20000, 1};
  c.states = 1;  // the delayed decision with a single path (warping on)
  cases.push_back(c);
  c = {16, 20000, 0};
  c.interp = 1;  // the plain quantiser with interpolated NLSFs
  cases.push_back(c);
  c = {16, 20000, 0, 0, 20, 0, 1, true};
  cases.push_back(c);
  c = {24, 40000, 2, 20, 60};  // scaled LTP histories, three frames a packet
  cases.push_back(c);
  c = {8, 8000, 1, 30, 40};
  cases.push_back(c);
  c = {12, 20000, 0, 15, 100};
  cases.push_back(c);

  Tally all;
  for (const Case& k : cases) {
    std::vector<int16_t> in;
    if (k.hard) {
      in = HardSignals(k.kHz);
    } else {
      const silk_test::Corpus& corpus = silk_test::HeldOut(1000 * k.kHz);
      ASSERT_FALSE(corpus.samples.empty());
      // Six seconds from the middle of the set, where the voices change.
      const size_t len = 6000 * static_cast<size_t>(k.kHz);
      const size_t start = corpus.samples.size() > 2 * len ? corpus.samples.size() / 2 - len / 2 : 0;
      in.assign(corpus.samples.begin() + start,
                corpus.samples.begin() + std::min(corpus.samples.size(), start + len));
    }
    const Tally t = EncodeAndRebuild(k, in);
    printf(
        "%2d kHz %5d bit/s complexity %d%s%s loss %2d%% %3d ms %s: %d frames, %d differ (max %d); voiced %d, "
        "interpolated %d, LTP-scaled %d, at the lowest gain %d\n",
        k.kHz, k.bps, k.complexity, k.states ? " one path" : "", k.interp >= 0 ? " interpolating" : "",
        k.loss, k.packet_ms, k.hard ? "hard signals" : "speech", t.frames, t.differing, t.maxDiff, t.voiced,
        t.interpolated, t.scaled, t.lowest);
    EXPECT_GT(t.frames, 0);
    EXPECT_EQ(t.differing, 0) << k.kHz << " kHz complexity " << k.complexity;
    all.frames += t.frames;
    all.voiced += t.voiced;
    all.interpolated += t.interpolated;
    all.scaled += t.scaled;
    all.lowest += t.lowest;
  }
  // Every path the two sides could part on was taken.
  EXPECT_GT(all.voiced, all.frames / 4);
  EXPECT_GT(all.interpolated, 0);
  EXPECT_GT(all.scaled, 0);
  EXPECT_GT(all.lowest, 0);
}

}  // namespace
