// SILK frame decoding from a payload: a packet coded here with the frame coder decodes at its rate
// and switches the decoder's rate, a corrupt or oversized payload is concealed at the previous rate
// with its flag, and a frame larger than the caller's buffer is refused without a write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

// Codes one unvoiced frame in the order the bitstream needs: coder init, parameters and pulses,
// the termination symbol, then the flush. The seed fixes the pulses, so a given rate and seed give
// the same packet on each run.
std::vector<SKP_uint8> OneFramePacket(int fs, unsigned seed) {
  std::mt19937 rng(seed);
  SKP_Silk_encoder_params_state st;
  st.fs_kHz = fs;
  // The codebooks must match the LPC order the decoder picks for the rate: 10 at 8 kHz, 16 above.
  st.psNLSF_CB[0] = fs == 8 ? &PYXO_SKP_Silk_NLSF_CB0_10 : &PYXO_SKP_Silk_NLSF_CB0_16;
  st.psNLSF_CB[1] = fs == 8 ? &PYXO_SKP_Silk_NLSF_CB1_10 : &PYXO_SKP_Silk_NLSF_CB1_16;
  // Zero frames buffered makes this the first frame of its packet, the one that carries the
  // sampling rate.
  st.nFramesInPayloadBuf = 0;
  SKP_Silk_frame_indices ind;
  ind.sigtype = SIG_TYPE_UNVOICED;
  // The first index is an absolute gain level out of 64, the later ones are changes counted from
  // -4. Index 4 therefore means 4 - 4 = 0, and all four subframes keep level 40.
  ind.GainsIndices[0] = 40;
  for (int k = 1; k < NB_SUBFR; k++) ind.GainsIndices[k] = 4;
  ind.vadFlag = 1;
  std::vector<SKP_int8> q(20 * fs);
  // Pulses run from -2 to 2. The inner cast makes the subtraction signed, so a remainder of 0
  // gives -2 and not a wrapped unsigned value.
  for (auto& v : q) v = static_cast<SKP_int8>(static_cast<int>(rng() % 5) - 2);
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  PYXO_SKP_Silk_encode_parameters(&st, &ind, &rc, q.data());
  // Symbol 0 ends the packet; a 1 would announce another frame.
  PYXO_SKP_Silk_range_encoder(&rc, 0, PYXO_SKP_Silk_FrameTermination_CDF);
  SKP_int nBytes = 0;
  PYXO_SKP_Silk_range_coder_get_length(&rc, &nBytes);
  // The range coder holds back its last bits until this call, so the bytes are copied only
  // afterwards.
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  EXPECT_EQ(rc.error, 0);
  return std::vector<SKP_uint8>(rc.buffer, rc.buffer + rc.bufferIx);
}

struct Decoded {
  SKP_int32 ret, n, used;
  std::vector<SKP_int16> pcm;
};

// The buffer is larger than any capacity passed here and prefilled with a pattern, so a write
// beyond the stated capacity lands in owned memory and shows up as a changed sample.
Decoded Decode(SKP_Silk_decoder_state* dec, const std::vector<SKP_uint8>& payload, int lost,
               SKP_int32 capacity) {
  Decoded d{};
  d.pcm.assign(MAX_FRAME_LENGTH + 16, 0x2B2B);
  dec->sParams.nFramesDecoded = 0;  // each payload is a new packet
  d.ret = PYXO_SKP_Silk_decode_frame(dec, d.pcm.data(), capacity, &d.n, payload.data(),
                                     static_cast<SKP_int32>(payload.size()), lost, &d.used);
  return d;
}

}  // namespace

TEST(SilkDecoderFrame, DecodesAPacketAndFollowsItsRate) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  // Init leaves the decoder at 24 kHz, so starting at 16 makes each of the four packets a real
  // rate change, both down and up.
  for (int fs : {16, 8, 12, 24}) {
    SCOPED_TRACE(fs);
    const std::vector<SKP_uint8> p = OneFramePacket(fs, static_cast<unsigned>(fs));
    const Decoded d = Decode(&dec, p, 0, MAX_FRAME_LENGTH);
    EXPECT_EQ(d.ret, 0);
    EXPECT_EQ(d.n, 20 * fs);
    EXPECT_EQ(d.used, static_cast<SKP_int32>(p.size()));
    EXPECT_EQ(dec.sParams.fs_kHz, fs);
    EXPECT_EQ(dec.sParams.LPC_order, fs == 8 ? 10 : 16);
    EXPECT_EQ(dec.synth_fs_kHz, fs);
    EXPECT_EQ(dec.sParams.lossCnt, 0);
    double e = 0;
    for (int i = 0; i < d.n; i++) e += static_cast<double>(d.pcm[i]) * d.pcm[i];
    EXPECT_GT(e, 0.0);
    // The 16 spare samples keep this index valid even for a frame that fills the whole capacity.
    EXPECT_EQ(d.pcm[static_cast<size_t>(d.n)], 0x2B2B);
  }
}

