// The SILK frame bitstream: the gain quantiser's limits and accuracy, the shell coder and the pulse
// coder on random excitations (with the shifts of large blocks), and the frame parameters in
// coding order through whole packets of one to five frames at every internal rate, plus corrupt
// and arbitrary payloads that must stay inside every table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_decode_parameters.h"
#include "silk/pyxo_skp_silk_decode_pulses.h"
#include "silk/pyxo_skp_silk_encode_parameters.h"
#include "silk/pyxo_skp_silk_encode_pulses.h"
#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_shell_coder.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

double Log2(SKP_int32 g) { return std::log2(static_cast<double>(g)); }

// The gain of a level, as the decoder reads an independently coded index.
SKP_int32 LevelGain(SKP_int level) {
  const SKP_int ind[NB_SUBFR] = {level, 4, 4, 4};
  SKP_int prev = 0;
  SKP_int32 g[NB_SUBFR];
  PYXO_SKP_Silk_gains_dequant(g, ind, &prev, 0);
  return g[0];
}

TEST(SilkGainQuant, IndependentAndConditionalIndicesKeepTheirLimits) {
  struct Case {
    SKP_int32 gain;
    SKP_int prev;
    SKP_int conditional;
    SKP_int wantInd0;
  };
  const Case cases[] = {
      {1, 10, 0, 6},               // below the lowest level: 0, raised to prev - 4
      {1, 0, 0, 0},                // the lowest level
      {SKP_int32_MAX, 0, 0, 63},   // above the top: 63
      {1, 30, 1, 0},               // a change of -4 at most
      {SKP_int32_MAX, 0, 1, 44},   // +40 at most
      {1 << 20, 0, 0, 14},         // 2^4 lies between levels 14 and 15 ...
      {1 << 20, 15, 0, 15},        // ... and rounds towards the previous index
      {1 << 20, 10, 1, 8},         // a change of +4
      {SKP_int32_MAX, 63, 1, 4},   // at the top level already: no change
      {1, 0, 1, 4},                // at the lowest level already: no change
      {SKP_int32_MAX, 30, 1, 37},  // only as far as the top level
      {1, 2, 1, 2},                // only as far as the lowest level
  };
  for (const Case& c : cases) {
    SKP_int ind[NB_SUBFR];
    SKP_int32 gains[NB_SUBFR] = {c.gain, c.gain, c.gain, c.gain};
    SKP_int prev = c.prev;
    PYXO_SKP_Silk_gains_quant(ind, gains, &prev, c.conditional);
    EXPECT_EQ(ind[0], c.wantInd0) << c.gain << " " << c.prev;
    for (SKP_int k = 1; k < NB_SUBFR; k++) {
      EXPECT_GE(ind[k], 0);
      EXPECT_LE(ind[k], MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT);
    }
    SKP_int prevD = c.prev;
    SKP_int32 deq[NB_SUBFR];
    PYXO_SKP_Silk_gains_dequant(deq, ind, &prevD, c.conditional);
    EXPECT_EQ(prevD, prev);
    for (SKP_int k = 0; k < NB_SUBFR; k++) EXPECT_EQ(deq[k], gains[k]);
  }
}

