// SILK in-band FEC: with a loss rate the encoder codes a low-rate copy of each speech packet and
// appends it to the next one. The copy is found by the table of contents and the search, it decodes
// in place of the lost packet to something close to that packet's own decode (and closer than
// concealment), it does not disturb the main stream, and the loss-rate and bit-rate thresholds
// switch it on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "codecs/support/silk_sdk_states.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "silk/pyxo_skp_silk_structs_enc.h"

namespace {

using silk_test::Packet;

PYXO_SKP_SILK_SDK_EncControlStruct FecControl(int bitrate, int loss, int packet_ms = 20) {
  PYXO_SKP_SILK_SDK_EncControlStruct c = silk_test::Control(16000, packet_ms, bitrate);
  c.useInBandFEC = 1;
  c.packetLossPercentage = loss;
  return c;
}

const int16_t* Speech(int offset_ms) {
  const silk_test::Corpus& corpus = silk_test::HeldOut(16000);
  EXPECT_GE(corpus.samples.size(), 16000u * 12);
  return &corpus.samples[static_cast<size_t>(16 * offset_ms)];
}

// Decodes every frame of one packet (or its copy) into out; returns the OR of the results.
SKP_int32 DecodePacket(std::vector<uint8_t>& dec, const uint8_t* data, int n, std::vector<int16_t>* out) {
  PYXO_SKP_SILK_SDK_DecControlStruct dc{};
  dc.API_sampleRate = 16000;
  SKP_int32 ret = 0;
  int frames = 0;
  do {
    int16_t pcm[960];
    SKP_int16 nOut = 0;
    ret |= PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, data, n, pcm, &nOut);
    if (out != nullptr) out->insert(out->end(), pcm, pcm + nOut);
  } while (dc.moreInternalDecoderFrames == 1 && ++frames < 5);
  return ret;
}

double ErrorEnergy(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return e;
}

double Energy(const std::vector<int16_t>& a) {
  double e = 0;
  for (int16_t v : a) e += double(v) * v;
  return e;
}

struct Found {
  Packet copy;
  int mainBytes = 0;
};

// The copy of packet n that packet n + 1 carries, with the size of n + 1's own part.
Found CopyIn(const Packet& next) {
  Found f;
  uint8_t lbrr[PYXO_SKP_SILK_MAX_PAYLOAD_BYTES];
  SKP_int16 n = -1;
  PYXO_SKP_Silk_SDK_search_for_LBRR(next.data(), static_cast<SKP_int32>(next.size()), 1, lbrr, &n);
  f.copy.assign(lbrr, lbrr + n);
  f.mainBytes = static_cast<int>(next.size()) - n;
  return f;
}

