// SILK encoder frame loop and control, closed against our own decoder: held-out speech at 16 kHz is
// encoded at several target rates, complexities and packet sizes and decoded again. Printed and
// held: bit rate against target, envelope correlation of decoded and input speech, packet sizes
// within 1024 bytes, and how closely the decoder rebuilds the encoder's own reconstruction. The
// control record's checks are refused with their flags.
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
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

struct RunResult {
  double kbps = 0;
  double envelopeCorr = 0;
  double xqEnvelopeCorr = 0;  // decoded output against the encoder's reconstruction
  double meanAbsDiff = 0;
  int maxPacket = 0;
  int packets = 0;
  int framesCompared = 0;
  int framesDiffering[2] = {0, 0};  // voiced, unvoiced
  int maxAbsDiff[2] = {0, 0};
  bool ok = true;
};

// Correlation of the 10 ms log envelopes of a and b (b delayed by `delay` samples).
double EnvelopeCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int delay,
                           int block) {
  std::vector<double> ea, eb;
  for (size_t s = 0; s + block + delay <= std::min(a.size(), b.size()); s += block) {
    double na = 0, nb = 0;
    for (int i = 0; i < block; i++) {
      na += double(a[s + i]) * a[s + i];
      nb += double(b[s + i + delay]) * b[s + i + delay];
    }
    ea.push_back(10 * std::log10(na / block + 1.0));
    eb.push_back(10 * std::log10(nb / block + 1.0));
  }
  double ma = 0, mb = 0;
  for (size_t i = 0; i < ea.size(); i++) {
    ma += ea[i];
    mb += eb[i];
  }
  ma /= ea.size();
  mb /= eb.size();
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < ea.size(); i++) {
    sab += (ea[i] - ma) * (eb[i] - mb);
    saa += (ea[i] - ma) * (ea[i] - ma);
    sbb += (eb[i] - mb) * (eb[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

RunResult EncodeDecode(const std::vector<int16_t>& in, int rate_bps, int complexity, int packet_ms) {
  RunResult r;
  auto enc = std::make_unique<SKP_Silk_encoder_state_FIX>();
  auto dec = std::make_unique<SKP_Silk_decoder_state>();
  PYXO_SKP_Silk_init_encoder_FIX(enc.get());
  enc->API_fs_Hz = 16000;
  enc->maxInternal_fs_kHz = 16;
  PYXO_SKP_Silk_init_decoder(dec.get());
  const int frame = 320;
  const int framesPerPacket = packet_ms / 20;
  std::vector<int16_t> out, xqAll;
  std::vector<int16_t> encXq[ENC_MAX_FRAMES_PER_PACKET];
  int sigtypes[ENC_MAX_FRAMES_PER_PACKET] = {};
  long totalBytes = 0;
  double sumAbsDiff = 0;
  int f = 0;
  for (size_t s = 0; s + frame <= in.size(); s += frame, f++) {
    if (PYXO_SKP_Silk_control_encoder_FIX(enc.get(), packet_ms, rate_bps, 0, 0, 0, complexity) != 0) {
      r.ok = false;
      return r;
    }
    EXPECT_EQ(enc->fs_kHz, 16);
    uint8_t payload[1250];
    SKP_int16 nBytes = 1250;
    const SKP_int32 ret = PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, &in[s]);
    if (ret != 0) {
      ADD_FAILURE() << "encode frame " << f << " returned " << std::hex << ret;
      r.ok = false;
      return r;
    }
    const int slot = f % framesPerPacket;
    encXq[slot].assign(enc->sNSQ.xq, enc->sNSQ.xq + frame);
    xqAll.insert(xqAll.end(), encXq[slot].begin(), encXq[slot].end());
    sigtypes[slot] = enc->prevSigtype;
    if (nBytes == 0) {
      EXPECT_NE(slot, framesPerPacket - 1);
      continue;
    }
    EXPECT_EQ(slot, framesPerPacket - 1);
    r.packets++;
    r.maxPacket = std::max<int>(r.maxPacket, nBytes);
    totalBytes += nBytes;
    // A new packet starts the decoder's frame walk afresh.
    dec->sParams.nFramesDecoded = 0;
    for (int k = 0; k < framesPerPacket; k++) {
      int16_t pcm[MAX_FRAME_LENGTH];
      SKP_int32 n = 0, used = 0;
      const SKP_int32 dret =
          PYXO_SKP_Silk_decode_frame(dec.get(), pcm, MAX_FRAME_LENGTH, &n, payload, nBytes, 0, &used);
      EXPECT_EQ(dret, 0) << "packet " << r.packets << " frame " << k;
      EXPECT_EQ(n, frame);
      out.insert(out.end(), pcm, pcm + frame);
      // The decoder's reconstruction before its output high-pass is the quantiser's.
      const int v = sigtypes[k] == SIG_TYPE_VOICED ? 0 : 1;
      int maxd = 0;
      for (int i = 0; i < frame; i++) {
        const int d = std::abs(int(dec->outBuf[i]) - encXq[k][i]);
        maxd = std::max(maxd, d);
        sumAbsDiff += d;
      }
      r.framesCompared++;
      if (maxd > 0) r.framesDiffering[v]++;
      r.maxAbsDiff[v] = std::max(r.maxAbsDiff[v], maxd);
    }
    EXPECT_EQ(dec->sParams.nFramesDecoded, framesPerPacket);
  }
  r.meanAbsDiff = sumAbsDiff / (double(r.framesCompared) * frame);
  r.kbps = totalBytes * 8.0 / (f * 0.020) / 1000.0;
  // The encoder's look-ahead delays its output by 5 ms.
  r.envelopeCorr = EnvelopeCorrelation(in, out, 80, 160);
  r.xqEnvelopeCorr = EnvelopeCorrelation(xqAll, out, 0, 160);
  return r;
}

TEST(SilkEncoderFrame, HeldOutSpeechDecodesAtItsTargetRate) {
  const silk_test::Corpus& corpus = silk_test::HeldOut(16000);
  ASSERT_FALSE(corpus.samples.empty());
  // About 30 s keeps the sanitised run short.
  std::vector<int16_t> in(corpus.samples.begin(),
                          corpus.samples.begin() + std::min<size_t>(corpus.samples.size(), 16000 * 30));
  struct Case {
    int rate, complexity, packet_ms;
  };
  const Case cases[] = {{15000, 2, 20}, {25000, 2, 20}, {40000, 1, 20},
                        {15000, 0, 20}, {20000, 2, 60}, {30000, 2, 100}};
  for (const Case& c : cases) {
    const RunResult r = EncodeDecode(in, c.rate, c.complexity, c.packet_ms);
    ASSERT_TRUE(r.ok);
    printf(
        "target %5d bit/s complexity %d packet %3d ms: %.2f kbit/s (%.2f of target), max packet %d bytes, "
        "envelope correlation %.3f; decoder vs encoder reconstruction: %d/%d frames differ "
        "(voiced %d max |diff| %d, unvoiced %d max |diff| %d), mean |diff| %.2f, their envelope correlation "
        "%.4f\n",
        c.rate, c.complexity, c.packet_ms, r.kbps, r.kbps * 1000 / c.rate, r.maxPacket, r.envelopeCorr,
        r.framesDiffering[0] + r.framesDiffering[1], r.framesCompared, r.framesDiffering[0], r.maxAbsDiff[0],
        r.framesDiffering[1], r.maxAbsDiff[1], r.meanAbsDiff, r.xqEnvelopeCorr);
    EXPECT_LE(r.maxPacket, 1024);
    EXPECT_GT(r.envelopeCorr, 0.9);
    // The decoder rebuilds the encoder's reconstruction exactly.
    EXPECT_EQ(r.framesDiffering[0] + r.framesDiffering[1], 0);
    EXPECT_GT(r.kbps * 1000, 0.5 * c.rate);
    EXPECT_LT(r.kbps * 1000, 1.6 * c.rate);
  }
}

TEST(SilkEncoderControl, SettingsAndRefusedRecords) {
  auto enc = std::make_unique<SKP_Silk_encoder_state_FIX>();
  struct Case {
    int packet_ms, rate, loss, fec, dtx, complexity;
    SKP_int32 want;
  };
  const Case cases[] = {
      {20, 15000, 0, 0, 0, 2, 0},
      {30, 15000, 0, 0, 0, 2, PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED},
      {30, 15000, 0, 0, 0, 3,
       PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED | PYXO_SKP_SILK_ENC_INVALID_COMPLEXITY_SETTING},
      {20, 15000, 0, 0, 0, -1, PYXO_SKP_SILK_ENC_INVALID_COMPLEXITY_SETTING},
      {20, 15000, 101, 0, 0, 2, PYXO_SKP_SILK_ENC_INVALID_LOSS_RATE},
      {20, 15000, -1, 0, 0, 2, PYXO_SKP_SILK_ENC_INVALID_LOSS_RATE},
      {20, 15000, 0, 2, 0, 2, PYXO_SKP_SILK_ENC_INVALID_INBAND_FEC_SETTING},
      {20, 15000, 0, 0, 2, 2, PYXO_SKP_SILK_ENC_INVALID_DTX_SETTING},
      {100, 15000, 0, 0, 0, 0, 0},
      {120, 15000, 0, 0, 0, 0, PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    PYXO_SKP_Silk_init_encoder_FIX(enc.get());
    enc->API_fs_Hz = 16000;
    enc->maxInternal_fs_kHz = 24;
    EXPECT_EQ(
        PYXO_SKP_Silk_control_encoder_FIX(enc.get(), c.packet_ms, c.rate, c.loss, c.fec, c.dtx, c.complexity),
        c.want)
        << c.packet_ms << " ms, complexity " << c.complexity;
    // A refused complexity or packet size keeps the previous one (0 after a reset).
    EXPECT_EQ(enc->Complexity, c.complexity >= 0 && c.complexity <= 2 ? c.complexity : 0);
    const bool sizeRefused =
        (c.want & PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED) == PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED;
    EXPECT_EQ(enc->PacketSize_ms, sizeRefused ? 0 : c.packet_ms);
  }

  // Fresh encoders: internal rate from the target rate, limited by the API and maximum rates.
  struct RateCase {
    int api, maxKHz, rate, want;
  };
  const RateCase rates[] = {{16000, 24, 15000, 16},  {16000, 24, 9000, 8},   {16000, 24, 10000, 12},
                            {48000, 24, 25000, 24},  {48000, 12, 40000, 12}, {8000, 24, 40000, 8},
                            {16000, 24, 200000, 16}, {48000, 24, 1000, 8}};
  for (const RateCase& c : rates) {
    PYXO_SKP_Silk_init_encoder_FIX(enc.get());
    enc->API_fs_Hz = c.api;
    enc->maxInternal_fs_kHz = c.maxKHz;
    EXPECT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, c.rate, 0, 0, 0, 2), 0);
    EXPECT_EQ(enc->fs_kHz, c.want) << c.api << " Hz, " << c.rate << " bit/s";
    EXPECT_EQ(enc->frame_length, 20 * c.want);
    EXPECT_EQ(enc->predictLPCOrder, c.want == 8 ? 10 : 16);
    // The bit rate is limited to 5000 ... 100000.
    EXPECT_EQ(enc->TargetRate_bps, std::clamp(c.rate, 5000, 100000));
  }

  // Complexity 2 at 16 kHz.
  PYXO_SKP_Silk_init_encoder_FIX(enc.get());
  enc->API_fs_Hz = 16000;
  enc->maxInternal_fs_kHz = 16;
  ASSERT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, 20000, 0, 0, 0, 2), 0);
  EXPECT_EQ(enc->warping_Q16, 15728);
  EXPECT_EQ(enc->nStatesDelayedDecision, 4);
  EXPECT_EQ(enc->sPred.NLSF_MSVQ_Survivors, 16);
  EXPECT_EQ(enc->shapeWinLength, 5 * 16 + 2 * 5 * 16);
  // Applied once per packet: a second record before the packet's first frame changes nothing.
  EXPECT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, 20000, 0, 0, 0, 7), 0);
  EXPECT_EQ(enc->Complexity, 2);
}