TEST(SilkGainQuant, RunningIndexStaysOnTheTableThroughExtremeGains) {
  const SKP_int32 top = LevelGain(N_LEVELS_QGAIN - 1), bottom = LevelGain(0);
  // Long runs at either extreme, sudden swings between them, and packets of five frames.
  std::mt19937 rng(9);
  SKP_int prevQ = 1, prevD = 1;
  int atTop = 0, atBottom = 0;
  for (int frame = 0; frame < 400; ++frame) {
    const int phase = (frame / 40) % 3;
    const SKP_int conditional = frame % 5 != 0;
    SKP_int32 gains[NB_SUBFR];
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      const bool high = phase == 0 || (phase == 2 && rng() % 2 == 0);
      gains[k] =
          high ? SKP_int32_MAX - static_cast<SKP_int32>(rng() % 1000) : 1 + static_cast<SKP_int32>(rng() % 3);
    }
    SKP_int ind[NB_SUBFR];
    PYXO_SKP_Silk_gains_quant(ind, gains, &prevQ, conditional);
    ASSERT_GE(prevQ, 0) << frame;
    ASSERT_LT(prevQ, N_LEVELS_QGAIN) << frame;
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      ASSERT_GE(ind[k], 0);
      ASSERT_LE(ind[k],
                k == 0 && !conditional ? N_LEVELS_QGAIN - 1 : MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT);
      ASSERT_LE(gains[k], top);
      ASSERT_GE(gains[k], bottom);
      atTop += gains[k] == top;
      atBottom += gains[k] == bottom;
    }
    SKP_int32 deq[NB_SUBFR];
    PYXO_SKP_Silk_gains_dequant(deq, ind, &prevD, conditional);
    ASSERT_EQ(prevD, prevQ);
    for (SKP_int k = 0; k < NB_SUBFR; k++) ASSERT_EQ(deq[k], gains[k]);
  }
  EXPECT_GT(atTop, 400);
  EXPECT_GT(atBottom, 400);
  // A running index from outside the table is brought back before it is used.
  SKP_int ind[NB_SUBFR];
  SKP_int32 gains[NB_SUBFR] = {SKP_int32_MAX, SKP_int32_MAX, 1, 1};
  SKP_int prev = 100;
  PYXO_SKP_Silk_gains_quant(ind, gains, &prev, 1);
  EXPECT_EQ(ind[0], 4);
  EXPECT_EQ(gains[0], top);
  EXPECT_EQ(prev, N_LEVELS_QGAIN - 1 - 2 * 4);
}

TEST(SilkGainQuant, DequantisedGainsMatchAndStayWithinAStep) {
  std::mt19937 rng(5);
  // One level is 1791 / 63 / 128 of an octave; rounding keeps an error of at most one level (the
  // index rounds towards the previous one).
  const double step = 1791.0 / 63.0 / 128.0;
  SKP_int prevQ = 1, prevD = 1;
  for (int frame = 0; frame < 3000; ++frame) {
    const SKP_int conditional = frame % 5 != 0;
    SKP_int32 gains[NB_SUBFR], orig[NB_SUBFR];
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      orig[k] = gains[k] = static_cast<SKP_int32>(std::exp2(7.0 + 20.0 * (rng() % 10000) / 10000.0));
    }
    SKP_int ind[NB_SUBFR];
    PYXO_SKP_Silk_gains_quant(ind, gains, &prevQ, conditional);
    SKP_int32 deq[NB_SUBFR];
    PYXO_SKP_Silk_gains_dequant(deq, ind, &prevD, conditional);
    ASSERT_EQ(prevD, prevQ);
    for (SKP_int k = 0; k < NB_SUBFR; k++) {
      ASSERT_EQ(deq[k], gains[k]);
      // The change limits only bite on big jumps and at the table's ends; count the error where
      // they did not.
      const bool independent = k == 0 && conditional == 0;
      const bool onTable = orig[k] >= LevelGain(0) && orig[k] <= LevelGain(N_LEVELS_QGAIN - 1);
      if (!independent && onTable && ind[k] > 0 && ind[k] < MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT) {
        EXPECT_LE(std::fabs(Log2(gains[k]) - Log2(orig[k])), step * 1.05 + 0.01) << frame << " " << k;
      }
    }
  }
}

// Magnitudes whose partial sums keep the limits of the shell levels.
void RandomBlock(std::mt19937& rng, SKP_int* b, SKP_int total) {
  for (;;) {
    std::memset(b, 0, sizeof(SKP_int) * SHELL_CODEC_FRAME_LENGTH);
    for (SKP_int p = 0; p < total; ++p) b[rng() % SHELL_CODEC_FRAME_LENGTH]++;
    bool ok = true;
    for (SKP_int size = 2, lvl = 0; size <= 16; size *= 2, ++lvl) {
      for (SKP_int i = 0; i < 16; i += size) {
        SKP_int s = 0;
        for (SKP_int k = 0; k < size; ++k) s += b[i + k];
        if (s > PYXO_SKP_Silk_max_pulses_table[lvl]) ok = false;
      }
    }
    if (ok) return;
  }
}

