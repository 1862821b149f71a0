// silk_sdk_states.h: SILK encoder and decoder states allocated and initialised through the codec
// interface, a control record with the voice-message settings, and speech coded one frame per call.
// Threads: plain functions; each state belongs to the test that made it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "silk/pyxo_skp_silk_sdk_api.h"

namespace silk_test {

using Packet = std::vector<uint8_t>;

// A state is plain bytes: copying the vector clones the coder.
inline std::vector<uint8_t> NewEncoder(PYXO_SKP_SILK_SDK_EncControlStruct* status = nullptr) {
  SKP_int32 size = 0;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Get_Encoder_Size(&size), 0);
  std::vector<uint8_t> state(static_cast<size_t>(size), 0xA5);
  PYXO_SKP_SILK_SDK_EncControlStruct ignored;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_InitEncoder(state.data(), status != nullptr ? status : &ignored), 0);
  return state;
}

inline std::vector<uint8_t> NewDecoder() {
  SKP_int32 size = 0;
  EXPECT_EQ(PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size), 0);
  std::vector<uint8_t> state(static_cast<size_t>(size), 0x5A);
  EXPECT_EQ(PYXO_SKP_Silk_SDK_InitDecoder(state.data()), 0);
  return state;
}

inline PYXO_SKP_SILK_SDK_EncControlStruct Control(int api = 16000, int packet_ms = 20, int bitrate = 15000) {
  PYXO_SKP_SILK_SDK_EncControlStruct c{};
  c.API_sampleRate = api;
  c.maxInternalSampleRate = 24000;
  c.packetSize = api * packet_ms / 1000;
  c.bitRate = bitrate;
  c.packetLossPercentage = 0;
  c.complexity = 2;
  c.useInBandFEC = 0;
  c.useDTX = 0;
  return c;
}

// Encodes `frames` 20 ms frames of speech, one Encode per frame; returns the packets in order.
inline std::vector<Packet> EncodeSpeech(std::vector<uint8_t>& enc,
                                        const PYXO_SKP_SILK_SDK_EncControlStruct& c, const int16_t* speech,
                                        int frames) {
  std::vector<Packet> packets;
  const int n = c.API_sampleRate / 50;
  for (int f = 0; f < frames; f++) {
    uint8_t out[1024];
    SKP_int16 nBytes = sizeof out;
    EXPECT_EQ(PYXO_SKP_Silk_SDK_Encode(enc.data(), &c, speech + f * n, n, out, &nBytes), 0) << "frame " << f;
    if (nBytes > 0) packets.emplace_back(out, out + nBytes);
  }
  return packets;
}

}  // namespace silk_test
