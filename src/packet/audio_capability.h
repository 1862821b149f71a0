// audio_capability.h: the engine capability blob: per codec type the bit-rate range and the
// transport features the engine supports, written from the constant table AUDIOENGINE_CAPABILITY
// for the room session, and a check that a blob is well framed.
// Blob (big-endian): begin magic 0x87654321, version 2, one 12-byte entry per row, end magic
// 0x12345678; version-1 blobs (10-byte entries) are accepted by the check.
// Threads: a constant table and two plain functions; any thread.
#pragma once

#include <cstdint>

namespace PX {

constexpr uint32_t unse_cap_magicword_begin = 0x87654321u;
constexpr uint32_t unse_cap_magicword_end = 0x12345678u;
constexpr uint16_t ucCap_ver = 2;
constexpr int AUDIOENGINE_CAPABILITY_CNT = 8;
constexpr int kAudioCapabilityBlobBytes = 106;  // 6 + 12 x 8 + 4

struct AudioCapability_t {
  uint16_t cCodecType;  // the service's codec type number
  uint32_t nMinRate;    // bit/s
  uint32_t nMaxRate;
  uint32_t nTypicalRate;
  uint8_t ucDTX_Cap;
  uint8_t ucRS_Cap;
  uint8_t ucCodec_FEC_cap;
  uint8_t ucComplexity;
  uint8_t ucFEC_Merge_cap;
  uint8_t ucEnergy_Report_cap;
  uint8_t ucReserved_cap;  // a feature without a name, 0 in the table
  uint8_t ucBand_Width_cap;
  uint8_t ucFEC_Double_cap;
  uint8_t ucBand_Width_V2_cap;
  uint8_t ucAutoRequest_cap;
};

extern const AudioCapability_t AUDIOENGINE_CAPABILITY[AUDIOENGINE_CAPABILITY_CNT];

// Writes the blob into buffer, which must hold 106 bytes; 106 (-1 for a null buffer).
int AudioCapabilityEnc(unsigned char* buffer);
// 0 when the blob is well framed (begin magic, a known version and the end magic where its length
// puts it); -1 otherwise. The entries are not checked.
int AudioCapabilityDec(const unsigned char* blob, int length);

}  // namespace PX