TEST(SilkShellCoder, BlocksRoundTripAndCorruptSplitsStayWithinTheLevels) {
  std::mt19937 rng(9);
  SKP_Silk_range_coder_state rc;
  std::vector<std::vector<SKP_int>> blocks;
  PYXO_SKP_Silk_range_enc_init(&rc);
  for (int n = 0; n < 60; ++n) {
    std::vector<SKP_int> b(16);
    RandomBlock(rng, b.data(), 1 + n % MAX_PULSES);
    PYXO_SKP_Silk_shell_encoder(&rc, b.data());
    blocks.push_back(b);
  }
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  ASSERT_EQ(rc.error, 0);
  SKP_Silk_range_coder_state dec;
  PYXO_SKP_Silk_range_dec_init(&dec, rc.buffer, rc.bufferIx);
  for (const auto& b : blocks) {
    SKP_int got[16], sum = 0;
    for (SKP_int v : b) sum += v;
    PYXO_SKP_Silk_shell_decoder(got, &dec, sum);
    EXPECT_EQ(std::vector<SKP_int>(got, got + 16), b);
  }
  PYXO_SKP_Silk_range_coder_check_after_decoding(&dec);
  EXPECT_EQ(dec.error, 0);

  // The decoder's cut relies on every level having a row for each total up to its limit.
  const SKP_uint16* tables[4] = {PYXO_SKP_Silk_shell_code_table0, PYXO_SKP_Silk_shell_code_table1,
                                 PYXO_SKP_Silk_shell_code_table2, PYXO_SKP_Silk_shell_code_table3};
  const int sizes[4] = {SHELL_CODE_TABLE0_SIZE, SHELL_CODE_TABLE1_SIZE, SHELL_CODE_TABLE2_SIZE,
                        SHELL_CODE_TABLE3_SIZE};
  for (int lvl = 0; lvl < 4; ++lvl) {
    const int maxp = PYXO_SKP_Silk_max_pulses_table[lvl];
    ASSERT_LE(PYXO_SKP_Silk_shell_code_table_offsets[maxp] + maxp + 2, sizes[lvl]);
    for (int p = 1; p <= maxp; ++p) {
      const SKP_uint16* row = &tables[lvl][PYXO_SKP_Silk_shell_code_table_offsets[p]];
      EXPECT_EQ(row[0], 0);
      EXPECT_EQ(row[p + 1], 65535) << lvl << " " << p;
    }
  }

  // Arbitrary bytes under a block sum of 18: every part within its level, the sum kept or cut.
  for (int t = 0; t < 2000; ++t) {
    SKP_uint8 bytes[16];
    for (SKP_uint8& x : bytes) x = static_cast<SKP_uint8>(rng());
    PYXO_SKP_Silk_range_dec_init(&dec, bytes, sizeof bytes);
    SKP_int got[16], sum = 0;
    PYXO_SKP_Silk_shell_decoder(got, &dec, MAX_PULSES);
    for (SKP_int i = 0; i < 16; i += 2) {
      EXPECT_GE(got[i], 0);
      EXPECT_LE(got[i] + got[i + 1], PYXO_SKP_Silk_max_pulses_table[0]);
      sum += got[i] + got[i + 1];
    }
    EXPECT_LE(sum, MAX_PULSES);
  }
}

std::vector<SKP_int8> RandomPulses(std::mt19937& rng, int n, int kind) {
  std::vector<SKP_int8> q(n);
  for (auto& v : q) {
    int x = 0;
    switch (kind) {
      case 0:
        x = static_cast<int>(rng() % 3) - 1;
        break;  // small
      case 1:
        x = rng() % 4 ? 0 : static_cast<int>(rng() % 9) - 4;
        break;  // sparse
      case 2:
        x = static_cast<int>(rng() % 255) - 127;
        break;  // every 8-bit value
      default:
        x = rng() % 40 ? 0 : (rng() % 2 ? 127 : -128);
        break;  // rare extremes
    }
    v = static_cast<SKP_int8>(x);
  }
  return q;
}

