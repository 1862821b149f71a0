/*
 * Walks a big-endian capability blob from its begin word to its end word and appends one record
 * per codec entry to the caller's TAudioLimit. The version picks the entry size, and the walk
 * stops where only the end word can still follow. Entries go into out as they are read, so a false
 * result over the end word can leave new entries there, while uVersion is written on success only.
 */
#include "session/audiologic/audio_capability_dec.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint8_t Bit(uint8_t byte, int bit) { return static_cast<uint8_t>((byte >> bit) & 1u); }
constexpr int kHeaderBytes = 6;
constexpr int kEndBytes = 4;
}  // namespace

bool AudioCapabilityDec(const uint8_t* blob, int length, TAudioLimit* out) {
  if (!blob || length < 1 || !out) {
    KYZ_LOGE("param err");
    KYZ_LOGE("AV_ASSERT_NO_MESSAGE Failed %s(%d)", __FILE__, __LINE__);
    return false;
  }
  // The begin word and version must be there before they are read.
  if (length < kHeaderBytes) {
    KYZ_LOGE("param err");
    return false;
  }
  const uint32_t begin = Be32(blob);
  if (begin != kCapBeginWord) {
    KYZ_LOGE(" unse_cap_magicword_begin err: %u ", begin);
    return false;
  }
  const uint32_t version = Be16(blob + 4);
  int entry;
  if (version == 1) {
    entry = 10;
  } else if (version == 2) {
    entry = 12;
  } else {
    KYZ_LOGE(" ucCap_ver unKnow version : %u ", version);
    return false;
  }
  int at = kHeaderBytes;
  // An entry is read only if the four end bytes still fit behind it. A version 1 blob of 30 bytes
  // has entries at 6 and 16; at 26 the sum is 40, so the loop ends and the end word is read from
  // 26.
  while (at + entry + kEndBytes <= length) {
    const uint8_t* e = blob + at;
    TAudioCodecCap c;
    c.cCodecType = Be16(e);
    c.nMinRate = Be16(e + 2) * 10;
    c.nMaxRate = Be16(e + 4) * 10;
    c.nTypicalRate = Be16(e + 6) * 10;
    // The upper clamp runs last, so if an entry's minimum lies above its maximum, the maximum
    // wins.
    if (c.nTypicalRate < c.nMinRate) c.nTypicalRate = c.nMinRate;
    if (c.nTypicalRate > c.nMaxRate) c.nTypicalRate = c.nMaxRate;
    const uint8_t a = e[9];
    c.ucDTX_Cap = Bit(a, 7);
    c.ucRS_Cap = Bit(a, 6);
    c.ucCodec_FEC_cap = Bit(a, 5);
    c.ucFEC_Merge_cap = Bit(a, 4);
    c.ucEnergy_Report_cap = Bit(a, 3);
    c.ucFlagBit2 = Bit(a, 2);
    c.ucBand_Width_cap = Bit(a, 1);
    c.ucComplexity = Bit(a, 0);
    if (version == 2) {
      // A version 1 entry ends at byte 9, so this byte belongs to the longer entry only; for
      // version 1 these three flags keep their 0.
      const uint8_t b = e[11];
      c.ucFEC_Double_cap = Bit(b, 7);
      c.ucBand_Width_V2_cap = Bit(b, 6);
      c.ucAutoRequest_cap = Bit(b, 5);
    }
    KYZ_LOGI(
        "AUDIO LIMITED ****nLen:%u ucCap_ver:%d, cCodecType:%u nMaxRate:%u nMinRate:%u nTypicalRate:%u "
        "ucCodec_FEC_cap:%u ucComplexity:%u ucDTX_Cap:%u ucRS_Cap:%u ucFEC_Merge_cap:%u "
        "ucEnergy_Report_cap:%u ucBand_Width_cap:%u ucFEC_Double_cap:%u ucBand_Width_V2_cap:%u "
        "ucAutoRequest_cap:%u",
        static_cast<unsigned>(length), static_cast<int>(version), c.cCodecType, c.nMaxRate, c.nMinRate,
        c.nTypicalRate, c.ucCodec_FEC_cap, c.ucComplexity, c.ucDTX_Cap, c.ucRS_Cap, c.ucFEC_Merge_cap,
        c.ucEnergy_Report_cap, c.ucBand_Width_cap, c.ucFEC_Double_cap, c.ucBand_Width_V2_cap,
        c.ucAutoRequest_cap);
    // New entries go behind those already in out, so a record that is used again keeps its old
    // ones.
    if (out->nCodecNum < 0) out->nCodecNum = 0;
    if (out->nCodecNum >= TAudioLimit::kMaxCodecs) {
      KYZ_LOGE("codec cap num is not enough");
    } else {
      out->codecs[out->nCodecNum++] = c;
    }
    at += entry;
  }
  if (at + kEndBytes > length) return false;
  const uint32_t end = Be32(blob + at);
  if (end != kCapEndWord) {
    KYZ_LOGE("unse_cap_magicword_end : %u ", end);
    return false;
  }
  out->uVersion = version;
  return true;
}

}  // namespace av
}  // namespace nskyz