TEST(SilkLbrr, NextPacketCarriesACopyThatStandsInForTheLostOne) {
  for (int packet_ms : {20, 40}) {
    std::vector<uint8_t> enc = silk_test::NewEncoder();
    const int frames = 8 * 50;  // 8 s
    const std::vector<Packet> packets =
        silk_test::EncodeSpeech(enc, FecControl(20000, 10, packet_ms), Speech(1000), frames);
    const int perPacket = packet_ms / 20;
    ASSERT_EQ(packets.size(), static_cast<size_t>(frames / perPacket));

    // The second packet of the stream (speech from the start) carries the first one's copy.
    PYXO_SKP_Silk_TOC_struct toc;
    PYXO_SKP_Silk_SDK_get_TOC(packets[1].data(), static_cast<SKP_int32>(packets[1].size()), &toc);
    EXPECT_EQ(toc.corrupt, 0);
    EXPECT_EQ(toc.inbandLBRR, 1);
    EXPECT_EQ(toc.framesInPacket, perPacket);
    ASSERT_FALSE(CopyIn(packets[1]).copy.empty());
    PYXO_SKP_Silk_SDK_get_TOC(packets[0].data(), static_cast<SKP_int32>(packets[0].size()), &toc);
    EXPECT_EQ(toc.inbandLBRR, 0);  // nothing before it to copy

    // Over the whole stream: each copy decodes in place of its packet; the packet carrying it
    // decodes as its own part alone does.
    std::vector<uint8_t> dec = silk_test::NewDecoder();
    double errCopy = 0, errPlc = 0, energy = 0;
    long copyBytes = 0, mainBytes = 0;
    int copies = 0, offsetOne = 0;
    for (size_t n = 0; n + 1 < packets.size(); n++) {
      const Found f = CopyIn(packets[n + 1]);
      std::vector<int16_t> own;
      if (!f.copy.empty()) {
        PYXO_SKP_Silk_SDK_get_TOC(f.copy.data(), static_cast<SKP_int32>(f.copy.size()), &toc);
        EXPECT_EQ(toc.corrupt, 0);
        EXPECT_EQ(toc.framesInPacket, perPacket);
        EXPECT_EQ(toc.fs_kHz, 16);
        EXPECT_EQ(toc.inbandLBRR, 0);
        std::vector<uint8_t> viaCopy = dec, viaPlc = dec;
        std::vector<int16_t> fromCopy, concealed;
        EXPECT_EQ(DecodePacket(viaCopy, f.copy.data(), static_cast<int>(f.copy.size()), &fromCopy), 0);
        PYXO_SKP_SILK_SDK_DecControlStruct dc{};
        dc.API_sampleRate = 16000;
        for (int k = 0; k < perPacket; k++) {
          int16_t pcm[960];
          SKP_int16 nOut = 0;
          PYXO_SKP_Silk_SDK_Decode(viaPlc.data(), &dc, 1, nullptr, 0, pcm, &nOut);
          concealed.insert(concealed.end(), pcm, pcm + nOut);
        }
        EXPECT_EQ(DecodePacket(dec, packets[n].data(), static_cast<int>(packets[n].size()), &own), 0);
        ASSERT_EQ(fromCopy.size(), own.size());
        errCopy += ErrorEnergy(own, fromCopy);
        errPlc += ErrorEnergy(own, concealed);
        energy += Energy(own);
        copies++;
        copyBytes += static_cast<long>(f.copy.size());
        mainBytes += f.mainBytes;
        // Without the appended copy the carrying packet decodes the same.
        std::vector<uint8_t> full = dec, alone = dec;
        std::vector<int16_t> a, b;
        EXPECT_EQ(DecodePacket(full, packets[n + 1].data(), static_cast<int>(packets[n + 1].size()), &a), 0);
        DecodePacket(alone, packets[n + 1].data(), f.mainBytes, &b);
        EXPECT_EQ(a, b) << "packet " << n + 1;
        PYXO_SKP_SILK_SDK_DecControlStruct fc{};
        fc.API_sampleRate = 16000;
        int16_t pcm[960];
        SKP_int16 nOut = 0;
        std::vector<uint8_t> probe = dec;
        for (int k = 0; k < perPacket; k++)
          PYXO_SKP_Silk_SDK_Decode(probe.data(), &fc, 0, packets[n + 1].data(),
                                   static_cast<SKP_int32>(packets[n + 1].size()), pcm, &nOut);
        offsetOne += fc.inBandFECOffset == 1;
      } else {
        EXPECT_EQ(DecodePacket(dec, packets[n].data(), static_cast<int>(packets[n].size()), &own), 0);
      }
    }
    const double snrCopy = 10 * std::log10(energy / errCopy);
    const double snrPlc = 10 * std::log10(energy / errPlc);
    printf(
        "%d ms packets, 20000 bit/s, 10 %% loss: %d of %zu packets carry a copy (%.1f bytes beside %.1f of "
        "their "
        "own); copy decoded for the lost packet: SNR %.2f dB against its own decode, concealment %.2f dB\n",
        packet_ms, copies, packets.size(), double(copyBytes) / copies, double(mainBytes) / copies, snrCopy,
        snrPlc);
    EXPECT_GT(copies, static_cast<int>(packets.size()) / 3);
    EXPECT_EQ(offsetOne, copies);
    EXPECT_GT(snrCopy, 4.0);
    EXPECT_GT(snrCopy, snrPlc + 3.0);
    EXPECT_LT(copyBytes, mainBytes);
  }
}