TEST(SilkPulses, RandomExcitationsRoundTripAtEveryFrameLength) {
  std::mt19937 rng(11);
  for (int fs : {8, 12, 16, 24}) {
    const int L = 20 * fs;
    for (int t = 0; t < 40; ++t) {
      const int sigtype = t % 2, qot = (t / 2) % 2;
      const auto q = RandomPulses(rng, L, t % 4);
      SKP_Silk_range_coder_state rc;
      PYXO_SKP_Silk_range_enc_init(&rc);
      SKP_int rate;
      PYXO_SKP_Silk_encode_pulses(&rc, &rate, sigtype, qot, q.data(), L);
      PYXO_SKP_Silk_range_enc_wrap_up(&rc);
      ASSERT_EQ(rc.error, 0);
      SKP_Silk_range_coder_state dec;
      PYXO_SKP_Silk_range_dec_init(&dec, rc.buffer, rc.bufferIx);
      SKP_int got[MAX_FRAME_LENGTH], rateGot;
      PYXO_SKP_Silk_decode_pulses(&dec, &rateGot, got, sigtype, qot, L);
      PYXO_SKP_Silk_range_coder_check_after_decoding(&dec);
      ASSERT_EQ(dec.error, 0) << fs << " " << t;
      EXPECT_EQ(rateGot, rate);
      for (int i = 0; i < L; ++i) ASSERT_EQ(got[i], q[i]) << fs << " " << t << " at " << i;
    }
  }
}

// The first block's coded sum symbol of a frame whose first block is b and the rest silent.
SKP_int FirstBlockSymbol(const std::vector<SKP_int8>& b, SKP_int* shifts) {
  std::vector<SKP_int8> q(160, 0);
  std::copy(b.begin(), b.end(), q.begin());
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  SKP_int rate;
  PYXO_SKP_Silk_encode_pulses(&rc, &rate, 1, 0, q.data(), 160);
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  SKP_Silk_range_coder_state dec;
  PYXO_SKP_Silk_range_dec_init(&dec, rc.buffer, rc.bufferIx);
  SKP_int r, s;
  PYXO_SKP_Silk_range_decoder(&r, &dec, PYXO_SKP_Silk_rate_levels_CDF[1],
                              PYXO_SKP_Silk_rate_levels_CDF_offset);
  PYXO_SKP_Silk_range_decoder(&s, &dec, PYXO_SKP_Silk_pulses_per_block_CDF[r],
                              PYXO_SKP_Silk_pulses_per_block_CDF_offset);
  const SKP_int first = s;
  *shifts = 0;
  while (s == MAX_PULSES + 1) {
    ++*shifts;
    PYXO_SKP_Silk_range_decoder(&s, &dec, PYXO_SKP_Silk_pulses_per_block_CDF[N_RATE_LEVELS - 1],
                                PYXO_SKP_Silk_pulses_per_block_CDF_offset);
  }
  return first;
}

TEST(SilkPulses, BlocksPastALimitAreShifted) {
  struct Case {
    std::vector<SKP_int8> block;
    SKP_int wantSymbol, wantShifts;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       16,
       0},  // 16 ones: 16, no shift (17, 18 are the next block)
      {{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 1, 0, 0, 0}, MAX_PULSES + 1, 1},  // sum 19
      {{7, 0}, MAX_PULSES + 1, 1},                                            // one pair above 6
      {{4, 3, 0, 0}, MAX_PULSES + 1, 1},                                      // sum 7 in a pair
      {{6, 0, 2, 0}, 8, 0},                                                   // a pair at 6, four at 8
      {{5, 0, 4, 0}, MAX_PULSES + 1, 1},                                      // four samples summing to 9
      {{127, -127, 127}, MAX_PULSES + 1, 6},
  };
  for (const Case& c : cases) {
    SKP_int shifts;
    EXPECT_EQ(FirstBlockSymbol(c.block, &shifts), c.wantSymbol);
    EXPECT_EQ(shifts, c.wantShifts);
  }
}

