// SILK codec interface: caller-allocated encoder and decoder states driven only through the public
// entry points. The control record's refusals and their remembered results, multi-frame packets,
// the decoder's rate checks and payload limits, the table of contents and a round trip at every API
// rate (speech resampled by sox, so the input does not come from our own resampler).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codecs/support/silk_corpus.h"
#include "codecs/support/silk_sdk_states.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "support/codec_speech.h"

namespace {

using silk_test::Control;
using silk_test::EncodeSpeech;
using silk_test::NewDecoder;
using silk_test::NewEncoder;
using silk_test::Packet;

// The size check is an EXPECT, so a short corpus is reported but the reference is still returned.
// The tests read the samples by fixed offsets, as far as sample 24000 (8000 plus 50 frames of
// 320), well inside the four seconds demanded here.
const std::vector<int16_t>& Speech16k() {
  const silk_test::Corpus& corpus = silk_test::HeldOut(16000);
  EXPECT_GE(corpus.samples.size(), 16000u * 4);
  return corpus.samples;
}

// The result codes the interface names, declared by its public header with their values.
TEST(SilkSdkApi, ThePublicHeaderDeclaresEveryResultFlag) {
  const struct {
    SKP_int32 code;
    uint32_t value;
  } codes[] = {
      {PYXO_SKP_SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES, 0x80000001u},
      {PYXO_SKP_SILK_ENC_FS_NOT_SUPPORTED, 0x80000002u},
      {PYXO_SKP_SILK_ENC_PACKET_SIZE_NOT_SUPPORTED, 0x80000004u},
      {PYXO_SKP_SILK_ENC_PAYLOAD_BUF_TOO_SHORT, 0x80000008u},
      {PYXO_SKP_SILK_ENC_INVALID_LOSS_RATE, 0x80000010u},
      {PYXO_SKP_SILK_ENC_INVALID_COMPLEXITY_SETTING, 0x80000020u},
      {PYXO_SKP_SILK_ENC_INVALID_INBAND_FEC_SETTING, 0x80000040u},
      {PYXO_SKP_SILK_ENC_INVALID_DTX_SETTING, 0x80000080u},
      {PYXO_SKP_SILK_ENC_INTERNAL_ERROR, 0x80000100u},
      {PYXO_SKP_SILK_DEC_INVALID_SAMPLING_FREQUENCY, 0x80000200u},
      {PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE, 0x80000400u},
      {PYXO_SKP_SILK_DEC_PAYLOAD_ERROR, 0x80000800u},
      {PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL, 0x80001000u},
  };
  // Every code has its top bit set and is therefore negative as an SKP_int32. The cast to unsigned
  // lets it be compared with the hexadecimal value without a mixed-sign comparison.
  for (const auto& c : codes) EXPECT_EQ(static_cast<uint32_t>(c.code), c.value);
  // A null output is refused with the output flag.
  std::vector<uint8_t> dec = NewDecoder();
  // The rate is a valid one, so the null output pointer is what decides the result. The payload
  // bytes are arbitrary.
  PYXO_SKP_SILK_SDK_DecControlStruct control{16000, 0, 0, 0, 0};
  SKP_int16 n = 0;
  const SKP_uint8 packet[4] = {1, 2, 3, 4};
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &control, 0, packet, 4, nullptr, &n),
            PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
}