TEST(SilkDecoderFrame, CorruptPayloadIsConcealedAtThePreviousRate) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  // A good packet first moves the decoder off its initial 24 kHz; the 320 samples expected below
  // are 20 ms at 16 kHz.
  ASSERT_EQ(Decode(&dec, OneFramePacket(16, 1), 0, MAX_FRAME_LENGTH).ret, 0);
  const struct {
    std::vector<SKP_uint8> payload;
    SKP_int32 flag;
  } cases[] = {
      {std::vector<SKP_uint8>(40, 0xFF), PYXO_SKP_SILK_DEC_PAYLOAD_ERROR},
      {std::vector<SKP_uint8>(1025, 0x00), PYXO_SKP_SILK_DEC_PAYLOAD_TOO_LARGE},
  };
  int losses = 0;
  for (const auto& c : cases) {
    const Decoded d = Decode(&dec, c.payload, 0, MAX_FRAME_LENGTH);
    EXPECT_EQ(d.ret, c.flag);
    EXPECT_EQ(d.n, 320) << "concealed at 16 kHz";
    EXPECT_EQ(d.used, static_cast<SKP_int32>(c.payload.size()));
    EXPECT_EQ(dec.sParams.fs_kHz, 16);
    // Both cases run on one decoder without a good frame between them, so the count goes 1, then
    // 2.
    EXPECT_EQ(dec.sParams.lossCnt, ++losses);
    EXPECT_EQ(dec.sParams.nBytesLeft, 0);
  }
}

TEST(SilkDecoderFrame, FrameLargerThanTheBufferIsRefusedWithoutAWrite) {
  // A 24 kHz frame (480 samples) into a buffer sized for 16 kHz, then more frames than fit.
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  const std::vector<SKP_uint8> p = OneFramePacket(24, 5);
  Decoded d = Decode(&dec, p, 0, 320);
  EXPECT_EQ(d.ret, PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
  EXPECT_EQ(d.n, 0);
  for (SKP_int16 v : d.pcm) ASSERT_EQ(v, 0x2B2B);
  EXPECT_EQ(dec.sParams.nFramesDecoded, 1) << "the state still advanced";
  // Concealment obeys the same limit: 479 is one sample short of the 24 kHz frame.
  d = Decode(&dec, p, 1, 479);
  EXPECT_EQ(d.ret, PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
  for (SKP_int16 v : d.pcm) ASSERT_EQ(v, 0x2B2B);
  // The flags are separate bits, so one call can report both errors.
  d = Decode(&dec, std::vector<SKP_uint8>(40, 0xFF), 0, 0);
  EXPECT_EQ(d.ret, PYXO_SKP_SILK_DEC_PAYLOAD_ERROR | PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL);
  // A capacity of exactly one frame is enough, and the earlier refusals leave no lasting error.
  d = Decode(&dec, p, 0, 480);
  EXPECT_EQ(d.ret, 0);
  EXPECT_EQ(d.n, 480);
}

TEST(SilkDecoderFrame, ArbitraryPayloadsDecodeOrConcealWithinTheFrame) {
  // Random bytes as packets of up to five frames, with losses between them: every call yields one
  // whole frame at the decoder's rate (the sanitizers watch every read, write and overflow).
  std::mt19937 rng(23);
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  int decoded = 0;
  for (int t = 0; t < 400; t++) {
    std::vector<SKP_uint8> p(1 + rng() % 120);
    for (auto& b : p) b = static_cast<SKP_uint8>(rng());
    // Every fourth packet is valid, at 8 or 16 kHz, so good frames and rate switches mix with the
    // noise.
    if (t % 4 == 0) p = OneFramePacket(8 << (rng() % 2), static_cast<unsigned>(t));
    // Reset once per packet, not per call, so the calls below read successive frames of the same
    // payload.
    dec.sParams.nFramesDecoded = 0;
    for (int f = 0; f < 5; f++) {
      // Exactly the stated capacity with no spare samples, so a sanitizer catches a write even one
      // sample too far.
      std::vector<SKP_int16> pcm(MAX_FRAME_LENGTH);
      SKP_int32 n = 0, used = 0;
      const int lost = rng() % 7 == 0;
      const SKP_int32 ret = PYXO_SKP_Silk_decode_frame(&dec, pcm.data(), MAX_FRAME_LENGTH, &n, p.data(),
                                                       static_cast<SKP_int32>(p.size()), lost, &used);
      ASSERT_EQ(n, dec.sParams.frame_length);
      ASSERT_LE(used, static_cast<SKP_int32>(p.size()));
      ASSERT_EQ(ret & 0x7FFFFFFF & PYXO_SKP_SILK_DEC_OUTPUT_TOO_SMALL, 0);  // the flag bit, not the top bit
      decoded += ret == 0 && !lost;
      if (ret != 0 || dec.sParams.nBytesLeft <= 0 || dec.sParams.FrameTermination != 1) break;
    }
  }
  // Of the 100 valid packets about 6 in 7 escape the random loss, roughly 86. The bound keeps the
  // test from passing on concealment alone.
  EXPECT_GT(decoded, 50);
}

TEST(SilkDecoderFrame, LossRightAfterInitConcealsSilenceAt24kHz) {
  SKP_Silk_decoder_state dec;
  PYXO_SKP_Silk_init_decoder(&dec);
  for (int f = 0; f < 3; f++) {
    // The payload is empty and its data pointer may be null, so a lost frame has to be built from
    // decoder state alone.
    const Decoded d = Decode(&dec, {}, 1, MAX_FRAME_LENGTH);
    EXPECT_EQ(d.ret, 0);
    ASSERT_EQ(d.n, 480);
    for (int i = 0; i < d.n; i++) ASSERT_LE(std::abs(d.pcm[static_cast<size_t>(i)]), 1) << i;
  }
  EXPECT_EQ(dec.sParams.lossCnt, 3);
}