TEST(SilkPulses, EndlessEscapesAreRefused) {
  // A stream of the escape symbol only: made by coding it over and over with the encoder.
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  PYXO_SKP_Silk_range_encoder(&rc, 0, PYXO_SKP_Silk_rate_levels_CDF[0]);
  PYXO_SKP_Silk_range_encoder(&rc, MAX_PULSES + 1, PYXO_SKP_Silk_pulses_per_block_CDF[0]);
  for (int k = 0; k < 40; ++k)
    PYXO_SKP_Silk_range_encoder(&rc, MAX_PULSES + 1, PYXO_SKP_Silk_pulses_per_block_CDF[N_RATE_LEVELS - 1]);
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  ASSERT_EQ(rc.error, 0);
  SKP_Silk_range_coder_state dec;
  PYXO_SKP_Silk_range_dec_init(&dec, rc.buffer, rc.bufferIx);
  SKP_int q[MAX_FRAME_LENGTH], rate;
  PYXO_SKP_Silk_decode_pulses(&dec, &rate, q, 0, 0, 160);
  EXPECT_EQ(dec.error, RANGE_CODER_CDF_OUT_OF_RANGE);
  for (int i = 0; i < 160; ++i) ASSERT_EQ(q[i], 0);
}

// ---- frame parameters

const SKP_Silk_NLSF_CB_struct* Codebook(int fs, int sigtype) {
  if (fs == 8) return sigtype == 0 ? &PYXO_SKP_Silk_NLSF_CB0_10 : &PYXO_SKP_Silk_NLSF_CB1_10;
  return sigtype == 0 ? &PYXO_SKP_Silk_NLSF_CB0_16 : &PYXO_SKP_Silk_NLSF_CB1_16;
}

SKP_Silk_frame_indices RandomIndices(std::mt19937& rng, int fs, bool first) {
  SKP_Silk_frame_indices ind;
  ind.sigtype = static_cast<SKP_int>(rng() % 2);
  ind.QuantOffsetType = static_cast<SKP_int>(rng() % 2);
  ind.GainsIndices[0] = static_cast<SKP_int>(rng() % (first ? N_LEVELS_QGAIN : 45));
  for (int k = 1; k < NB_SUBFR; ++k) ind.GainsIndices[k] = static_cast<SKP_int>(rng() % 45);
  const SKP_Silk_NLSF_CB_struct* cb = Codebook(fs, ind.sigtype);
  for (int s = 0; s < cb->nStages; ++s)
    ind.NLSFIndices[s] = static_cast<SKP_int>(rng() % cb->CBStages[s].nVectors);
  ind.NLSFInterpCoef_Q2 = static_cast<SKP_int>(rng() % 5);
  if (ind.sigtype == SIG_TYPE_VOICED) {
    ind.lagIndex = static_cast<SKP_int>(rng() % (16 * fs + 1));
    ind.contourIndex = static_cast<SKP_int>(rng() % (fs == 8 ? 11 : 34));
    ind.PERIndex = static_cast<SKP_int>(rng() % 3);
    for (int k = 0; k < NB_SUBFR; ++k)
      ind.LTPIndex[k] = static_cast<SKP_int>(rng() % PYXO_SKP_Silk_LTP_vq_sizes[ind.PERIndex]);
    ind.LTP_scaleIndex = static_cast<SKP_int>(rng() % 3);
  }
  ind.Seed = static_cast<SKP_int>(rng() % 4);
  ind.vadFlag = static_cast<SKP_int>(rng() % 2);
  return ind;
}

struct Packet {
  std::vector<SKP_Silk_frame_indices> frames;
  std::vector<std::vector<SKP_int8>> pulses;
  std::vector<SKP_uint8> bytes;
  int fs = 16;
  int lastTermination = 0;
};