// Each case gets its own encoder, so a remembered result can only come from that case's call. The
// flags share the top bit and otherwise use one bit each, so several refusals combine by OR: a 30
// ms packet (0x04) with complexity 3 (0x20) gives 0x80000024.
TEST(SilkSdkEncode, RefusedRecordsReturnTheirFlagsAndAreRemembered) {
  struct Case {
    const char* what;
    // nSamples counts samples at the API rate, so the same number means different durations: 441
    // is 20 ms at 22050 Hz but 10 ms at 44100 Hz.
    int api, maxInternal, packet_ms, complexity, loss, fec, dtx, nSamples;
    SKP_int32 want;
  };
  // Apart from the combined row, each refused row breaks one rule and keeps the rest valid, so
  // that its flag stands alone. The 30 ms packet rows pass 160 samples, a valid 10 ms at 16 kHz,
  // while 480 samples are 30 ms, a whole number of 10 ms pieces but longer than the 20 ms packet.
  const Case cases[] = {
      {"API rate 22050", 22050, 24000, 20, 2, 0, 0, 0, 441, static_cast<SKP_int32>(0x80000002u)},
      {"maximum internal 22050", 16000, 22050, 20, 2, 0, 0, 0, 320, static_cast<SKP_int32>(0x80000002u)},
      {"maximum internal 48000", 48000, 48000, 20, 2, 0, 0, 0, 960, static_cast<SKP_int32>(0x80000002u)},
      {"15 ms of input", 16000, 24000, 20, 2, 0, 0, 0, 240, static_cast<SKP_int32>(0x80000001u)},
      {"negative input", 16000, 24000, 20, 2, 0, 0, 0, -160, static_cast<SKP_int32>(0x80000001u)},
      {"more than a packet", 16000, 24000, 20, 2, 0, 0, 0, 480, static_cast<SKP_int32>(0x80000001u)},
      {"30 ms packet", 16000, 24000, 30, 2, 0, 0, 0, 160, static_cast<SKP_int32>(0x80000004u)},
      {"30 ms packet, complexity 3", 16000, 24000, 30, 3, 0, 0, 0, 160, static_cast<SKP_int32>(0x80000024u)},
      {"loss 101", 16000, 24000, 20, 2, 101, 0, 0, 320, static_cast<SKP_int32>(0x80000010u)},
      {"FEC 2", 16000, 24000, 20, 2, 0, 2, 0, 320, static_cast<SKP_int32>(0x80000040u)},
      {"DTX -1", 16000, 24000, 20, 2, 0, 0, -1, 320, static_cast<SKP_int32>(0x80000080u)},
      {"accepted, 10 ms at 44.1 kHz", 44100, 24000, 20, 2, 0, 0, 0, 441, 0},
  };
  // Sized for the largest count in the table, 960 samples (20 ms at 48 kHz).
  std::vector<int16_t> pcm(960, 0);
  for (const Case& c : cases) {
    std::vector<uint8_t> enc = NewEncoder();
    PYXO_SKP_SILK_SDK_EncControlStruct ctl = Control(c.api, c.packet_ms);
    ctl.maxInternalSampleRate = c.maxInternal;
    ctl.complexity = c.complexity;
    ctl.packetLossPercentage = c.loss;
    ctl.useInBandFEC = c.fec;
    ctl.useDTX = c.dtx;
    uint8_t out[1024];
    // nBytes goes in as the capacity of the buffer and comes back as the number of bytes written,
    // so it has to be set again before each call.
    SKP_int16 nBytes = sizeof out;
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &ctl, pcm.data(), c.nSamples, out, &nBytes), c.want)
        << c.what;
    // The accepted row checks this too: a successful call is remembered as 0.
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode_GetError(enc.data()), c.want) << c.what;
  }
}

