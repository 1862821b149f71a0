// SILK internal rate in practice, driven through Encode: a fresh encoder's rate from its target
// rate, the target rate's SNR at the chosen rate, the internal rate stepping down and up with the
// bit rate (through the transition low-pass) while the decoder follows every packet, and DTX
// suppressing the packets of silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "codecs/support/silk_sdk_states.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_structs_enc.h"
#include "silk/pyxo_skp_silk_tables.h"

namespace {

using silk_test::Control;
using silk_test::NewDecoder;
using silk_test::NewEncoder;

const SKP_Silk_encoder_state_FIX* State(const std::vector<uint8_t>& enc) {
  return reinterpret_cast<const SKP_Silk_encoder_state_FIX*>(enc.data());
}

TEST(SilkSdkRates, FreshEncoderStartsAtTheTargetRatesInternalRate) {
  struct Case {
    int api, maxInternal, bitrate, wantKHz, wantSNR_Q7;
  };
  const Case cases[] = {
      {16000, 24000, 15000, 16, -1},
      {16000, 24000, 9000, 8, -1},
      {8000, 24000, PYXO_TargetRate_table_NB[3], 8, 39 * 64},  // a breakpoint of the 8 kHz table
      {48000, 24000, 100000, 24, 64 * 64},
      {48000, 12000, 100000, 12, 64 * 64},
      {44100, 16000, 30000, 16, -1},
  };
  for (const Case& c : cases) {
    const silk_test::Corpus& corpus = silk_test::HeldOut(16000);
    ASSERT_GE(corpus.samples.size(), 16000u);
    std::vector<uint8_t> enc = NewEncoder();
    PYXO_SKP_SILK_SDK_EncControlStruct ctl = Control(c.api, 20, c.bitrate);
    ctl.maxInternalSampleRate = c.maxInternal;
    std::vector<int16_t> in(static_cast<size_t>(c.api / 50), 0);
    for (size_t i = 0; i < in.size(); i++) in[i] = corpus.samples[8000 + i % 320];
    uint8_t out[1024];
    SKP_int16 nBytes = sizeof out;
    ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &ctl, in.data(), static_cast<SKP_int32>(in.size()), out,
                                       &nBytes),
              0);
    ASSERT_GT(nBytes, 0);
    PYXO_SKP_Silk_TOC_struct toc;
    PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
    EXPECT_EQ(toc.fs_kHz, c.wantKHz) << c.api << " Hz, " << c.bitrate << " bit/s";
    EXPECT_EQ(State(enc)->fs_kHz, c.wantKHz);
    if (c.wantSNR_Q7 >= 0) {
      EXPECT_EQ(State(enc)->SNR_dB_Q7, c.wantSNR_Q7) << c.bitrate;
    }
  }
}

TEST(SilkSdkRates, InternalRateFollowsTheBitRateAndTheDecoderFollows) {
  const silk_test::Corpus& corpus = silk_test::HeldOut(24000);
  const int frame = 480;
  ASSERT_GE(corpus.samples.size(), static_cast<size_t>(24000 * 30));
  // 24 kHz input: 10 s at 40000 bit/s, 15 s at 15000, 5 s at 40000. Below the 24 kHz rate's
  // threshold (25000) the shortfall reaches the step-down mark after 150 packets.
  struct Phase {
    int bitrate, seconds;
  };
  const Phase phases[] = {{40000, 10}, {15000, 15}, {40000, 5}};
  std::vector<uint8_t> enc = NewEncoder();
  std::vector<uint8_t> dec = NewDecoder();
  PYXO_SKP_SILK_SDK_DecControlStruct dc{};
  dc.API_sampleRate = 24000;
  size_t pos = 0;
  int packet = 0;
  int prevKHz = 0;
  int longestDownTransition = 0, longestUpTransition = 0;
  std::vector<int> rateAt;  // internal rate per packet
  struct Step {
    int packet, from, to;
  };
  std::vector<Step> steps;
  for (const Phase& ph : phases) {
    const PYXO_SKP_SILK_SDK_EncControlStruct c = Control(24000, 20, ph.bitrate);
    for (int f = 0; f < ph.seconds * 50; f++, pos += frame, packet++) {
      uint8_t out[1024];
      SKP_int16 nBytes = sizeof out;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, &corpus.samples[pos], frame, out, &nBytes), 0);
      ASSERT_GT(nBytes, 0);
      const SKP_Silk_encoder_state_FIX* e = State(enc);
      if (e->sLP.transition_frame_no > 0) {
        int& longest = e->sLP.mode == TRANSITION_MODE_DOWN ? longestDownTransition : longestUpTransition;
        longest = std::max<int>(longest, e->sLP.transition_frame_no);
      }
      PYXO_SKP_Silk_TOC_struct toc;
      PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
      ASSERT_EQ(toc.fs_kHz, e->fs_kHz);
      int16_t pcm[960];
      SKP_int16 n = 0;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, out, nBytes, pcm, &n), 0) << "packet " << packet;
      ASSERT_EQ(n, frame);
      SKP_uint16 kHz = 0;
      PYXO_SKP_Silk_SDK_get_kernel_fs(dec.data(), &kHz);
      ASSERT_EQ(kHz, e->fs_kHz);
      if (prevKHz != 0 && prevKHz != e->fs_kHz) steps.push_back({packet, prevKHz, e->fs_kHz});
      prevKHz = e->fs_kHz;
      rateAt.push_back(e->fs_kHz);
    }
  }
  for (const Step& s : steps)
    printf("packet %5d (%6.2f s): %d -> %d kHz\n", s.packet, s.packet * 0.02, s.from, s.to);
  printf("longest down transition %d frames, up transition %d frames; wideband input detected %d\n",
         longestDownTransition, longestUpTransition, State(enc)->sSWB.WB_detected);
  EXPECT_EQ(rateAt.front(), 24);
  // At 15000 bit/s the rate steps down one rate at a time after a full down transition ...
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0].from, 24);
  EXPECT_EQ(steps[0].to, 16);
  EXPECT_GE(steps[0].packet, 500 + 150 + TRANSITION_FRAMES_DOWN);
  EXPECT_GE(longestDownTransition, TRANSITION_FRAMES_DOWN);
  // ... and back up at 40000 bit/s.
  bool upAgain = false;
  for (const Step& s : steps) upAgain = upAgain || (s.packet >= 1250 && s.to > s.from);
  EXPECT_TRUE(upAgain);
  EXPECT_GT(longestUpTransition, 0);
}

TEST(SilkSdkRates, DtxSuppressesThePacketsOfSilence) {
  for (int useDTX : {0, 1}) {
    std::vector<uint8_t> enc = NewEncoder();
    PYXO_SKP_SILK_SDK_EncControlStruct c = Control();
    c.useDTX = useDTX;
    std::vector<int16_t> silence(320, 0);
    for (int f = 1; f <= 22; f++) {
      uint8_t out[1024];
      SKP_int16 nBytes = sizeof out;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, silence.data(), 320, out, &nBytes), 0);
      // In DTX from the sixth frame without speech to the twentieth.
      const bool suppressed = useDTX == 1 && f >= 6 && f <= 20;
      EXPECT_EQ(nBytes == 0, suppressed) << "DTX " << useDTX << " frame " << f;
    }
  }
}

}  // namespace