Packet RandomPacket(std::mt19937& rng, int fs, int nFrames) {
  Packet p;
  p.fs = fs;
  SKP_Silk_encoder_params_state st;
  st.fs_kHz = fs;
  st.psNLSF_CB[0] = Codebook(fs, 0);
  st.psNLSF_CB[1] = Codebook(fs, 1);
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  for (int f = 0; f < nFrames; ++f) {
    st.nFramesInPayloadBuf = f;
    SKP_Silk_frame_indices ind = RandomIndices(rng, fs, f == 0);
    // Full 8-bit excitations take about a byte a sample: only one such frame fits a packet.
    const int kinds[3] = {0, 1, 3};
    auto q = RandomPulses(rng, 20 * fs, nFrames == 1 ? static_cast<int>(rng() % 4) : kinds[rng() % 3]);
    PYXO_SKP_Silk_encode_parameters(&st, &ind, &rc, q.data());
    // More frames follow (1), or the last frame: alone (0) or with an in-band copy (2, 3).
    static const int kLast[3] = {0, 2, 3};
    const int term = f + 1 < nFrames ? 1 : (p.lastTermination = kLast[rng() % 3]);
    PYXO_SKP_Silk_range_encoder(&rc, term, PYXO_SKP_Silk_FrameTermination_CDF);
    p.frames.push_back(ind);
    p.pulses.push_back(q);
  }
  SKP_int nBytes;
  PYXO_SKP_Silk_range_coder_get_length(&rc, &nBytes);
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  EXPECT_EQ(rc.error, 0);
  EXPECT_EQ(nBytes, rc.bufferIx);
  p.bytes.assign(rc.buffer, rc.buffer + rc.bufferIx);
  return p;
}

void ExpectSameIndices(const SKP_Silk_frame_indices& a, const SKP_Silk_frame_indices& b, int nStages) {
  EXPECT_EQ(a.sigtype, b.sigtype);
  EXPECT_EQ(a.QuantOffsetType, b.QuantOffsetType);
  for (int k = 0; k < NB_SUBFR; ++k) EXPECT_EQ(a.GainsIndices[k], b.GainsIndices[k]);
  for (int s = 0; s < nStages; ++s) EXPECT_EQ(a.NLSFIndices[s], b.NLSFIndices[s]);
  EXPECT_EQ(a.lagIndex, b.lagIndex);
  EXPECT_EQ(a.contourIndex, b.contourIndex);
  EXPECT_EQ(a.PERIndex, b.PERIndex);
  for (int k = 0; k < NB_SUBFR; ++k) EXPECT_EQ(a.LTPIndex[k], b.LTPIndex[k]);
  EXPECT_EQ(a.LTP_scaleIndex, b.LTP_scaleIndex);
  EXPECT_EQ(a.Seed, b.Seed);
  EXPECT_EQ(a.vadFlag, b.vadFlag);
  EXPECT_EQ(a.RateLevelIndex, b.RateLevelIndex);
}