TEST(SilkSdkEncode, QueryReportsTheLastRecordApplied) {
  PYXO_SKP_SILK_SDK_EncControlStruct status{};
  // Distinct non-zero values are put in first, so that the zeros read below must have been written
  // by the initialisation and are not left over from the empty record.
  status = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> enc = NewEncoder(&status);
  // InitEncoder clears the state: every field reads 0 until a control record is applied.
  EXPECT_EQ(status.API_sampleRate, 0);
  EXPECT_EQ(status.maxInternalSampleRate, 0);
  EXPECT_EQ(status.packetSize, 0);
  EXPECT_EQ(status.bitRate, 0);
  EXPECT_EQ(status.packetLossPercentage, 0);
  EXPECT_EQ(status.complexity, 0);
  EXPECT_EQ(status.useInBandFEC, 0);
  EXPECT_EQ(status.useDTX, 0);

  std::vector<int16_t> pcm(640, 0);
  PYXO_SKP_SILK_SDK_EncControlStruct c = Control(32000, 40, 200000);
  c.maxInternalSampleRate = 12000;
  c.complexity = 1;
  uint8_t out[1024];
  SKP_int16 nBytes = sizeof out;
  // 640 samples are 20 ms at 32 kHz, half of the 40 ms packet. The query below thus shows that a
  // record is reported as soon as it is applied, before its packet is complete.
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, pcm.data(), 640, out, &nBytes), 0);
  ASSERT_EQ(PYXO_SKP_Silk_SDK_QueryEncoder(enc.data(), &status), 0);
  EXPECT_EQ(status.API_sampleRate, 32000);
  EXPECT_EQ(status.maxInternalSampleRate, 12000);
  // The packet size is counted in samples at the API rate: 32000 * 40 / 1000 = 1280.
  EXPECT_EQ(status.packetSize, 1280);
  EXPECT_EQ(status.bitRate, 100000);  // limited
  EXPECT_EQ(status.complexity, 1);

  // A refused record: its loss is reported as given, the complexity stays the last valid one.
  std::vector<uint8_t> enc2 = NewEncoder();
  c = Control();
  c.packetLossPercentage = 120;
  c.complexity = 9;
  nBytes = sizeof out;
  // Both faults are reported by one call: loss 0x10 and complexity 0x20 give 0x80000030.
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc2.data(), &c, pcm.data(), 320, out, &nBytes),
            static_cast<SKP_int32>(0x80000030u));
  ASSERT_EQ(PYXO_SKP_Silk_SDK_QueryEncoder(enc2.data(), &status), 0);
  EXPECT_EQ(status.packetLossPercentage, 120);
  // No valid complexity has reached this encoder yet, so the last valid one is the 0 of the
  // cleared state.
  EXPECT_EQ(status.complexity, 0);
  // The next, corrected record is applied and the frame encoded.
  c = Control();
  nBytes = sizeof out;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc2.data(), &c, pcm.data(), 320, out, &nBytes), 0);
  EXPECT_GT(nBytes, 0);
  ASSERT_EQ(PYXO_SKP_Silk_SDK_QueryEncoder(enc2.data(), &status), 0);
  EXPECT_EQ(status.complexity, 2);
  EXPECT_EQ(status.packetLossPercentage, 0);
}

TEST(SilkSdkEncode, PacketsCollectFramesAndInputMayComeIn10msPieces) {
  const std::vector<int16_t>& speech = Speech16k();
  ASSERT_GE(speech.size(), 16000u);
  // 40 ms packets: the first 20 ms give no bytes, the second the packet of both frames.
  std::vector<uint8_t> enc = NewEncoder();
  const PYXO_SKP_SILK_SDK_EncControlStruct c40 = Control(16000, 40);
  uint8_t out[1024];
  // One encoder runs through three packets in a row, each taking 640 samples in two calls. This
  // shows that the frame count starts again after every finished packet.
  for (int p = 0; p < 3; p++) {
    SKP_int16 nBytes = sizeof out;
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c40, &speech[8000 + 640 * p], 320, out, &nBytes), 0);
    // Zero bytes with a zero result means that the packet is still being collected. A caller has
    // to tell this apart from an error by the return value.
    EXPECT_EQ(nBytes, 0);
    // The call before left 0 here, which would now be read as the capacity of the buffer.
    nBytes = sizeof out;
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c40, &speech[8000 + 640 * p + 320], 320, out, &nBytes),
              0);
    ASSERT_GT(nBytes, 0);
    PYXO_SKP_Silk_TOC_struct toc;
    PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
    EXPECT_EQ(toc.corrupt, 0);
    EXPECT_EQ(toc.framesInPacket, 2);
    EXPECT_EQ(toc.fs_kHz, 16);
    EXPECT_EQ(toc.inbandLBRR, 0);
  }

  // One 40 ms call gives the same packet as two 20 ms calls; four 10 ms calls too.
  std::vector<Packet> byCall[3];
  // The piece sizes are 40, 20 and 10 ms at 16 kHz. Each divides the 640 samples of a packet, so
  // all three runs close their packets at the same input positions and the bytes can be compared
  // directly.
  const int pieces[3] = {640, 320, 160};
  for (int k = 0; k < 3; k++) {
    std::vector<uint8_t> e = NewEncoder();
    for (int s = 0; s < 16000; s += pieces[k]) {
      SKP_int16 nBytes = sizeof out;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(e.data(), &c40, &speech[8000 + s], pieces[k], out, &nBytes), 0);
      // Calls that only add to an unfinished packet return no bytes and are skipped: in the
      // 160-sample run 100 calls yield 25 packets.
      if (nBytes > 0) byCall[k].emplace_back(out, out + nBytes);
    }
  }
  // 16000 samples / 640 per packet = 25.
  EXPECT_EQ(byCall[0].size(), 25u);
  EXPECT_EQ(byCall[0], byCall[1]);
  EXPECT_EQ(byCall[0], byCall[2]);
}