TEST(SilkLbrr, LossAndRateThresholds) {
  struct Case {
    int bitrate, loss, fec, complexity;
    bool enabled;  // the copy is coded (and the main stream gives up SNR for it)
    int gainIncrease, snrComp_Q8;
    bool copies;  // speech packets carry copies
  };
  const Case cases[] = {
      {20000, 10, 1, 2, true, 3, 1536 - 3 * 128, true},
      {20000, 2, 1, 2, true, 7, 1536 - 7 * 128, true},
      {20000, 20, 1, 2, true, 0, 1536, true},
      {20000, 1, 1, 2, true, 8, 0, false},     // loss not above 1 %
      {20000, 0, 1, 2, true, 8, 0, false},     // no loss, no copies
      {20000, 10, 0, 2, false, 3, 0, false},   // FEC off
      {14900, 10, 1, 2, false, 0, 0, false},   // below the 16 kHz rate's minimum 15000
      {16000, 10, 1, 2, true, 3, 1152, true},  // zero-excitation copies below 17500
      {20000, 10, 1, 0, true, 3, 1152, true},  // complexity 0: zero-excitation copies
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> enc = silk_test::NewEncoder();
    PYXO_SKP_SILK_SDK_EncControlStruct ctl = FecControl(c.bitrate, c.loss);
    ctl.useInBandFEC = c.fec;
    ctl.complexity = c.complexity;
    const std::vector<Packet> packets = silk_test::EncodeSpeech(enc, ctl, Speech(1000), 100);
    const auto* e = reinterpret_cast<const SKP_Silk_encoder_state_FIX*>(enc.data());
    EXPECT_EQ(e->fs_kHz, 16);
    EXPECT_EQ(e->LBRR_enabled, c.enabled ? 1 : 0) << c.bitrate << " " << c.loss;
    if (c.enabled) {
      EXPECT_EQ(e->LBRR_GainIncreases, c.gainIncrease) << c.loss;
    }
    EXPECT_EQ(e->inBandFEC_SNR_comp_Q8, c.snrComp_Q8) << c.bitrate << " " << c.loss;
    int carrying = 0;
    long copyBytes = 0;
    for (const Packet& p : packets) {
      PYXO_SKP_Silk_TOC_struct toc;
      PYXO_SKP_Silk_SDK_get_TOC(p.data(), static_cast<SKP_int32>(p.size()), &toc);
      EXPECT_EQ(toc.corrupt, 0);
      const Found f = CopyIn(p);
      EXPECT_EQ(toc.inbandLBRR == 1, !f.copy.empty());
      carrying += toc.inbandLBRR == 1;
      copyBytes += static_cast<long>(f.copy.size());
    }
    printf(
        "%5d bit/s, loss %3d %%, FEC %d, complexity %d: %3d of %zu packets carry a copy, %.1f bytes each\n",
        c.bitrate, c.loss, c.fec, c.complexity, carrying, packets.size(),
        carrying > 0 ? double(copyBytes) / carrying : 0.0);
    if (c.copies) {
      EXPECT_GT(carrying, 30) << c.bitrate << " " << c.loss;
    } else {
      EXPECT_EQ(carrying, 0) << c.bitrate << " " << c.loss;
    }
  }
}

TEST(SilkLbrr, CopyNeverOverflowsTheCallersBufferOrTheLargestPayload) {
  // A buffer that holds the main packet but not its copy: the packet goes out without the copy.
  std::vector<uint8_t> enc = silk_test::NewEncoder();
  const PYXO_SKP_SILK_SDK_EncControlStruct c = FecControl(20000, 10);
  const int16_t* speech = Speech(1000);
  std::vector<uint8_t> probe = enc;
  uint8_t out[1024];
  SKP_int16 nBytes = sizeof out;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech, 320, out, &nBytes), 0);
  // Find the second packet's size with and without room for the copy.
  probe = enc;
  nBytes = sizeof out;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(probe.data(), &c, speech + 320, 320, out, &nBytes), 0);
  const Found f = CopyIn(Packet(out, out + nBytes));
  ASSERT_FALSE(f.copy.empty());
  std::vector<uint8_t> tight(static_cast<size_t>(f.mainBytes) + 8, 0xEE);
  nBytes = static_cast<SKP_int16>(f.mainBytes);
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech + 320, 320, tight.data(), &nBytes), 0);
  EXPECT_EQ(nBytes, f.mainBytes);
  for (size_t i = static_cast<size_t>(f.mainBytes); i < tight.size(); i++) EXPECT_EQ(tight[i], 0xEE);
  uint8_t lbrr[PYXO_SKP_SILK_MAX_PAYLOAD_BYTES];
  SKP_int16 n = -1;
  PYXO_SKP_Silk_SDK_search_for_LBRR(tight.data(), nBytes, 1, lbrr, &n);
  EXPECT_EQ(n, 0);
  std::vector<uint8_t> dec = silk_test::NewDecoder();
  EXPECT_EQ(DecodePacket(dec, tight.data(), nBytes, nullptr), 0);
}

TEST(SilkLbrr, DroppedPacketLeavesNoCopyForTheNextToCarry) {
  std::vector<uint8_t> enc = silk_test::NewEncoder();
  const PYXO_SKP_SILK_SDK_EncControlStruct c = FecControl(20000, 10);
  const int16_t* speech = Speech(1000);
  uint8_t out[1024];
  SKP_int16 nBytes = sizeof out;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech, 320, out, &nBytes), 0);
  // The second packet does not fit and is dropped; the third must not carry the first's copy as
  // if it were the second's.
  nBytes = 2;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech + 320, 320, out, &nBytes),
            static_cast<SKP_int32>(0x80000008u));
  nBytes = sizeof out;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech + 640, 320, out, &nBytes), 0);
  PYXO_SKP_Silk_TOC_struct toc;
  PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
  EXPECT_EQ(toc.inbandLBRR, 0);
  // The one after carries the third's.
  nBytes = sizeof out;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech + 960, 320, out, &nBytes), 0);
  PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
  EXPECT_EQ(toc.inbandLBRR, 1);
}

}  // namespace