TEST(SilkFrameParameters, PacketsOfOneToFiveFramesRoundTripAtEveryRate) {
  std::mt19937 rng(13);
  static SKP_Silk_decoder_params_state st;
  for (int fs : {8, 12, 16, 24}) {
    std::memset(&st, 0, sizeof st);
    for (int n = 0; n < 30; ++n) {
      const int nFrames = 1 + n % 5;
      const Packet p = RandomPacket(rng, fs, nFrames);
      PYXO_SKP_Silk_range_dec_init(&st.sRC, p.bytes.data(), static_cast<SKP_int32>(p.bytes.size()));
      st.nFramesDecoded = 0;
      SKP_int prevGain = 0;
      for (int f = 0; f < nFrames; ++f) {
        SKP_Silk_decoder_control ctrl;
        SKP_int q[MAX_FRAME_LENGTH];
        PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 1);
        ASSERT_EQ(st.sRC.error, 0) << fs << " packet " << n << " frame " << f;
        EXPECT_EQ(st.fs_kHz, fs);
        SKP_Silk_frame_indices want = p.frames[f];
        if (st.first_frame_after_reset) want.NLSFInterpCoef_Q2 = 4;
        EXPECT_EQ(ctrl.ind.NLSFInterpCoef_Q2, want.NLSFInterpCoef_Q2);
        ExpectSameIndices(ctrl.ind, want, Codebook(fs, want.sigtype)->nStages);
        for (int i = 0; i < 20 * fs; ++i) ASSERT_EQ(q[i], p.pulses[f][i]);
        // The gains follow the running index, started afresh on the packet's first frame.
        SKP_int32 gains[NB_SUBFR];
        PYXO_SKP_Silk_gains_dequant(gains, want.GainsIndices, &prevGain, f > 0);
        for (int k = 0; k < NB_SUBFR; ++k) EXPECT_EQ(ctrl.Gains_Q16[k], gains[k]);
        if (want.sigtype == SIG_TYPE_VOICED) {
          SKP_int lags[NB_SUBFR];
          PYXO_SKP_Silk_decode_pitch(want.lagIndex, want.contourIndex, lags, fs);
          for (int k = 0; k < NB_SUBFR; ++k) {
            EXPECT_EQ(ctrl.pitchL[k], lags[k]);
            EXPECT_EQ(ctrl.LTPCoef_Q14[k * LTP_ORDER + 2],
                      PYXO_SKP_Silk_LTP_vq_ptrs_Q14[want.PERIndex][want.LTPIndex[k] * LTP_ORDER + 2]);
          }
          EXPECT_EQ(ctrl.LTP_scale_Q14, PYXO_SKP_Silk_LTPScales_table_Q14[want.LTP_scaleIndex]);
        } else {
          for (int k = 0; k < NB_SUBFR; ++k) EXPECT_EQ(ctrl.pitchL[k], 0);
        }
        if (want.NLSFInterpCoef_Q2 == 4) {
          EXPECT_EQ(std::memcmp(ctrl.PredCoef_Q12[0], ctrl.PredCoef_Q12[1], sizeof ctrl.PredCoef_Q12[0]), 0);
        }
        EXPECT_EQ(st.FrameTermination, f + 1 < nFrames ? 1 : p.lastTermination);
        EXPECT_EQ(st.nBytesLeft == 0, f + 1 == nFrames) << "frame " << f;
        st.nFramesDecoded++;
        st.first_frame_after_reset = 0;
      }
    }
  }
}