TEST(SilkSdkEncode, PacketLargerThanTheBufferIsDroppedWithItsFlag) {
  const std::vector<int16_t>& speech = Speech16k();
  std::vector<uint8_t> enc = NewEncoder();
  const PYXO_SKP_SILK_SDK_EncControlStruct c = Control(16000, 20, 40000);
  uint8_t out[1024];
  // A capacity of 3 bytes is far below what a 20 ms frame takes at 40000 bit/s, which is about 100
  // bytes.
  SKP_int16 nBytes = 3;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, &speech[8000], 320, out, &nBytes),
            static_cast<SKP_int32>(0x80000008u));
  // The byte count is cleared together with the error, so a caller that looks only at nBytes sends
  // nothing.
  EXPECT_EQ(nBytes, 0);
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode_GetError(enc.data()), static_cast<SKP_int32>(0x80000008u));
  nBytes = sizeof out;
  // The input goes on at the next frame, 8000 + 320. The encoder stays usable after the dropped
  // packet, and a success replaces the remembered error with 0.
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, &speech[8320], 320, out, &nBytes), 0);
  EXPECT_GT(nBytes, 3);
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode_GetError(enc.data()), 0);
}

TEST(SilkSdkEncode, ApiRateMayChangeBetweenPackets) {
  // The caller's rate changes packet by packet; every packet still decodes to a whole frame, and an
  // internal rate above a new, lower API rate is brought down at once.
  const int rates[] = {16000, 48000, 44100, 8000, 8000, 32000, 16000, 12000, 24000};
  std::vector<uint8_t> enc = NewEncoder();
  std::vector<uint8_t> dec = NewDecoder();
  for (int round = 0; round < 3; round++) {
    for (int api : rates) {
      const kyz_test::Pcm& speech = kyz_test::Speech(api, 1);
      ASSERT_GE(speech.size(), static_cast<size_t>(api));
      const PYXO_SKP_SILK_SDK_EncControlStruct c = Control(api, 20, 20000);
      uint8_t out[1024];
      SKP_int16 nBytes = sizeof out;
      // The offset is a whole number of 20 ms frames: 5, 14 and 23 in the three rounds. The last
      // one ends 480 ms into the recording, inside the second of speech checked above.
      const size_t at = static_cast<size_t>(api / 50) * (5 + round * 9);
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, &speech[at], api / 50, out, &nBytes), 0) << api;
      ASSERT_GT(nBytes, 0) << api;
      PYXO_SKP_Silk_TOC_struct toc;
      PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
      // After 44100 Hz, for example, the first packet at 8000 Hz must already be coded at 8 kHz.
      EXPECT_LE(toc.fs_kHz * 1000, api);
      PYXO_SKP_SILK_SDK_DecControlStruct dc{};
      dc.API_sampleRate = api;
      // Room for the longest frame the tests expect, 20 ms at 48 kHz or 960 samples.
      int16_t pcm[960];
      SKP_int16 n = 0;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, out, nBytes, pcm, &n), 0) << api;
      EXPECT_EQ(n, api / 50);
    }
  }
  // Within a packet the record is not applied again, but the input converter follows a new rate.
  std::vector<uint8_t> enc40 = NewEncoder();
  const kyz_test::Pcm& s16 = kyz_test::Speech(16000, 1);
  const kyz_test::Pcm& s48 = kyz_test::Speech(48000, 1);
  uint8_t out[1024];
  SKP_int16 nBytes = sizeof out;
  const PYXO_SKP_SILK_SDK_EncControlStruct c16 = Control(16000, 40, 20000);
  PYXO_SKP_SILK_SDK_EncControlStruct c48 = Control(48000, 40, 20000);
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc40.data(), &c16, &s16[3200], 320, out, &nBytes), 0);
  EXPECT_EQ(nBytes, 0);
  nBytes = sizeof out;
  // The two halves are continuous in time: the first ends at sample 3520 of the 16 kHz recording,
  // and 3 * 3520 is the same instant, 220 ms, in the 48 kHz one.
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc40.data(), &c48, &s48[3 * 3520], 960, out, &nBytes), 0);
  ASSERT_GT(nBytes, 0);
  PYXO_SKP_Silk_TOC_struct toc;
  PYXO_SKP_Silk_SDK_get_TOC(out, nBytes, &toc);
  EXPECT_EQ(toc.framesInPacket, 2);
  // The internal rate chosen for the first frame holds for the whole packet, although the second
  // call offers 48 kHz input.
  EXPECT_EQ(toc.fs_kHz, 16);
}

