#include "packet/audio_capability.h"

#include "packet/format/byte_order.h"

namespace PX {

namespace {

constexpr int kHeaderBytes = 6;  // begin magic and version
constexpr int kMagicBytes = 4;
constexpr int kMinBlobBytes = 10;
constexpr int kV1EntryBytes = 10;
constexpr int kV2EntryBytes = 12;
constexpr uint32_t kRateUnit = 10;  // rates travel in units of 10 bit/s

// Every row offers Reed-Solomon FEC, codec FEC, merged FEC, double FEC and automatic requests.
constexpr AudioCapability_t Row(uint16_t type, uint32_t minRate, uint32_t maxRate, uint32_t typicalRate) {
  return {type, minRate, maxRate, typicalRate, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
}

uint16_t FeatureWord1(const AudioCapability_t& c) {
  return static_cast<uint16_t>((c.ucDTX_Cap ? 0x80 : 0) | (c.ucRS_Cap ? 0x40 : 0) |
                               (c.ucCodec_FEC_cap ? 0x20 : 0) | (c.ucFEC_Merge_cap ? 0x10 : 0) |
                               (c.ucEnergy_Report_cap ? 0x08 : 0) | (c.ucReserved_cap ? 0x04 : 0) |
                               (c.ucBand_Width_cap ? 0x02 : 0)) +
         c.ucComplexity;
}

uint16_t FeatureWord2(const AudioCapability_t& c) {
  return static_cast<uint16_t>((c.ucFEC_Double_cap ? 0x80 : 0) | (c.ucBand_Width_V2_cap ? 0x40 : 0) |
                               (c.ucAutoRequest_cap ? 0x20 : 0));
}

// Where the end magic of a blob of this version and length lies; -1 for an unknown version.
int EndMagicOffset(int version, int length) {
  if (version == 1) return length < 11 ? kHeaderBytes : 16 + kV1EntryBytes * ((length - 11) / kV1EntryBytes);
  if (version == 2) return length < 18 ? kHeaderBytes : 18 + kV2EntryBytes * ((length - 18) / kV2EntryBytes);
  return -1;
}

}  // namespace

// Rows 80 and 81 have a typical rate below the minimum, and 81 a minimum above the maximum; the
// service reads them as they are.
const AudioCapability_t AUDIOENGINE_CAPABILITY[AUDIOENGINE_CAPABILITY_CNT] = {
    Row(41, 8000, 40000, 30000),  Row(43, 6000, 40000, 15000),  Row(46, 8000, 40000, 25000),
    Row(64, 24000, 32000, 24000), Row(65, 24000, 64000, 24000), Row(66, 24000, 64000, 24000),
    Row(80, 16000, 25000, 15000), Row(81, 48000, 40000, 15000),
};

int AudioCapabilityEnc(unsigned char* buffer) {
  if (!buffer) return -1;
  StoreBe32(buffer, unse_cap_magicword_begin);
  StoreBe16(buffer + 4, ucCap_ver);
  unsigned char* p = buffer + kHeaderBytes;
  for (const AudioCapability_t& c : AUDIOENGINE_CAPABILITY) {
    StoreBe16(p, c.cCodecType);
    StoreBe16(p + 2, static_cast<uint16_t>(c.nMinRate / kRateUnit));
    StoreBe16(p + 4, static_cast<uint16_t>(c.nMaxRate / kRateUnit));
    StoreBe16(p + 6, static_cast<uint16_t>(c.nTypicalRate / kRateUnit));
    StoreBe16(p + 8, FeatureWord1(c));
    StoreBe16(p + 10, FeatureWord2(c));
    p += kV2EntryBytes;
  }
  StoreBe32(p, unse_cap_magicword_end);
  return kAudioCapabilityBlobBytes;
}

int AudioCapabilityDec(const unsigned char* blob, int length) {
  if (!blob || length < kMinBlobBytes) return -1;
  if (LoadBe32(blob) != unse_cap_magicword_begin) return -1;
  const int at = EndMagicOffset(LoadBe16(blob + 4), length);
  if (at < 0 || at + kMagicBytes > length) return -1;
  return LoadBe32(blob + at) == unse_cap_magicword_end ? 0 : -1;
}

}  // namespace PX