TEST(SilkFrameParameters, CutAndOversizedPayloadsAndAnUnknownRateAreErrors) {
  std::mt19937 rng(17);
  static SKP_Silk_decoder_params_state st;
  SKP_Silk_decoder_control ctrl;
  SKP_int q[MAX_FRAME_LENGTH];

  // A frame that ends past the payload: read beyond it.
  const Packet p = RandomPacket(rng, 16, 1);
  std::memset(&st, 0, sizeof st);
  PYXO_SKP_Silk_range_dec_init(&st.sRC, p.bytes.data(), static_cast<SKP_int32>(p.bytes.size() / 2));
  PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 1);
  EXPECT_EQ(st.sRC.error, RANGE_CODER_READ_BEYOND_BUFFER);

  // Over 1024 bytes: nothing is read and the first error stays.
  static SKP_uint8 big[MAX_ARITHM_BYTES + 1];
  std::memset(&st, 0, sizeof st);
  PYXO_SKP_Silk_range_dec_init(&st.sRC, big, sizeof big);
  PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 1);
  EXPECT_EQ(st.sRC.error, RANGE_CODER_DEC_PAYLOAD_TOO_LONG);
  EXPECT_EQ(st.fs_kHz, 0);

  // A rate table with more symbols than rates: the index past the rates is refused.
  const SKP_uint16 fiveRates[6] = {0, 100, 200, 300, 400, 65535};
  const SKP_int rates[4] = {8, 12, 16, 24};
  const SKP_uint8 high[4] = {0xFF, 0xF0, 0, 0};
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_dec_init(&rc, high, 4);
  EXPECT_EQ(PYXO_SKP_Silk_decode_internal_rate(&rc, fiveRates, 2, rates, 4), 0);
  EXPECT_EQ(rc.error, RANGE_CODER_ILLEGAL_SAMPLING_RATE);
  const SKP_uint8 low[4] = {0, 0x40, 0, 0};
  PYXO_SKP_Silk_range_dec_init(&rc, low, 4);
  EXPECT_EQ(PYXO_SKP_Silk_decode_internal_rate(&rc, fiveRates, 2, rates, 4), 8);

  // A later frame of a packet whose rate was never read.
  std::memset(&st, 0, sizeof st);
  PYXO_SKP_Silk_range_dec_init(&st.sRC, p.bytes.data(), static_cast<SKP_int32>(p.bytes.size()));
  st.nFramesDecoded = 1;
  PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 1);
  EXPECT_EQ(st.sRC.error, RANGE_CODER_ILLEGAL_SAMPLING_RATE);

  // The encoder refuses an index outside its table and a rate outside the rate table.
  SKP_Silk_encoder_params_state enc;
  enc.psNLSF_CB[0] = Codebook(16, 0);
  enc.psNLSF_CB[1] = Codebook(16, 1);
  SKP_Silk_frame_indices ind = RandomIndices(rng, 16, true);
  ind.Seed = 4;
  std::vector<SKP_int8> zeros(480, 0);
  PYXO_SKP_Silk_range_enc_init(&rc);
  PYXO_SKP_Silk_encode_parameters(&enc, &ind, &rc, zeros.data());
  EXPECT_EQ(rc.error, RANGE_CODER_CDF_OUT_OF_RANGE);
  EXPECT_EQ(rc.bufferIx, 0);
  ind.Seed = 0;
  enc.fs_kHz = 11;
  PYXO_SKP_Silk_range_enc_init(&rc);
  PYXO_SKP_Silk_encode_parameters(&enc, &ind, &rc, zeros.data());
  EXPECT_EQ(rc.error, RANGE_CODER_ILLEGAL_SAMPLING_RATE);
}

// Arbitrary payloads walked as a packet: never outside a table (the sanitizers watch the reads),
// every index and lag within its range.
TEST(SilkFrameParameters, ArbitraryPayloadsStayInsideTheTables) {
  std::mt19937 rng(19);
  static SKP_Silk_decoder_params_state st;
  int errorsSeen = 0, framesSeen = 0;
  for (int t = 0; t < 3000; ++t) {
    std::vector<SKP_uint8> bytes(1 + rng() % 200);
    for (auto& b : bytes) b = static_cast<SKP_uint8>(t % 3 == 0 ? (rng() % 8 ? 0xFF : rng()) : rng());
    std::memset(&st, 0, sizeof st);
    PYXO_SKP_Silk_range_dec_init(&st.sRC, bytes.data(), static_cast<SKP_int32>(bytes.size()));
    for (int f = 0; f < 5; ++f) {
      SKP_Silk_decoder_control ctrl;
      SKP_int q[MAX_FRAME_LENGTH];
      PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, 1);
      if (st.sRC.error) {
        ++errorsSeen;
        break;
      }
      ++framesSeen;
      for (int k = 0; k < NB_SUBFR; ++k) {
        if (ctrl.ind.sigtype == SIG_TYPE_VOICED) {
          EXPECT_GE(ctrl.pitchL[k], 2 * st.fs_kHz - 9);
          EXPECT_LE(ctrl.pitchL[k], 18 * st.fs_kHz + 9);
        }
      }
      for (int i = 0; i < st.frame_length; ++i)
        ASSERT_LE(std::abs(q[i]), (MAX_PULSES + 1) << MAX_PULSE_SHIFTS);
      st.nFramesDecoded++;
      st.first_frame_after_reset = 0;
      if (st.FrameTermination != 1 || st.nBytesLeft <= 0) break;
    }
  }
  EXPECT_GT(errorsSeen, 0);
  EXPECT_GT(framesSeen, 0);
}

}  // namespace