TEST(SilkSdkDecode, RatesPayloadLimitsAndControlRecord) {
  const std::vector<int16_t>& speech = Speech16k();
  std::vector<uint8_t> enc = NewEncoder();
  const std::vector<Packet> packets = EncodeSpeech(enc, Control(), &speech[8000], 10);
  ASSERT_EQ(packets.size(), 10u);

  std::vector<uint8_t> dec = NewDecoder();
  SKP_uint16 kHz = 0;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_get_kernel_fs(dec.data(), &kHz), 0);
  // This is the decoder's starting rate before any packet has set it. The first 16 kHz packet
  // below changes it to 16.
  EXPECT_EQ(kHz, 24);
  EXPECT_STREQ(PYXO_SKP_Silk_SDK_get_version(), "1.0.8");

  // The reference: the same packets decoded at the internal rate.
  std::vector<uint8_t> ref = NewDecoder();
  PYXO_SKP_SILK_SDK_DecControlStruct rc{};
  rc.API_sampleRate = 16000;
  std::vector<std::vector<int16_t>> refFrames;
  // Every decoded frame is kept as the expected output for the second decoder, which receives the
  // same packets with invalid rates mixed in.
  for (const Packet& p : packets) {
    int16_t pcm[960];
    SKP_int16 n = 0;
    ASSERT_EQ(
        PYXO_SKP_Silk_SDK_Decode(ref.data(), &rc, 0, p.data(), static_cast<SKP_int32>(p.size()), pcm, &n), 0);
    ASSERT_EQ(n, 320);
    refFrames.emplace_back(pcm, pcm + n);
  }
  EXPECT_EQ(rc.frameSize, 320);
  EXPECT_EQ(rc.framesPerPacket, 1);
  EXPECT_EQ(rc.moreInternalDecoderFrames, 0);
  EXPECT_EQ(rc.inBandFECOffset, 0);

  // 4000 Hz: refused, the frame is decoded aside and the caller's buffer and record stay as they were.
  const SKP_int32 kRate = static_cast<SKP_int32>(0x80000200u);
  // The -7 fields and the 0x1234 samples below are markers: if the refused call wrote to the
  // record or the buffer, they would change.
  PYXO_SKP_SILK_SDK_DecControlStruct dc{4000, -7, -7, -7, -7};
  int16_t pcm[960];
  std::fill(pcm, pcm + 960, int16_t{0x1234});
  SKP_int16 n = -1;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, packets[0].data(),
                                     static_cast<SKP_int32>(packets[0].size()), pcm, &n),
            kRate);
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode_GetError(dec.data()), kRate);
  EXPECT_TRUE(std::all_of(pcm, pcm + 960, [](int16_t v) { return v == 0x1234; }));
  EXPECT_EQ(dc.frameSize, -7);
  EXPECT_EQ(dc.framesPerPacket, -7);
  ASSERT_EQ(PYXO_SKP_Silk_SDK_get_kernel_fs(dec.data(), &kHz), 0);
  EXPECT_EQ(kHz, 16);  // the state advanced
  // 96000 Hz: refused, the frame stands unresampled at the internal rate.
  dc.API_sampleRate = 96000;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, packets[1].data(),
                                     static_cast<SKP_int32>(packets[1].size()), pcm, &n),
            kRate);
  EXPECT_EQ(n, 320);
  // The match also depends on packet 0 having been decoded into the state during the refused 4000
  // Hz call. Had it been skipped, this frame would start from a different history than the
  // reference's.
  EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 320), refFrames[1]);
  // Back at a valid rate the stream goes on as the reference's.
  dc.API_sampleRate = 16000;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, packets[2].data(),
                                     static_cast<SKP_int32>(packets[2].size()), pcm, &n),
            0);
  // Equal output here shows that neither refused call lost or repeated a frame of decoder state.
  EXPECT_EQ(std::vector<int16_t>(pcm, pcm + n), refFrames[2]);

  // Payloads that are never parsed: over 1024 bytes, empty, missing. Each is concealed (one whole
  // frame at the API rate) and flagged.
  std::vector<uint8_t> big(1025, 0x55);
  // The buffer starts with the bytes of a good packet, so the refusal rests on the length, one
  // byte over the limit, and not on the content.
  std::copy(packets[3].begin(), packets[3].end(), big.begin());
  struct Bad {
    const uint8_t* data;
    SKP_int32 n;
    SKP_int32 want;
  };
  // All four calls report the frame as received. The null pointer with a positive length is
  // therefore an error here, whereas the lost call after the loop passes null and returns 0.
  const Bad bad[] = {{big.data(), 1025, static_cast<SKP_int32>(0x80000400u)},
                     {big.data(), 0, static_cast<SKP_int32>(0x80000800u)},
                     {big.data(), -5, static_cast<SKP_int32>(0x80000800u)},
                     {nullptr, 20, static_cast<SKP_int32>(0x80000800u)}};
  for (const Bad& b : bad) {
    // At 48 kHz a whole concealed frame is 960 samples, although the last packet was coded at 16
    // kHz.
    dc.API_sampleRate = 48000;
    n = 0;
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, b.data, b.n, pcm, &n), b.want) << b.n;
    EXPECT_EQ(n, 960) << b.n;
    // A caller that loops while more frames are marked leaves the loop after a bad payload.
    EXPECT_EQ(dc.moreInternalDecoderFrames, 0);
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode_GetError(dec.data()), b.want);
  }
  // A lost frame is concealed without error.
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 1, nullptr, 0, pcm, &n), 0);
  EXPECT_EQ(n, 960);
  EXPECT_EQ(dc.frameSize, 960);
}

