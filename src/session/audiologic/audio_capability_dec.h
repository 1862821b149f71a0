// audio_capability_dec.h: the decoder of the engine's audio capability blob (big-endian: begin
// word, version, 10- or 12-byte codec entries, end word) into the record the enter request reports.
// Threads: a pure function.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

struct TAudioCodecCap {
  uint32_t cCodecType = 0;
  uint32_t nMinRate = 0;
  uint32_t nMaxRate = 0;
  uint32_t nTypicalRate = 0;
  uint8_t ucDTX_Cap = 0;
  uint8_t ucRS_Cap = 0;
  uint8_t ucCodec_FEC_cap = 0;
  uint8_t ucComplexity = 0;
  uint8_t ucFEC_Merge_cap = 0;
  uint8_t ucEnergy_Report_cap = 0;
  uint8_t ucFlagBit2 = 0;  // a capability without a name, kept as sent
  uint8_t ucBand_Width_cap = 0;
  uint8_t ucFEC_Double_cap = 0;
  uint8_t ucBand_Width_V2_cap = 0;
  uint8_t ucAutoRequest_cap = 0;
  uint8_t ucZero = 0;
};

struct TAudioLimit {
  static constexpr int kMaxCodecs = 16;
  uint32_t uFirst = 0;
  uint32_t uVersion = 0;
  uint32_t uThird = 0;
  int32_t nCodecNum = 0;
  TAudioCodecCap codecs[kMaxCodecs];
};

constexpr uint32_t kCapBeginWord = 0x87654321u;
constexpr uint32_t kCapEndWord = 0x12345678u;

// Appends the blob's entries to out (beyond 16 they are logged and dropped); false with a log line
// for a bad argument, begin word, version or end word.
bool AudioCapabilityDec(const uint8_t* blob, int length, TAudioLimit* out);

}  // namespace av
}  // namespace nskyz