TEST(SilkEncoderControl, TargetRateMapsToSNR) {
  for (int kHz : {8, 12, 16, 24}) EXPECT_EQ(PYXO_SKP_Silk_target_rate_to_SNR_Q7(kHz, 100000), 64 * 64) << kHz;
  // At a table breakpoint the SNR is the breakpoint's; between two it is interpolated.
  for (int k = 1; k < TARGET_RATE_TAB_SZ; k++) {
    EXPECT_EQ(PYXO_SKP_Silk_target_rate_to_SNR_Q7(16, PYXO_TargetRate_table_WB[k]),
              PYXO_SNR_table_Q1[k] * 64);
    const int mid = (PYXO_TargetRate_table_WB[k - 1] + PYXO_TargetRate_table_WB[k]) / 2;
    const int snr = PYXO_SKP_Silk_target_rate_to_SNR_Q7(16, mid);
    EXPECT_GE(snr, PYXO_SNR_table_Q1[k - 1] * 64);
    EXPECT_LE(snr, PYXO_SNR_table_Q1[k] * 64);
  }
}

}  // namespace

namespace {

TEST(SilkEncoderFrame, SilenceEntersDtxAndShortBuffersDropThePacket) {
  auto enc = std::make_unique<SKP_Silk_encoder_state_FIX>();
  PYXO_SKP_Silk_init_encoder_FIX(enc.get());
  enc->API_fs_Hz = 16000;
  enc->maxInternal_fs_kHz = 16;
  std::vector<int16_t> silence(320, 0);
  for (int f = 1; f <= 22; f++) {
    ASSERT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, 15000, 0, 0, 1, 2), 0);
    uint8_t payload[1024];
    SKP_int16 nBytes = sizeof payload;
    ASSERT_EQ(PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, silence.data()), 0);
    EXPECT_GT(nBytes, 0);
    EXPECT_EQ(enc->vadFlag, 0);
    // In DTX from the sixth frame without speech; the count starts over after the 21st.
    EXPECT_EQ(enc->inDTX, f >= 6 && f <= 20 ? 1 : 0) << "frame " << f;
  }

  // A packet that does not fit the caller's buffer is dropped and the next one starts afresh.
  const silk_test::Corpus& corpus = silk_test::HeldOut(16000);
  ASSERT_GE(corpus.samples.size(), 16000u);
  const int16_t* speech = &corpus.samples[8000];
  uint8_t payload[1024];
  ASSERT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, 40000, 0, 0, 0, 2), 0);
  SKP_int16 nBytes = 2;
  EXPECT_EQ(PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, speech),
            PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT);
  EXPECT_EQ(nBytes, 0);
  EXPECT_EQ(enc->nFramesInPayloadBuf, 0);
  ASSERT_EQ(PYXO_SKP_Silk_control_encoder_FIX(enc.get(), 20, 40000, 0, 0, 0, 2), 0);
  nBytes = sizeof payload;
  EXPECT_EQ(PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, speech + 320), 0);
  EXPECT_GT(nBytes, 2);
}

}  // namespace