TEST(SilkSdkDecode, MultiFramePacketsAreWalkedFrameByFrame) {
  const std::vector<int16_t>& speech = Speech16k();
  for (int packet_ms : {40, 60, 100}) {
    std::vector<uint8_t> enc = NewEncoder();
    // The last argument counts 20 ms frames, not packets.
    const std::vector<Packet> packets = EncodeSpeech(enc, Control(16000, packet_ms), &speech[8000], 50);
    // The integer division leaves out an unfinished packet: 50 frames give 25 packets of 40 ms, 16
    // of 60 ms with two frames left over, and 10 of 100 ms.
    ASSERT_EQ(packets.size(), 50u / (packet_ms / 20));
    std::vector<uint8_t> dec = NewDecoder();
    PYXO_SKP_SILK_SDK_DecControlStruct dc{};
    dc.API_sampleRate = 24000;
    for (const Packet& p : packets) {
      PYXO_SKP_Silk_TOC_struct toc;
      PYXO_SKP_Silk_SDK_get_TOC(p.data(), static_cast<SKP_int32>(p.size()), &toc);
      EXPECT_EQ(toc.framesInPacket, packet_ms / 20);
      int frames = 0;
      // The whole packet is passed again on each call, and the decoder keeps its own place in it.
      // The same control record must be used throughout, because its moreInternalDecoderFrames
      // field tells the caller whether to call again. The limit of 10 only stops the test from
      // hanging if that mark never clears.
      do {
        int16_t pcm[960];
        SKP_int16 n = 0;
        ASSERT_EQ(
            PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, p.data(), static_cast<SKP_int32>(p.size()), pcm, &n),
            0);
        // 20 ms at the 24 kHz output rate, independent of the 16 kHz the packets were coded from.
        EXPECT_EQ(n, 480);
        frames++;
      } while (dc.moreInternalDecoderFrames == 1 && frames < 10);
      EXPECT_EQ(frames, packet_ms / 20);
      EXPECT_EQ(dc.framesPerPacket, packet_ms / 20);
    }
  }
}

// A loss reported while a packet is half decoded ends that packet: a caller looping while more
// frames are marked must not loop for ever, and the next packet starts afresh.
TEST(SilkSdkDecode, ALostCallEndsAPacketLeftHalfDecoded) {
  const std::vector<int16_t>& speech = Speech16k();
  std::vector<uint8_t> enc = NewEncoder();
  const std::vector<Packet> packets = EncodeSpeech(enc, Control(16000, 40), &speech[8000], 4);
  ASSERT_EQ(packets.size(), 2u);
  std::vector<uint8_t> dec = NewDecoder();
  PYXO_SKP_SILK_SDK_DecControlStruct dc{};
  dc.API_sampleRate = 16000;
  int16_t pcm[960];
  SKP_int16 n = 0;
  ASSERT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, packets[0].data(),
                                     static_cast<SKP_int32>(packets[0].size()), pcm, &n),
            0);
  // The rest of the test needs this state: one of the two frames decoded and the other still
  // waiting.
  ASSERT_EQ(dc.moreInternalDecoderFrames, 1);
  // The loss is reported with no payload. It must return one concealed frame and also drop the
  // waiting frame of packet 0, which clears the mark.
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 1, nullptr, 0, pcm, &n), 0);
  EXPECT_EQ(n, 320);
  EXPECT_EQ(dc.moreInternalDecoderFrames, 0);
  int frames = 0;
  do {
    ASSERT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, packets[1].data(),
                                       static_cast<SKP_int32>(packets[1].size()), pcm, &n),
              0);
    EXPECT_EQ(n, 320);
    frames++;
  } while (dc.moreInternalDecoderFrames == 1 && frames < 10);
  // Two frames show that packet 1 was read from its beginning. A position kept from packet 0 would
  // have made the count come out short.
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(dc.framesPerPacket, 2);
}

TEST(SilkSdkPacket, TableOfContentsAndLbrrSearchOnBadPackets) {
  const std::vector<int16_t>& speech = Speech16k();
  std::vector<uint8_t> enc = NewEncoder();
  const std::vector<Packet> packets = EncodeSpeech(enc, Control(16000, 40), &speech[16000], 20);
  ASSERT_EQ(packets.size(), 10u);
  PYXO_SKP_Silk_TOC_struct toc;
  int voicedFrames = 0, activeFrames = 0;
  for (const Packet& p : packets) {
    PYXO_SKP_Silk_SDK_get_TOC(p.data(), static_cast<SKP_int32>(p.size()), &toc);
    ASSERT_EQ(toc.corrupt, 0);
    for (int k = 0; k < toc.framesInPacket; k++) {
      // A signal type of 0 is counted as voiced; the comparison adds 1 or 0.
      voicedFrames += toc.sigtypeFlags[k] == 0;
      activeFrames += toc.vadFlags[k];
    }
    // No copy in the stream: nothing is found.
    uint8_t lbrr[1024];
    // The length starts at -1, so the 0 checked below has to be written by the search itself.
    SKP_int16 nLbrr = -1;
    PYXO_SKP_Silk_SDK_search_for_LBRR(p.data(), static_cast<SKP_int32>(p.size()), 1, lbrr, &nLbrr);
    EXPECT_EQ(nLbrr, 0);
  }
  EXPECT_GT(voicedFrames, 0);
  EXPECT_GT(activeFrames, 0);

  // A packet cut before its last frame, oversized or empty counts as corrupt.
  const Packet& p = packets[5];
  std::vector<uint8_t> big(1025, 0);
  struct Bad {
    const uint8_t* data;
    SKP_int32 n;
  };
  // The cases are a packet cut to a third, one byte more than the 1024 allowed, a valid pointer
  // with no bytes, and a null pointer with a positive length.
  const Bad bad[] = {
      {p.data(), static_cast<SKP_int32>(p.size() / 3)}, {big.data(), 1025}, {big.data(), 0}, {nullptr, 10}};
  for (const Bad& b : bad) {
    // toc still holds the contents of the last good packet, with its two frames, so both fields
    // checked below have to be overwritten for a corrupt one.
    PYXO_SKP_Silk_SDK_get_TOC(b.data, b.n, &toc);
    EXPECT_EQ(toc.corrupt, 1) << b.n;
    EXPECT_EQ(toc.framesInPacket, 0);
    uint8_t lbrr[1024];
    SKP_int16 nLbrr = -1;
    PYXO_SKP_Silk_SDK_search_for_LBRR(b.data, b.n, 1, lbrr, &nLbrr);
    EXPECT_EQ(nLbrr, 0);
  }
  // Only offsets 1 and 2 are looked for.
  uint8_t lbrr[1024];
  for (int offset : {0, 3, -1}) {
    SKP_int16 nLbrr = -1;
    PYXO_SKP_Silk_SDK_search_for_LBRR(p.data(), static_cast<SKP_int32>(p.size()), offset, lbrr, &nLbrr);
    EXPECT_EQ(nLbrr, 0);
  }
}

// Log energy of 20 ms blocks.
std::vector<double> BlockEnergies(const std::vector<int16_t>& x, int block) {
  std::vector<double> e;
  for (size_t s = 0; s + block <= x.size(); s += block) {
    double sum = 0;
    for (int i = 0; i < block; i++) sum += double(x[s + i]) * x[s + i];
    e.push_back(10 * std::log10(sum / block + 1.0));
  }
  return e;
}

// Normalised correlation over the common length of the two series, between -1 and 1. Subtracting
// the means removes a constant level difference in dB, so only the shape of the envelope counts.
// Both series must be non-empty and must vary, or the division is by zero.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; i++) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

TEST(SilkSdkRoundTrip, EveryApiRateDecodesToSpeechOfItsLength) {
  for (int api : {8000, 12000, 16000, 24000, 32000, 44100, 48000}) {
    const kyz_test::Pcm speech = kyz_test::Speech(api, 1);
    ASSERT_GE(speech.size(), static_cast<size_t>(api));
    std::vector<uint8_t> enc = NewEncoder();
    std::vector<uint8_t> dec = NewDecoder();
    const PYXO_SKP_SILK_SDK_EncControlStruct c = Control(api, 20, 20000);
    PYXO_SKP_SILK_SDK_DecControlStruct dc{};
    dc.API_sampleRate = api;
    const int frame = api / 50;
    std::vector<int16_t> out;
    long bytes = 0;
    int frames = 0;
    // Each packet is decoded right after it is encoded, and an incomplete frame at the end of the
    // speech is left out. The output therefore has exactly as many samples as the input that was
    // used.
    for (size_t s = 0; s + frame <= speech.size(); s += frame, frames++) {
      uint8_t payload[1024];
      SKP_int16 nBytes = sizeof payload;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, &speech[s], frame, payload, &nBytes), 0) << api;
      ASSERT_GT(nBytes, 0);
      bytes += nBytes;
      int16_t pcm[960];
      SKP_int16 n = 0;
      ASSERT_EQ(PYXO_SKP_Silk_SDK_Decode(dec.data(), &dc, 0, payload, nBytes, pcm, &n), 0) << api;
      ASSERT_EQ(n, frame) << api;
      out.insert(out.end(), pcm, pcm + n);
    }
    ASSERT_EQ(out.size(), static_cast<size_t>(frames) * frame);
    EXPECT_EQ(dc.frameSize, frame);
    SKP_uint16 kHz = 0;
    PYXO_SKP_Silk_SDK_get_kernel_fs(dec.data(), &kHz);
    // 20000 bit/s starts a fresh encoder at 16 kHz at most.
    EXPECT_EQ(kHz, std::min(api / 1000, 16));

    // Overall level within 6 dB and the envelope followed, at the best delay up to 30 ms.
    double ein = 0, eout = 0;
    // The level is compared over the whole signal without aligning it, since a delay of some
    // milliseconds hardly changes the total energy.
    for (size_t i = 0; i < out.size(); i++) {
      ein += double(speech[i]) * speech[i];
      eout += double(out[i]) * out[i];
    }
    const double levelDb = 10 * std::log10(eout / ein);
    const std::vector<int16_t> in(speech.begin(), speech.begin() + static_cast<long>(out.size()));
    const std::vector<double> ein10 = BlockEnergies(in, api / 100);
    double best = -1;
    // The codec delays its output, so the output is moved forward in steps of 10 ms, one energy
    // block, by dropping 0 to 3 blocks from its start. At 44.1 kHz a step is 441 samples.
    // Correlation ignores the input blocks left without a partner at the end.
    for (int d = 0; d <= 3; d++) {
      std::vector<int16_t> shifted(out.begin() + d * (api / 100), out.end());
      best = std::max(best, Correlation(ein10, BlockEnergies(shifted, api / 100)));
    }
    // The rate is total bits over total time: an average of 50 bytes per 20 ms frame, for example,
    // prints as 20.00 kbit/s.
    printf("API %5d Hz: internal %d kHz, %.2f kbit/s, level %+.2f dB, envelope correlation %.3f\n", api, kHz,
           bytes * 8.0 / (frames * 0.02) / 1000.0, levelDb, best);
    EXPECT_LT(std::fabs(levelDb), 6.0) << api;
    EXPECT_GT(best, 0.9) << api;
  }
}

}  // namespace
